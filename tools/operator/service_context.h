#pragma once
// What every route handler needs: the store, the token issuer, the settings, and the
// bearer-token check that all /auth/ endpoints other than login and register share.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "tools/operator/account_store.h"
#include "tools/operator/http_exchange.h"
#include "tools/operator/session_tokens.h"

namespace korvanta::operator_server {

struct ServiceSettings {
  std::string nodesFile;     // empty: subscriptions are switched off
  std::string publicBaseUrl; // "http://127.0.0.1:PORT", known once the server listens
  int64_t prizeWindowMs = 30'000;
};

struct ServiceContext {
  AccountStore& store;
  SessionTokens& tokens;
  ServiceSettings settings;
};

struct Caller {
  Json* account;
  std::string token;
};

// The signed-in caller, or the 401 answer for a missing, unknown or expired token.
std::variant<Caller, Reply> authenticate(ServiceContext& context, const Request& request,
                                         int64_t nowMs);

// The request body as a JSON object, or nothing when it is not one.
std::optional<Json> jsonObjectBody(const Request& request);

// A query parameter as an integer in [minimum, maximum]; `fallback` when absent, nothing
// when present but not such a number.
std::optional<int64_t> queryInteger(const Request& request, const std::string& key,
                                    int64_t fallback, int64_t minimum, int64_t maximum);

}  // namespace korvanta::operator_server
