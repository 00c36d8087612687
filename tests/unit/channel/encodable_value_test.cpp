/*
 * Checks a variant-like value: which wire type a C++ type turns into, how values compare, and what
 * the getters do on a type mismatch. Integer width matters throughout, since int32 and int64 are
 * separate types here.
 */
#include "channel/encodable_value.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <variant>

namespace korvanta {
namespace {

TEST(EncodableValueTest, ConstructorsPickTheWireTypeFromTheCppType) {
  EXPECT_TRUE(EncodableValue().isNull());
  EXPECT_TRUE(EncodableValue(nullptr).isNull());
  // A literal must become a string, not a bool through pointer conversion.
  EXPECT_TRUE(EncodableValue("text").isString());
  EXPECT_TRUE(EncodableValue(true).isBool());
  EXPECT_TRUE(EncodableValue(7).isInt32());
  // 16-bit integers widen to int32, signed or not, because their whole range fits.
  EXPECT_TRUE(EncodableValue(std::int16_t{7}).isInt32());
  EXPECT_TRUE(EncodableValue(std::uint16_t{7}).isInt32());
  EXPECT_TRUE(EncodableValue(std::int64_t{7}).isInt64());
  EXPECT_TRUE(EncodableValue(7LL).isInt64());
  // An unsigned 32-bit value may not fit int32, so it travels as int64.
  EXPECT_EQ(EncodableValue(std::numeric_limits<std::uint32_t>::max()).asInt64(), 4294967295LL);
  EXPECT_TRUE(EncodableValue(1.5f).isDouble());
  EXPECT_TRUE(EncodableValue(EncodableList{}).isList());
  EXPECT_TRUE(EncodableValue(EncodableMap{}).isMap());
}

TEST(EncodableValueTest, EqualityDistinguishesIntegerWidthsAndComparesDeeply) {
  // Equal numbers are not enough: 5 as int32 differs from 5 as int64.
  EXPECT_NE(EncodableValue(5), EncodableValue(std::int64_t{5}));
  EXPECT_NE(EncodableValue(1), EncodableValue(true));
  const EncodableValue nested(EncodableMap{{"a", EncodableList{1, "x", EncodableMap{}}}});
  EncodableValue copy = nested;
  EXPECT_EQ(copy, nested);
  // Changing the copy deep inside must leave the original alone; shared storage would keep the two
  // equal.
  copy.asMap()["a"].asList()[1] = EncodableValue("y");
  EXPECT_NE(copy, nested);
}

TEST(EncodableValueTest, GettersCheckTheType) {
  const EncodableValue text("abc");
  EXPECT_EQ(text.asString(), "abc");
  // Asking for the wrong type throws here, while getIf returns null and so suits code that is
  // unsure of the type.
  EXPECT_THROW((void)text.asInt32(), std::bad_variant_access);
  EXPECT_EQ(text.getIf<std::int32_t>(), nullptr);
  ASSERT_NE(text.getIf<std::string>(), nullptr);
}

}  // namespace
}  // namespace korvanta
