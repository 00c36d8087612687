// `xray-config`, `ovpn-digest` and `ovpn-filter`: the configuration a connect would send,
// the OpenVPN profile summary written to the log, and the profile as the host would give
// it to OpenVPN.
#include <iostream>

#include "app/base/models/app_settings.h"
#include "app/base/protocols/protocol_parser.h"
#include "app/base/vpn/connect_plan.h"
#include "app/base/vpn/openvpn_profile.h"
#include "cli/cli_io.h"
#include "cli/commands.h"
#include "runner/vpn/openvpn_profile_prepare.h"

namespace korvanta::cli {

// Starts from default settings, not the stored ones, and overrides only what the options give, so
// the same options do not vary with the user's preferences.
int runXrayConfig(const XrayConfigOptions& options) {
  std::optional<app::ParsedServer> server;
  try {
    server = app::ProtocolParser::parseSingle(options.link);
  } catch (const std::exception& e) {
    std::cerr << "korvanta-cli: the link cannot be read: " << e.what() << "\n";
    return kNothingUsable;
  }
  if (!server) {
    std::cerr << "korvanta-cli: not a share link of a known scheme\n";
    return kNothingUsable;
  }

  app::AppSettings settings;
  if (options.dns) settings.dns = *options.dns;
  if (options.mtu) settings.mtu = *options.mtu;
  if (options.bypassLan) settings.bypassLan = *options.bypassLan;

  const auto plan =
      app::buildConnectPlan(server->protocol, server->outbound, settings, options.interfaceName);
  // Also protects the back() call below, which is undefined on an empty string.
  if (plan.config.empty()) {
    std::cerr << "korvanta-cli: the node carries no usable configuration\n";
    return kNothingUsable;
  }
  std::cout << plan.config;
  if (plan.config.back() != '\n') std::cout << "\n";
  return kOk;
}

// The digest is printed even for a profile that cannot be used; only the exit code tells the two
// apart.
int runOvpnDigest(const std::string& path) {
  const auto text = readInput(path);
  if (!text) return kNothingUsable;
  std::cout << app::openVpnConfigDigest(*text) << "\n";
  // Wraps the text in the node's outbound shape, settings.ovpnText, because the check takes that
  // rather than plain text.
  return app::hasUsableOpenVpnConfig(app::Json{{"settings", {{"ovpnText", *text}}}}) ? kOk
                                                                               : kNothingUsable;
}

int runOvpnFilter(const std::string& path) {
  const auto text = readInput(path);
  if (!text) return kNothingUsable;
  const PreparedProfile prepared = PrepareOpenVpnProfile(*text);
  // Runs before the refusal test, so dropped lines are reported for a refused profile too.
  // Standard output gets the profile text alone and stays empty on refusal, which lets it be
  // redirected to a file.
  for (const std::string& dropped : prepared.dropped) std::cerr << "dropped " << dropped << "\n";
  if (!prepared.usable()) {
    std::cerr << "refused: " << prepared.error << "\n";
    return kNothingUsable;
  }
  std::cout << prepared.text;
  return kOk;
}

}  // namespace korvanta::cli
