/*
 * Picks the data folder from environment variables, the first usable one winning, and creates
 * nothing on disk.
 */
#include "app/base/storage/data_folder.h"

#include <cstdlib>
#include <stdexcept>

namespace korvanta::app {

std::filesystem::path dataFolder() {
  namespace fs = std::filesystem;
  // A relative value is resolved against the working directory: "state" in /tmp gives /tmp/state,
  // with no "korvanta" added.
  if (const char* korvantaHome = std::getenv("KORVANTA_HOME"); korvantaHome && *korvantaHome)
    return fs::absolute(korvantaHome);
  fs::path base;
  // Relative values are invalid by the XDG rules and are ignored.
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg == '/') {
    base = xdg;
  } else if (const char* home = std::getenv("HOME"); home && *home) {
    base = fs::path(home) / ".local" / "share";
  } else {
    throw std::runtime_error("neither XDG_DATA_HOME nor HOME is set");
  }
  return base / "korvanta";
}

}  // namespace korvanta::app
