/*
 * Checks that the app's local storage survives damaged data and writes its records in a fixed
 * format. Each list or record lives as text under its own key in one preferences file. Tests seed
 * that file with raw text or save through the storage, then load it back, often through a second
 * storage object so that the answer comes from disk. An object must be initialised with a file
 * path before any other call, and saved data is sure to be in the file only after a flush.
 */
#include "app/base/storage/local_storage.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/base/core/app_exception.h"
#include "app/base/storage/preferences_store.h"
#include "tests/support/temp_dir.h"

namespace korvanta::app {
namespace {

namespace fs = std::filesystem;

// A complete, valid server row, from which tests remove or break one field at a time. It lists
// each field that toMap writes, since the round trip compares the two for equality. The outbound
// settings are JSON text inside a string, not a nested object.
Json nodeRow(const std::string& id) {
  return Json{{"id", id},
              {"subscriptionId", "sub-1"},
              {"remark", "香港 " + id},
              {"protocol", "vmess"},
              {"address", "hk.example.net"},
              {"port", 443},
              {"outboundJson", R"({"protocol":"vmess","tag":"proxy"})"},
              {"rawUri", nullptr},
              {"addedAt", 1700000000000},
              {"latencyMs", 87},
              {"sort", 0}};
}

// The same for a subscription: valid as it stands, with a null for an update that has not happened
// yet.
Json subscriptionRow(const std::string& id) {
  return Json{{"id", id},          {"name", "订阅 " + id}, {"url", "https://sub.example.net/" + id},
              {"lastUpdate", nullptr}, {"serverCount", 3},     {"userAgent", "Korvanta/1.0"},
              {"enabled", true}};
}

std::vector<std::string> idsOf(const std::vector<ServerNode>& nodes) {
  std::vector<std::string> ids;
  for (const ServerNode& node : nodes) ids.push_back(node.id);
  return ids;
}

// Each test gets a folder of its own and a storage that is not yet initialised, so that a test can
// seed the file before calling init.
class LocalStorageTest : public ::testing::Test {
 protected:
  fs::path file() const { return dir_ / "preferences.json"; }

  // Puts raw text under keys before the storage opens the file, as an earlier run (or a
  // damaged disk) would have left it.
  void seed(const std::vector<std::pair<std::string, std::string>>& values) {
    // This store is gone again before the storage under test opens the same file.
    PreferencesStore store(file());
    for (const auto& [key, value] : values) store.set(key, value);
  }

  // What the file holds under `key` once everything is written.
  std::optional<std::string> storedText(const std::string& key) {
    // Saves may still be waiting in memory, so they are flushed first; a fresh store then reads
    // what is really on disk. Since flush throws before init, storage_ must be initialised by
    // then.
    storage_.flush();
    return PreferencesStore(file()).get(key);
  }

