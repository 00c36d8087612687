/*
 * Keeps the signed-in profile and carries it through start-up, sign-in, refresh and sign-out.
 * After construction, changes go through publish(), which replaces state_ and then signals.
 * login() and registerAccount() obtain a session from the API, save and publish it with
 * _applySession(), then run provisionAfterLogin(), which refreshes the profile and installs the
 * account's nodes. state_ can change during a co_await, so requests work on a copy of the token,
 * and verifyOnStartup() compares that copy again before it uses an answer.
 */
#include "app/state/auth_notifier.h"

#include <QCoreApplication>
#include <QDebug>
#include <QString>
#include <exception>
#include <utility>

#include "app/base/core/app_exception.h"
#include "app/state/vpn_repository.h"

namespace korvanta::app {
namespace {

DateTime now() { return DateTime::clock::now(); }

template <typename T>
const T& printable(const T& part) {
  return part;
}
// As a non-template match this overload wins for std::string. It goes unused in release builds,
// where trace() has an empty body.
[[maybe_unused]] QString printable(const std::string& part) { return QString::fromStdString(part); }

// Debug builds trace provisioning; release builds print nothing.
template <typename... Parts>
void trace([[maybe_unused]] const Parts&... parts) {
#ifndef NDEBUG
  QDebug line = qDebug().noquote().nospace();
  line << "[AuthNotifier] ";
  ((line << printable(parts)), ...);
#endif
}

// The time is passed apart from the session because the callers differ: _bootstrap() hands on
// lastSeenAt even when it is empty, while _applySession() falls back to the current time. Fields
// the session lacks keep their defaults until the API's profile arrives.
UserProfile profileFromSession(const AuthSession& session, std::optional<DateTime> loggedInAt) {
  UserProfile profile;
  profile.username = session.username;
  profile.email = session.email;
  profile.token = session.token;
  profile.role = session.role;
  profile.loggedInAt = loggedInAt;
  return profile;
}

// Length as the screens count it (UTF-16 code units).
qsizetype textLength(const std::string& text) { return QString::fromStdString(text).size(); }

std::string trimmed(const std::string& text) {
  return QString::fromStdString(text).trimmed().toStdString();
}

}  // namespace

AuthNotifier::AuthNotifier(AuthApi& api, SessionTokenStore& sessions, ServerListNotifier& servers,
                           LocalStorage& storage, QObject* parent)
    : QObject(parent), api_(api), sessions_(sessions), servers_(servers), storage_(storage) {
  // Assigned directly rather than through publish(), as nothing can be connected to the signal
  // during construction.
  state_ = _bootstrap();
}

std::string AuthNotifier::token() const {
  return state_ && state_->token ? *state_->token : std::string();
}

// The new state is in place before the signal, so slots that call state() or token() see it.
void AuthNotifier::publish(std::optional<UserProfile> profile) {
  state_ = std::move(profile);
  emit stateChanged();
}

// Without a usable session the profile kept in local storage is taken instead, which may also be
// none.
std::optional<UserProfile> AuthNotifier::_bootstrap() const {
  const std::optional<AuthSession> session = sessions_.load();
  if (!session) return storage_.loadUser();
  return profileFromSession(*session, session->lastSeenAt);
}

std::string AuthNotifier::_requireToken() const {
  std::string current = token();
  if (current.empty())
    throw GenericAppException(
        QCoreApplication::translate("auth", kSignInFirstMessage).toStdString());
  return current;
}

void AuthNotifier::_handleSessionExpired() {
  // Removal of the stored session runs on by itself; the sign-in screen need not wait.
  [[maybe_unused]] QCoro::Task<> removal = sessions_.clear();
  // The removal task has already begun when this signals, since a QCoro task runs from the call up
  // to its first suspension.
  publish(std::nullopt);
}

// Saving comes first: if the local store fails, the exception leaves before publish() and the
// previous state stands.
QCoro::Task<> AuthNotifier::_applySession(AuthSession session) {
  co_await sessions_.save(session);
  publish(profileFromSession(session, session.lastSeenAt.value_or(now())));
}

QCoro::Task<> AuthNotifier::verifyOnStartup() {
  if (token().empty()) co_return;
  const std::string current = token();
  try {
    const UserProfile fresh = co_await api_.me(current);
    // Signed out or into another session meanwhile: the answer is about one that is gone.
    if (token() != current) co_return;
    // state_ holds a profile here: token() equals `current`, which is not empty, and an absent
    // profile would have given an empty token.
    publish(state_->copyWith({.username = fresh.username,
                              .email = fresh.email,
                              .loggedInAt = now(),
                              .role = fresh.role,
                              .status = fresh.status,
                              .tier = fresh.tier,
                              .planId = fresh.planId,
                              .daysLeft = fresh.daysLeft,
                              .concurrency = fresh.concurrency,
                              .isMember = fresh.isMember,
                              .uuid = fresh.uuid,
                              .quotaBytes = fresh.quotaBytes,
                              .usedBytes = fresh.usedBytes,
                              .expiresAt = fresh.expiresAt}));
    // Loaded only now, after the request, so the save starts from what is stored at this moment.
    // Nothing is written when no session is found.
    if (const std::optional<AuthSession> stored = sessions_.load()) {
      QCoro::Task<> saving = sessions_.save(stored->copyWith(now()));
      co_await std::move(saving);
    }
    co_await provisionAfterLogin();
  } catch (const AuthSessionExpired&) {
    // provisionAfterLogin() signs out before it rethrows, so its exception normally arrives with
    // token() empty and the sign-out is not repeated. An expiry reported for a session that was
    // replaced meanwhile is ignored the same way.
    if (token() == current) _handleSessionExpired();
  } catch (const std::exception& error) {
    // Offline start: the profile built from storage stays.
    trace("verifyOnStartup kept the stored profile: ", error.what());
  }
}

// Both checks run before the request, so blank input costs no server call. The name is trimmed but
// the password is not: its spaces count. A session that expires during provisioning reaches the
// caller as an exception, with the user signed out again.
QCoro::Task<> AuthNotifier::login(std::string username, std::string password) {
  const std::string name = trimmed(username);
  if (name.empty())
    throw GenericAppException(QCoreApplication::translate("auth", "用户名不能为空").toStdString());
  if (password.empty())
    throw GenericAppException(QCoreApplication::translate("auth", "密码不能为空").toStdString());
  AuthSession session = co_await api_.login(name, password);
  co_await _applySession(std::move(session));
  co_await provisionAfterLogin();
}

QCoro::Task<> AuthNotifier::registerAccount(std::string username, std::string password,
                                            std::string email) {
  const std::string name = trimmed(username);
  const qsizetype length = textLength(name);
  // Measured after trimming, in UTF-16 units: " a " counts 1 and is refused, while a single emoji
  // stored as a surrogate pair counts 2 and passes.
  if (length < 2 || length > 32) {
    throw GenericAppException(
        QCoreApplication::translate("auth", "用户名长度需在 2~32 之间").toStdString());
  }
  if (textLength(password) < 8) {
    throw GenericAppException(
        QCoreApplication::translate("auth", "密码至少 8 位，且包含字母与数字").toStdString());
  }
  const std::string address = trimmed(email);
  QCoro::Task<AuthSession> request = api_.registerAccount(name, password, address);
  AuthSession session = co_await std::move(request);
  co_await _applySession(std::move(session));
  co_await provisionAfterLogin();
}

QCoro::Task<> AuthNotifier::logout() {
  const std::string current = token();
  if (!current.empty()) {
    try {
      co_await api_.logout(current);
    } catch (const std::exception&) {
      // Signing out never depends on the server.
    }
  }
  // The sign-out in memory precedes the clearing of the stores, so a store failure, which is
  // caught below, cannot leave the profile in place.
  publish(std::nullopt);
  try {
    co_await sessions_.clear();
    // Otherwise _bootstrap() would find the old profile through loadUser() at the next start.
    storage_.clearUser();
  } catch (const std::exception& error) {
    trace("logout could not clear the stored session: ", error.what());
  }
}

QCoro::Task<> AuthNotifier::refreshMembership() {
  const std::string current = _requireToken();
  UserProfile profile = co_await api_.membership(current);
  // publish() replaces the whole profile, and one without a token counts as signed out, so the
  // token in use is put back.
  profile.token = current;
  publish(std::move(profile));
}

QCoro::Task<> AuthNotifier::provisionAfterLogin() {
  const std::string current = _requireToken();
  std::exception_ptr expired;
  try {
    UserProfile fresh = co_await api_.me(current);
    fresh.token = current;
    publish(std::move(fresh));
  } catch (const AuthSessionExpired&) {
    expired = std::current_exception();
  } catch (const std::exception& error) {
    trace("profile refresh failed, keeping the current profile: ", error.what());
  }
  if (expired) {
    // The user is signed out before the exception goes on, so callers catch it with the token
    // already gone. No subscription request is made for the expired session.
    _handleSessionExpired();
    std::rethrow_exception(expired);
  }
  try {
    const std::string link = co_await api_.subscription(current);
    // Read after the profile refresh, so a name the server has changed is the one used. It is
    // empty when the user signed out during the request.
    const std::string username = state_ ? state_->username : std::string();
    QCoro::Task<> installation = _installAutoSubscription(username, link);
    co_await std::move(installation);
  } catch (const std::exception& error) {
    // Sign-in stands; the servers screen can install the nodes again on request.
    trace("provisioning dropped: ", error.what());
  }
}

QCoro::Task<bool> AuthNotifier::reprovisionNodes() {
  // Reset first so that callers can tell two kinds of false apart: a null error means there was no
  // session, a set one means the request or the installation failed.
  lastReprovisionError_ = nullptr;
  const std::string current = token();
  if (!state_ || current.empty()) co_return false;
  const std::string username = state_->username;
  try {
    const std::string link = co_await api_.subscription(current);
    co_await _installAutoSubscription(username, link);
    co_return true;
  } catch (const std::exception& error) {
    trace("reprovisioning failed: ", error.what());
    lastReprovisionError_ = std::current_exception();
    co_return false;
  }
}

QCoro::Task<std::string> AuthNotifier::mySubscriptionLink() {
  const std::string current = _requireToken();
  co_return co_await api_.subscription(current);
}

// Each repository task is made in its own statement: g++ 12 destroys the by-value
// argument of a call inside a co_await expression twice.
// The official subscription is fetched before anything is removed, and swapped in as one
// change: a failed fetch leaves the account's nodes as they were, and nodes whose share
// link is unchanged keep their ids (and so the user's choice).
QCoro::Task<> AuthNotifier::_installAutoSubscription(std::string username, std::string link) {
  VpnRepository repository(storage_);
  std::vector<std::string> previous;
  // Matching is by name, so if several official subscriptions exist, all of them are handed over
  // to be replaced by the single new one.
  for (const Subscription& subscription : repository.getAllSubscriptions())
    if (subscription.name == kOfficialSubscriptionName) previous.push_back(subscription.id);
  trace("official subscriptions found: ", previous.size());

  Subscription official;
  // Reusing the first id keeps the subscription's identity across installations. With none found,
  // the id comes from the clock in milliseconds, such as "auto-1700000000000".
  official.id = previous.empty() ? "auto-" + std::to_string(toEpochMs(now())) : previous.front();
  official.name = kOfficialSubscriptionName;
  official.url = link;
  official.userAgent = "Korvanta/" + username;
  official.serverCount = 0;
  official.enabled = true;
  QCoro::Task<int> replacing = repository.replaceSubscriptions(previous, official);
  const int count = co_await std::move(replacing);
  trace("nodes parsed and stored: ", count);
  if (!repository.skippedNote().empty())
    emit linesSkipped(QString::fromStdString(repository.skippedNote()));
  // The nodes were stored through the repository, not through servers_, so the list is refreshed
  // before _selectFastestNode() asks it for a node.
  servers_.refresh();
  if (count > 0 && !_hasManualSelection()) co_await _selectFastestNode();
}

// A stored id counts only while its node exists: if the swap dropped the chosen node, the id may
// still be in the settings, yet this gives false and a new node is picked. It cannot tell the
// user's choice from one _selectFastestNode() saved earlier, so both are kept.
bool AuthNotifier::_hasManualSelection() const {
  const std::optional<std::string> id = storage_.loadSettings().selectedServerId;
  if (!id || id->empty()) return false;
  return VpnRepository(storage_).getServerById(*id).has_value();
}

// Standard exceptions end here, so an installation whose nodes are already stored still counts as
// a success in reprovisionNodes().
QCoro::Task<> AuthNotifier::_selectFastestNode() {
  try {
    const std::optional<ServerNode> fastest = co_await servers_.selectFastest();
    if (!fastest) co_return;
    // The settings are loaded after the measurement, so changes saved while it ran are not
    // overwritten by an older copy. They are stored before the signal, so its slots can read the
    // new choice.
    storage_.saveSettings(storage_.loadSettings().copyWith({.selectedServerId = fastest->id}));
    emit fastestNodeSelected(QString::fromStdString(fastest->id));
  } catch (const std::exception& error) {
    trace("choosing the fastest node failed: ", error.what());
  }
}

}  // namespace korvanta::app
