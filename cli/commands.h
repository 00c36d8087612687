#pragma once
// One function per korvanta-cli command; each returns the process exit code.
#include <optional>
#include <string>

namespace korvanta::cli {

int runParse(const std::string& path);
int runUri(const std::string& path);
int runOvpnDigest(const std::string& path);
int runRegions(const std::string& path);

struct XrayConfigOptions {
  std::string link;
  std::optional<std::string> dns;
  std::optional<int> mtu;
  std::optional<bool> bypassLan;
  std::optional<std::string> interfaceName;
};
int runXrayConfig(const XrayConfigOptions& options);

}  // namespace korvanta::cli
