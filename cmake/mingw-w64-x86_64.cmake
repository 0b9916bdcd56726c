# Cross build for 64-bit Windows with MinGW-w64 (Debian's posix-threads flavour).
# Everything is linked statically, so the programs need no DLL beyond Windows' own.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(VC_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${VC_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VC_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${VC_MINGW_PREFIX}-windres)
# The GCC wrappers of ar and ranlib: they index the link-time-optimisation objects of the
# libraries with the cross compiler's own plugin, not with whatever plugin the build machine has.
set(CMAKE_AR ${VC_MINGW_PREFIX}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${VC_MINGW_PREFIX}-gcc-ranlib-posix CACHE FILEPATH "")
set(CMAKE_STRIP ${VC_MINGW_PREFIX}-strip CACHE FILEPATH "")

# Look for libraries and headers of the target only; programs come from the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${VC_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Unicode Windows headers (the W forms by default), no min/max macros, Windows 7 and later.
add_compile_definitions(UNICODE _UNICODE NOMINMAX _WIN32_WINNT=0x0601)

# The C++ runtime, libgcc and winpthread go into every program; Release programs are stripped.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_EXE_LINKER_FLAGS_RELEASE_INIT "-s")
set(CMAKE_EXE_LINKER_FLAGS_MINSIZEREL_INIT "-s")
