/*
 * Forwards each proxy operation to the backend of the desktop named in the environment, or fails
 * it when there is none. A fresh backend object is made for every call and dropped at its end, so
 * nothing is remembered from snapshot() to restore() except the string the caller keeps.
 */
#include "runner/platform/linux/proxy_settings.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string_view>

#include "runner/platform/linux/gnome_proxy_settings.h"
#include "runner/platform/linux/kde_proxy_settings.h"

namespace korvanta {

namespace {

// Ignores case and matches anywhere in the text, not just whole list entries: "X-Cinnamon"
// contains "Cinnamon".
bool containsWord(std::string_view desktops, std::string_view word) {
  const auto it = std::search(desktops.begin(), desktops.end(), word.begin(), word.end(),
                              [](char a, char b) {
                                // toupper is undefined for negative values, which a plain char may
                                // hold, hence the casts.
                                return std::toupper(static_cast<unsigned char>(a)) ==
                                       std::toupper(static_cast<unsigned char>(b));
                              });
  return it != desktops.end();
}

// The settings of the desktop this session runs (XDG_CURRENT_DESKTOP is a colon-separated
// list such as "ubuntu:GNOME"); null when it is none this layer knows.
std::unique_ptr<ProxySettings> currentDesktop() {
  const char* value = std::getenv("XDG_CURRENT_DESKTOP");
  const std::string_view desktops = value != nullptr ? value : "";
  // These names are tried before KDE, so a list naming both gets the GSettings backend.
  for (const std::string_view gnomeLike : {"GNOME", "Unity", "Cinnamon", "Budgie"}) {
    if (containsWord(desktops, gnomeLike)) return std::make_unique<GnomeProxySettings>();
  }
  if (containsWord(desktops, "KDE")) return std::make_unique<KdeProxySettings>();
  return nullptr;
}

}  // namespace

bool LinuxProxySettings::available() {
  const auto desktop = currentDesktop();
  return desktop && desktop->available();
}

std::optional<std::string> LinuxProxySettings::snapshot() {
  const auto desktop = currentDesktop();
  if (!desktop) return std::nullopt;
  return desktop->snapshot();
}

bool LinuxProxySettings::apply(const ProxyEndpoints& endpoints) {
  const auto desktop = currentDesktop();
  // Availability is checked first, so an unavailable backend is never asked to write.
  return desktop && desktop->available() && desktop->apply(endpoints);
}

bool LinuxProxySettings::restore(const std::string& snapshot) {
  const auto desktop = currentDesktop();
  return desktop && desktop->restore(snapshot);
}

}  // namespace korvanta
