/*
 * Answers the routes for registering, logging in, logging out and reading one's own profile.
 * Registering and logging in check the JSON body, work on the account in the store and end in the
 * same answer, a new token with the user view. The other routes first pass through authenticate(),
 * which yields either a ready error reply or the caller with token and account. The handlers keep
 * a reference to the context, so it must outlive the router.
 */
#include "tools/operator/auth_routes.h"

#include <algorithm>

#include "tools/operator/account_records.h"
#include "tools/operator/clock_text.h"
#include "tools/operator/referral_credit.h"
#include "tools/operator/secrets.h"

namespace korvanta::operator_server {

namespace {

bool validUsername(const std::string& name) {
  return name.size() >= 3 && name.size() <= 32 &&
         std::all_of(name.begin(), name.end(), [](unsigned char c) {
           // Taking unsigned char matters: isalnum() is undefined for the negative values a plain
           // char can have.
           return std::isalnum(c) || c == '_' || c == '-' || c == '.';
         });
}

// A field of another type is treated like a missing one. A numeric "username" therefore ends in a
// 400, while a numeric "email" simply registers the account without one.
std::optional<std::string> stringField(const Json& body, const char* key) {
  const auto found = body.find(key);
  if (found == body.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

Json sessionAnswer(const std::string& token, const Json& account, int64_t now) {
  return Json{{"token", token}, {"user", userView(account, now)}};
}

// Everything that can be refused is checked before the store is touched, so a rejected
// registration leaves no record and uses up no message ids.
Reply registerAccount(ServiceContext& context, const Request& request) {
  const auto body = jsonObjectBody(request);
  if (!body) return errorReply(400, "body must be a JSON object");
  const auto username = stringField(*body, "username");
  const auto password = stringField(*body, "password");
  const std::string email = stringField(*body, "email").value_or("");
  if (!username || !validUsername(*username))
    return errorReply(400, "username must be 3 to 32 letters, digits, '_', '-' or '.'");
  if (!password || password->size() < 6 || password->size() > 128)
    return errorReply(400, "password must be 6 to 128 characters");
  if (!email.empty() && email.find('@') == std::string::npos)
    return errorReply(400, "email is not valid");
  // This has to come before addAccount(), which would replace the existing account.
  if (context.store.account(*username)) return errorReply(409, "username already taken");

  const int64_t now = nowMs();
  // The reference points at the stored record, not at a copy, so what follows works on the live
  // account. It must not be used after another account is added.
  Json& account = context.store.addAccount(
      *username, newAccountRecord(context.store, *username, email, hashPassword(*password), now));
  // Runs once the new account is stored and before the answer is built, so a change the credit
  // makes to this record shows in the returned user view.
  if (const auto referrer = stringField(*body, "referral_id"))
    creditReferral(context.store, *referrer, account, now);
  return jsonReply(sessionAnswer(context.tokens.issue(*username, now), account, now));
}

Reply login(ServiceContext& context, const Request& request) {
  const auto body = jsonObjectBody(request);
  if (!body) return errorReply(400, "body must be a JSON object");
  const auto username = stringField(*body, "username");
  const auto password = stringField(*body, "password");
  if (!username || !password || username->empty() || password->empty())
    return errorReply(400, "username and password are required");
  Json* account = context.store.account(*username);
  // An unknown name and a wrong password share one answer, so the reply does not tell which it
  // was. A record without "password" is checked against an empty object.
  if (!account || !verifyPassword(account->value("password", Json::object()), *password))
    return errorReply(401, "invalid username or password");
  // Comes after the password check, so only someone who knows the password learns that the account
  // is disabled.
  if (account->value("status", "active") == "disabled")
    return errorReply(403, "account disabled");
  const int64_t now = nowMs();
  return jsonReply(sessionAnswer(context.tokens.issue(*username, now), *account, now));
}

}  // namespace

void addAuthRoutes(Router& router, ServiceContext& context) {
  router.add("POST", "/auth/register",
             [&context](const Request& r, const PathParams&) { return registerAccount(context, r); });
  router.add("POST", "/auth/login",
             [&context](const Request& r, const PathParams&) { return login(context, r); });
  router.add("POST", "/auth/logout", [&context](const Request& r, const PathParams&) {
    auto caller = authenticate(context, r, nowMs());
    if (auto* failure = std::get_if<Reply>(&caller)) return *failure;
    // Passes on just the token this request came with; the account itself is not changed here.
    context.tokens.revoke(std::get<Caller>(caller).token);
    return jsonReply(Json{{"ok", true}});
  });
  router.add("GET", "/auth/me", [&context](const Request& r, const PathParams&) {
    // One reading of the clock serves both the token check and the view, so they cannot disagree
    // about a moment in between.
    const int64_t now = nowMs();
    auto caller = authenticate(context, r, now);
    if (auto* failure = std::get_if<Reply>(&caller)) return *failure;
    return jsonReply(userView(*std::get<Caller>(caller).account, now));
  });
  router.add("GET", "/auth/membership", [&context](const Request& r, const PathParams&) {
    const int64_t now = nowMs();
    auto caller = authenticate(context, r, now);
    if (auto* failure = std::get_if<Reply>(&caller)) return *failure;
    // The same view as /auth/me, but wrapped in a "user" object.
    return jsonReply(Json{{"user", userView(*std::get<Caller>(caller).account, now)}});
  });
}

}  // namespace korvanta::operator_server
