# The programs, one line each, in the order everything lists them (menus, --help, the page, the
# tests). Each has a folder here of its name: NAME.h (its TunnelConfig, named NAME), main.cpp (its
# entry point on every platform), facts.cmake (what the menus, man pages, icons and DOS know of
# it) and NAME.ico (its Windows icon, platforms/windows/icons/draw_icons.cmake's). The top CMakeLists.txt includes this before any platform's part of the tree, so every build
# has TUNNEL_PROGRAMS and each program's facts as NAME_TITLE, NAME_SUMMARY, NAME_DESCRIPTION,
# NAME_ICON_FRAME and NAME_DOS_NAME.
cmake_policy(VERSION 3.25)  # for `cmake -P` too (below)

set(TUNNEL_PROGRAMS
  glowtunnel
  pulsetunnel
  twintunnel
  checkertunnel
  bandtunnel
)

# Reads programs/NAME/facts.cmake, which sets, for that program:
#   TITLE        its name in menus and screen saver lists ("Glow Tunnel")
#   SUMMARY      one line on what it shows, capitalised, without a full stop
#   DESCRIPTION  a sentence or two on what it shows, ending in a full stop
#   ICON_FRAME   the frame its icons are drawn from (tools/tunnelicon)
#   DOS_NAME     its 8.3 file name on DOS without .COM, in capitals, ending in TUN: its test build
#                is the same name with CHK for TUN
# The texts go into XML, desktop entries, man pages and CMake lists unescaped, so none may hold
# ; < > & " @ or a backslash.
function(tunnel_read_program_facts program)
  set(file ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/${program}/facts.cmake)
  if(NOT EXISTS ${file})
    message(FATAL_ERROR "${program}: no programs/${program}/facts.cmake")
  endif()
  foreach(fact IN ITEMS TITLE SUMMARY DESCRIPTION ICON_FRAME DOS_NAME)
    unset(${fact})
  endforeach()
  include(${file})
  foreach(fact IN ITEMS TITLE SUMMARY DESCRIPTION ICON_FRAME DOS_NAME)
    if("${${fact}}" STREQUAL "")
      message(FATAL_ERROR "programs/${program}/facts.cmake sets no ${fact}")
    endif()
    if("${${fact}}" MATCHES "[;<>&\"@\\\\]")
      message(FATAL_ERROR "programs/${program}/facts.cmake: the ${fact} holds one of ; < > & \" @ \\")
    endif()
    set(${program}_${fact} "${${fact}}" PARENT_SCOPE)
  endforeach()
  if(NOT DESCRIPTION MATCHES "\\.$" OR SUMMARY MATCHES "\\.$")
    message(FATAL_ERROR "programs/${program}/facts.cmake: the DESCRIPTION must end in a full stop, the SUMMARY must not")
  endif()
  if(NOT ICON_FRAME MATCHES "^[1-9][0-9]*$")
    message(FATAL_ERROR "programs/${program}/facts.cmake: the ICON_FRAME '${ICON_FRAME}' is not a frame number")
  endif()
  if(NOT DOS_NAME MATCHES "^[A-Z0-9]?[A-Z0-9]?[A-Z0-9]?[A-Z0-9]?[A-Z0-9]TUN$")
    message(FATAL_ERROR "programs/${program}/facts.cmake: the DOS_NAME '${DOS_NAME}' is not 1 to 5 capitals or digits and TUN")
  endif()
endfunction()

set(listed "")
set(dos_names "")
foreach(program IN LISTS TUNNEL_PROGRAMS)
  if(NOT program MATCHES "^[a-z][a-z0-9]*$")
    message(FATAL_ERROR "programs/programs.cmake: '${program}' is not a program's name (small letters and digits)")
  endif()
  if(program IN_LIST listed)
    message(FATAL_ERROR "programs/programs.cmake lists ${program} twice")
  endif()
  list(APPEND listed ${program})
  tunnel_read_program_facts(${program})
  if(${program}_DOS_NAME IN_LIST dos_names)
    message(FATAL_ERROR "programs/${program}/facts.cmake: another program has the DOS_NAME ${${program}_DOS_NAME}")
  endif()
  list(APPEND dos_names ${${program}_DOS_NAME})
endforeach()
unset(listed)
unset(dos_names)

# The C++ part of the list, program_list.h: each program's configuration header and kPrograms.
function(tunnel_write_program_list output)
  set(includes "")
  set(pointers "")
  set(checks "")
  foreach(program IN LISTS TUNNEL_PROGRAMS)
    string(APPEND includes "#include \"${program}/${program}.h\"\n")
    string(APPEND pointers "    &${program},\n")
    string(APPEND checks "static_assert(std::string_view(${program}.name) == \"${program}\",\n"
                         "              \"programs/${program}/${program}.h: the configuration's name is not ${program}\");\n")
  endforeach()
  file(CONFIGURE OUTPUT ${output} @ONLY CONTENT
"// Made by CMake from programs/programs.cmake: every program's configuration, in the list's order.
#pragma once

#include <string_view>

@includes@
namespace tunnel {

inline constexpr const TunnelConfig* kPrograms[] = {
@pointers@};

@checks@
}  // namespace tunnel
")
endfunction()

# Run as a script (`cmake -DOUTPUT=FILE -P programs/programs.cmake`), it writes program_list.h for
# a build without CMake.
if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  tunnel_write_program_list(${OUTPUT})
endif()
