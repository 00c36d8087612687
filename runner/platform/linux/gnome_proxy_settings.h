#pragma once

// GNOME's proxy settings: the org.gnome.system.proxy schemas, read and written through
// GSettings (dconf on a desktop; whatever GSETTINGS_BACKEND names otherwise).

#include "runner/platform/proxy_settings.h"

namespace korvanta {

class GnomeProxySettings final : public ProxySettings {
 public:
  // The schemas are installed and the settings would outlive this process (not GLib's
  // in-memory fallback, which is used when no dconf is installed).
  bool available() override;
  std::optional<std::string> snapshot() override;
  bool apply(const ProxyEndpoints& endpoints) override;
  bool restore(const std::string& snapshot) override;
};

}  // namespace korvanta
