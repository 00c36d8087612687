#pragma once
// One run of the tunnel reachability check: resolve the probe host through the system
// resolver (a usable answer verifies the tunnel); when that fails, try raw TCP connections
// to fixed addresses to tell "DNS broken" from "tunnel down" in the reason.
#include <QCoroTask>
#include <QString>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "app/vpn/host_lookup.h"

namespace korvanta::app {

struct TcpProbeTarget {
  QString host;
  quint16 port = 0;
};

using HostResolver =
    std::function<QCoro::Task<HostLookupResult>(QString host, std::chrono::milliseconds limit)>;

// Where the probe looks. The host and URL name Google, the site the screens name; tests
// point them at names and addresses of their own.
struct TunnelProbeSettings {
  std::string host = "www.google.com";
  // Fetched by the diagnostics report, not by the probe run itself.
  std::string url = "https://www.google.com/generate_204";
  std::vector<TcpProbeTarget> tcpTargets = {{QStringLiteral("1.1.1.1"), 443},
                                            {QStringLiteral("8.8.8.8"), 53}};
  std::chrono::milliseconds dnsLimit{6000};
  std::chrono::milliseconds tcpLimit{5000};
  // Empty: the system resolver (lookUpHost).
  HostResolver resolver;
};

struct TunnelProbeResult {
  bool reachable = false;
  std::string reason;  // empty when reachable
};

// Never throws. Console lines go to `log`.
QCoro::Task<TunnelProbeResult> runTunnelProbe(TunnelProbeSettings settings,
                                              std::function<void(const std::string&)> log);

}  // namespace korvanta::app
