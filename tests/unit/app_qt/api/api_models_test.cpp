// Tolerance rules of the records built from operator API answers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <stdexcept>
#include <string>

#include "app/base/core/date_time.h"
#include "app/base/models/daily_prize.h"
#include "app/base/models/inbox_message.h"
#include "app/base/models/referral.h"
#include "app/base/models/user_profile.h"

namespace korvanta::app {
namespace {

// Keeps "did not parse" as nullopt, distinct from 0, which is a valid instant.
std::optional<std::int64_t> parsedMs(const char* text) {
  const auto parsed = parseIso8601(text);
  return parsed ? std::optional(toEpochMs(*parsed)) : std::nullopt;
}

TEST(Iso8601Test, ParsesZonedTextToTheSameInstant) {
  // Offsets are subtracted: 11:04:05+08:00 and 22:04:05-0500 on the previous day are both 03:04:05
  // UTC. Digits beyond the millisecond are cut off here, so .123456789 gives 123. Impossible
  // dates, hour 24, unpadded fields and trailing text give no value.
  const struct {
    const char* text;
    std::optional<std::int64_t> ms;
  } cases[] = {
      {"2024-01-02T03:04:05Z", 1704164645000},
      {"2024-01-02T03:04:05.123Z", 1704164645123},
      {"2024-01-02T03:04:05.123456789Z", 1704164645123},
      {"2024-01-02T11:04:05+08:00", 1704164645000},
      {"2024-01-01T22:04:05-0500", 1704164645000},
      {"2024-01-02 03:04:05z", 1704164645000},
      {"2024-02-29T00:00:00Z", 1709164800000},
      {"2023-02-29T00:00:00Z", std::nullopt},
      {"2024-01-02T24:00:00Z", std::nullopt},
      {"2024-1-2T03:04:05Z", std::nullopt},
      {"2024-01-02T03:04:05Zjunk", std::nullopt},
      {"2024-01-02T03:04:05+8", std::nullopt},
      {"0001-01-01T00:00:00Z", std::nullopt},  // beyond what DateTime holds
      {"", std::nullopt},
      {"yesterday", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parsedMs(c.text), c.ms);
  }
}

TEST(Iso8601Test, TextWithoutZoneIsLocalTime) {
  const char* saved = std::getenv("TZ");
  // Copied because the setenv below may invalidate the pointer from getenv.
  const std::optional<std::string> previous = saved ? std::optional<std::string>(saved) : std::nullopt;
  setenv("TZ", "Asia/Shanghai", 1);
  // Makes the C library read TZ again; without it the earlier zone could stay in effect.
  tzset();
  // Both texts are parsed while the zone is set, but checked after it is restored, so a failed
  // check cannot leave the process in the wrong zone. Shanghai is eight hours ahead, so 11:04:05
  // becomes 03:04:05 UTC.
  const auto local = parsedMs("2024-01-02T11:04:05");
  const auto dateOnly = parsedMs("2024-01-02");
  if (previous) setenv("TZ", previous->c_str(), 1); else unsetenv("TZ");
  tzset();
  EXPECT_EQ(local, 1704164645000);
  EXPECT_EQ(dateOnly, 1704124800000);  // local midnight, 16:00 UTC the day before
}

TEST(Iso8601Test, UtcTextRoundTripsToTheMicrosecond) {
  // 15:08:09 at +08:00 is 07:08:09 UTC. The fraction .000042 would show lost leading zeros or
  // rounding to milliseconds.
  const DateTime time = *parseIso8601("2024-05-06T15:08:09.000042+08:00");
  EXPECT_EQ(toIso8601Utc(time), "2024-05-06T07:08:09.000042Z");
  EXPECT_EQ(parseIso8601(toIso8601Utc(time)), time);
}

TEST(InboxMessageTest, DefaultsAndSeverities) {
  // An id and a creation time are enough for a message; a missing severity becomes unknown, not
  // info.
  const InboxMessage bare =
      InboxMessage::fromJson(Json::parse(R"({"id":"m1","created_at":"2024-01-02T03:04:05Z"})"));
  EXPECT_EQ(bare.title, "");
  EXPECT_EQ(bare.body, "");
  EXPECT_EQ(bare.severity, MessageSeverity::unknown);
  EXPECT_FALSE(bare.read);
  EXPECT_EQ(bare.readAt, std::nullopt);
  EXPECT_EQ(bare.authorName, std::nullopt);

  const struct {
    const char* word;
    MessageSeverity severity;
  } severities[] = {{"info", MessageSeverity::info},
                    {"warn", MessageSeverity::warn},
                    {"critical", MessageSeverity::critical},
                    {"WARN", MessageSeverity::unknown},
                    {"error", MessageSeverity::unknown}};
  // Severity words are case-sensitive, and a word outside the known three gives unknown without
  // failing the message.
  for (const auto& s : severities) {
    SCOPED_TRACE(s.word);
    Json json = Json::parse(R"({"id":"m","created_at":"2024-01-02T03:04:05Z"})");
    json["severity"] = s.word;
    EXPECT_EQ(InboxMessage::fromJson(json).severity, s.severity);
  }
}

TEST(InboxMessageTest, RequiredFieldsAndBadDatesFailTheMessage) {
  // In order: no id, an id that is not text, no creation time, an unparsable creation time, an
  // unparsable read time, and a read flag that is not a boolean.
  const char* bad[] = {
      R"({"created_at":"2024-01-02T03:04:05Z"})",
      R"({"id":7,"created_at":"2024-01-02T03:04:05Z"})",
      R"({"id":"m"})",
      R"({"id":"m","created_at":"soon"})",
      R"({"id":"m","created_at":"2024-01-02T03:04:05Z","read_at":"later"})",
      R"({"id":"m","created_at":"2024-01-02T03:04:05Z","read":"yes"})",
  };
  for (const char* text : bad) {
    SCOPED_TRACE(text);
    EXPECT_THROW(InboxMessage::fromJson(Json::parse(text)), std::invalid_argument);
  }
  // A null read_at counts as absent, unlike the text "later" above, and a message may be marked
  // read without a read time.
  const InboxMessage read = InboxMessage::fromJson(Json::parse(
      R"({"id":"m","created_at":"2024-01-02T03:04:05Z","read":true,"read_at":null})"));
  EXPECT_TRUE(read.read);
  EXPECT_EQ(read.readAt, std::nullopt);
}

TEST(PrizeTest, DisplayLabel) {
  const struct {
    int hours;
    const char* label;
    const char* shown;
  } cases[] = {{0, "", "神秘奖励"},   {-2, "", "神秘奖励"}, {1, "", "1 小时"},
               {5, "", "5 小时"},     {23, "", "23 小时"},  {24, "", "1 天"},
               {36, "", "2 天"},      {48, "", "2 天"},     {59, "", "2 天"},
               {5, "周末礼包", "周末礼包"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.hours) + " " + c.label);
    EXPECT_EQ((Prize{c.hours, c.label}).displayLabel(), c.shown);
  }
}

TEST(DailyPrizeStateTest, TolerantFieldsAndDefaults) {
  EXPECT_EQ(DailyPrizeState::fromJson(Json::object()), DailyPrizeState{});

  // Fractions are cut towards zero: 12.9 gives 12, 59.99 gives 59 and -1.5 gives -1, where
  // rounding down would give -2. Empty or unparsable dates become absent, and a null number
  // becomes 0.
  const DailyPrizeState state = DailyPrizeState::fromJson(Json::parse(R"({
      "phase":"cooldown","prize":{"hours":12.9},"rolled_at":"",
      "expires_at":"not a date","next_available_at":"2024-01-02T03:04:05+01:00",
      "seconds_until_next":59.99,"streak":3,"total_hours_earned":-1.5,"total_draws":null})"));
  EXPECT_EQ(state.phase, DailyPrizePhase::cooldown);
  EXPECT_EQ(state.prize, (Prize{12, ""}));
  EXPECT_EQ(state.rolledAt, std::nullopt);
  EXPECT_EQ(state.expiresAt, std::nullopt);
  EXPECT_EQ(state.nextAvailableAt, parseIso8601("2024-01-02T02:04:05Z"));
  EXPECT_EQ(state.secondsUntilNext, 59);
  EXPECT_EQ(state.streak, 3);
  EXPECT_EQ(state.totalHoursEarned, -1);
  EXPECT_EQ(state.totalDraws, 0);

  EXPECT_EQ(dailyPrizePhaseFromString("sleeping"), DailyPrizePhase::unknown);
  // A wrong JSON type is an error even where bad content is tolerated: "3" is not taken as a
  // number, nor 17 as a date.
  EXPECT_THROW(DailyPrizeState::fromJson(Json::parse(R"({"streak":"3"})")),
               std::invalid_argument);
  EXPECT_THROW(DailyPrizeState::fromJson(Json::parse(R"({"rolled_at":17})")),
               std::invalid_argument);
}

TEST(DailyPrizeClaimResultTest, PrizeRequiredDatesFallBackToTheEpoch) {
  // The prize object is required. Its fields are not, so a prize with just a label has 0 hours.
  EXPECT_THROW(DailyPrizeClaimResult::fromJson(Json::object()), std::invalid_argument);
  EXPECT_THROW(DailyPrizeClaimResult::fromJson(Json::parse(R"({"prize":5})")),
               std::invalid_argument);
  const DailyPrizeClaimResult result = DailyPrizeClaimResult::fromJson(
      Json::parse(R"({"prize":{"label":"x"},"rolled_at":"garbage"})"));
  EXPECT_EQ(result.prize, (Prize{0, "x"}));
  // These dates are not optional in the result, so unparsable and missing ones both read as the
  // epoch; callers cannot tell the two apart.
  EXPECT_EQ(result.rolledAt, fromEpochMs(0));
  EXPECT_EQ(result.expiresAt, fromEpochMs(0));
  EXPECT_EQ(result.state, DailyPrizeState{});
}

TEST(ReferralTest, SummaryAndRewardDefaults) {
  EXPECT_EQ(ReferralSummary::fromJson(Json::object()), ReferralSummary{});
  // The count 2.7 is cut to 2, while the dollar amount accepts a JSON integer. The same amount as
  // text throws.
  const ReferralSummary summary = ReferralSummary::fromJson(Json::parse(
      R"({"referral_id":"R1","success_count":2.7,"hours_awarded":48,"free_rider_usd":1})"));
  EXPECT_EQ(summary.referralId, "R1");
  EXPECT_EQ(summary.successCount, 2);
  EXPECT_EQ(summary.hoursAwarded, 48);
  EXPECT_DOUBLE_EQ(summary.freeRiderUsd, 1.0);
  EXPECT_THROW(ReferralSummary::fromJson(Json::parse(R"({"free_rider_usd":"1"})")),
               std::invalid_argument);

  // A missing state reads as "pending". The missing invitee id stays absent, whereas the missing
  // name becomes empty text.
  const ReferralReward reward = ReferralReward::fromJson(
      Json::parse(R"({"created_at":"","updated_at":"2024-01-02T03:04:05Z"})"));
  EXPECT_EQ(reward.inviteeId, std::nullopt);
  EXPECT_EQ(reward.inviteeName, "");
  EXPECT_EQ(reward.state, "pending");
  EXPECT_EQ(reward.createdAt, fromEpochMs(0));
  EXPECT_EQ(reward.updatedAt, parseIso8601("2024-01-02T03:04:05Z"));
}

TEST(UserProfileFromApiTest, ExpiryRules) {
  const struct {
    const char* name;
    Json expiresAt;
    std::optional<DateTime> expected;
  } cases[] = {
      {"absent", nullptr, std::nullopt},
      {"empty", "", std::nullopt},
      {"server zero time", "0001-01-01T00:00:00Z", std::nullopt},
      {"unparsable", "never", std::nullopt},
      {"a real date", "2030-06-01T00:00:00+02:00", parseIso8601("2030-05-31T22:00:00Z")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Json json = Json::object();
    // A null in the table means that the key is left out of the JSON; no row sends an explicit
    // null.
    if (!c.expiresAt.is_null()) json["expires_at"] = c.expiresAt;
    // The year-one date is valid text but means no expiry. Midnight at +02:00 in the last row is
    // 22:00 UTC on the day before.
    EXPECT_EQ(UserProfile::fromApi(json, "tok").expiresAt, c.expected);
  }
}

TEST(UserProfileFromApiTest, DefaultsNumbersAndSessionFields) {
  // Passing the time in makes loggedInAt exactly predictable.
  const DateTime now = fromEpochMs(1'700'000'000'000);
  const UserProfile bare = UserProfile::fromApi(Json::object(), "tok", now);
  EXPECT_EQ(bare.username, "");
  EXPECT_EQ(bare.role, "user");
  EXPECT_EQ(bare.status, "active");
  EXPECT_EQ(bare.tier, "none");
  EXPECT_EQ(bare.concurrency, 1);
  EXPECT_FALSE(bare.isMember);
  EXPECT_EQ(bare.loggedInAt, now);
  EXPECT_EQ(bare.token, std::optional<std::string>("tok"));
  EXPECT_EQ(bare.avatarUrl, std::nullopt);

  // JSON numbers written as fractions or with an exponent still fill integer fields: 6.8 gives 6,
  // 2.0 gives 2, and 1e10 gives 10,000,000,000, which needs more than 32 bits.
  const UserProfile full = UserProfile::fromApi(Json::parse(R"({
      "username":"a","plan_id":"p1","days_left":6.8,"concurrency":2.0,"is_member":true,
      "quota_bytes":1e10,"used_bytes":5,"note":"vip","uuid":"u-1"})"), "tok", now);
  EXPECT_EQ(full.planId, std::optional<std::string>("p1"));
  EXPECT_EQ(full.daysLeft, 6);
  EXPECT_EQ(full.concurrency, 2);
  EXPECT_EQ(full.quotaBytes, 10'000'000'000);
  EXPECT_EQ(full.note, std::optional<std::string>("vip"));

  // The number 1 does not pass for true, and a numeric expiry throws although unparsable text is
  // tolerated.
  EXPECT_THROW(UserProfile::fromApi(Json::parse(R"({"is_member":1})"), "tok"),
               std::invalid_argument);
  EXPECT_THROW(UserProfile::fromApi(Json::parse(R"({"expires_at":123})"), "tok"),
               std::invalid_argument);
}

}  // namespace
}  // namespace korvanta::app
