#include "app/base/models/subscription.h"

#include <gtest/gtest.h>

namespace korvanta::app {
namespace {

Json storedSubscription() {
  return Json{{"id", "1700000000000"},
              {"name", "家里"},
              {"url", "https://example.com/sub"},
              {"lastUpdate", 1700000000500},
              {"serverCount", 12},
              {"userAgent", "clash"},
              {"enabled", true}};
}

TEST(SubscriptionMap, RoundTripsAllSevenKeysInOrder) {
  const Subscription subscription = Subscription::fromMap(storedSubscription());
  EXPECT_EQ(subscription.lastUpdate, fromEpochMs(1700000000500));
  EXPECT_EQ(subscription.serverCount, 12);
  EXPECT_EQ(subscription.userAgent, "clash");
  EXPECT_EQ(subscription.toMap(), storedSubscription());
  EXPECT_EQ(subscription.toMap().dump(), storedSubscription().dump());
}

TEST(SubscriptionMap, MissingUserAgentStaysAbsentUntilSaved) {
  Json map = storedSubscription();
  map.erase("userAgent");
  const Subscription loaded = Subscription::fromMap(map);
  EXPECT_FALSE(loaded.userAgent.has_value());
  const Json saved = loaded.toMap();
  EXPECT_EQ(saved["userAgent"], "Korvanta/1.0");
  EXPECT_EQ(Subscription::fromMap(saved).userAgent, "Korvanta/1.0");
}

TEST(SubscriptionMap, OptionalKeysTakeTheirDefaults) {
  const Json minimal{{"id", "a"}, {"name", "n"}, {"url", "vless://x"}};
  const Subscription subscription = Subscription::fromMap(minimal);
  EXPECT_FALSE(subscription.lastUpdate.has_value());
  EXPECT_EQ(subscription.serverCount, 0);
  EXPECT_TRUE(subscription.enabled);

  Json withNull = storedSubscription();
  withNull["lastUpdate"] = nullptr;
  const Json saved = Subscription::fromMap(withNull).toMap();
  EXPECT_TRUE(saved["lastUpdate"].is_null());
}

TEST(SubscriptionMap, MissingOrMistypedValuesThrow) {
  const struct {
    const char* key;
    Json value;  // null: remove the key
  } cases[] = {{"id", Json()},          {"name", 3},           {"url", Json()},
               {"url", false},          {"lastUpdate", "yesterday"}, {"lastUpdate", 1.5},
               {"serverCount", "12"},   {"userAgent", 1},      {"enabled", "yes"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.key) + "=" + c.value.dump());
    Json map = storedSubscription();
    if (c.value.is_null())
      map.erase(c.key);
    else
      map[c.key] = c.value;
    EXPECT_ANY_THROW(Subscription::fromMap(map));
  }
}

TEST(Subscription, CopyWithReplacesOnlyRefreshTimeAndCount) {
  const Subscription original = Subscription::fromMap(storedSubscription());
  const Subscription copy = original.copyWith(fromEpochMs(1800000000000), 3);
  EXPECT_EQ(copy.lastUpdate, fromEpochMs(1800000000000));
  EXPECT_EQ(copy.serverCount, 3);
  Subscription expected = original;
  expected.lastUpdate = copy.lastUpdate;
  expected.serverCount = 3;
  EXPECT_EQ(copy, expected);
}

}  // namespace
}  // namespace korvanta::app
