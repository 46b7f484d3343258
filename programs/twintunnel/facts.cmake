# twintunnel's facts besides its configuration (twintunnel.h); what each means: programs/programs.cmake.
set(TITLE "Twin Tunnel")
set(SUMMARY "Fly down two counter-turning tunnels")
set(DESCRIPTION "Two counter-turning octagonal shells joined by struts, fading into the distance.")
set(ICON_FRAME 271)
set(DOS_NAME TWINTUN)
