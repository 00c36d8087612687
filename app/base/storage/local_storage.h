#pragma once
// The only code that touches the preferences store: it knows every key, turns records into
// JSON text and back, and decides how tolerant each read is of damaged data.
//
// Reads are served from the store's in-memory copy and decode the whole value each time.
// Writes replace the whole value under their key in memory at once and are persisted in the
// background; flush() waits for the disk and reports a failed write.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/base/core/user_text.h"
#include "app/base/models/app_settings.h"
#include "app/base/models/auth_session.h"
#include "app/base/models/server_node.h"
#include "app/base/models/subscription.h"
#include "app/base/models/traffic_record.h"
#include "app/base/models/user_profile.h"

namespace korvanta::app {

class PreferencesStore;

class LocalStorage {
 public:
  // Store keys.
  static constexpr const char* kServersKey = "servers";
  static constexpr const char* kSubscriptionsKey = "subscriptions";
  static constexpr const char* kSettingsKey = "settings";
  static constexpr const char* kSessionKey = "auth_session";
  static constexpr const char* kUserKey = "user_profile";
  static constexpr const char* kThemeModeKey = "theme_mode";
  static constexpr const char* kSelectedServerIdKey = "selected_server_id";
  static constexpr const char* kServerTrafficKey = "server_traffic";
  static constexpr const char* kTrafficHistoryKey = "traffic_history";

  // Shown through translate("storage", ...).
  static constexpr const char* kNotInitializedMessage =
      QT_TRANSLATE_NOOP("storage", "LocalStorage 未初始化");

  // The process-wide instance, created on first use.
  static LocalStorage& instance();

  // A separate, uninitialised storage (tests, tools); the app uses instance().
  LocalStorage();
  ~LocalStorage();
  LocalStorage(const LocalStorage&) = delete;
  LocalStorage& operator=(const LocalStorage&) = delete;

  // Opens the store (at its default location, or `file`); a second call does nothing.
  // Every other operation throws StorageException "LocalStorage 未初始化" before this.
  void init();
  void init(const std::filesystem::path& file);
  bool isInitialized() const { return store_ != nullptr; }

  // Reads. Damaged data never throws: nodes are dropped row by row, the other lists fall
  // back to empty as a whole, settings to the defaults, session and profile to nothing.
  std::vector<ServerNode> loadServers() const;
  std::vector<Subscription> loadSubscriptions() const;
  AppSettings loadSettings() const;
  std::optional<AuthSession> loadSession() const;  // none when token or username is empty
  // The decoded "auth_session" record even when its token is empty (the token may be kept
  // in the credential store); none when absent or undecodable.
  std::optional<AuthSession> loadSessionRecord() const;
  std::optional<UserProfile> loadUser() const;
  std::vector<ServerTraffic> loadServerTraffic() const;
  std::vector<TrafficRecord> loadTrafficHistory() const;

  // Writes: each replaces the whole value under its key.
  void saveServers(const std::vector<ServerNode>& servers);
  void saveSubscriptions(const std::vector<Subscription>& subscriptions);
  void saveSettings(const AppSettings& settings);
  void saveSession(const AuthSession& session);
  void saveUser(const UserProfile& user);
  void saveServerTraffic(const std::vector<ServerTraffic>& totals);
  void saveTrafficHistory(const std::vector<TrafficRecord>& history);
  void setThemeMode(const std::string& mode);
  void setSelectedServerId(const std::string& id);

  // Removals.
  void clearSession();
  void clearUser();

  // Blocks until every write so far is on disk; throws PreferencesWriteError if it failed.
  void flush();

  // Told (on the store's writer thread) when saving starts to fail; see PreferencesStore.
  void setWriteFailureListener(std::function<void(const std::string& error)> listener);

 private:
  PreferencesStore& store() const;

  std::unique_ptr<PreferencesStore> store_;
};

}  // namespace korvanta::app
