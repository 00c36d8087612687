#pragma once

// The desktop's own proxy settings (per user). The Linux layer knows GNOME's
// org.gnome.system.proxy and KDE's kioslaverc; the fake keeps them in memory.

#include <optional>
#include <string>
#include <string_view>

namespace korvanta {

// The snapshot that stands for "no proxy": restore() of it switches the proxy off and
// puts the proxy values back to the desktop's defaults. Used in place of the user's
// settings when snapshot() cannot read them.
inline constexpr std::string_view kProxyOffSnapshot = "";

struct ProxyEndpoints {
  std::string socksHost;
  int socksPort = 0;
  std::string httpHost;
  int httpPort = 0;
};

class ProxySettings {
 public:
  virtual ~ProxySettings() = default;

  // False when this desktop has no proxy settings this layer knows how to change.
  virtual bool available() = 0;
  // The user's current settings as one opaque text that restore() takes back; absent
  // when they cannot be read.
  virtual std::optional<std::string> snapshot() = 0;
  // Switches the desktop to manual proxies at `endpoints`.
  virtual bool apply(const ProxyEndpoints& endpoints) = 0;
  // Puts back settings taken by snapshot(), or switches the proxy off for
  // kProxyOffSnapshot.
  virtual bool restore(const std::string& snapshot) = 0;
};

}  // namespace korvanta