  // Declared before storage_, so the folder still exists while the storage is being destroyed.
  test_support::TempDir dir_;
  LocalStorage storage_;
};

TEST_F(LocalStorageTest, SettingsToleranceTable) {
  struct Case {
    const char* name;
    std::string stored;
    std::function<void(const AppSettings&)> check;
  };
  // Compares the mapped form, which covers all stored settings at once.
  const auto isDefault = [](const AppSettings& s) {
    EXPECT_EQ(s.toMap(), AppSettings::defaults().toMap());
  };
  // A number out of range is pulled to the nearest bound and the other fields are kept: 9000
  // becomes 1440 and 1000 becomes 1280. A field of the wrong type costs the whole record, so
  // "dark" is lost along with the text "1400". An unknown or missing protocol family falls back to
  // xray.
  const std::vector<Case> cases = {
      {"mtu above range", R"({"mtu":9000,"themeMode":"dark"})",
       [](const AppSettings& s) {
         EXPECT_EQ(s.mtu, 1440);
         EXPECT_EQ(s.themeMode, "dark");
       }},
      {"mtu below range", R"({"mtu":1000})", [](const AppSettings& s) { EXPECT_EQ(s.mtu, 1280); }},
      {"mtu as string reverts everything", R"({"mtu":"1400","themeMode":"dark","autoConnect":true})",
       isDefault},
      {"family missing", R"({"themeMode":"light"})",
       [](const AppSettings& s) { EXPECT_EQ(s.vpnProtocolFamily, VpnProtocolFamily::xray); }},
      {"family OpenVPN", R"({"vpnProtocolFamily":"OpenVPN"})",
       [](const AppSettings& s) { EXPECT_EQ(s.vpnProtocolFamily, VpnProtocolFamily::openvpn); }},
      {"family wireguard", R"({"vpnProtocolFamily":"wireguard"})",
       [](const AppSettings& s) { EXPECT_EQ(s.vpnProtocolFamily, VpnProtocolFamily::xray); }},
      {"not an object", R"(["dark"])", isDefault},
      {"not JSON", "{mtu:", isDefault},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new object for each case, because a second init on the same one would be ignored and the
    // case would see old data.
    LocalStorage storage;
    seed({{"settings", c.stored}});
    storage.init(file());
    c.check(storage.loadSettings());
  }
}

TEST_F(LocalStorageTest, NodesAreDroppedRowByRow) {
  Json withoutAddedAt = nodeRow("2");
  withoutAddedAt.erase("addedAt");
  Json badOutbound = nodeRow("4");
  badOutbound["outboundJson"] = "[1,2]";
  // Three of the six rows are unusable: one lacks addedAt, one has an outbound text that is valid
  // JSON but an array, and one is a bare string. Each is dropped alone, and the rest keep their
  // order.
  const Json rows = Json::array({nodeRow("1"), withoutAddedAt, nodeRow("3"), badOutbound,
                                 "not an object", nodeRow("5")});
  seed({{"servers", rows.dump()}});
  storage_.init(file());

  EXPECT_EQ(idsOf(storage_.loadServers()), (std::vector<std::string>{"1", "3", "5"}));
}

// Unlike servers, these lists are all or nothing: one bad row discards its good neighbours too, as
// subscription "a" is lost with "b". A servers value that is not an array leaves no rows to save,
// so it gives an empty list as well.
TEST_F(LocalStorageTest, WholeListsFallBackToEmpty) {
  Json withoutUrl = subscriptionRow("b");
  withoutUrl.erase("url");
  seed({{"subscriptions", Json::array({subscriptionRow("a"), withoutUrl}).dump()},
        {"server_traffic",
         R"([{"serverId":"1","serverRemark":"a","totalIn":1,"totalOut":2,"lastUsed":3},
             {"serverId":"2","serverRemark":"b","totalIn":1,"totalOut":2}])"},
        {"traffic_history", R"([{"date":1,"bytesIn":2,"bytesOut":3},{"date":"today"}])"},
        {"servers", R"({"id":"1"})"}});
  storage_.init(file());

