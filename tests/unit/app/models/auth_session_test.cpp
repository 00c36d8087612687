#include "app/base/models/auth_session.h"

#include <gtest/gtest.h>

namespace korvanta::app {
namespace {

TEST(AuthSessionMap, AbsentValuesGiveDefaults) {
  const AuthSession session = AuthSession::fromMap(Json::object());
  EXPECT_EQ(session.token, "");
  EXPECT_EQ(session.username, "");
  EXPECT_FALSE(session.email.has_value());
  EXPECT_EQ(session.role, "user");
  EXPECT_EQ(session.createdAt, fromEpochMs(0));
  EXPECT_FALSE(session.lastSeenAt.has_value());
}

TEST(AuthSessionMap, WritesSixKeysInOrderAndReadsThemBack) {
  AuthSession session;
  session.token = "tok";
  session.username = "alice";
  session.role = "admin";
  session.createdAt = fromEpochMs(1700000000000);
  const Json map = session.toMap();
  EXPECT_EQ(map.dump(),
            R"({"token":"tok","username":"alice","email":null,"role":"admin",)"
            R"("createdAt":1700000000000,"lastSeenAt":null})");
  EXPECT_EQ(AuthSession::fromMap(map), session);

  session.email = "a@example.com";
  session.lastSeenAt = fromEpochMs(1700000009999);
  EXPECT_EQ(AuthSession::fromMap(session.toMap()), session);
}

TEST(AuthSessionMap, MistypedValuesThrow) {
  for (const Json& map : {Json{{"token", 1}}, Json{{"username", true}}, Json{{"email", 2}},
                          Json{{"createdAt", "now"}}, Json{{"lastSeenAt", 1.25}},
                          Json::array()}) {
    SCOPED_TRACE(map.dump());
    EXPECT_ANY_THROW(AuthSession::fromMap(map));
  }
}

TEST(AuthSession, CopyWithReplacesLastSeenOnly) {
  AuthSession session;
  session.token = "tok";
  session.username = "bob";
  session.lastSeenAt = fromEpochMs(10);
  EXPECT_EQ(session.copyWith(), session);
  const AuthSession seen = session.copyWith(fromEpochMs(20));
  EXPECT_EQ(seen.lastSeenAt, fromEpochMs(20));
  AuthSession expected = session;
  expected.lastSeenAt = fromEpochMs(20);
  EXPECT_EQ(seen, expected);
}

}  // namespace
}  // namespace korvanta::app
