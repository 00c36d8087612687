// korvanta-cli: headless commands over the app module.
#include <CLI/CLI.hpp>

#include <iostream>

#include "cli/cli_io.h"
#include "cli/commands.h"

using namespace korvanta::cli;

int main(int argc, char** argv) {
  CLI::App app{"Korvanta command-line tool: reads share links and subscriptions, builds core "
               "configurations.\nExit codes: 0 success, 1 the input gave nothing usable, 2 bad "
               "usage."};
  app.require_subcommand(1);
  std::string file;

  auto* parse = app.add_subcommand(
      "parse", "Print the servers of a subscription body (FILE, or standard input) as JSON");
  parse->add_option("FILE", file, "subscription body; standard input when absent");

  auto* uri = app.add_subcommand("uri", "Print one exported share link per parsed server");
  uri->add_option("FILE", file, "subscription body; standard input when absent");

  XrayConfigOptions xray;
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

  auto* regions = app.add_subcommand(
      "regions", "Show the servers of a subscription grouped by continent and country");
  regions->add_option("FILE", file, "subscription body; standard input when absent");

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    app.exit(e);
    return kBadUsage;
  }

  if (*parse) return runParse(file);
  if (*uri) return runUri(file);
  if (*digest) return runOvpnDigest(file);
  if (*regions) return runRegions(file);
  if (*config) {
    if (!bypassLan.empty()) xray.bypassLan = bypassLan == "true";
    return runXrayConfig(xray);
  }
  return kBadUsage;
}
