#pragma once
// Where the signed-in session is kept between runs. The bearer token goes to the OS
// credential store and "auth_session" in the local store keeps the other fields (with an
// empty token). When no credential store answers, the whole record, token included, stays
// in the local store file (owner-only) and a warning is logged once. A record written
// before the token moved out still holds the token inline; loading finds it in either place
// and the next save moves it.
#include <QCoroTask>
#include <cstdint>
#include <optional>
#include <string>

#include "app/base/models/auth_session.h"
#include "app/base/storage/local_storage.h"
#include "app/sources/credential_store.h"

namespace korvanta::app {

class SessionTokenStore {
 public:
  // Both must outlive the store.
  SessionTokenStore(LocalStorage& storage, CredentialStore& credentials);

  // The credential store entry name of `username`'s token.
  static std::string credentialKey(const std::string& username);

  // Reads the token of the stored session from the credential store into memory, so that
  // load() can stay synchronous. Awaited once at start-up, after LocalStorage::init.
  QCoro::Task<> init();

  // The stored session with its token; none when absent, undecodable, or when its token
  // or username is empty (a token that the credential store did not give counts as empty).
  std::optional<AuthSession> load() const;

  // Replaces the stored session. Never throws for an unreachable credential store (that
  // is the fallback); local store failures propagate.
  QCoro::Task<> save(AuthSession session);

  // Removes "auth_session" at once and the credential entry afterwards (best effort).
  QCoro::Task<> clear();

 private:
  struct CachedToken {
    std::string username;
    std::string token;
  };

  void warnFallbackOnce();

  LocalStorage& storage_;
  CredentialStore& credentials_;
  std::optional<CachedToken> cached_;
  // Bumped by clear(): a save still waiting for the credential store then writes nothing.
  std::uint64_t generation_ = 0;
  bool warned_ = false;
};

}  // namespace korvanta::app
