#pragma once

// The user's proxy settings on Windows: the WinINet values under
// HKCU\Software\Microsoft\Windows\CurrentVersion\Internet Settings, which browsers and most
// programs follow. apply() switches ProxyEnable and ProxyServer and leaves the bypass list
// and the configuration script alone; a snapshot holds the four values the switch may
// touch exactly as the registry held them (type and raw bytes, or their absence), as JSON,
// so restore() puts back even values this layer would never write itself.

#include "runner/platform/proxy_settings.h"

namespace korvanta {

class WindowsProxySettings final : public ProxySettings {
 public:
  bool available() override;
  std::optional<std::string> snapshot() override;
  bool apply(const ProxyEndpoints& endpoints) override;
  bool restore(const std::string& snapshot) override;
};

}  // namespace korvanta
