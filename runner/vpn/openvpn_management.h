#pragma once

// The host's side of OpenVPN's management interface. OpenVPN is started with a password
// file, so whoever reaches its loopback port must give that password before any command
// is taken; the host answers the "ENTER PASSWORD:" prompt and then asks for state
// notifications ("state on all"), whose ">STATE:…,CONNECTED,…" line tells it when the
// tunnel is up (OpenVPN's console output stops once it writes to its --log file).

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "runner/platform/loopback_tcp.h"
#include "runner/vpn/openvpn_status.h"
#include "runner/vpn/openvpn_timings.h"

namespace korvanta {

// A fresh random password (32 hex digits) for one start.
std::string MakeManagementPassword();

// The first line of the password file OpenVPN reads.
std::string ManagementPasswordFileContent(const std::string& password);

// OpenManagement's `failure` when no connection could be made at all.
inline constexpr std::string_view kManagementUnreachable = "connect failed";

// Connects to 127.0.0.1:`port` (up to timings.managementConnectAttempts attempts,
// timings.managementRetryMs apart, fewer once `abandon` says so), answers the password
// prompt and asks for state notifications. nullptr when that fails, with `failure`
// naming the step. What OpenVPN sent after accepting the password, up to the end of its
// answer to the state request (so any notifications such as ">PASSWORD:…" it held back),
// goes to `afterLogin`.
std::unique_ptr<LoopbackConnection> OpenManagement(std::uint16_t port, const std::string& password,
                                                   const OpenVpnTimings& timings,
                                                   std::string& failure, std::string& afterLogin,
                                                   const std::function<bool()>& abandon = nullptr);

// What a ">PASSWORD:Need '…' …" notification in `text` asks for, e.g. "'Auth'
// username/password"; empty when there is none. The host never answers these: a profile
// that needs a user name or a key passphrase cannot connect.
std::string PasswordQuery(std::string_view text);

// The server address named by the last state report in `text` that names one: a
// ">STATE:" notification or a line of the answer to "state", both
// "time,STATE,detail,tunnel IPv4,server address,server port,…". OpenVPN names the server
// it connected to, among all the profile's remotes. Empty when no report names one.
std::string ReportedServerAddress(std::string_view text);

// What one read from the management connection says, as the monitor acts on it.
struct ManagementReport {
  bool connected = false;      // a state report of the tunnel being up
  std::string passwordQuery;   // PasswordQuery of the text
  std::string server;          // ReportedServerAddress of the text
  std::optional<StatusCounters> counters;  // the traffic counters of a "status 2" answer
};
ManagementReport ReadManagementReport(std::string_view text);

// The error reported for such a query.
std::string UnansweredPasswordText(const std::string& query);

}  // namespace korvanta
