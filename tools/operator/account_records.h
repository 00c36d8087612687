#pragma once
// The stored account record and the views of it that the API answers with.
#include <cstdint>
#include <string>

#include "tools/operator/account_store.h"

namespace korvanta::operator_server {

// A fresh account: no membership yet, the welcome messages, an idle daily prize.
Json newAccountRecord(AccountStore& store, const std::string& username, const std::string& email,
                      Json passwordRecord, int64_t nowMs);

// The profile object of /auth/me and /auth/membership's "user".
Json userView(const Json& account, int64_t nowMs);

bool isMember(const Json& account, int64_t nowMs);

// Extends the membership by `hours` from its end, or from now when it has lapsed.
void addMembershipHours(Json& account, int64_t hours, int64_t nowMs);

Json messageView(const Json& message);

// Adds a message to the inbox, which is kept newest first.
void pushMessage(AccountStore& store, Json& account, const std::string& title,
                 const std::string& body, const std::string& severity, int64_t createdAtMs);

}  // namespace korvanta::operator_server
