#include "runner/platform/windows/proxy_settings.h"

#include <windows.h>
#include <wininet.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

#include "runner/platform/windows/win_text.h"

namespace korvanta {

namespace {

constexpr wchar_t kSettingsKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";
constexpr std::string_view kSnapshotFormat = "korvanta-wininet-proxy 1";

// Every value the switch touches, and so every value a snapshot holds.
constexpr std::array<std::string_view, 4> kValueNames = {"ProxyEnable", "ProxyServer",
                                                         "ProxyOverride", "AutoConfigURL"};
constexpr std::size_t kProxyEnableIndex = 0;
// The snapshot travels in a backup file read back with a 1 MiB limit; its bytes are
// written in hex, so the values it holds stay well below half of that.
constexpr std::size_t kMaxSnapshotValueBytes = 384 * 1024;
// The highest registry type Windows defines (REG_QWORD).
constexpr DWORD kMaxRegistryType = REG_QWORD;

struct KeyCloser {
  void operator()(HKEY key) const { RegCloseKey(key); }
};
using UniqueKey = std::unique_ptr<std::remove_pointer_t<HKEY>, KeyCloser>;

// One value as the registry holds it; absent `data` for a missing value.
struct RawValue {
  DWORD type = REG_NONE;
  std::optional<std::vector<unsigned char>> data;
};

// Created when missing: a fresh profile may not have it yet.
UniqueKey openForWriting() {
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, kSettingsKey, 0, nullptr, 0,
                      KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, &key, nullptr) != ERROR_SUCCESS)
    return nullptr;
  return UniqueKey(key);
}

// The value's type and bytes; absent when it cannot be read. The size is asked for first
// and asked again when the value grew in between.
std::optional<RawValue> readValue(HKEY key, std::string_view name) {
  const std::wstring wide = win::Widen(name);
  RawValue value;
  DWORD size = 0;
  LSTATUS status = RegQueryValueExW(key, wide.c_str(), nullptr, &value.type, nullptr, &size);
  for (int attempt = 0; attempt < 8; ++attempt) {
    if (status == ERROR_FILE_NOT_FOUND) return RawValue{};
    if (status != ERROR_SUCCESS && status != ERROR_MORE_DATA) return std::nullopt;
    if (size > kMaxSnapshotValueBytes) return std::nullopt;
    std::vector<unsigned char> bytes(size);
    DWORD got = size;
    status = RegQueryValueExW(key, wide.c_str(), nullptr, &value.type, bytes.data(), &got);
    if (status == ERROR_SUCCESS) {
      bytes.resize(got);
      value.data = std::move(bytes);
      return value;
    }
    size = got;
  }
  return std::nullopt;
}

bool writeValue(HKEY key, std::string_view name, const RawValue& value) {
  const std::wstring wide = win::Widen(name);
  if (!value.data) {
    const LSTATUS status = RegDeleteValueW(key, wide.c_str());
    return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND;
  }
  return RegSetValueExW(key, wide.c_str(), 0, value.type, value.data->data(),
                        static_cast<DWORD>(value.data->size())) == ERROR_SUCCESS;
}

RawValue dwordValue(std::uint32_t number) {
  std::vector<unsigned char> bytes(sizeof number);
  std::memcpy(bytes.data(), &number, sizeof number);
  return {REG_DWORD, std::move(bytes)};
}

// REG_SZ bytes: UTF-16 with its terminating NUL, as the registry expects the size.
RawValue stringValue(const std::string& text) {
  const std::wstring wide = win::Widen(text);
  std::vector<unsigned char> bytes((wide.size() + 1) * sizeof(wchar_t), 0);
  std::memcpy(bytes.data(), wide.data(), wide.size() * sizeof(wchar_t));
  return {REG_SZ, std::move(bytes)};
}

std::string toHex(const std::vector<unsigned char>& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(bytes.size() * 2);
  for (const unsigned char byte : bytes) {
    text += kDigits[byte >> 4];
    text += kDigits[byte & 0x0F];
  }
  return text;
}

