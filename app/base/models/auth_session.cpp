/*
 * Saves and restores the signed-in session as a JSON object with its times in epoch milliseconds.
 * A record without token or username still loads, with those fields empty, so callers must check
 * them before using the session.
 */
#include "app/base/models/auth_session.h"

#include "app/base/models/record_fields.h"

namespace korvanta::app {

Json AuthSession::toMap() const {
  return Json{{"token", token},
              {"username", username},
              {"email", record::orNull(email)},
              {"role", role},
              {"createdAt", toEpochMs(createdAt)},
              {"lastSeenAt", record::orNull(lastSeenAt)}};
}

AuthSession AuthSession::fromMap(const Json& map) {
  const record::Fields fields(map, "AuthSession");
  AuthSession session;
  session.token = fields.optionalString("token").value_or("");
  session.username = fields.optionalString("username").value_or("");
  session.email = fields.optionalString("email");
  session.role = fields.optionalString("role").value_or("user");
  // Zero milliseconds is the epoch, the value a default-constructed session also holds.
  session.createdAt = fields.optionalEpochMs("createdAt").value_or(fromEpochMs(0));
  session.lastSeenAt = fields.optionalEpochMs("lastSeenAt");
  return session;
}

AuthSession AuthSession::copyWith(std::optional<DateTime> newLastSeenAt) const {
  AuthSession copy = *this;
  if (newLastSeenAt) copy.lastSeenAt = newLastSeenAt;
  return copy;
}

}  // namespace korvanta::app
