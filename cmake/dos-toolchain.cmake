# Cross-compiling for DOS with the machine's own g++: real-mode .COM programs for a 386 with a
# 387, built as 16-bit code (-m16) and linked into a flat binary loaded at offset 100h.
#
#   cmake --preset dos        (or: cmake -B build-dos -DCMAKE_TOOLCHAIN_FILE=cmake/dos-toolchain.cmake)
#
# g++ -m16 needs the 32-bit side of libstdc++'s headers (Debian's g++-multilib); nothing of its
# libraries is linked into a .COM, which is built freestanding (platforms/dos/CMakeLists.txt): the
# platform layer in platforms/dos supplies the start-up code and the few C runtime functions the
# compiler may call. These flags are the DOS build's code generation, for every target of the
# build: the few it also builds for 32-bit Linux (tunnel386, in the top CMakeLists.txt) take them
# too, with -m32.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR i386)
set(CMAKE_CXX_COMPILER g++)

# -march=i386: nothing newer than the 386 instruction set; the 387 does the floating point.
# -mpreferred-stack-boundary=2: 4-byte stack alignment, all that real mode has a use for.
# -fno-pie: absolute addresses within the program's one segment.
set(CMAKE_CXX_FLAGS_INIT
  "-m16 -march=i386 -mfpmath=387 -mno-sse -mpreferred-stack-boundary=2 \
-fno-exceptions -fno-rtti -fno-pie -fno-stack-protector \
-fno-asynchronous-unwind-tables -fno-unwind-tables -fno-threadsafe-statics \
-ffunction-sections -fdata-sections")

# The compiler can only build objects for this target; it cannot link a test program of CMake's.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

# What the rest of the build asks about this target.
set(TUNNEL_DOS ON)
