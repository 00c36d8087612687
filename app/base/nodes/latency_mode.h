#pragma once
// The two ways a node's latency is measured, as the settings store and the CLI name them.
#include <string_view>

namespace korvanta::app {

// tcp: a request to the node's own address and port (says the port is open).
// real: a request to a test page through the node, over a local Xray core.
enum class LatencyMode { tcp, real };

constexpr std::string_view id(LatencyMode mode) { return mode == LatencyMode::tcp ? "tcp" : "real"; }

// "tcp" is tcp; anything else is the default, real.
constexpr LatencyMode latencyModeFromId(std::string_view text) {
  return text == "tcp" ? LatencyMode::tcp : LatencyMode::real;
}

}  // namespace korvanta::app
