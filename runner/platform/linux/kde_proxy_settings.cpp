#include "runner/platform/linux/kde_proxy_settings.h"

#include <pwd.h>
#include <sys/stat.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <system_error>

#include "runner/platform/linux/atomic_replace.h"
#include "runner/platform/linux/kconfig_text.h"
#include "runner/platform/linux/proxy_endpoints_check.h"

namespace korvanta {

namespace {

using Json = nlohmann::ordered_json;

constexpr std::string_view kGroup = "Proxy Settings";
constexpr std::string_view kDesktop = "kde";
// Every entry a change of ours touches or that the user's set-up depends on.
constexpr std::array<std::string_view, 6> kKeys = {
    "ProxyType", "httpProxy", "httpsProxy", "socksProxy", "NoProxyFor", "Proxy Config Script"};
constexpr std::string_view kManualProxy = "1";

struct ConfigFile {
  bool exists = false;
  std::string text;
};

std::optional<ConfigFile> readConfig(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    std::error_code ec;
    if (!std::filesystem::exists(file, ec) && !ec) return ConfigFile{};
    return std::nullopt;
  }
  ConfigFile config{true, {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()}};
  if (in.bad()) return std::nullopt;
  return config;
}

// Replaces the file as a whole (temporary file and rename), keeping the mode of the
// file it replaces; a link to the file is followed, as KDE itself does.
bool writeConfig(const std::filesystem::path& link, const std::string& text) {
  std::error_code ec;
  std::filesystem::path file = link;
  struct stat entry {};
  if (::lstat(link.c_str(), &entry) == 0 && S_ISLNK(entry.st_mode)) {
    file = std::filesystem::weakly_canonical(link, ec);
    if (ec) return false;
  }
  std::filesystem::create_directories(file.parent_path(), ec);
  if (ec) return false;
  struct stat before {};
  const mode_t mode = ::stat(file.c_str(), &before) == 0 ? (before.st_mode & 07777) : 0600;
  return ReplaceWithFile(file, text, mode).ok();
}

bool removeConfig(const std::filesystem::path& file) {
  std::error_code ec;
  std::filesystem::remove(file, ec);
  return !ec;
}

// Asks running KDE programs to read their proxy settings again, as KDE's own settings
// module does. Best effort: without a session bus (a service, a test) nothing is sent.
void notifyKde() {
  sd_bus* bus = nullptr;
  if (sd_bus_open_user(&bus) < 0) return;
  if (sd_bus_emit_signal(bus, "/KIO/Scheduler", "org.kde.KIO.Scheduler",
                         "reparseSlaveConfiguration", "s", "") >= 0) {
    sd_bus_flush(bus);
  }
  sd_bus_flush_close_unref(bus);
}

std::string hostPort(std::string_view scheme, const std::string& host, int port) {
  // KDE keeps "scheme://host port"; an IPv6 address needs its brackets there.
  const bool v6 = host.find(':') != std::string::npos && host.front() != '[';
  return std::string(scheme) + "://" + (v6 ? "[" + host + "]" : host) + " " + std::to_string(port);
}

// What restore() writes: each key's stored text, or nothing (the entry is removed).
struct SavedProxy {
  bool fileExisted = true;
  std::array<std::optional<std::string>, kKeys.size()> values;
};

std::optional<SavedProxy> parseSnapshot(const std::string& snapshot) {
  const Json saved = Json::parse(snapshot, nullptr, /*allow_exceptions=*/false);
  if (!saved.is_object()) return std::nullopt;
  const auto desktop = saved.find("desktop");
  if (desktop == saved.end() || !desktop->is_string() ||
      desktop->get_ref<const std::string&>() != kDesktop)
    return std::nullopt;
  const auto values = saved.find("values");
  const auto existed = saved.find("fileExisted");
  if (values == saved.end() || !values->is_object() || existed == saved.end() ||
      !existed->is_boolean())
    return std::nullopt;
  SavedProxy result;
  result.fileExisted = existed->get<bool>();
  // Every known key must be there, as a text or as null (absent before); a value with a
  // line break would spill into the lines around it.
  for (std::size_t i = 0; i < kKeys.size(); ++i) {
    const auto value = values->find(std::string(kKeys[i]));
    if (value == values->end()) return std::nullopt;
    if (value->is_null()) continue;
    if (!value->is_string()) return std::nullopt;
    const auto& text = value->get_ref<const std::string&>();
    if (text.find_first_of("\r\n") != std::string::npos) return std::nullopt;
    result.values[i] = text;
  }
  return result;
}

// No proxy: ProxyType 0 said outright (a system-wide kioslaverc may hold another
// default), every other entry back to KDE's default by its removal.
SavedProxy proxyOff() {
  static_assert(kKeys[0] == "ProxyType");
  SavedProxy off;
  off.values[0] = "0";
  return off;
}

}  // namespace

