# Cross-building for 64-bit Windows with Debian's MinGW-w64 (the posix thread
# model, for std::thread and std::mutex). BEVRA_WINDOWS_PREFIX names the folder
# where scripts/windows-deps.sh installed wxMSW, RtMidi and GoogleTest.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(_bevra_host x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${_bevra_host}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_bevra_host}-g++-posix)
set(CMAKE_RC_COMPILER ${_bevra_host}-windres)

if(NOT BEVRA_WINDOWS_PREFIX AND DEFINED ENV{BEVRA_WINDOWS_PREFIX})
  set(BEVRA_WINDOWS_PREFIX $ENV{BEVRA_WINDOWS_PREFIX})
endif()
if(NOT BEVRA_WINDOWS_PREFIX)
  message(FATAL_ERROR "BEVRA_WINDOWS_PREFIX is not set: scripts/build-windows.sh sets it")
endif()
# Try-compiles read this file again; they need the prefix too.
set(ENV{BEVRA_WINDOWS_PREFIX} ${BEVRA_WINDOWS_PREFIX})

set(CMAKE_FIND_ROOT_PATH /usr/${_bevra_host} ${BEVRA_WINDOWS_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config and wx-config of the cross-built libraries, never the system's.
set(ENV{PKG_CONFIG_LIBDIR} ${BEVRA_WINDOWS_PREFIX}/lib/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")
set(WX_CONFIG ${BEVRA_WINDOWS_PREFIX}/bin/wx-config CACHE FILEPATH "wx-config of wxMSW")

# The programs carry their C and C++ runtimes: nothing but system DLLs to ship.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Tests run under Wine.
find_program(BEVRA_WINE NAMES wine64 wine PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(BEVRA_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${BEVRA_WINE})
endif()

# RtMidi's pkg-config file names include/rtmidi; the sources say <rtmidi/RtMidi.h>.
set(CMAKE_C_STANDARD_INCLUDE_DIRECTORIES ${BEVRA_WINDOWS_PREFIX}/include)
set(CMAKE_CXX_STANDARD_INCLUDE_DIRECTORIES ${BEVRA_WINDOWS_PREFIX}/include)
