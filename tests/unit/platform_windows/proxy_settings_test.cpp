/*
 * Checks that switching the Windows proxy on and back leaves the user's four registry values
 * exactly as they were. The helpers read and write those values directly, so
 * `WindowsProxySettings` is judged by what is in the registry and not by its own reports. Most
 * tests write a set of user values, act, then compare a fresh `readAll` with what is expected. The
 * last test adds `SystemProxy`, which keeps the snapshot in a file so that a later run can restore
 * it. The fixture saves the values before each test and puts them back afterwards.
 */
#include "runner/platform/windows/proxy_settings.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "runner/net/system_proxy.h"
#include "runner/platform/os_services.h"
#include "tests/support/temp_dir.h"

namespace korvanta {
namespace {

// Wine's own prefix: the values live in its user.reg, never in the host's settings.
constexpr wchar_t kKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";
constexpr std::array<const wchar_t*, 4> kNames = {L"ProxyEnable", L"ProxyServer", L"ProxyOverride",
                                                  L"AutoConfigURL"};

// Keeps the type beside the raw bytes, so equality is exact: the same text stored as REG_SZ and as
// REG_EXPAND_SZ differs.
struct Raw {
  DWORD type = REG_NONE;
  std::vector<unsigned char> bytes;
  friend bool operator==(const Raw&, const Raw&) = default;
};
// Failures show a value as its type and bytes in hex.
void PrintTo(const Raw& raw, std::ostream* out) {
  *out << "type " << raw.type << " bytes";
  // Room for a space, two hex digits and the terminating NUL.
  char hex[4];
  for (const unsigned char byte : raw.bytes) {
    std::snprintf(hex, sizeof hex, " %02x", byte);
    *out << hex;
  }
}

using Values = std::map<std::wstring, std::optional<Raw>>;  // nullopt: no such value

// Opens the key, creating it if it does not exist yet. The caller has to close the handle.
HKEY openKey() {
  HKEY key = nullptr;
  RegCreateKeyExW(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, &key, nullptr);
  return key;
}

// Returns an entry for each of the four names, with nullopt for a value that does not exist. That
// keeps a missing value distinct from an empty one when two states are compared.
Values readAll() {
  Values values;
  const HKEY key = openKey();
  for (const wchar_t* name : kNames) {
    DWORD type = 0;
    DWORD size = 0;
    // The first call passes no buffer and learns the type and size; the second fetches the bytes.
    if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) {
      values[name] = std::nullopt;
      continue;
    }
    Raw raw{type, std::vector<unsigned char>(size)};
    RegQueryValueExW(key, name, nullptr, &type, raw.bytes.data(), &size);
    raw.bytes.resize(size);
    values[name] = raw;
  }
  RegCloseKey(key);
  return values;
}

// The reverse of `readAll`: nullopt deletes the value, so a state with missing values can be put
// back too. Names that are not in the map are left as they are.
void writeAll(const Values& values) {
  const HKEY key = openKey();
  for (const auto& [name, raw] : values) {
    if (raw) RegSetValueExW(key, name.c_str(), 0, raw->type, raw->bytes.data(), static_cast<DWORD>(raw->bytes.size()));
    else RegDeleteValueW(key, name.c_str());
  }
  RegCloseKey(key);
}

// UTF-16 bytes of `text`, with its terminating NUL unless `terminated` is false.
Raw text(DWORD type, const std::wstring& value, bool terminated = true) {
  // The size is counted in UTF-16 units of two bytes. An empty terminated text is therefore 2 zero
  // bytes, and an empty unterminated one has none.
  const std::size_t units = value.size() + (terminated ? 1 : 0);
  Raw raw{type, std::vector<unsigned char>(units * sizeof(wchar_t), 0)};
  std::memcpy(raw.bytes.data(), value.data(), value.size() * sizeof(wchar_t));
  return raw;
}

// Copies the number as it lies in memory, low byte first: 1 becomes 01 00 00 00.
Raw dword(std::uint32_t number) {
  Raw raw{REG_DWORD, std::vector<unsigned char>(4)};
  std::memcpy(raw.bytes.data(), &number, 4);
  return raw;
}

// The user's settings as a desktop may leave them, odd ones included.
struct UserSettings {
  const char* what;
  Values values;
};

// Several tests use the first entry by index, and the malformed snapshot test also relies on its
// details: `ProxyEnable` is a DWORD of 0 and `AutoConfigURL` is missing. Changing these means
// changing the texts that test replaces.
std::vector<UserSettings> userSettings() {
  return {
      {"manual proxy with an expandable bypass list and no script",
       {{L"ProxyEnable", dword(0)},
        {L"ProxyServer", text(REG_SZ, L"http=corp:3128|ftp=corp:21")},
        {L"ProxyOverride", text(REG_EXPAND_SZ, L"<local>;%USERDNSDOMAIN%", false)},
        {L"AutoConfigURL", std::nullopt}}},
      {"nothing set at all",
       {{L"ProxyEnable", std::nullopt}, {L"ProxyServer", std::nullopt}, {L"ProxyOverride", std::nullopt},
        {L"AutoConfigURL", std::nullopt}}},
      {"a script, and ProxyEnable written as binary by some tool",
       {{L"ProxyEnable", Raw{REG_BINARY, {1, 0, 0, 0, 0xFF}}},
        {L"ProxyServer", text(REG_SZ, L"")},
        {L"ProxyOverride", std::nullopt},
        {L"AutoConfigURL", text(REG_SZ, L"http://wpad/\x00e9t\x00e9.pac")}}},
  };
}

class WindowsProxySettingsTest : public ::testing::Test {
 protected:
  // Saved before the test writes anything, so `TearDown` can undo the changes even when an
  // assertion stops the test early.
  void SetUp() override { before_ = readAll(); }
  // The prefix's values as they were before the test.
  void TearDown() override { writeAll(before_); }

