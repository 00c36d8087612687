#include "app/base/models/user_profile.h"

#include <gtest/gtest.h>

namespace korvanta::app {
namespace {

UserProfile member(std::int64_t quota, std::int64_t used, std::string status = "active") {
  UserProfile profile;
  profile.username = "alice";
  profile.isMember = true;
  profile.quotaBytes = quota;
  profile.usedBytes = used;
  profile.status = std::move(status);
  return profile;
}

TEST(UserProfileRights, CanConnectOnlyAsActiveMemberWithinQuota) {
  UserProfile nonMember = member(0, 0);
  nonMember.isMember = false;
  const struct {
    const char* name;
    UserProfile profile;
    bool overQuota;
    bool canConnect;
  } cases[] = {
      {"quota used up exactly", member(100, 100), true, false},
      {"over quota", member(100, 150), true, false},
      {"within quota", member(100, 99), false, true},
      {"no quota, any usage", member(0, 1'000'000'000'000), false, true},
      {"disabled", member(0, 0, "disabled"), false, false},
      {"suspended", member(0, 0, "suspended"), false, false},
      {"status differs in case", member(0, 0, "Active"), false, false},
      {"not a member", nonMember, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.profile.isOverQuota(), c.overQuota);
    EXPECT_EQ(c.profile.canConnect(), c.canConnect);
  }
}

TEST(UserProfileRights, QuotaRatioIsClampedAndZeroWithoutQuota) {
  const struct {
    std::int64_t quota, used;
    double ratio;
  } cases[] = {{100, 150, 1.0}, {100, 25, 0.25}, {0, 50, 0.0}, {-5, 50, 0.0}, {100, -10, 0.0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.quota) + "/" + std::to_string(c.used));
    EXPECT_DOUBLE_EQ(member(c.quota, c.used).quotaRatio(), c.ratio);
  }
}

TEST(UserProfileRights, ExpiryAdminAndTierRank) {
  UserProfile profile;
  EXPECT_FALSE(profile.isExpired(fromEpochMs(5000)));
  profile.expiresAt = fromEpochMs(1000);
  EXPECT_TRUE(profile.isExpired(fromEpochMs(1001)));
  EXPECT_FALSE(profile.isExpired(fromEpochMs(1000)));

  EXPECT_FALSE(profile.isAdmin());
  profile.role = "admin";
  EXPECT_TRUE(profile.isAdmin());

  EXPECT_EQ(UserProfile::tierRank("platinum"), 2);
  EXPECT_EQ(UserProfile::tierRank("bronze"), 1);
  EXPECT_EQ(UserProfile::tierRank("none"), 0);
  EXPECT_EQ(UserProfile::tierRank("Platinum"), 0);
}

TEST(UserProfileMap, AbsentValuesGiveDefaults) {
  const UserProfile profile = UserProfile::fromMap(Json::object());
  EXPECT_EQ(profile, UserProfile{});
  EXPECT_EQ(profile.role, "user");
  EXPECT_EQ(profile.status, "active");
  EXPECT_EQ(profile.tier, "none");
  EXPECT_EQ(profile.concurrency, 1);
}

TEST(UserProfileMap, RoundTripsEveryFieldInOrder) {
  UserProfile profile = member(5000, 1200);
  profile.avatarUrl = "http://img/a.png";
  profile.email = "a@example.com";
  profile.loggedInAt = fromEpochMs(1700000000000);
  profile.token = "tok";
  profile.role = "admin";
  profile.tier = "platinum";
  profile.planId = "p1";
  profile.daysLeft = 30;
  profile.concurrency = 3;
  profile.uuid = "uuid-1";
  profile.expiresAt = fromEpochMs(1800000000000);
  profile.note = "备注";
  const Json map = profile.toMap();
  std::vector<std::string> keys;
  for (const auto& item : map.items()) keys.push_back(item.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"username", "avatarUrl", "email", "loggedInAt",
                                            "token", "role", "status", "tier", "planId",
                                            "daysLeft", "concurrency", "isMember", "uuid",
                                            "quotaBytes", "usedBytes", "expiresAt", "note"}));
  EXPECT_EQ(map["expiresAt"], 1800000000000);
  EXPECT_EQ(UserProfile::fromMap(map), profile);
  EXPECT_EQ(UserProfile::fromMap(UserProfile{}.toMap()), UserProfile{});
}

TEST(UserProfileMap, MistypedValuesThrow) {
  for (const Json& map : {Json{{"username", 1}}, Json{{"daysLeft", "3"}},
                          Json{{"isMember", 1}}, Json{{"quotaBytes", 1.5}},
                          Json{{"expiresAt", "2025-01-01"}}}) {
    SCOPED_TRACE(map.dump());
    EXPECT_ANY_THROW(UserProfile::fromMap(map));
  }
}

TEST(UserProfile, CopyWithChangesGivenFieldsAndKeepsAvatarAndNote) {
  UserProfile profile = member(100, 10);
  profile.avatarUrl = "http://img/a.png";
  profile.note = "n";
  profile.planId = "old";
  const UserProfile copy =
      profile.copyWith({.tier = "bronze", .daysLeft = 7, .usedBytes = 99,
                        .expiresAt = fromEpochMs(42)});
  UserProfile expected = profile;
  expected.tier = "bronze";
  expected.daysLeft = 7;
  expected.usedBytes = 99;
  expected.expiresAt = fromEpochMs(42);
  EXPECT_EQ(copy, expected);
  EXPECT_EQ(profile.copyWith({}), profile);
}

}  // namespace
}  // namespace korvanta::app
