/*
 * Manages sessions in the store's token table, keyed by the token's digest. issue hands out the
 * plain token once; resolve and revoke hash what they are given to find the entry again.
 */
#include "tools/operator/session_tokens.h"

#include "tools/operator/secrets.h"

namespace korvanta::operator_server {

std::string SessionTokens::issue(const std::string& username, int64_t nowMs) {
  Json& tokens = store_.tokens();
  // Drop expired sessions while we are here so the file does not grow without bound.
  for (auto it = tokens.begin(); it != tokens.end();) {
    // A token is already dead at its exact expiry time, the same bound resolve uses.
    if ((*it)["expires_at_ms"].get<int64_t>() <= nowMs)
      it = tokens.erase(it);
    else
      ++it;
  }
  const std::string token = randomHex(32);
  tokens[sha256Hex(token)] = Json{{"username", username}, {"expires_at_ms", nowMs + ttlMs_}};
  store_.markChanged();
  return token;
}

std::optional<std::string> SessionTokens::resolve(const std::string& token, int64_t nowMs) {
  if (token.empty()) return std::nullopt;
  Json& tokens = store_.tokens();
  const auto found = tokens.find(sha256Hex(token));
  if (found == tokens.end()) return std::nullopt;
  if ((*found)["expires_at_ms"].get<int64_t>() <= nowMs) {
    tokens.erase(found);
    store_.markChanged();
    return std::nullopt;
  }
  const std::string username = (*found)["username"].get<std::string>();
  // A token whose account no longer exists is refused, but its entry stays until it expires or is
  // revoked.
  if (!store_.account(username)) return std::nullopt;
  return username;
}

void SessionTokens::revoke(const std::string& token) {
  // An unknown token erases nothing, so the store is not marked as changed.
  if (store_.tokens().erase(sha256Hex(token)) > 0) store_.markChanged();
}

}  // namespace korvanta::operator_server