  static ProxyEndpoints localInbounds() { return {"127.0.0.1", 10808, "127.0.0.1", 10809}; }

  // What apply(localInbounds()) must leave, given the user's `values`.
  static Values switched(Values values) {
    // Two values change. The bypass list and the script address stay as the user had them.
    values[L"ProxyEnable"] = dword(1);
    values[L"ProxyServer"] = text(REG_SZ, L"socks=127.0.0.1:10808;http=127.0.0.1:10809");
    return values;
  }

  WindowsProxySettings settings_;
  Values before_;
};

TEST_F(WindowsProxySettingsTest, ApplyThenRestorePutsBackTheExactBytes) {
  ASSERT_TRUE(settings_.available());
  for (const auto& user : userSettings()) {
    SCOPED_TRACE(user.what);
    writeAll(user.values);
    // As the registry reports them (Wine adds the NUL a string value was stored without).
    const Values original = readAll();
    // Has to be taken before `apply`, which overwrites the values it records.
    const std::optional<std::string> snapshot = settings_.snapshot();
    ASSERT_TRUE(snapshot);
    ASSERT_TRUE(settings_.apply(localInbounds()));
    EXPECT_EQ(readAll(), switched(original));
    ASSERT_TRUE(settings_.restore(*snapshot));
    EXPECT_EQ(readAll(), original);
  }
}

// Starts from a state with a server and a bypass list, so the test shows that they are deleted and
// not just ignored. `ProxyEnable` is written as 0 instead of being removed.
TEST_F(WindowsProxySettingsTest, OffSnapshotSwitchesTheProxyOffAndClearsTheRest) {
  writeAll(userSettings()[0].values);
  ASSERT_TRUE(settings_.restore(std::string(kProxyOffSnapshot)));
  const Values expected = {{L"ProxyEnable", dword(0)},
                           {L"ProxyServer", std::nullopt},
                           {L"ProxyOverride", std::nullopt},
                           {L"AutoConfigURL", std::nullopt}};
  EXPECT_EQ(readAll(), expected);
}

TEST_F(WindowsProxySettingsTest, MalformedSnapshotWritesNothing) {
  writeAll(userSettings()[0].values);
  const std::string valid = settings_.snapshot().value();
  // Changes the first match in a valid snapshot, so each case has one defect. If the text is not
  // found the test fails, because an unchanged snapshot would be valid and the case would test
  // nothing.
  const auto replaced = [&](const std::string& from, const std::string& to) {
    std::string changed = valid;
    const std::size_t at = changed.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? changed : changed.replace(at, from.size(), to);
  };
  // Moves the registry away from the snapshot's values, so even a partial restore would show up as
  // a difference from `applied`.
  settings_.apply(localInbounds());
  const Values applied = readAll();
  // The cases break the snapshot at different depths: the JSON, the format number, a missing name,
  // the type and the data. Type 4 is REG_DWORD, whose four bytes are eight hex digits, so seven
  // digits or a letter such as z cannot be decoded. A bad entry must be found before the first
  // write, or values read earlier would already be changed.
  const std::vector<std::string> malformed = {
      "not json",
      "{}",
      replaced("korvanta-wininet-proxy 1", "korvanta-wininet-proxy 2"),
      replaced("\"AutoConfigURL\":null,", ""),
      replaced("\"type\":4", "\"type\":-4"),
      replaced("\"type\":4", "\"type\":99"),
      replaced("\"data\":\"00000000\"", "\"data\":\"0000000\""),
      replaced("\"data\":\"00000000\"", "\"data\":\"zz000000\""),
      replaced("\"data\":\"00000000\"", "\"data\":0"),
      valid.substr(0, valid.size() / 2),
  };
  for (const std::string& snapshot : malformed) {
    EXPECT_FALSE(settings_.restore(snapshot)) << snapshot;
    EXPECT_EQ(readAll(), applied) << snapshot;
  }
}

TEST_F(WindowsProxySettingsTest, ApplyRefusesEndpointsThatCouldBreakTheList) {
  writeAll(userSettings()[0].values);
  const Values user = readAll();
  // A semicolon separates entries in the proxy list and an equals sign joins scheme and address,
  // so a host containing either could add an entry of its own. Blanks, control characters and an
  // empty host are refused as well, and ports must lie between 1 and 65535. A fault in either
  // endpoint leaves both unwritten.
  const std::vector<ProxyEndpoints> refused = {
      {"127.0.0.1;http=evil", 1080, "127.0.0.1", 8080}, {"127.0.0.1", 1080, "a=b", 8080},
      {"local host", 1080, "127.0.0.1", 8080},          {"127.0.0.1", 1080, "host\t", 8080},
      {"host\n", 1080, "127.0.0.1", 8080},              {"", 1080, "127.0.0.1", 8080},
      {"127.0.0.1", 0, "127.0.0.1", 8080},              {"127.0.0.1", 1080, "127.0.0.1", 65536},
  };
  for (const ProxyEndpoints& endpoints : refused) {
    EXPECT_FALSE(settings_.apply(endpoints)) << endpoints.socksHost << " / " << endpoints.httpHost;
    EXPECT_EQ(readAll(), user);
  }
  ASSERT_TRUE(settings_.apply({"::1", 1080, "localhost", 8080}));
  // An IPv6 host gets brackets, since its own colons would otherwise run into the one before the
  // port.
  EXPECT_EQ(readAll()[L"ProxyServer"], text(REG_SZ, L"socks=[::1]:1080;http=localhost:8080"));
}

// The switch as the host runs it, with the user's settings in a backup file until they
// are back.
TEST_F(WindowsProxySettingsTest, SystemProxyRestoresFromItsBackupFileAfterACrash) {
  test_support::TempDir folder;
  const std::filesystem::path backup = folder / "proxy-backup";
  writeAll(userSettings()[0].values);
  const Values user = readAll();
  {
    SystemProxy proxy(settings_, SystemFileStore(), backup);
    ASSERT_TRUE(proxy.SetSystemProxy("127.0.0.1", 10808, "127.0.0.1", 10809));
    // By now the registry holds the local proxy. A new backup taken here would record that as the
    // user's settings, and clearing would restore the wrong values.
    ASSERT_TRUE(proxy.SetSystemProxy("127.0.0.1", 10808, "127.0.0.1", 10809));  // keeps the first backup
    EXPECT_EQ(readAll(), switched(user));
    ASSERT_TRUE(proxy.ClearSystemProxy());
    EXPECT_EQ(readAll(), user);
    // The backup goes once the settings are back, so a later start does not restore them over
    // newer changes.
    EXPECT_FALSE(SystemFileStore().exists(backup));

    ASSERT_TRUE(proxy.SetSystemProxy("127.0.0.1", 10808, "127.0.0.1", 10809));
    ASSERT_TRUE(SystemFileStore().exists(backup));
    // The run ends here without clearing, as a crash would end it.
  }
  // Leaving the scope must not restore anything, otherwise the rest of the test would not show
  // recovery from the file.
  EXPECT_EQ(readAll(), switched(user));

  // New objects share nothing with the ended run except the backup path, so the user's values can
  // come from the file alone.
  WindowsProxySettings nextRun;
  SystemProxy proxy(nextRun, backup);
  ASSERT_TRUE(proxy.RestoreLeftoverBackup());
  EXPECT_EQ(readAll(), user);
  EXPECT_FALSE(SystemFileStore().exists(backup));
}

}  // namespace
}  // namespace korvanta
