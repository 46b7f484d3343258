# Draws the Windows programs' icons, programs/NAME/NAME.ico beside each program's facts, one for
# each program of programs/programs.cmake from its ICON_FRAME: tunnelicon's pictures at the sizes Windows shows
# (kWindowsIconSizes below), each stored in the .ico as the PNG tunnelicon wrote (icoutils'
# icotool --raw). The Windows build is a cross build and cannot run tunnelicon, so the icons are
# committed; tests/icon_test.cpp holds each to tunnelicon's PNGs. Run in a native build after a
# change to tunnelicon or to an ICON_FRAME:
#
#   cmake -DTUNNELICON=build/bin/tunnelicon -P platforms/windows/icons/draw_icons.cmake
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/windows_icon_sizes.cmake)
set(programs ${CMAKE_CURRENT_LIST_DIR}/../../../programs)
include(${programs}/programs.cmake)
if(NOT TUNNELICON)
  message(FATAL_ERROR "usage: cmake -DTUNNELICON=PATH/tunnelicon -P ${CMAKE_CURRENT_LIST_FILE}")
endif()
find_program(ICOTOOL icotool REQUIRED)
set(scratch ${CMAKE_CURRENT_BINARY_DIR}/windows-icons.tmp)
foreach(program IN LISTS TUNNEL_PROGRAMS)
  file(REMOVE_RECURSE ${scratch})
  execute_process(COMMAND ${TUNNELICON} ${program} ${${program}_ICON_FRAME} ${scratch} ${TUNNEL_WINDOWS_ICON_SIZES}
                  COMMAND_ERROR_IS_FATAL ANY)
  set(raw "")
  foreach(size IN LISTS TUNNEL_WINDOWS_ICON_SIZES)
    list(APPEND raw --raw=${scratch}/${size}x${size}/apps/${program}.png)
  endforeach()
  execute_process(COMMAND ${ICOTOOL} --create --output=${programs}/${program}/${program}.ico ${raw}
                  COMMAND_ERROR_IS_FATAL ANY)
  message(STATUS "programs/${program}/${program}.ico: frame ${${program}_ICON_FRAME}")
endforeach()
file(REMOVE_RECURSE ${scratch})
