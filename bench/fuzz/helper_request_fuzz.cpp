// Feeds arbitrary bytes to what the privileged helper does with a request from a member
// of its group before any backend runs: the codec decodes the method call, the argument
// readers take the start's tunnel options, family and configuration, and the checks look
// for files and devices the configuration names. Nothing may crash, and what the checks
// allow must hold: no log file or "ext:" asset in an allowed configuration, and every
// TUN inbound of an allowed start on the helper's own device.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <nlohmann/json.hpp>

#include "channel/channel_args.h"
#include "channel/standard_method_codec.h"
#include "runner/net/system_proxy_call.h"
#include "runner/vpn/xray_config_guard.h"

namespace {

using Json = nlohmann::ordered_json;
constexpr const char* kOwnDevice = "korvanta";

bool namesAsset(const Json& value) {
  if (value.is_string()) {
    const std::string& text = value.get_ref<const std::string&>();
    return text.rfind("ext:", 0) == 0 || text.rfind("ext-", 0) == 0;
  }
  if (!value.is_structured()) return false;
  for (const Json& item : value)
    if (namesAsset(item)) return true;
  return false;
}

bool namesLogFile(const Json& config) {
  const auto log = config.find("log");
  if (log == config.end() || !log->is_object()) return false;
  for (const char* key : {"access", "error"}) {
    const auto path = log->find(key);
    if (path == log->end() || path->is_null()) continue;
    if (!path->is_string()) return true;
    const std::string& text = path->get_ref<const std::string&>();
    if (!text.empty() && text != "none") return true;
  }
  return false;
}

bool tunElsewhere(const Json& config) {
  const auto inbounds = config.find("inbounds");
  if (inbounds == config.end() || !inbounds->is_array()) return false;
  for (const Json& inbound : *inbounds) {
    if (!inbound.is_object() || inbound.value("protocol", Json()) != "tun") continue;
    const auto settings = inbound.find("settings");
    if (settings == inbound.end() || !settings->is_object()) return true;
    if (settings->value("name", Json()) != kOwnDevice) return true;
  }
  return false;
}

// The checks on one configuration text, and what they promise.
void checkConfiguration(const std::string& config, const std::string& device) {
  const bool filesAllowed = korvanta::XrayConfigFileReferences(config).empty();
  const bool deviceAllowed = korvanta::XrayDeviceRefusal(config, device, kOwnDevice).empty();
  const Json parsed = Json::parse(config, nullptr, false);
  if (!parsed.is_object()) return;  // the core refuses it itself
  if (filesAllowed && (namesLogFile(parsed) || namesAsset(parsed))) std::abort();
  if (deviceAllowed && (device != kOwnDevice || tunElsewhere(parsed))) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The bytes as a request, as they arrive in a frame's payload.
  const korvanta::MessageBytes message(data, data + size);
  const auto call = korvanta::StandardMethodCodec::decodeMethodCall(message);
  if (call) {
    const korvanta::EncodableValue& arguments = call.value().arguments;
    const korvanta::TunOptions options = korvanta::readTunOptions(arguments);
    (void)korvanta::readStartFamily(arguments);
    (void)korvanta::ReadProxyEndpoints(arguments);
    checkConfiguration(korvanta::readStringArgument(arguments, "config"), options.adapterName);
  }
  // The bytes as a configuration text, which reaches the same checks.
  checkConfiguration(std::string(reinterpret_cast<const char*>(data), size), kOwnDevice);
  return 0;
}