std::optional<std::vector<unsigned char>> fromHex(const std::string& text) {
  if (text.size() % 2 != 0 || text.size() / 2 > kMaxSnapshotValueBytes) return std::nullopt;
  const auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::vector<unsigned char> bytes(text.size() / 2);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const int high = digit(text[2 * i]);
    const int low = digit(text[2 * i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    bytes[i] = static_cast<unsigned char>(high << 4 | low);
  }
  return bytes;
}

using Values = std::array<RawValue, kValueNames.size()>;

// The snapshot's values, all four present and well formed; absent for anything else.
std::optional<Values> parseSnapshot(const std::string& text) {
  const nlohmann::json document = nlohmann::json::parse(text, nullptr, false);
  if (!document.is_object() || document.value("format", "") != kSnapshotFormat) return std::nullopt;
  const auto values = document.find("values");
  if (values == document.end() || !values->is_object()) return std::nullopt;
  Values parsed;
  for (std::size_t i = 0; i < kValueNames.size(); ++i) {
    const auto entry = values->find(std::string(kValueNames[i]));
    if (entry == values->end()) return std::nullopt;
    if (entry->is_null()) continue;  // the value did not exist
    if (!entry->is_object()) return std::nullopt;
    const auto type = entry->find("type");
    const auto data = entry->find("data");
    if (type == entry->end() || !type->is_number_unsigned() || type->get<std::uint64_t>() > kMaxRegistryType ||
        data == entry->end() || !data->is_string())
      return std::nullopt;
    std::optional<std::vector<unsigned char>> bytes = fromHex(data->get<std::string>());
    if (!bytes) return std::nullopt;
    parsed[i] = {static_cast<DWORD>(type->get<std::uint64_t>()), std::move(bytes)};
  }
  return parsed;
}

// A host that cannot break the "socks=host:port;http=host:port" list apart.
bool isSafeHost(const std::string& host) {
  if (host.empty()) return false;
  for (const char c : host) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte == 0x7F || c == ';' || c == '=') return false;
  }
  return true;
}

bool isPort(int port) { return port > 0 && port <= 65535; }

// An IPv6 address goes in brackets, or its colons would be read as the port's.
std::string endpoint(const std::string& host, int port) {
  const bool bare6 = host.find(':') != std::string::npos && host.front() != '[';
  return (bare6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

// Tells WinINet, and the programs that follow it, to read the settings again.
void announceChange() {
  InternetSetOptionW(nullptr, INTERNET_OPTION_SETTINGS_CHANGED, nullptr, 0);
  InternetSetOptionW(nullptr, INTERNET_OPTION_REFRESH, nullptr, 0);
}

bool writeAll(const Values& values) {
  const UniqueKey key = openForWriting();
  if (!key) return false;
  bool written = true;
  // Each value is tried even after one failed, so as much as possible is put back.
  for (std::size_t i = 0; i < kValueNames.size(); ++i)
    written = writeValue(key.get(), kValueNames[i], values[i]) && written;
  announceChange();
  return written;
}

}  // namespace

bool WindowsProxySettings::available() { return openForWriting() != nullptr; }

std::optional<std::string> WindowsProxySettings::snapshot() {
  HKEY raw = nullptr;
  const LSTATUS opened = RegOpenKeyExW(HKEY_CURRENT_USER, kSettingsKey, 0, KEY_QUERY_VALUE, &raw);
  // A missing key reads as four missing values: restoring that removes what apply() wrote.
  if (opened != ERROR_SUCCESS && opened != ERROR_FILE_NOT_FOUND) return std::nullopt;
  const UniqueKey key(opened == ERROR_SUCCESS ? raw : nullptr);
  nlohmann::json values = nlohmann::json::object();
  for (const std::string_view name : kValueNames) {
    std::optional<RawValue> value = key ? readValue(key.get(), name) : RawValue{};
    if (!value) return std::nullopt;
    values[std::string(name)] =
        value->data ? nlohmann::json{{"type", value->type}, {"data", toHex(*value->data)}} : nlohmann::json();
  }
  return nlohmann::json{{"format", kSnapshotFormat}, {"values", std::move(values)}}.dump();
}

bool WindowsProxySettings::apply(const ProxyEndpoints& endpoints) {
  if (!isSafeHost(endpoints.socksHost) || !isSafeHost(endpoints.httpHost) ||
      !isPort(endpoints.socksPort) || !isPort(endpoints.httpPort))
    return false;
  const UniqueKey key = openForWriting();
  if (!key) return false;
  const RawValue server = stringValue("socks=" + endpoint(endpoints.socksHost, endpoints.socksPort) +
                                      ";http=" + endpoint(endpoints.httpHost, endpoints.httpPort));
  // The server first, so that the proxy is never on with the old server.
  const bool written = writeValue(key.get(), "ProxyServer", server) &&
                       writeValue(key.get(), "ProxyEnable", dwordValue(1));
  announceChange();
  return written;
}

bool WindowsProxySettings::restore(const std::string& snapshot) {
  if (snapshot == kProxyOffSnapshot) {
    // Windows' own defaults: off, and no server, bypass list or script.
    Values off;
    off[kProxyEnableIndex] = dwordValue(0);
    return writeAll(off);
  }
  const std::optional<Values> values = parseSnapshot(snapshot);
  if (!values) return false;
  return writeAll(*values);
}

}  // namespace korvanta
