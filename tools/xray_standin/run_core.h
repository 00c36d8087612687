#pragma once
// "run -c FILE": checks the configuration, creates the tun device, then serves DNS on
// the device and statistics on the API port until SIGTERM or SIGINT.
#include <string>

#include "tools/xray_standin/test_controls.h"

namespace korvanta::tools {

inline constexpr const char* kStandinVersion = "26.1.0";

// The process exit code: 0 after a stop signal, 23 when the configuration is refused or
// the device cannot be created, or what the controls ask for.
int runCore(const std::string& configPath, const TestControls& controls);

// "-test": only the configuration check; 0 when the core would start with it.
int testConfig(const std::string& configPath);

}  // namespace korvanta::tools
