#pragma once
// Bearer tokens: 32 random bytes (hex), stored only as their SHA-256 digest with the owner
// and an expiry, so sessions survive a restart but the state file holds no usable token.
#include <cstdint>
#include <optional>
#include <string>

#include "tools/operator/account_store.h"

namespace korvanta::operator_server {

class SessionTokens {
 public:
  SessionTokens(AccountStore& store, int64_t ttlMs) : store_(store), ttlMs_(ttlMs) {}

  std::string issue(const std::string& username, int64_t nowMs);
  // The owner of a known token that has not expired; expired tokens are forgotten.
  std::optional<std::string> resolve(const std::string& token, int64_t nowMs);
  void revoke(const std::string& token);

 private:
  AccountStore& store_;
  int64_t ttlMs_;
};

}  // namespace korvanta::operator_server
