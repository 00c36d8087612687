#pragma once

// What both desktops require of the endpoints before writing them: a host that is one
// word of printable characters (KDE stores "scheme://host port" on one line) and a port
// in 1..65535.

#include <string_view>

#include "runner/platform/proxy_settings.h"

namespace korvanta {

inline bool isPlainHost(std::string_view host) {
  if (host.empty()) return false;
  for (const unsigned char c : host) {
    if (c <= ' ' || c == 0x7f) return false;
  }
  return true;
}

inline bool isUsablePort(int port) { return port > 0 && port <= 65535; }

inline bool areWritableEndpoints(const ProxyEndpoints& endpoints) {
  return isPlainHost(endpoints.socksHost) && isUsablePort(endpoints.socksPort) &&
         isPlainHost(endpoints.httpHost) && isUsablePort(endpoints.httpPort);
}

}  // namespace korvanta
