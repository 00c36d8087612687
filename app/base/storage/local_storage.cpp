#include "app/base/storage/local_storage.h"

#include <exception>
#include <iostream>

#include "app/base/core/app_exception.h"
#include "app/base/storage/preferences_store.h"

namespace korvanta::app {
namespace {

// The decoded value under `key`; nullopt when the key is absent or its text is not JSON.
std::optional<Json> readJson(const PreferencesStore& store, const char* key) {
  const std::optional<std::string> text = store.get(key);
  if (!text) return std::nullopt;
  Json value = Json::parse(*text, nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded()) return std::nullopt;
  return value;
}

// A value's JSON text. Bytes that are not UTF-8 become U+FFFD rather than refusing the
// save: one bad text must never cost the records around it.
std::string storedText(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// The JSON text of the array of records: the same text as dumping one array of every
// toMap(), built record by record so that only one record's objects exist at a time (much
// faster for large lists than building and walking one big document).
template <typename Record>
std::string encodeList(const std::vector<Record>& records) {
  std::string text = "[";
  for (const Record& record : records) {
    const std::string piece = storedText(record.toMap());
    if (text.size() == 1)
      text.reserve(2 + records.size() * (piece.size() + piece.size() / 4 + 1));  // one estimate
    else
      text += ',';
    text += piece;
  }
  text += ']';
  return text;
}

// All or nothing: one bad element empties the whole list.
template <typename Record>
std::vector<Record> decodeWholeList(const PreferencesStore& store, const char* key) {
  const std::optional<Json> array = readJson(store, key);
  if (!array || !array->is_array()) return {};
  std::vector<Record> records;
  records.reserve(array->size());
  try {
    for (const Json& element : *array) records.push_back(Record::fromMap(element));
  } catch (const std::exception&) {
    return {};
  }
  return records;
}

// A record or nothing.
template <typename Record>
std::optional<Record> decodeRecord(const PreferencesStore& store, const char* key) {
  const std::optional<Json> map = readJson(store, key);
  if (!map || !map->is_object()) return std::nullopt;
  try {
    return Record::fromMap(*map);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace

LocalStorage& LocalStorage::instance() {
  static LocalStorage storage;
  return storage;
}

LocalStorage::LocalStorage() = default;
LocalStorage::~LocalStorage() = default;

void LocalStorage::init() {
  if (store_) return;
  init(PreferencesStore::defaultPath());
}

void LocalStorage::init(const std::filesystem::path& file) {
  if (store_) return;
  store_ = std::make_unique<PreferencesStore>(file);
}

PreferencesStore& LocalStorage::store() const {
  if (!store_) throw StorageException(translate("storage", kNotInitializedMessage));
  return *store_;
}

std::vector<ServerNode> LocalStorage::loadServers() const {
  const std::optional<Json> array = readJson(store(), kServersKey);
  if (!array || !array->is_array()) return {};
  std::vector<ServerNode> nodes;
  nodes.reserve(array->size());
  [[maybe_unused]] std::size_t dropped = 0;
  // A bad row costs only itself: the user keeps every other node.
  for (const Json& element : *array) {
    try {
      if (!element.is_object()) throw std::invalid_argument("not an object");
      nodes.push_back(ServerNode::fromMap(element));
    } catch (const std::exception&) {
      ++dropped;
    }
  }
#ifndef NDEBUG
  std::cerr << "[LocalStorage] loadServers: kept " << nodes.size() << ", dropped " << dropped
            << '\n';
#endif
  return nodes;
}

std::vector<Subscription> LocalStorage::loadSubscriptions() const {
  return decodeWholeList<Subscription>(store(), kSubscriptionsKey);
}

std::vector<ServerTraffic> LocalStorage::loadServerTraffic() const {
  return decodeWholeList<ServerTraffic>(store(), kServerTrafficKey);
}

std::vector<TrafficRecord> LocalStorage::loadTrafficHistory() const {
  return decodeWholeList<TrafficRecord>(store(), kTrafficHistoryKey);
}

AppSettings LocalStorage::loadSettings() const {
  return decodeRecord<AppSettings>(store(), kSettingsKey).value_or(AppSettings::defaults());
}

std::optional<AuthSession> LocalStorage::loadSession() const {
  std::optional<AuthSession> session = decodeRecord<AuthSession>(store(), kSessionKey);
  if (session && (session->token.empty() || session->username.empty())) return std::nullopt;
  return session;
}

std::optional<AuthSession> LocalStorage::loadSessionRecord() const {
  return decodeRecord<AuthSession>(store(), kSessionKey);
}

std::optional<UserProfile> LocalStorage::loadUser() const {
  return decodeRecord<UserProfile>(store(), kUserKey);
}

void LocalStorage::saveServers(const std::vector<ServerNode>& servers) {
  PreferencesStore& s = store();
  s.set(kServersKey, encodeList(servers));
}

void LocalStorage::saveSubscriptions(const std::vector<Subscription>& subscriptions) {
  PreferencesStore& s = store();
  s.set(kSubscriptionsKey, encodeList(subscriptions));
}

void LocalStorage::saveServerTraffic(const std::vector<ServerTraffic>& totals) {
  PreferencesStore& s = store();
  s.set(kServerTrafficKey, encodeList(totals));
}

void LocalStorage::saveTrafficHistory(const std::vector<TrafficRecord>& history) {
  PreferencesStore& s = store();
  s.set(kTrafficHistoryKey, encodeList(history));
}

void LocalStorage::saveSettings(const AppSettings& settings) {
  PreferencesStore& s = store();
  s.set(kSettingsKey, storedText(settings.toMap()));
}

void LocalStorage::saveSession(const AuthSession& session) {
  PreferencesStore& s = store();
  s.set(kSessionKey, storedText(session.toMap()));
}

void LocalStorage::saveUser(const UserProfile& user) {
  PreferencesStore& s = store();
  s.set(kUserKey, storedText(user.toMap()));
}

void LocalStorage::setThemeMode(const std::string& mode) { store().set(kThemeModeKey, mode); }

void LocalStorage::setSelectedServerId(const std::string& id) {
  store().set(kSelectedServerIdKey, id);
}

void LocalStorage::clearSession() { store().remove(kSessionKey); }

void LocalStorage::clearUser() { store().remove(kUserKey); }

void LocalStorage::setWriteFailureListener(std::function<void(const std::string& error)> listener) {
  store().setFailureListener(std::move(listener));
}

void LocalStorage::flush() { store().flush(); }

}  // namespace korvanta::app
