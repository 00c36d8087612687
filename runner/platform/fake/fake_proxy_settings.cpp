/*
 * Keeps a desktop's proxy settings in one plain struct and turns them into a line-based text and
 * back. snapshot() hands out that text, apply() overwrites the mode and endpoints, and restore()
 * decodes the text again, so a test can follow a full cycle of saving, changing and undoing.
 * Encoding and decoding rely on the same fixed order of keys and must change together. Calls are
 * recorded before the fail flags are looked at, so refused calls count too, and nothing here takes
 * a lock.
 */
#include "runner/platform/fake/fake_proxy_settings.h"

#include <charconv>
#include <sstream>
#include <utility>

namespace korvanta {

namespace {

constexpr const char* kHeader = "fake-desktop-proxy";

// The names written here are the ones modeFromName() reads back, so a new mode needs an entry in
// both.
const char* modeName(DesktopProxy::Mode mode) {
  switch (mode) {
    case DesktopProxy::Mode::Manual:
      return "manual";
    case DesktopProxy::Mode::Auto:
      return "auto";
    case DesktopProxy::Mode::None:
      break;
  }
  return "none";
}

std::optional<DesktopProxy::Mode> modeFromName(const std::string& name) {
  if (name == "none") return DesktopProxy::Mode::None;
  if (name == "manual") return DesktopProxy::Mode::Manual;
  if (name == "auto") return DesktopProxy::Mode::Auto;
  return std::nullopt;
}

std::optional<int> parsePort(const std::string& text) {
  int value = 0;
  // from_chars skips no leading space and stops at the first character that does not fit, so the
  // end check rejects "80x"; empty text fails with an error.
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// The value of the line "key=value", or absent when the line has another key.
std::optional<std::string> valueOf(const std::string& line, const std::string& key) {
  // For the key "socksPort" the first ten characters must be "socksPort="; whatever follows is the
  // value, which may itself hold "=" signs.
  if (line.compare(0, key.size() + 1, key + "=") != 0) return std::nullopt;
  return line.substr(key.size() + 1);
}

}  // namespace

std::string FakeProxySettings::encode(const DesktopProxy& settings) {
  std::string text = std::string(kHeader) + "\n";
  text += "mode=" + std::string(modeName(settings.mode)) + "\n";
  text += "socksHost=" + settings.socksHost + "\n";
  text += "socksPort=" + std::to_string(settings.socksPort) + "\n";
  text += "httpHost=" + settings.httpHost + "\n";
  text += "httpPort=" + std::to_string(settings.httpPort) + "\n";
  text += "ignoreHosts=" + settings.ignoreHosts + "\n";
  text += "autoConfigUrl=" + settings.autoConfigUrl + "\n";
  return text;
}

std::optional<DesktopProxy> FakeProxySettings::decode(const std::string& text) {
  std::istringstream in(text);
  std::string line;
  if (!std::getline(in, line) || line != kHeader) return std::nullopt;
  const char* keys[] = {"mode",     "socksHost",   "socksPort",    "httpHost",
                        "httpPort", "ignoreHosts", "autoConfigUrl"};
  std::string values[std::size(keys)];
  for (std::size_t i = 0; i < std::size(keys); ++i) {
    if (!std::getline(in, line)) return std::nullopt;
    auto value = valueOf(line, keys[i]);
    if (!value) return std::nullopt;
    values[i] = std::move(*value);
  }
  // The newline that ends the last value starts no further line, so the output of encode() passes
  // here.
  if (std::getline(in, line)) return std::nullopt;  // trailing lines

  // The indexes follow the order of keys. The result is built only once the mode and both ports
  // have parsed, so a bad text yields no partly filled settings.
  auto mode = modeFromName(values[0]);
  auto socksPort = parsePort(values[2]);
  auto httpPort = parsePort(values[4]);
  if (!mode || !socksPort || !httpPort) return std::nullopt;
  DesktopProxy settings;
  settings.mode = *mode;
  settings.socksHost = values[1];
  settings.socksPort = *socksPort;
  settings.httpHost = values[3];
  settings.httpPort = *httpPort;
  settings.ignoreHosts = values[5];
  settings.autoConfigUrl = values[6];
  return settings;
}

std::optional<std::string> FakeProxySettings::snapshot() {
  ++snapshotCalls;
  if (failSnapshot) return std::nullopt;
  return encode(current);
}

bool FakeProxySettings::apply(const ProxyEndpoints& endpoints) {
  ++applyCalls;
  if (failApply) return false;
  current.mode = DesktopProxy::Mode::Manual;
  current.socksHost = endpoints.socksHost;
  current.socksPort = endpoints.socksPort;
  current.httpHost = endpoints.httpHost;
  current.httpPort = endpoints.httpPort;
  return true;
}

bool FakeProxySettings::restore(const std::string& snapshot) {
  restoredSnapshots.push_back(snapshot);
  if (failRestore) return false;
  if (snapshot == kProxyOffSnapshot) {
    current = DesktopProxy{};
    return true;
  }
  auto decoded = decode(snapshot);
  if (!decoded) return false;
  current = std::move(*decoded);
  return true;
}

}  // namespace korvanta
