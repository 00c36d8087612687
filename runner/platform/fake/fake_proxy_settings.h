#pragma once

// In-memory desktop proxy settings for unit tests.
//
//   FakeProxySettings proxy;
//   proxy.current.mode = DesktopProxy::Mode::Manual;   // the user's own settings
//   proxy.current.httpHost = "10.0.0.1";
//   proxy.current.httpPort = 3128;
//   proxy.current.ignoreHosts = "localhost,*.corp";
//   proxy.failSnapshot = true;                           // snapshot() answers "absent"
//   proxy.failApply = true; proxy.failRestore = true;    // apply()/restore() answer false
//   proxy.isAvailable = false;                           // a desktop without known settings
//
// snapshot() encodes `current` as text (see encode()); restore() decodes such a text back
// into `current` and answers false, changing nothing, for a text it cannot decode.
// restore(kProxyOffSnapshot) switches the proxy off and clears every value. apply()
// switches to manual proxies and sets the four endpoint values, leaving the bypass list
// and the configuration script alone. Every call is counted; restore() keeps its texts.

#include <optional>
#include <string>
#include <vector>

#include "runner/platform/proxy_settings.h"

namespace korvanta {

struct DesktopProxy {
  enum class Mode { None, Manual, Auto };
  Mode mode = Mode::None;
  std::string socksHost;
  int socksPort = 0;
  std::string httpHost;
  int httpPort = 0;
  std::string ignoreHosts;    // bypass list
  std::string autoConfigUrl;  // automatic configuration script

  friend bool operator==(const DesktopProxy&, const DesktopProxy&) = default;
};

class FakeProxySettings : public ProxySettings {
 public:
  DesktopProxy current;
  bool isAvailable = true;
  bool failSnapshot = false;
  bool failApply = false;
  bool failRestore = false;

  int snapshotCalls = 0;
  int applyCalls = 0;
  std::vector<std::string> restoredSnapshots;  // every text restore() was given

  // One "key=value" line per field, under a header line. Values must not hold a newline.
  static std::string encode(const DesktopProxy& settings);
  static std::optional<DesktopProxy> decode(const std::string& text);

  bool available() override { return isAvailable; }
  std::optional<std::string> snapshot() override;
  bool apply(const ProxyEndpoints& endpoints) override;
  bool restore(const std::string& snapshot) override;
};

}  // namespace korvanta
