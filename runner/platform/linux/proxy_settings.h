#pragma once

// The desktop's proxy settings on Linux, chosen by XDG_CURRENT_DESKTOP on every call:
// GNOME and the desktops built on its settings (Unity, Cinnamon, Budgie) use GSettings,
// KDE uses kioslaverc. Any other desktop, or none, has nothing this layer can change:
// available() is false and apply() does nothing. A snapshot is JSON naming its desktop
// and the values the user had (null for one left at the desktop's default); restore()
// takes only a snapshot of the current desktop, or kProxyOffSnapshot.

#include <memory>

#include "runner/platform/proxy_settings.h"

namespace korvanta {

class LinuxProxySettings final : public ProxySettings {
 public:
  bool available() override;
  std::optional<std::string> snapshot() override;
  bool apply(const ProxyEndpoints& endpoints) override;
  bool restore(const std::string& snapshot) override;
};

}  // namespace korvanta
