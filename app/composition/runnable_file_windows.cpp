/*
 * Accepts a path whose attributes can be read and lack the directory flag.
 */
#include "app/composition/runnable_file.h"

#include <windows.h>

namespace korvanta::app {

bool userMayRun(const std::filesystem::path& file) {
  const DWORD attributes = ::GetFileAttributesW(file.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

}  // namespace korvanta::app
