#pragma once
// A probe resolver over the host layer's resolver (which reads a chosen resolver file):
// the blocking lookup runs on its own thread and the awaiting coroutine resumes on the
// event loop. The headless tool uses it so the probe asks the same DNS servers that the
// VPN service installed, wherever their file lives.
#include <memory>

#include "app/vpn/tunnel_probe.h"
#include "runner/platform/name_resolver.h"

namespace korvanta::app {

// `resolver` must be safe to call from another thread and outlive every lookup.
HostResolver platformHostResolver(std::shared_ptr<korvanta::NameResolver> resolver);

}  // namespace korvanta::app
