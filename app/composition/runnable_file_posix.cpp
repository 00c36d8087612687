/*
 * Checks execute permission with access(), which judges by the real user ID.
 */
#include "app/composition/runnable_file.h"

#include <unistd.h>

namespace korvanta::app {

bool userMayRun(const std::filesystem::path& file) { return ::access(file.c_str(), X_OK) == 0; }

}  // namespace korvanta::app
