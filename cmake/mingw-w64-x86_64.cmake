# Cross build for 64-bit Windows with Debian's mingw-w64 (POSIX threads
# flavour, which std::thread and std::mutex need).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TARNWELL_MINGW_HOST x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TARNWELL_MINGW_HOST}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TARNWELL_MINGW_HOST}-g++-posix)
set(CMAKE_RC_COMPILER ${TARNWELL_MINGW_HOST}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${TARNWELL_MINGW_HOST})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# No runtime DLLs to ship: the C++ runtime and winpthreads go into the exe.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
