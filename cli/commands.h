#pragma once
// One function per korvanta-cli command; each returns the process exit code.
#include <optional>
#include <string>

namespace korvanta::cli {

int runParse(const std::string& path);
int runUri(const std::string& path);
int runOvpnDigest(const std::string& path);
// Prints the profile exactly as the VPN service would give it to OpenVPN; each dropped
// line, and the reason for a refusal, go to standard error.
int runOvpnFilter(const std::string& path);
int runRegions(const std::string& path);

struct XrayConfigOptions {
  std::string link;
  std::optional<std::string> dns;
  std::optional<int> mtu;
  std::optional<bool> bypassLan;
  std::optional<std::string> interfaceName;
};
int runXrayConfig(const XrayConfigOptions& options);

// Account and node commands over the app module; state lives under KORVANTA_HOME when set.
int runLogin(const std::string& username, bool passwordFromStdin);
int runLogout();
// `json`: one JSON object for scripts instead of the lines.
int runStatus(bool json = false);
// With `json` (also for ping and subscription list): one JSON document for scripts instead
// of the lines; notes still go to standard error.
int runNodes(bool json = false);
// `mode` "tcp" or "real"; none: the stored mode (real needs the Xray core, else tcp).
int runPing(bool all, const std::optional<std::string>& nodeId,
            const std::optional<std::string>& mode, bool json = false);
int runSubscriptionList(bool json = false);
int runSubscriptionAdd(const std::string& url, const std::string& name,
                       const std::string& userAgent);
int runSubscriptionRefresh(const std::string& id);
int runSubscriptionRemove(const std::string& id);

// The connection settings (dns, mtu, bypass-lan, bypass-china, connect-mode, latency-mode,
// latency-test-url) in the local store: all as
// "key = value" lines, or the value of one; set checks the value as the settings screen
// does. An unknown key is bad usage, a refused value exits with 1.
int runSettingsGet(const std::optional<std::string>& key);
int runSettingsSet(const std::string& key, const std::string& value);

// As root: puts back what an earlier in-process connection killed while connected left
// on the machine, unless that process is still running.
void cleanUpAfterCrashedRun();

// Puts back this user's desktop proxy from the backup a connection left in the private
// folder; true when there was none or it was put back.
bool restoreDesktopProxyBackup();

struct ConnectOptions {
  std::optional<std::string> nodeId;
  std::string coreDir;
  std::string probeHost;
  std::string probeUrl;
  std::string resolvConf = "/etc/resolv.conf";
  // Also the traffic figures every few seconds (the app's traces follow the same flag).
  bool verbose = false;
};
int runConnect(const ConnectOptions& options);
// Ends the connection the privileged helper holds, whichever client made it.
int runDisconnect();

}  // namespace korvanta::cli
