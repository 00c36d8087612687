#pragma once
// The diagnostics report of the running program: after every connect attempt, a DiagLog
// report in the user's private working folder, created owner-only by the host layer.
#include "app/vpn/tunnel_probe.h"
#include "app/vpn/vpn_manager.h"

namespace korvanta::app {

// Names `probe`'s host and URL in each report.
DiagnosticsStarter privateFolderDiagnostics(const TunnelProbeSettings& probe);

}  // namespace korvanta::app