  EXPECT_TRUE(storage_.loadSubscriptions().empty());
  EXPECT_TRUE(storage_.loadServerTraffic().empty());
  EXPECT_TRUE(storage_.loadTrafficHistory().empty());
  EXPECT_TRUE(storage_.loadServers().empty());
}

TEST_F(LocalStorageTest, SessionAndProfileToleranceTable) {
  struct Case {
    const char* name;
    std::string session;
    bool sessionExpected;
  };
  // A session counts only if token and username are both non-empty strings; a null email does no
  // harm.
  const std::vector<Case> cases = {
      {"complete", R"({"token":"t0k","username":"ann","email":null,"role":"user","createdAt":5})", true},
      {"empty token", R"({"token":"","username":"ann"})", false},
      {"empty username", R"({"token":"t0k","username":""})", false},
      {"missing username", R"({"token":"t0k"})", false},
      {"token not a string", R"({"token":42,"username":"ann"})", false},
      {"not JSON", "t0k", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LocalStorage storage;
    // The profile is cut off in every case, so the complete session also shows that a damaged
    // profile does not affect it.
    seed({{"auth_session", c.session}, {"user_profile", "{\"username\":"}});
    storage.init(file());
    const std::optional<AuthSession> session = storage.loadSession();
    EXPECT_EQ(session.has_value(), c.sessionExpected);
    if (session) {
      EXPECT_EQ(session->username, "ann");
    }
    EXPECT_FALSE(storage.loadUser().has_value());  // damaged profile: nothing
  }
}

// The file does not exist yet, which is no error: lists are empty, settings are the defaults, and
// session and profile are absent.
TEST_F(LocalStorageTest, AbsentKeysLoadAsNothing) {
  storage_.init(file());
  EXPECT_TRUE(storage_.loadServers().empty());
  EXPECT_TRUE(storage_.loadSubscriptions().empty());
  EXPECT_TRUE(storage_.loadServerTraffic().empty());
  EXPECT_TRUE(storage_.loadTrafficHistory().empty());
  EXPECT_EQ(storage_.loadSettings().toMap(), AppSettings::defaults().toMap());
  EXPECT_FALSE(storage_.loadSession().has_value());
  EXPECT_FALSE(storage_.loadUser().has_value());
}

TEST_F(LocalStorageTest, EveryOperationBeforeInitFails) {
  // Never initialised. The lambdas below hold it by reference and run within this test.
  LocalStorage storage;
  const std::vector<std::pair<const char*, std::function<void()>>> operations = {
      {"loadServers", [&] { storage.loadServers(); }},
      {"loadSubscriptions", [&] { storage.loadSubscriptions(); }},
      {"loadSettings", [&] { storage.loadSettings(); }},
      {"loadSession", [&] { storage.loadSession(); }},
      {"loadUser", [&] { storage.loadUser(); }},
      {"loadServerTraffic", [&] { storage.loadServerTraffic(); }},
      {"loadTrafficHistory", [&] { storage.loadTrafficHistory(); }},
      {"saveServers", [&] { storage.saveServers({}); }},
      {"saveSubscriptions", [&] { storage.saveSubscriptions({}); }},
      {"saveSettings", [&] { storage.saveSettings(AppSettings::defaults()); }},
      {"saveSession", [&] { storage.saveSession(AuthSession{}); }},
      {"saveUser", [&] { storage.saveUser(UserProfile{}); }},
      {"saveServerTraffic", [&] { storage.saveServerTraffic({}); }},
      {"saveTrafficHistory", [&] { storage.saveTrafficHistory({}); }},
      {"setThemeMode", [&] { storage.setThemeMode("dark"); }},
      {"setSelectedServerId", [&] { storage.setSelectedServerId("1"); }},
      {"clearSession", [&] { storage.clearSession(); }},
      {"clearUser", [&] { storage.clearUser(); }},
      {"flush", [&] { storage.flush(); }},
  };
  for (const auto& [name, operation] : operations) {
    SCOPED_TRACE(name);
    // Caught by hand because the message is checked too. ADD_FAILURE does not end the test, so the
    // remaining operations are still tried.
    try {
      operation();
      ADD_FAILURE() << "no exception";
    } catch (const StorageException& e) {
      EXPECT_EQ(e.message(), "LocalStorage 未初始化");
    }
  }
}

TEST_F(LocalStorageTest, SecondInitKeepsTheFirstStore) {
  storage_.init(file());
  storage_.setThemeMode("dark");
  // Ignored without an error: later writes still go to the first file, and the second is never
  // created.
  storage_.init(dir_ / "other.json");
  storage_.flush();
  EXPECT_EQ(PreferencesStore(file()).get("theme_mode"), "dark");
  EXPECT_FALSE(fs::exists(dir_ / "other.json"));
}

TEST(LocalStorageInstanceTest, InstanceIsOneObject) {
  // Other tests build their own objects instead, so nothing they store leaks through the shared
  // one.
  EXPECT_EQ(&LocalStorage::instance(), &LocalStorage::instance());
}

// One record with a byte that is not UTF-8 (from an older build or a damaged file) must
// not make the save of the whole list fail: the byte is replaced and the rest kept.
TEST_F(LocalStorageTest, ARecordWithBytesThatAreNotUtf8DoesNotStopTheSave) {
  storage_.init(file());
  ServerNode bad = ServerNode::fromMap(nodeRow("bad"));
  // 0xFF cannot occur anywhere in UTF-8. The space after it also ends the hex escape, which would
  // otherwise swallow following hex digits.
  bad.remark = "broken \xFF remark";
  const ServerNode good = ServerNode::fromMap(nodeRow("good"));
  storage_.saveServers({bad, good});
  storage_.flush();

  // Loads through a new object, so the replaced byte is seen as it was written, not as it was held
  // in memory.
  LocalStorage reopened;
  reopened.init(file());
  const std::vector<ServerNode> loaded = reopened.loadServers();
  EXPECT_EQ(idsOf(loaded), (std::vector<std::string>{"bad", "good"}));
  ASSERT_EQ(loaded.size(), 2u);
  // One bad byte becomes one U+FFFD, and the text on both sides is untouched.
  EXPECT_EQ(loaded[0].remark, "broken \uFFFD remark");
  EXPECT_EQ(loaded[1].remark, good.remark);
}

TEST_F(LocalStorageTest, RecordsRoundTripThroughTheFileInTheirStoredFormat) {
  storage_.init(file());
  const ServerNode node = ServerNode::fromMap(nodeRow("n1"));
  const Subscription subscription = Subscription::fromMap(subscriptionRow("s1"));
  AppSettings settings;
  settings.themeMode = "dark";
  settings.selectedServerId = "n1";
  // Lies between the bounds 1280 and 1440, so loading leaves it alone.
  settings.mtu = 1300;
  AuthSession session;
  session.token = "t0k";
  session.username = "ann";
  // The odd 123 milliseconds would be lost if times were cut to whole seconds.
  session.createdAt = fromEpochMs(1700000000123);
  UserProfile user;
  user.username = "ann";
  user.tier = "platinum";
  // Above 4,294,967,295, so a 32-bit field on the way would show up as a wrong quota.
  user.quotaBytes = 5'000'000'000;
  const TrafficRecord day{fromEpochMs(1700000000000), 10, 20};
  const ServerTraffic totals{"n1", "香港 n1", 30, 40, fromEpochMs(1700000000999)};

  storage_.saveServers({node});
  storage_.saveSubscriptions({subscription});
  storage_.saveSettings(settings);
  storage_.saveSession(session);
  storage_.saveUser(user);
  storage_.saveTrafficHistory({day});
  storage_.saveServerTraffic({totals});
  storage_.setThemeMode("dark");
  storage_.setSelectedServerId("n1");

  // Visible at once in this run, before anything reaches the disk.
  EXPECT_EQ(idsOf(storage_.loadServers()), std::vector<std::string>{"n1"});
  EXPECT_EQ(storage_.loadSettings().toMap(), settings.toMap());

  // The file holds each value as JSON text in the record format.
  EXPECT_EQ(Json::parse(storedText("servers").value()), Json::array({nodeRow("n1")}));
  EXPECT_EQ(Json::parse(storedText("subscriptions").value()), Json::array({subscriptionRow("s1")}));
  // Fields the test never set are written out as well: the role with its default "user", email and
  // lastSeenAt as null.
  EXPECT_EQ(Json::parse(storedText("auth_session").value()),
            Json::parse(R"({"token":"t0k","username":"ann","email":null,"role":"user",
                            "createdAt":1700000000123,"lastSeenAt":null})"));
  EXPECT_EQ(Json::parse(storedText("traffic_history").value()),
            Json::parse(R"([{"date":1700000000000,"bytesIn":10,"bytesOut":20}])"));
  // These two are kept as bare text under their own keys, without JSON quotes.
  EXPECT_EQ(storedText("theme_mode"), "dark");
  EXPECT_EQ(storedText("selected_server_id"), "n1");

  // Stands for the next start of the app: it shares no memory with storage_ and must rebuild each
  // record from the file.
  LocalStorage nextRun;
  nextRun.init(file());
  EXPECT_EQ(nextRun.loadServers().front().toMap(), nodeRow("n1"));
  EXPECT_EQ(nextRun.loadSubscriptions().front().toMap(), subscriptionRow("s1"));
  EXPECT_EQ(nextRun.loadSettings().toMap(), settings.toMap());
  EXPECT_EQ(nextRun.loadSession()->toMap(), session.toMap());
  EXPECT_EQ(nextRun.loadUser()->toMap(), user.toMap());
  EXPECT_EQ(nextRun.loadTrafficHistory().front().toMap(), day.toMap());
  EXPECT_EQ(nextRun.loadServerTraffic().front().toMap(), totals.toMap());
}

TEST_F(LocalStorageTest, ClearingRemovesOnlySessionAndProfile) {
  storage_.init(file());
  AuthSession session;
  session.token = "t0k";
  session.username = "ann";
  storage_.saveSession(session);
  storage_.saveUser(UserProfile{});
  storage_.setThemeMode("light");

  storage_.clearSession();
  storage_.clearUser();
  EXPECT_FALSE(storage_.loadSession().has_value());
  EXPECT_FALSE(storage_.loadUser().has_value());
  // The keys themselves are gone from the file, not left with an empty value.
  EXPECT_FALSE(storedText("auth_session").has_value());
  EXPECT_FALSE(storedText("user_profile").has_value());
  // Clearing must not touch other keys, so the theme survives signing out.
  EXPECT_EQ(storedText("theme_mode"), "light");
}

}  // namespace
}  // namespace korvanta::app