std::optional<std::filesystem::path> KdeProxySettings::configFile() {
  const char* configHome = std::getenv("XDG_CONFIG_HOME");
  if (configHome != nullptr && configHome[0] == '/')
    return std::filesystem::path(configHome) / "kioslaverc";
  const char* home = std::getenv("HOME");
  if (home == nullptr || home[0] != '/') {
    const passwd* entry = ::getpwuid(::getuid());
    home = entry != nullptr ? entry->pw_dir : nullptr;
  }
  if (home == nullptr || home[0] != '/') return std::nullopt;
  return std::filesystem::path(home) / ".config" / "kioslaverc";
}

bool KdeProxySettings::available() { return configFile().has_value(); }

std::optional<std::string> KdeProxySettings::snapshot() {
  const auto file = configFile();
  if (!file) return std::nullopt;
  const auto config = readConfig(*file);
  if (!config) return std::nullopt;
  const KConfigText text(config->text);
  Json values = Json::object();
  for (const auto key : kKeys) {
    const auto value = text.value(kGroup, key);
    values[std::string(key)] = value ? Json(*value) : Json(nullptr);
  }
  return Json{{"desktop", kDesktop}, {"fileExisted", config->exists}, {"values", values}}.dump();
}

bool KdeProxySettings::apply(const ProxyEndpoints& endpoints) {
  if (!areWritableEndpoints(endpoints)) return false;
  const auto file = configFile();
  if (!file) return false;
  const auto config = readConfig(*file);
  if (!config) return false;
  KConfigText text(config->text);
  text.setValue(kGroup, "ProxyType", kManualProxy);
  text.setValue(kGroup, "httpProxy", hostPort("http", endpoints.httpHost, endpoints.httpPort));
  text.setValue(kGroup, "httpsProxy", hostPort("http", endpoints.httpHost, endpoints.httpPort));
  text.setValue(kGroup, "socksProxy", hostPort("socks", endpoints.socksHost, endpoints.socksPort));
  if (!writeConfig(*file, text.text())) return false;
  notifyKde();
  return true;
}

bool KdeProxySettings::restore(const std::string& snapshot) {
  const auto saved = snapshot == kProxyOffSnapshot ? proxyOff() : parseSnapshot(snapshot);
  if (!saved) return false;

  const auto file = configFile();
  if (!file) return false;
  const auto config = readConfig(*file);
  if (!config) return false;
  KConfigText text(config->text);
  for (std::size_t i = 0; i < kKeys.size(); ++i) {
    if (saved->values[i]) text.setValue(kGroup, kKeys[i], *saved->values[i]);
    else text.removeValue(kGroup, kKeys[i]);
  }
  text.removeGroupIfEmpty(kGroup);

  bool written;
  if (!saved->fileExisted && text.empty()) written = !config->exists || removeConfig(*file);
  else written = writeConfig(*file, text.text());
  if (written) notifyKde();
  return written;
}

}  // namespace korvanta
