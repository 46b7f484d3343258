# The Debian package: `cpack -G DEB` (the release preset: `cpack --preset release`) makes
# tunnel_<version>_<arch>.deb.
set(TUNNEL_PACKAGE_MAINTAINER "The tunnel authors <tunnel@tunnelauthors.net>" CACHE STRING
    "The Maintainer field of the Debian package")

set(CPACK_PACKAGE_NAME tunnel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The tunnel authors")
set(CPACK_PACKAGE_CONTACT ${TUNNEL_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "flights through winding tunnels, in a window or as screensavers")
# The description's first paragraph names the programs, wrapped at 72 columns as Debian's tools
# want it.
set(names ${TUNNEL_PROGRAMS})
list(POP_BACK names last)
list(JOIN names ", " names)
if(names)
  string(APPEND names " and ")
endif()
set(text "Small real-time graphics programs (${names}${last}), each an endless flight through a \
winding tunnel of octagonal rings: flat-shaded walls in 320x200 with 256 colours, one frame per refresh of the \
VGA mode, 70.086 a second, until a key is pressed. They were made for a DOS PC with a VGA card; here they run \
pixel for pixel the same in a window, in the full screen, or as XScreenSaver hacks.")
set(paragraph "")
string(LENGTH "${text}" length)
while(length GREATER 72)
  string(SUBSTRING "${text}" 0 73 head)
  string(FIND "${head}" " " cut REVERSE)
  string(SUBSTRING "${text}" 0 ${cut} line)
  string(APPEND paragraph "${line}\n")
  math(EXPR cut "${cut} + 1")
  string(SUBSTRING "${text}" ${cut} -1 text)
  string(LENGTH "${text}" length)
endwhile()
set(CPACK_PACKAGE_DESCRIPTION "${paragraph}${text}
.
tunnelcap records any of them without a display: PNG stills, looping
animations (GIF, APNG, WebP), videos (lossless FFV1, H.264, VP9 and
ProRes 4444), raw frames and their checksums.")
# The binaries stripped. No -dbgsym package: CMake 3.25's DEB generator writes its md5sums with the
# build's absolute paths and gives it no copyright or changelog; the symbols stay in the build.
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${TUNNEL_PACKAGE_HOMEPAGE})
# x11, with XScreenSaver's hacks: the programs are not games (Debian keeps those in /usr/games).
set(CPACK_DEBIAN_PACKAGE_SECTION x11)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

# FFmpeg's libraries are loaded only for a video (media/video_libraries.cpp opens them by their
# sonames): they are recommended, as the packages that hold those sonames ask to be depended on
# (their shlibs), not needed.
set(recommends "")
foreach(library IN ITEMS libavutil libswscale libavcodec libavformat)
  string(REGEX MATCH "^[0-9]+" major "${FFMPEG_${library}_VERSION}")
  set(soname ${FFMPEG_LIBRARY_DIRS}/${library}.so.${major})
  execute_process(COMMAND dpkg-query -S ${soname} OUTPUT_VARIABLE owner RESULT_VARIABLE found
                  OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(NOT found EQUAL 0)
    message(STATUS "No Debian package holds ${soname}: the package will not recommend it")
    continue()
  endif()
  string(REGEX REPLACE ":.*$" "" package "${owner}")
  execute_process(COMMAND dpkg-query --control-show ${package} shlibs OUTPUT_VARIABLE shlibs ERROR_QUIET
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(shlibs MATCHES "^${library} ${major} ([^\n]+)")
    list(APPEND recommends "${CMAKE_MATCH_1}")
  else()
    list(APPEND recommends ${package})
  endif()
endforeach()
list(JOIN recommends ", " recommends)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "${recommends}")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "xscreensaver")

# A native package's changelog.
execute_process(COMMAND date -u -R -d "${TUNNEL_RELEASE_DATE} 12:00:00" OUTPUT_VARIABLE stamp
                OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/changelog "tunnel (${PROJECT_VERSION}) unstable; urgency=medium

  * Version ${PROJECT_VERSION}: the programs for the desktop and as
    XScreenSaver hacks, and tunnelcap.

 -- ${TUNNEL_PACKAGE_MAINTAINER}  ${stamp}
")
add_custom_command(OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz
  COMMAND ${TUNNEL_GZIP} -9nkf ${CMAKE_CURRENT_BINARY_DIR}/changelog
  DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/changelog VERBATIM)
add_custom_target(tunnelchangelog ALL DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})

include(CPack)
