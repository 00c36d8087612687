#pragma once
// How the operator API's answer bodies become records. Plain C++ so the readers can be
// exercised with arbitrary bodies; the HTTP exchanges themselves live in AuthApi.
//
// A body of the wrong shape throws GenericAppException (no session, no account),
// std::invalid_argument or std::out_of_range (a field of the wrong type or range); the
// screens show the text. Nothing else is thrown.
#include <string>
#include <string_view>
#include <vector>

#include "app/base/core/json.h"
#include "app/base/models/auth_session.h"
#include "app/base/models/record_fields.h"
#include "app/base/models/user_profile.h"

namespace korvanta::app::api {

// Operations that expect an object read a missing body as an empty one.
Json objectOrEmpty(Json body);

// The records of the array under "items"; entries that are not objects are skipped.
template <typename Record>
std::vector<Record> itemsOf(const Json& body, std::string_view recordName) {
  const Json page = objectOrEmpty(body);
  const record::Fields fields(page, recordName);
  std::vector<Record> records;
  const Json* items = fields.find("items");
  if (items == nullptr) return records;
  if (!items->is_array()) fields.fail("items", "must be an array");
  for (const Json& item : *items)
    if (item.is_object()) records.push_back(Record::fromJson(item));
  return records;
}

// The session of a sign-in or registration answer: a non-empty "token" and a "user" object.
AuthSession sessionFromAnswer(const Json& answer);

// The account under "user" of a membership answer, for the session `token`.
UserProfile membershipFromAnswer(const Json& body, std::string token);

// The "changed" count of a mark-all-read answer; 0 when absent.
int changedCountFromAnswer(const Json& body);

}  // namespace korvanta::app::api
