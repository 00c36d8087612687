/*
 * Checks the conversion between JSON and channel values in both directions: toEncodable fixes
 * which type each number becomes, and a nested options object goes through it and back through
 * toJson without losing anything.
 */
#include "app/base/vpn/channel_values.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace korvanta::app {
namespace {

TEST(ChannelValues, IntegersTakeTheNarrowestChannelType) {
  struct Case {
    Json json;
    EncodableValue expected;
  };
  // The value picks the type, not the type it was held in: 1440 stored as uint64 still comes out
  // as int32. 2147483647 stays int32, one more becomes int64, and the uint64 maximum, too large
  // for int64, falls back to double.
  const Case cases[] = {
      {Json(0), EncodableValue(std::int32_t{0})},
      {Json(std::numeric_limits<std::int32_t>::max()),
       EncodableValue(std::numeric_limits<std::int32_t>::max())},
      {Json(std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1),
       EncodableValue(std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1)},
      {Json(std::numeric_limits<std::int32_t>::min()),
       EncodableValue(std::numeric_limits<std::int32_t>::min())},
      {Json(std::uint64_t{1440}), EncodableValue(std::int32_t{1440})},
      {Json(std::numeric_limits<std::uint64_t>::max()),
       EncodableValue(static_cast<double>(std::numeric_limits<std::uint64_t>::max()))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json.dump());
    EXPECT_EQ(toEncodable(c.json), c.expected);
  }
}

TEST(ChannelValues, NestedOptionsSurviveTheRoundTrip) {
  const Json options = Json::parse(
      R"({"adapterName":"korvanta","ipv4Prefix":30,"bypassLan":true,"ratio":0.5,
          "dns":"1.1.1.1, 8.8.8.8","extra":null,"list":[1,"two",[false]]})");
  const EncodableValue encoded = toEncodable(options);
  // asMap is used from here on, so a value of another kind has to stop the test first.
  ASSERT_TRUE(encoded.isMap());
  EXPECT_EQ(encoded.asMap().at("adapterName"), EncodableValue(std::string("korvanta")));
  EXPECT_EQ(encoded.asMap().at("bypassLan"), EncodableValue(true));
  // Channel maps are sorted by key, so compare as unordered JSON.
  EXPECT_EQ(nlohmann::json::parse(toJson(encoded).dump()), nlohmann::json::parse(options.dump()));
}

}  // namespace
}  // namespace korvanta::app
