# Cross-compiling for Windows x64 with Debian's MinGW-w64 (the posix-threads flavour, which
# std::thread and std::mutex need). Programs are linked statically so that they run under
# Wine, or on a Windows machine, without MinGW's runtime DLLs beside them.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(KORVANTA_MINGW_TRIPLET x86_64-w64-mingw32)

set(CMAKE_C_COMPILER ${KORVANTA_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KORVANTA_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${KORVANTA_MINGW_TRIPLET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${KORVANTA_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Test programs run under Wine (ctest, gtest discovery).
find_program(KORVANTA_WINE NAMES wine wine64)
if(KORVANTA_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${KORVANTA_WINE})
endif()
