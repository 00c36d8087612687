#pragma once

// KDE's proxy settings: the [Proxy Settings] group of kioslaverc in the user's
// configuration folder ($XDG_CONFIG_HOME, else ~/.config), edited line by line so that
// the rest of the file stays as it was.

#include <filesystem>

#include "runner/platform/proxy_settings.h"

namespace korvanta {

class KdeProxySettings final : public ProxySettings {
 public:
  bool available() override;
  std::optional<std::string> snapshot() override;
  bool apply(const ProxyEndpoints& endpoints) override;
  bool restore(const std::string& snapshot) override;

  // $XDG_CONFIG_HOME/kioslaverc when that is absolute, else ~/.config/kioslaverc.
  static std::optional<std::filesystem::path> configFile();
};

}  // namespace korvanta
