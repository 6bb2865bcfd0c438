# Cross-builds reljoin.exe for 64-bit Windows with MinGW-w64 from Linux:
#   cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
# Needs the POSIX-thread flavour of the compiler, which std::thread requires
# (Debian: g++-mingw-w64-x86-64-posix). When Wine is installed (Debian:
# wine64) the tests run the .exe files under it.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(RELJOIN_MINGW_PREFIX x86_64-w64-mingw32)
find_program(CMAKE_CXX_COMPILER NAMES ${RELJOIN_MINGW_PREFIX}-g++-posix ${RELJOIN_MINGW_PREFIX}-g++)
find_program(CMAKE_C_COMPILER NAMES ${RELJOIN_MINGW_PREFIX}-gcc-posix ${RELJOIN_MINGW_PREFIX}-gcc)
find_program(CMAKE_RC_COMPILER NAMES ${RELJOIN_MINGW_PREFIX}-windres)
if(NOT CMAKE_CXX_COMPILER)
  message(FATAL_ERROR "${RELJOIN_MINGW_PREFIX}-g++-posix not found "
                      "(apt-get install g++-mingw-w64-x86-64-posix)")
endif()

# Libraries and headers come from the MinGW-w64 tree only; build tools from
# the host.
set(CMAKE_FIND_ROOT_PATH /usr/${RELJOIN_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Debian installs Wine's loader outside PATH.
find_program(RELJOIN_WINE NAMES wine64 wine PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(RELJOIN_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${RELJOIN_WINE})
endif()
