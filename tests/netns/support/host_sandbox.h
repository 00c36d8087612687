#pragma once
// What every test of the host inside a namespace shares: a namespace of its own that the
// calling thread has entered, a temporary resolv.conf standing in for the machine's, the
// private folder, a core folder whose "xray" runs the stand-in core, and the real Linux
// OS layer pointed at those files. Which task runner and which client drive the host is
// the test's choice.
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "runner/platform/os_services.h"
#include "runner/vpn/vpn_host_settings.h"
#include "tests/netns/support/network_namespace.h"
#include "tests/support/temp_dir.h"

namespace korvanta::test {

using test_support::TempDir;
using test_support::readFile;
using test_support::writeFile;

inline std::filesystem::path standInCore() {
  return std::filesystem::path(KORVANTA_BINARY_DIR) / "tools" / "xray-standin";
}

class HostSandbox {
 public:
  static constexpr const char* kProbeHost = "probe.korvanta.test";
  static constexpr const char* kOriginalResolvConf = "nameserver 192.0.2.53\n";

  // `coreEnv` is handed to the stand-in core as its environment (its test switches).
  explicit HostSandbox(const std::vector<std::pair<std::string, std::string>>& coreEnv = {})
      : folders_("korvanta-netns-") {
    resolvConf_ = folders_ / "resolv.conf";
    writeFile(resolvConf_, kOriginalResolvConf);
    privateFolder_ = folders_ / "private";
    coreFolder_ = folders_ / "core";
    std::filesystem::create_directories(coreFolder_);
    writeCoreWrapper(coreEnv);

    entry_ = std::make_unique<ScopedNamespaceEntry>(ns_);
    os_ = createSystemServices(systemSettings());
  }

  ~HostSandbox() {
    os_.reset();
    entry_.reset();
  }
  HostSandbox(const HostSandbox&) = delete;
  HostSandbox& operator=(const HostSandbox&) = delete;

  NetworkNamespace& ns() { return ns_; }
  OsServices& os() { return *os_; }
  // A scratch folder removed with the sandbox.
  const std::filesystem::path& folder() const { return folders_.path(); }
  const std::filesystem::path& privateFolder() const { return privateFolder_; }
  const std::filesystem::path& resolvConf() const { return resolvConf_; }

  // The OS layer's settings, for another instance over the same files.
  SystemServiceSettings systemSettings() const {
    SystemServiceSettings system;
    system.stateFolder = privateFolder_;
    system.resolvConfPath = resolvConf_;
    return system;
  }

  VpnHostSettings hostSettings() const {
    VpnHostSettings settings;
    settings.xrayCoreFolder = coreFolder_;
    settings.openVpnCoreFolder = coreFolder_;
    settings.privateFolder = privateFolder_;
    settings.probeHost = kProbeHost;
    return settings;
  }

 private:
  // The host runs "xray" from the core folder; a small script stands in for the file a
  // user would place there, so a test can hand the stand-in its environment.
  void writeCoreWrapper(const std::vector<std::pair<std::string, std::string>>& env) {
    const auto core = coreFolder_ / "xray";
    // Without switches the stand-in itself is the core, so a start is not a shell's
    // start longer than the core's own.
    if (env.empty()) {
      std::filesystem::create_symlink(standInCore(), core);
      return;
    }
    std::string script = "#!/bin/sh\n";
    for (const auto& [name, value] : env) script += "export " + name + "='" + value + "'\n";
    script += "exec '" + standInCore().string() + "' \"$@\"\n";
    writeFile(core, script);
    std::filesystem::permissions(core, std::filesystem::perms::owner_all);
  }

  TempDir folders_;
  NetworkNamespace ns_;
  std::filesystem::path resolvConf_;
  std::filesystem::path privateFolder_;
  std::filesystem::path coreFolder_;
  std::unique_ptr<ScopedNamespaceEntry> entry_;
  std::unique_ptr<OsServices> os_;
};

}  // namespace korvanta::test
