# The package and the staged install the package tests look at, made afresh from the build:
#   WORK/packages/tunnel_<version>_<arch>.deb   (cpack -G DEB)
#   WORK/staged/<prefix>/...                     (cmake --install with DESTDIR)
file(REMOVE_RECURSE ${WORK})
execute_process(COMMAND ${CPACK} -G DEB -B ${WORK}/packages --config ${BUILD}/CPackConfig.cmake
                COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${CMAKE_COMMAND} -E env DESTDIR=${WORK}/staged ${CMAKE_COMMAND} --install ${BUILD}
                OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
