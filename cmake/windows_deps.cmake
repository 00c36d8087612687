# Libraries for the Windows cross build. Debian packages no MinGW builds of them, so the
# header-only ones are taken from the build machine's headers (each folder alone, never
# /usr/include as a whole, whose glibc headers would shadow MinGW's) and GoogleTest is
# built from Debian's sources for the target (which names its targets GTest::…).
set(korvanta_win_include ${CMAKE_BINARY_DIR}/windows-include)
file(MAKE_DIRECTORY ${korvanta_win_include})
foreach(header_folder nlohmann CLI)
  if(NOT EXISTS ${korvanta_win_include}/${header_folder})
    file(CREATE_LINK /usr/include/${header_folder} ${korvanta_win_include}/${header_folder} SYMBOLIC)
  endif()
endforeach()

add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED GLOBAL)
target_include_directories(nlohmann_json::nlohmann_json SYSTEM INTERFACE ${korvanta_win_include})
add_library(CLI11::CLI11 INTERFACE IMPORTED GLOBAL)
target_include_directories(CLI11::CLI11 SYSTEM INTERFACE ${korvanta_win_include})

if(KORVANTA_BUILD_TESTS)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
endif()
