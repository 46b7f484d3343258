# Writes the page folder's service worker, sw.js, from page/sw.js: the files it keeps are all the
# others of the folder, each with its SHA-256 digest, which the worker checks as it fetches them,
# and its version is a digest of their names and digests, so that any change to any of them makes a
# new service worker.
#   cmake -DPAGE_DIR=folder -P service_worker.cmake
if(NOT IS_DIRECTORY "${PAGE_DIR}")
  message(FATAL_ERROR "service_worker.cmake: no page folder '${PAGE_DIR}'")
endif()
file(GLOB names RELATIVE "${PAGE_DIR}" "${PAGE_DIR}/*")
list(REMOVE_ITEM names sw.js)
list(SORT names)
set(digests "")
set(TUNNEL_PAGE_FILES "")
foreach(name IN LISTS names)
  if(IS_DIRECTORY "${PAGE_DIR}/${name}" OR NOT name MATCHES "^[A-Za-z0-9._-]+$")
    message(FATAL_ERROR "service_worker.cmake: '${name}' in ${PAGE_DIR} is not a file of the page")
  endif()
  file(SHA256 "${PAGE_DIR}/${name}" digest)
  string(APPEND digests "${name} ${digest}\n")
  if(TUNNEL_PAGE_FILES)
    string(APPEND TUNNEL_PAGE_FILES ",")
  endif()
  string(APPEND TUNNEL_PAGE_FILES "\n  '${name}': '${digest}'")
endforeach()
string(SHA256 TUNNEL_PAGE_VERSION "${digests}")
string(SUBSTRING "${TUNNEL_PAGE_VERSION}" 0 16 TUNNEL_PAGE_VERSION)
# Without the template's comments, which every visit would fetch.
file(READ "${CMAKE_CURRENT_LIST_DIR}/page/sw.js" worker)
string(CONFIGURE "${worker}" worker @ONLY)
string(REGEX REPLACE "(^|\n) *//[^\n]*" "" worker "${worker}")
string(REGEX REPLACE "^\n" "" worker "${worker}")
file(WRITE "${PAGE_DIR}/sw.js" "${worker}")
