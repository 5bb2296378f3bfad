# Cross-building for Windows x86-64 with Debian's mingw-w64 (posix threads). VDH_WINDOWS_DEPS
# lists the prefixes of the libraries built by scripts/windows-deps.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(VDH_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${VDH_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VDH_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${VDH_MINGW}-windres)
set(CMAKE_AR ${VDH_MINGW}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${VDH_MINGW}-gcc-ranlib-posix CACHE FILEPATH "")

list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VDH_WINDOWS_DEPS)
set(CMAKE_FIND_ROOT_PATH /usr/${VDH_MINGW} ${VDH_WINDOWS_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Static: the programs then need only the system's own DLLs.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_FIND_LIBRARY_SUFFIXES .a)

# Programs built here run under Wine (tests, also gtest_discover_tests at build time), in a
# prefix of the build folder, never in ~/.wine.
if(NOT VDH_WINE_PREFIX)
  set(VDH_WINE_PREFIX ${CMAKE_BINARY_DIR}/wine)
endif()
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VDH_WINE_PREFIX)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run ${VDH_WINE_PREFIX})
