// korvanta-cli: headless commands over the app module.
#include <CLI/CLI.hpp>

#include <QLoggingCategory>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "cli/cli_io.h"
#include "cli/cli_language.h"
#include "cli/commands.h"

using namespace korvanta::cli;

int main(int argc, char** argv) {
  // The options below are bound to local variables by reference and written during parse(), so
  // those variables must stay in scope until then. The subcommand pointers belong to `app` and are
  // kept to ask later which one was given.
  CLI::App app{"Korvanta command-line tool: signs in, manages nodes and subscriptions, changes the "
               "connection settings, connects; "
               "reads share links and builds core configurations.\nState lives under "
               "KORVANTA_HOME when set; KORVANTA_API_BASE_URL names the operator.\nExit codes: 0 "
               "success, 1 the input gave nothing usable or the action failed, 2 bad usage."};
  // Exactly one subcommand: running the program bare is a parse error and ends as kBadUsage.
  app.require_subcommand(1);
  // Allowed after the command too: `korvanta-cli connect --verbose`.
  app.fallthrough();
  bool verbose = false;
  app.add_flag("-v,--verbose", verbose,
               "also print the app's traces: each step, the masked core configuration, the "
               "diagnostics as they run, the traffic figures");
  // Shared by the five subcommands that take FILE. One command runs at a time, so they cannot
  // overwrite each other's value.
  std::string file;

  auto* parse = app.add_subcommand(
      "parse", "Print the servers of a subscription body (FILE, or standard input) as JSON");
  parse->add_option("FILE", file, "subscription body; standard input when absent");

  auto* uri = app.add_subcommand("uri", "Print one exported share link per parsed server");
  uri->add_option("FILE", file, "subscription body; standard input when absent");

  XrayConfigOptions xray;
  // Kept as text rather than a bool, so that an absent option can be told from an explicit
  // "false"; the dispatch below sets the field only when the option was given.
  std::string bypassLan;
  auto* config = app.add_subcommand(
      "xray-config", "Print the configuration the connect path sends for one node");
  config->add_option("--link", xray.link, "the node's share link")->required();
  config->add_option("--dns", xray.dns, "resolver list, comma-separated");
  config->add_option("--mtu", xray.mtu, "tunnel MTU (clamped as on connect)");
  config->add_option("--bypass-lan", bypassLan, "keep local networks outside the tunnel")
      ->check(CLI::IsMember({"true", "false"}));
  config->add_option("--interface", xray.interfaceName, "physical outbound interface");

  auto* digest = app.add_subcommand("ovpn-digest", "Summarise an OpenVPN profile");
  digest->add_option("FILE", file, "profile; standard input when absent");

  auto* filter = app.add_subcommand(
      "ovpn-filter",
      "Print an OpenVPN profile as the VPN service gives it to openvpn; dropped lines and "
      "refusals go to standard error");
  filter->add_option("FILE", file, "profile; standard input when absent");

  auto* regions = app.add_subcommand(
      "regions", "Show the servers of a subscription grouped by continent and country");
  regions->add_option("FILE", file, "subscription body; standard input when absent");

  std::string username;
  bool passwordStdin = false;
  auto* login = app.add_subcommand("login", "Sign in to the operator and install the account's nodes");
  // The password has no option of its own; it comes from the prompt or from standard input, and so
  // stays out of the process list and the shell history.
  login->add_option("USER", username, "user name")->required();
  login->add_flag("--password-stdin", passwordStdin,
                  "read the password from standard input instead of prompting");
  auto* logout = app.add_subcommand("logout", "Sign out");
  bool statusAsJson = false;
  auto* status = app.add_subcommand("status", "Show the account and the node selection");
  status->add_flag("--json", statusAsJson,
                   "print one JSON object: signedIn, user, nodes, selectedNode, vpnService");
  auto* nodes = app.add_subcommand("nodes", "List the stored nodes (* marks the selected one)");
  bool nodesAsJson = false;
  nodes->add_flag("--json", nodesAsJson,
                  "print one JSON array of nodes: id, name, protocol, address, port, "
                  "subscriptionId, continent, group, selected, latency, latencyText");

  bool pingAllNodes = false;
  // Optional, so that runPing() can tell "no id given", which means the selected node, from an id
  // that matches nothing.
  std::optional<std::string> nodeId;
  auto* ping = app.add_subcommand("ping", "Measure the latency of the selected node, or of all");
  ping->add_flag("--all", pingAllNodes, "measure every node");
  ping->add_option("--node", nodeId, "node id instead of the selected node");
  // Left empty when --mode is absent, and runPing() then takes the latency mode from the settings.
  // The check lets only the two known words through to it.
  std::optional<std::string> pingMode;
  ping->add_option("--mode", pingMode,
                   "tcp: a request to the node's own port; real: a request through the node "
                   "(needs the Xray core; the default when it is there)")
      ->check(CLI::IsMember({"tcp", "real"}));
  bool pingAsJson = false;
  ping->add_flag("--json", pingAsJson,
                 "print one JSON object: mode, and nodes as `nodes --json` gives them");

  auto* subscription = app.add_subcommand("subscription", "Manage subscriptions");
  // Like the top level, `subscription` needs one of its own subcommands, so the dispatch tests
  // only the nested ones.
  subscription->require_subcommand(1);
  // `refresh` and `remove` share subscriptionId, which works because only one of them can be
  // given.
  std::string subscriptionUrl, subscriptionName, userAgent, subscriptionId;
  auto* subAdd = subscription->add_subcommand("add", "Add a subscription and fetch its nodes");
  subAdd->add_option("URL", subscriptionUrl, "address, or share links inline")->required();
  subAdd->add_option("--name", subscriptionName, "display name");
  subAdd->add_option("--user-agent", userAgent, "User-Agent sent when fetching");
  auto* subRefresh = subscription->add_subcommand("refresh", "Fetch a subscription's nodes again");
  subRefresh->add_option("ID", subscriptionId, "subscription id")->required();
  auto* subRemove = subscription->add_subcommand("remove", "Delete a subscription and its nodes");
  subRemove->add_option("ID", subscriptionId, "subscription id")->required();
  auto* subList = subscription->add_subcommand("list", "List the subscriptions");
  bool subscriptionsAsJson = false;
  subList->add_flag("--json", subscriptionsAsJson,
                    "print one JSON array: id, name, url (secrets masked), nodeCount, "
                    "updatedAt, enabled");

  auto* settings = app.add_subcommand(
      "settings",
      "Show or change the connection settings: dns, mtu, bypass-lan, bypass-china, "
      "connect-mode, latency-mode, latency-test-url, notifications, language (a connection "
      "already up keeps what it was built with)");
  // Zero is allowed here: a bare `settings` is valid and lists everything, as `settings get`
  // without a KEY does.
  settings->require_subcommand(0, 1);
  // Empty for both the bare `settings` and `settings get` without KEY, which is why one call at
  // the end can serve the two.
  std::optional<std::string> settingKey;
  std::string settingName;
  std::vector<std::string> settingValue;
  auto* settingsGet = settings->add_subcommand(
      "get", "Print every setting as \"key = value\", or the value of KEY");
  const std::string keys =
      "dns, mtu, bypass-lan, bypass-china, connect-mode, latency-mode, latency-test-url, "
      "notifications or language";
  settingsGet->add_option("KEY", settingKey, keys);
  auto* settingsSet = settings->add_subcommand(
      "set", "Check and store one setting; the same rules as the settings screen");
  settingsSet->add_option("KEY", settingName, keys)->required();
  // Takes one or more words with no upper limit, so that a list of addresses need not be quoted.
  // The words are joined again before the value is checked.
  settingsSet
      ->add_option("VALUE", settingValue,
                   "dns: IPv4/IPv6 addresses, comma- or space-separated; mtu: 1280 to 1440; "
                   "bypass-*: true/false, on/off, 1/0; connect-mode: tun or proxy; "
                   "latency-mode: real or tcp; latency-test-url: an http:// or https:// "
                   "address; language: system, zh or en")
      ->required()
      ->expected(1, -1);

  auto* disconnect = app.add_subcommand(
      "disconnect", "End the connection the VPN service (korvanta-helper) holds, whoever made it");

  // Filled straight from the options of `connect`; `verbose` is copied in after parsing, since
  // that flag belongs to the whole program.
  ConnectOptions connectOptions;
  auto* connect = app.add_subcommand(
      "connect", "Connect through the selected node until interrupted (needs root)");
  connect->add_option("--node", connectOptions.nodeId, "node id instead of the selected node");
  connect->add_option("--core-dir", connectOptions.coreDir,
                      "folder of the xray core (default: KORVANTA_CORE_DIR, else this program's, or <prefix>/lib/korvanta when installed)");
  connect->add_option("--probe-host", connectOptions.probeHost,
                      "host name whose resolution proves the tunnel works");
  connect->add_option("--probe-url", connectOptions.probeUrl, "URL the diagnostics fetch");
  connect->add_option("--resolv-conf", connectOptions.resolvConf,
                      "resolver file switched to the tunnel's DNS when systemd-resolved is not "
                      "running (default /etc/resolv.conf)");

  // The two help exceptions derive from ParseError, so they must be caught first. Otherwise asking
  // for help would end with the bad-usage code instead of 0.
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    // Called for the message it prints. Its return value differs with the kind of error and is
    // dropped, so that a script sees one code for all bad usage.
    app.exit(e);
    return kBadUsage;
  }

  // The app traces every step (and the diagnostics their whole report) at debug and info
  // level; a terminal or a script gets the commands' own lines and the warnings.
  // QT_LOGGING_RULES still wins.
  if (!verbose) QLoggingCategory::setFilterRules("*.debug=false\n*.info=false");
  connectOptions.verbose = verbose;

  // A named object, so it lives until main returns and spans the commands below. Help and usage
  // errors have been printed before it exists.
  const CliLanguage language;

  // connect cleans up itself, with its own resolver file.
  if (!*connect) cleanUpAfterCrashedRun();

  // A subcommand converts to true when it was on the command line. The functions called here
  // return the exit code, which main passes on unchanged.
  if (*parse) return runParse(file);
  if (*uri) return runUri(file);
  if (*digest) return runOvpnDigest(file);
  if (*filter) return runOvpnFilter(file);
  if (*regions) return runRegions(file);
  if (*login) return runLogin(username, passwordStdin);
  if (*logout) return runLogout();
  if (*status) return runStatus(statusAsJson);
  if (*nodes) return runNodes(nodesAsJson);
  if (*ping) return runPing(pingAllNodes, nodeId, pingMode, pingAsJson);
  if (*subAdd) return runSubscriptionAdd(subscriptionUrl, subscriptionName, userAgent);
  if (*subRefresh) return runSubscriptionRefresh(subscriptionId);
  if (*subRemove) return runSubscriptionRemove(subscriptionId);
  if (*subList) return runSubscriptionList(subscriptionsAsJson);
  if (*connect) return runConnect(connectOptions);
  if (*disconnect) return runDisconnect();
  // Tested before `settings`, because the parent is also true for `settings set`; in the other
  // order a change would be answered with a listing.
  if (*settingsSet) {
    std::string value;
    for (const std::string& part : settingValue) value += (value.empty() ? "" : " ") + part;
    return runSettingsSet(settingName, value);
  }
  // Covers `settings get` and the bare `settings`; with an empty key the whole list is printed.
  if (*settings) return runSettingsGet(settingKey);
  if (*config) {
    // Only "true" and "false" pass the check on the option, so the comparison is enough. Without
    // the option the field keeps the default of XrayConfigOptions.
    if (!bypassLan.empty()) xray.bypassLan = bypassLan == "true";
    return runXrayConfig(xray);
  }
  // The parser demands a subcommand and each one above has its branch, so this is reached only if
  // a new subcommand is added without one.
  return kBadUsage;
}
