/*
 * Checks the shape of an answer body before reading it, then builds a session, a profile or a
 * count from it. The session and the profile need a "user" object and throw without one, while the
 * count reads a missing body as an empty object and falls back to 0.
 */
#include "app/base/api/api_answers.h"

#include <utility>

#include "app/base/core/app_exception.h"
#include "app/base/core/user_text.h"
#include "app/base/models/api_fields.h"

namespace korvanta::app::api {

Json objectOrEmpty(Json body) { return body.is_null() ? Json::object() : std::move(body); }

AuthSession sessionFromAnswer(const Json& answer) {
  if (!answer.is_object()) throw GenericAppException("malformed auth response");
  const auto token = answer.find("token");
  const auto user = answer.find("user");
  // The order matters: end() is ruled out before the iterator is dereferenced, and is_string()
  // comes before get_ref, which throws a type error of the JSON library for any other type.
  if (token == answer.end() || !token->is_string() || token->get_ref<const std::string&>().empty() ||
      user == answer.end() || !user->is_object())
    throw GenericAppException("server did not return a session");
  const record::Fields fields(*user, "AuthSession");
  AuthSession session;
  session.token = token->get<std::string>();
  session.username = fields.optionalString("username").value_or("");
  session.email = fields.optionalString("email");
  session.role = fields.optionalString("role").value_or("user");
  // Both times come from this machine's clock, not from the answer, and start out equal.
  session.createdAt = DateTime::clock::now();
  session.lastSeenAt = session.createdAt;
  return session;
}

UserProfile membershipFromAnswer(const Json& body, std::string token) {
  const auto user = body.is_object() ? body.find("user") : body.end();
  if (!body.is_object() || user == body.end() || !user->is_object())
    throw GenericAppException(translate("api", "服务器未返回会员信息"));
  return UserProfile::fromApi(*user, std::move(token));
}

int changedCountFromAnswer(const Json& body) {
  const Json answer = objectOrEmpty(body);
  return truncatedInt(record::Fields(answer, "MarkAllRead"), "changed", 0);
}

}  // namespace korvanta::app::api
