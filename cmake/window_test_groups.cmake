# The groups of a window test (sdl_test.py, screensaver_test.py, windows/windows_test.py), as the
# script lists them (`--list`), so that each group is a ctest entry of its own and ctest can run
# them side by side; the list is read again whenever the script changes.
function(tunnel_window_test_groups variable script)
  execute_process(COMMAND ${Python3_EXECUTABLE} ${script} --list OUTPUT_VARIABLE groups RESULT_VARIABLE failed
                  ERROR_VARIABLE errors)
  if(failed)
    message(FATAL_ERROR "${script} --list: ${errors}")
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${script})
  string(STRIP "${groups}" groups)
  string(REPLACE "\n" ";" groups "${groups}")
  set(${variable} ${groups} PARENT_SCOPE)
endfunction()
