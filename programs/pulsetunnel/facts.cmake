# pulsetunnel's facts besides its configuration (pulsetunnel.h); what each means: programs/programs.cmake.
set(TITLE "Pulse Tunnel")
set(SUMMARY "Fly down a tunnel that swells and narrows")
set(DESCRIPTION "One shell whose radius swells and narrows along the way, its sides in two pairs of colours, lit by a travelling light with its glow and sparks.")
set(ICON_FRAME 700)
set(DOS_NAME PULSETUN)
