/*
 * Forwards to the two-argument overload, resolving the program's path only when enabling.
 */
#include "app/base/desktop/autostart.h"

namespace korvanta::app::autostart {

void setEnabled(bool enabled) {
  setEnabled(enabled, enabled ? currentExecutable() : std::filesystem::path());
}

}  // namespace korvanta::app::autostart
