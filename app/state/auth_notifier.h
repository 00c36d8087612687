#pragma once
// The one notion of "signed in": a profile with a non-empty token, or nothing. Sign-in,
// registration, start-up verification and sign-out change it; after each successful
// sign-in the account's personal subscription is installed as local nodes.
#include <QCoroTask>
#include <QObject>
#include <exception>
#include <optional>
#include <string>

#include "app/base/models/auth_session.h"
#include "app/base/models/user_profile.h"
#include "app/base/storage/local_storage.h"
#include "app/sources/auth_api.h"
#include "app/sources/session_token_store.h"
#include "app/state/server_list_notifier.h"

namespace korvanta::app {

class AuthNotifier : public QObject {
  Q_OBJECT

 public:
  // Name of the subscription that provisioning owns.
  static constexpr const char* kOfficialSubscriptionName = "Korvanta 官方节点";
  static constexpr const char* kSignInFirstMessage = QT_TRANSLATE_NOOP("auth", "请先登录");

  // Starts from the stored session (see _bootstrap). Every reference must outlive the
  // notifier; `sessions` must have been init()ed for a token kept in the credential store.
  AuthNotifier(AuthApi& api, SessionTokenStore& sessions, ServerListNotifier& servers,
               LocalStorage& storage, QObject* parent = nullptr);

  const std::optional<UserProfile>& state() const { return state_; }
  // The profile's token; empty when signed out.
  std::string token() const;

  // Re-validates the stored session against the API; keeps the stored profile when the
  // API cannot be reached and signs out when the session has expired. Never throws.
  QCoro::Task<> verifyOnStartup();
  QCoro::Task<> login(std::string username, std::string password);
  QCoro::Task<> registerAccount(std::string username, std::string password, std::string email);
  // Never throws.
  QCoro::Task<> logout();
  QCoro::Task<> refreshMembership();

  // Node provisioning from the account's subscription link.
  QCoro::Task<> provisionAfterLogin();
  // True when the official subscription was installed again; never throws. A failure is
  // kept for lastReprovisionError().
  QCoro::Task<bool> reprovisionNodes();
  // Why the last reprovisionNodes() failed; null after a success or when no session.
  std::exception_ptr lastReprovisionError() const { return lastReprovisionError_; }
  QCoro::Task<std::string> mySubscriptionLink();

  // Internal steps, public for the servers screen and tests.
  QCoro::Task<> _installAutoSubscription(std::string username, std::string link);
  QCoro::Task<> _selectFastestNode();
  bool _hasManualSelection() const;

 signals:
  void stateChanged();
  // Provisioning stored `id` as the selected node; the settings holder takes it over so
  // the running session connects through it too.
  void fastestNodeSelected(const QString& id);
  // The account's subscription had lines that gave no node; `note` says which and why.
  void linesSkipped(const QString& note);

 private:
  std::optional<UserProfile> _bootstrap() const;
  QCoro::Task<> _applySession(AuthSession session);
  std::string _requireToken() const;
  void _handleSessionExpired();
  void publish(std::optional<UserProfile> profile);

  AuthApi& api_;
  SessionTokenStore& sessions_;
  ServerListNotifier& servers_;
  LocalStorage& storage_;
  std::optional<UserProfile> state_;
  std::exception_ptr lastReprovisionError_;
};

}  // namespace korvanta::app
