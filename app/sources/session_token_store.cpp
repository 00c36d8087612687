/*
 * Splits a session between two places: the record goes to local storage and the token to the
 * credential store, with a copy in memory so that `load` can answer without waiting. `init` has to
 * finish before `load` can supply a token kept in the credential store. When that store cannot
 * take the token, it stays in the local record instead. A generation counter, raised by `save` and
 * `clear`, lets a task that was waiting see that a newer call has overtaken it.
 */
#include "app/sources/session_token_store.h"

#include <QLoggingCategory>
#include <utility>

namespace korvanta::app {
namespace {

Q_LOGGING_CATEGORY(sessionLog, "korvanta.session")

}  // namespace

SessionTokenStore::SessionTokenStore(LocalStorage& storage, CredentialStore& credentials)
    : storage_(storage), credentials_(credentials) {}

// Each user has an entry of their own: "alice" gives "session-token/alice".
std::string SessionTokenStore::credentialKey(const std::string& username) {
  return "session-token/" + username;
}

QCoro::Task<> SessionTokenStore::init() {
  const std::optional<AuthSession> record = storage_.loadSessionRecord();
  // A record that still holds its token was saved without the credential store, so there is
  // nothing to fetch.
  if (!record || record->username.empty() || !record->token.empty()) co_return;
  const std::uint64_t generation = generation_;
  // Tasks are made in their own statements: g++ 12 destroys a temporary argument of a call
  // inside a co_await expression twice.
  const std::string key = credentialKey(record->username);
  QCoro::Task<CredentialRead> reading = credentials_.read(key);
  const CredentialRead read = co_await std::move(reading);
  // A save or clear ran during the read; the token just read may belong to a session that has
  // ended.
  if (generation != generation_) co_return;
  if (read.status == CredentialStatus::ok && !read.secret.empty())
    cached_ = CachedToken{record->username, read.secret};
}

std::optional<AuthSession> SessionTokenStore::load() const {
  std::optional<AuthSession> session = storage_.loadSessionRecord();
  if (!session || session->username.empty()) return std::nullopt;
  // The names must match, or one user's record would be joined with another's token.
  if (session->token.empty() && cached_ && cached_->username == session->username)
    session->token = cached_->token;
  if (session->token.empty()) return std::nullopt;
  return session;
}

QCoro::Task<> SessionTokenStore::save(AuthSession session) {
  const std::uint64_t generation = ++generation_;
  // Copied before the cache is replaced, to find the entry of the account used before.
  const std::optional<CachedToken> previous = cached_;
  const std::string key = credentialKey(session.username);
  QCoro::Task<CredentialStatus> writing = credentials_.write(key, session.token);
  const CredentialStatus written = co_await std::move(writing);
  // A later save or clear has taken over; writing now would undo it.
  if (generation != generation_) co_return;
  cached_ = CachedToken{session.username, session.token};
  // The local record loses its token only once the credential store has accepted it; otherwise the
  // token would be kept nowhere on disk.
  if (written == CredentialStatus::ok) {
    AuthSession withoutToken = session;
    withoutToken.token.clear();
    storage_.saveSession(withoutToken);
    if (previous && previous->username != session.username) {
      QCoro::Task<CredentialStatus> removal = credentials_.remove(credentialKey(previous->username));
      co_await std::move(removal);
    }
    co_return;
  }
  warnFallbackOnce();
  storage_.saveSession(session);
}

QCoro::Task<> SessionTokenStore::clear() {
  // Makes an `init` or `save` that is still waiting give up instead of bringing the session back.
  ++generation_;
  const std::optional<AuthSession> record = storage_.loadSessionRecord();
  const std::optional<CachedToken> cached = std::exchange(cached_, std::nullopt);
  // Cache and record are emptied before the first wait, so `load` finds no session while the
  // removals are still running.
  storage_.clearSession();
  if (record && !record->username.empty()) {
    QCoro::Task<CredentialStatus> removal = credentials_.remove(credentialKey(record->username));
    co_await std::move(removal);
  }
  // With "bob" in the record and "alice" in the cache, both entries are removed; with the same
  // name in both, the second removal is skipped.
  if (cached && (!record || cached->username != record->username)) {
    QCoro::Task<CredentialStatus> removal = credentials_.remove(credentialKey(cached->username));
    co_await std::move(removal);
  }
}

void SessionTokenStore::warnFallbackOnce() {
  if (warned_) return;
  warned_ = true;
  qCWarning(sessionLog).noquote()
      << "no credential store is available; the session token is kept in the local store "
         "file, readable by this user only";
}

}  // namespace korvanta::app
