# checkertunnel's facts besides its configuration (checkertunnel.h); what each means: programs/programs.cmake.
set(TITLE "Checker Tunnel")
set(SUMMARY "Fly down a tunnel of checkered walls")
set(DESCRIPTION "Two counter-turning shells, each quad showing one of its triangles, like a checkerboard, fading into the distance.")
set(ICON_FRAME 300)
set(DOS_NAME CHECKTUN)
