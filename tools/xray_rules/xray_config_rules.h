#pragma once
// What the Xray core accepts: checks a configuration against the rules the core applies
// when it loads one, so tests can refuse what the real core would refuse. Each finding
// is one line "path: reason", e.g. "inbounds[0].settings.mtu: expected an unsigned
// integer, got array".
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace korvanta::tools {

// Reasons the core would refuse to start with this configuration; empty when it starts.
std::vector<std::string> xrayConfigViolations(const nlohmann::ordered_json& config);
// The same for configuration text; text that is not JSON is one violation. Comments are
// allowed, as the core allows them.
std::vector<std::string> xrayConfigViolations(const std::string& configText);
std::vector<std::string> xrayConfigViolations(const char* configText);

// Settings the core accepts but ignores, so the connection does not behave as written
// (e.g. a server name given only in tlsSettings of a REALITY stream).
std::vector<std::string> xrayConfigWarnings(const nlohmann::ordered_json& config);

}  // namespace korvanta::tools
