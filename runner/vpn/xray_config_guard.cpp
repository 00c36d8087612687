/*
 * Examines a core configuration as parsed JSON before a start is allowed, without changing it.
 * Three independent checks each parse the text anew: one collects file references, one compares
 * device names, one looks for a local SOCKS port. Parsing runs with exceptions off, so malformed
 * text becomes a discarded value that fails is_object() and takes the same path as JSON of the
 * wrong shape.
 */
#include "runner/vpn/xray_config_guard.h"

#include <nlohmann/json.hpp>

namespace korvanta {

namespace {

using Json = nlohmann::ordered_json;

void findAssetFiles(const Json& value, std::vector<std::string>& found) {
  if (value.is_string()) {
    const std::string& text = value.get_ref<const std::string&>();
    if (text.rfind("ext:", 0) == 0 || text.rfind("ext-", 0) == 0) found.push_back("'" + text + "'");
  } else if (value.is_structured()) {
    // Descends through arrays and objects alike, so a reference is found at whatever depth it
    // sits.
    for (const Json& item : value) findAssetFiles(item, found);
  }
}

}  // namespace

std::vector<std::string> XrayConfigFileReferences(const std::string& configText) {
  const Json config = Json::parse(configText, nullptr, false);
  std::vector<std::string> found;
  if (!config.is_object()) return found;
  if (const auto log = config.find("log"); log != config.end() && log->is_object()) {
    for (const char* key : {"access", "error"}) {
      const auto path = log->find(key);
      if (path == log->end()) continue;
      // Null, an empty string and "none" count as no file. Any other value is reported, even one
      // that is not a string: an access value of 5 gives "log.access=5".
      const bool none = path->is_null() || (path->is_string() && (path->get_ref<const std::string&>().empty() ||
                                                                  path->get_ref<const std::string&>() == "none"));
      if (!none) found.push_back(std::string("log.") + key + "=" + path->dump());
    }
  }
  findAssetFiles(config, found);
  return found;
}

std::string XrayDeviceRefusal(const std::string& configText, const std::string& requestedDevice,
                              const std::string& ownDevice) {
  const auto refusal = [&](const std::string& named) {
    return "the VPN service runs its tunnel on its own device '" + ownDevice + "' only, not on " + named;
  };
  // Compared before the configuration is parsed, so a wrong requested device is refused whatever
  // the text holds.
  if (requestedDevice != ownDevice) return refusal("'" + requestedDevice + "'");
  const Json config = Json::parse(configText, nullptr, false);
  const auto inbounds = config.is_object() ? config.find("inbounds") : config.end();
  // Without an inbounds array there is no TUN inbound to compare, so nothing is refused here.
  if (!config.is_object() || inbounds == config.end() || !inbounds->is_array()) return {};
  for (const Json& inbound : *inbounds) {
    if (!inbound.is_object() || inbound.value("protocol", Json()) != "tun") continue;
    const auto settings = inbound.find("settings");
    // Missing settings, settings that are no object and a missing name all end up as null, which
    // the next check refuses.
    const Json name = settings != inbound.end() && settings->is_object() ? settings->value("name", Json()) : Json();
    if (!name.is_string()) return refusal("the core's default device (a TUN inbound without a name)");
    if (name.get<std::string>() != ownDevice) return refusal("'" + name.get<std::string>() + "'");
  }
  return {};
}

ProxyOnlyInbound XrayProxyOnlyInbound(const std::string& configText) {
  const Json config = Json::parse(configText, nullptr, false);
  const auto inbounds = config.is_object() ? config.find("inbounds") : config.end();
  if (!config.is_object() || inbounds == config.end() || !inbounds->is_array())
    return {std::nullopt, "a proxy-only start needs a configuration with inbounds"};
  std::optional<std::uint16_t> socksPort;
  for (const Json& inbound : *inbounds) {
    if (!inbound.is_object()) continue;
    const Json protocol = inbound.value("protocol", Json());
    if (protocol == "tun") return {std::nullopt, "a proxy-only start must not open a tunnel device"};
    const Json port = inbound.value("port", Json());
    // The first matching inbound supplies the port. Later ones are passed over without leaving the
    // loop, so a TUN inbound listed after the SOCKS one still causes a refusal. The port is
    // range-checked at 64 bits because the cast below would turn 65537 into 1; a port written as a
    // string does not match.
    if (socksPort || protocol != "socks" || inbound.value("listen", Json()) != "127.0.0.1" ||
        !port.is_number_unsigned() || port.get<std::uint64_t>() == 0 || port.get<std::uint64_t>() > 65535)
      continue;
    socksPort = static_cast<std::uint16_t>(port.get<std::uint64_t>());
  }
  if (!socksPort) return {std::nullopt, "a proxy-only start needs a SOCKS inbound on 127.0.0.1"};
  return {socksPort, {}};
}

}  // namespace korvanta
