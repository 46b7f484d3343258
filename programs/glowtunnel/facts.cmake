# glowtunnel's facts besides its configuration (glowtunnel.h); what each means: programs/programs.cmake.
set(TITLE "Glow Tunnel")
set(SUMMARY "Fly down a tunnel lit by a travelling light")
set(DESCRIPTION "Two counter-turning octagonal shells, the inner one opening into struts, coloured by their distance from a light that travels down the tunnel, trailing sparks, while the background glows.")
set(ICON_FRAME 1100)
set(DOS_NAME GLOWTUN)
