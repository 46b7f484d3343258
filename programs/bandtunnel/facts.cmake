# bandtunnel's facts besides its configuration (bandtunnel.h); what each means: programs/programs.cmake.
set(TITLE "Band Tunnel")
set(SUMMARY "Fly fast down a spinning banded tunnel")
set(DESCRIPTION "One shell spinning fast, its sides in two pairs of colours, fading into the distance.")
set(ICON_FRAME 241)
set(DOS_NAME BANDTUN)
