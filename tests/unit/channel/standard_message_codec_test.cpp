/*
 * Values are encoded to bytes and decoded again, with the bytes also compared to literal layouts
 * so that a matching mistake in encoder and decoder cannot cancel out. The layouts fix type bytes,
 * little-endian numbers, the three size forms and the padding that aligns doubles from the start
 * of the message. Malformed input (truncated, oversized, badly typed, not UTF-8 or nested too
 * deeply) must come back as an error with a reason. roundTrip() is the shared path for valid
 * values, fed by hand-written cases, one rich nested value and seeded random trees.
 */
#include "channel/standard_message_codec.h"

#include <gtest/gtest.h>

#include "tests/unit/channel/message_bytes_literal.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>

namespace korvanta {
namespace {

using testing::bytes;

EncodableValue roundTrip(const EncodableValue& value) {
  const MessageBytes encoded = StandardMessageCodec::encode(value);
  DecodeResult<EncodableValue> decoded = StandardMessageCodec::decode(encoded);
  // EXPECT is used because a fatal ASSERT can only return from a void function, and this one
  // returns the decoded value.
  EXPECT_TRUE(decoded.ok()) << decoded.error();
  return decoded.value();
}

// A value that holds every type, nested, with doubles at odd offsets.
EncodableValue richValue() {
  // The numbers sit at the limits of their types, down to the smallest subnormal double (5e-324).
  // The strings between the doubles shift their offsets, and the last entry has both an empty key
  // and an empty value.
  return EncodableMap{
      {"null", EncodableValue()},
      {"flags", EncodableList{true, false}},
      {"int32", EncodableList{0, -1, std::numeric_limits<std::int32_t>::min(),
                              std::numeric_limits<std::int32_t>::max()}},
      {"int64", EncodableList{std::numeric_limits<std::int64_t>::min(),
                              std::numeric_limits<std::int64_t>::max(), std::int64_t{0}}},
      {"doubles", EncodableList{"x", 3.25, "abc", -0.0, 1e308, 5e-324}},
      {"连接", "连接失败: 超时 😀"},
      {"nested", EncodableMap{{"deeper", EncodableList{EncodableMap{{"k", "v"}}, EncodableList{}}}}},
      {"", ""},
  };
}

TEST(StandardMessageCodecTest, EncodesTheWellKnownWireFormat) {
  struct Case {
    const char* name;
    EncodableValue value;
    MessageBytes expected;
  };
  // Integer width follows the C++ type and not the size of the number: std::int64_t{1} takes eight
  // bytes where an int takes four. Doubles are padded to a multiple of eight: alone, the type byte
  // is at offset 0 and seven zeros follow; in a one-element list it is at offset 2 and five
  // follow. A map's size counts pairs, not keys and values separately.
  const Case cases[] = {
      {"null", EncodableValue(), bytes({0})},
      {"true", true, bytes({1})},
      {"false", false, bytes({2})},
      {"int32 -2", -2, bytes({3, 0xFE, 0xFF, 0xFF, 0xFF})},
      {"int64 1", std::int64_t{1}, bytes({4, 1, 0, 0, 0, 0, 0, 0, 0})},
      {"double aligned after the type byte", 1.0, bytes({6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F})},
      {"string", "hi", bytes({7, 2, 'h', 'i'})},
      {"list", EncodableList{1, "a"}, bytes({12, 2, 3, 1, 0, 0, 0, 7, 1, 'a'})},
      {"map", EncodableMap{{"k", false}}, bytes({13, 1, 7, 1, 'k', 2})},
      {"double in a list pads to 8", EncodableList{0.5},
       bytes({12, 1, 6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xE0, 0x3F})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(StandardMessageCodec::encode(c.value), c.expected);
    DecodeResult<EncodableValue> decoded = StandardMessageCodec::decode(c.expected);
    ASSERT_TRUE(decoded.ok()) << decoded.error();
    EXPECT_EQ(decoded.value(), c.value);
  }
}

TEST(StandardMessageCodecTest, RoundTripsNestedValuesOfEveryType) {
  const EncodableValue value = richValue();
  EXPECT_EQ(roundTrip(value), value);
}

TEST(StandardMessageCodecTest, RoundTripsSpecialDoublesBitForBit) {
  const double values[] = {std::numeric_limits<double>::quiet_NaN(),
                           -std::numeric_limits<double>::infinity(), -0.0,
                           std::numeric_limits<double>::denorm_min()};
  for (double value : values) {
    SCOPED_TRACE(value);
    const EncodableValue decoded = roundTrip(value);
    ASSERT_TRUE(decoded.isDouble());
    // Bits are compared because == is false for NaN against itself and true for -0.0 against 0.0,
    // so it would fail a correct NaN and miss a lost sign.
    EXPECT_EQ(std::bit_cast<std::uint64_t>(decoded.asDouble()), std::bit_cast<std::uint64_t>(value));
  }
}

TEST(StandardMessageCodecTest, AlignsDoublesFromTheMessageStartAfterEveryOffset) {
  // Eight consecutive prefix lengths put the double's type byte at every position modulo eight.
  for (std::size_t prefix = 0; prefix < 8; ++prefix) {
    SCOPED_TRACE(prefix);
    const EncodableValue value = EncodableList{std::string(prefix, 'p'), 2.5, true};
    const MessageBytes encoded = StandardMessageCodec::encode(value);
    // Layout: list header (2), string (2 + prefix), double type byte, padding, 8 bytes, bool.
    const std::size_t typeByte = 4 + prefix;
    // The first multiple of eight after the type byte. With prefix 3 the type byte is at 7 and the
    // payload starts at 8 with no padding; with prefix 4 it is at 8 and the payload starts at 16
    // after seven padding bytes.
    const std::size_t payload = (typeByte + 1 + 7) / 8 * 8;
    ASSERT_EQ(encoded.size(), payload + 8 + 1);
    EXPECT_EQ(encoded[typeByte], 6);
    EXPECT_EQ(encoded[payload + 7], 0x40);  // high byte of 2.5
    EXPECT_EQ(roundTrip(value), value);
  }
}

TEST(StandardMessageCodecTest, UsesOneThreeOrFiveSizeBytesAtTheBoundaries) {
  struct Case {
    std::size_t length;
    MessageBytes header;
  };
  // Sizes up to 253 fit in one byte, since 254 and 255 are markers: 254 announces a 16-bit size
  // and 255 a 32-bit one, both little-endian. So 65536 is written as 255, 0, 0, 1, 0.
  const Case cases[] = {
      {253, bytes({7, 253})},
      {254, bytes({7, 254, 254, 0})},
      {65535, bytes({7, 254, 0xFF, 0xFF})},
      {65536, bytes({7, 255, 0, 0, 1, 0})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    const std::string text(c.length, 'z');
    const MessageBytes encoded = StandardMessageCodec::encode(text);
    ASSERT_EQ(encoded.size(), c.header.size() + c.length);
    EXPECT_TRUE(std::equal(c.header.begin(), c.header.end(), encoded.begin()));
    EXPECT_EQ(roundTrip(text), EncodableValue(text));
  }
  const EncodableValue longList = EncodableList(254, EncodableValue(1));
  const MessageBytes encodedList = StandardMessageCodec::encode(longList);
  // Index 0 is the type byte, so this is the size marker. The count happens to be 254 as well, and
  // the round trip below is what shows that a real size follows the marker.
  EXPECT_EQ(encodedList[1], 254);
  EXPECT_EQ(roundTrip(longList), longList);
}

TEST(StandardMessageCodecTest, AcceptsALongerSizeFormThanNeeded) {
  // Length 3 would fit in one byte but is written in the 16-bit form. The decoder does not insist
  // on the shortest form.
  DecodeResult<EncodableValue> decoded =
      StandardMessageCodec::decode(bytes({7, 254, 3, 0, 'a', 'b', 'c'}));
  ASSERT_TRUE(decoded.ok()) << decoded.error();
  EXPECT_EQ(decoded.value(), EncodableValue("abc"));
}

TEST(StandardMessageCodecTest, RepeatedMapKeyKeepsTheLastValue) {
  // Both pairs use the key "k", first with true (1) and then with false (2). The declared count of
  // two is honoured while reading, although one entry remains.
  DecodeResult<EncodableValue> decoded =
      StandardMessageCodec::decode(bytes({13, 2, 7, 1, 'k', 1, 7, 1, 'k', 2}));
  ASSERT_TRUE(decoded.ok()) << decoded.error();
  EXPECT_EQ(decoded.value(), EncodableValue(EncodableMap{{"k", false}}));
}

TEST(StandardMessageCodecTest, EncoderRepairsInvalidUtf8SoThePeerCanDecodeIt) {
  // Each invalid byte, in a key as well as in a value, becomes U+FFFD, written as EF BF BD. The
  // repair has to happen while encoding because the decoder rejects invalid UTF-8. When editing
  // these literals, note that a hex escape swallows any hex digit after it, so letters a to f
  // cannot follow one directly.
  const EncodableValue value = EncodableMap{{"bad\xFFkey", "x\xC0y"}};
  EXPECT_EQ(roundTrip(value),
            EncodableValue(EncodableMap{{"bad\xEF\xBF\xBDkey", "x\xEF\xBF\xBDy"}}));
}

TEST(StandardMessageCodecTest, RejectsEveryTruncationOfAValidMessage) {
  const MessageBytes full = StandardMessageCodec::encode(richValue());
  // Length 0 is included, so an empty message is an error and not null; the full length is left
  // out because it is valid.
  for (std::size_t length = 0; length < full.size(); ++length) {
    SCOPED_TRACE(length);
    DecodeResult<EncodableValue> decoded =
        StandardMessageCodec::decode(std::span(full.data(), length));
    EXPECT_FALSE(decoded.ok());
    EXPECT_FALSE(decoded.error().empty());
  }
}

TEST(StandardMessageCodecTest, RejectsMalformedInputWithAReason) {
  struct Case {
    const char* name;
    MessageBytes input;
    const char* reason;
  };
  // Declared sizes are checked against the bytes that remain: a list of 2^32-1 elements with one
  // byte left is refused for its count, not after reading elements. The UTF-8 cases are a lead
  // byte without its continuation (C3 28), an overlong form (C0 AF) and an encoded surrogate (ED
  // A0 80).
  const Case cases[] = {
      {"trailing byte", bytes({0, 0}), "trailing"},
      {"unknown type 5", bytes({5}), "unknown type"},
      {"typed byte list", bytes({8, 1, 0}), "unknown type"},
      {"unknown type 255", bytes({255}), "unknown type"},
      {"string past the end", bytes({7, 5, 'a'}), "past the end"},
      {"string 2^32-1 bytes", bytes({7, 255, 0xFF, 0xFF, 0xFF, 0xFF, 'a'}), "past the end"},
      {"list of 2^32-1 elements", bytes({12, 255, 0xFF, 0xFF, 0xFF, 0xFF, 0}), "past the end"},
      {"map of 65535 pairs", bytes({13, 254, 0xFF, 0xFF, 7, 0, 0}), "past the end"},
      {"map missing its value", bytes({13, 1, 7, 1, 'k'}), "truncated"},
      {"int key", bytes({13, 1, 3, 1, 0, 0, 0, 0}), "not a string"},
      {"null key", bytes({13, 1, 0, 0}), "not a string"},
      {"invalid UTF-8 value", bytes({7, 2, 0xC3, 0x28}), "UTF-8"},
      {"overlong UTF-8", bytes({7, 2, 0xC0, 0xAF}), "UTF-8"},
      {"surrogate in a key", bytes({13, 1, 7, 3, 0xED, 0xA0, 0x80, 0}), "UTF-8"},
      {"double without padding room", bytes({6, 0, 0, 0}), "truncated float64"},
      {"truncated 16-bit size", bytes({7, 254, 1}), "truncated size"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DecodeResult<EncodableValue> decoded = StandardMessageCodec::decode(c.input);
    ASSERT_FALSE(decoded.ok());
    // Only a fragment of the message is matched, so the rest of the wording is free to change. The
    // full text is printed on failure.
    EXPECT_NE(decoded.error().find(c.reason), std::string::npos) << decoded.error();
  }
}

// Builds lists of one element inside each other around a null. Depth 2 gives 12, 1, 12, 1, 0.
MessageBytes nestedLists(std::size_t depth) {
  MessageBytes out;
  for (std::size_t i = 0; i < depth; ++i) {
    out.push_back(12);
    out.push_back(1);
  }
  out.push_back(0);
  return out;
}

TEST(StandardMessageCodecTest, CapsNestingDepth) {
  // The cap is inclusive: exactly kMaxNestingDepth lists decode, and one more is refused.
  EXPECT_TRUE(StandardMessageCodec::decode(nestedLists(StandardMessageCodec::kMaxNestingDepth)).ok());
  DecodeResult<EncodableValue> tooDeep =
      StandardMessageCodec::decode(nestedLists(StandardMessageCodec::kMaxNestingDepth + 1));
  ASSERT_FALSE(tooDeep.ok());
  EXPECT_NE(tooDeep.error().find("nesting"), std::string::npos);
  // Deep enough to overflow the stack if the decoder recursed without a cap.
  EXPECT_FALSE(StandardMessageCodec::decode(nestedLists(1'000'000)).ok());
  MessageBytes maps;
  // Each level is a map with one pair whose key is the empty string (7, 0), so the next four bytes
  // are its value. This checks that maps count towards the cap as lists do.
  for (int i = 0; i < 100'000; ++i) maps.insert(maps.end(), {13, 1, 7, 0});
  maps.push_back(0);
  EXPECT_FALSE(StandardMessageCodec::decode(maps).ok());
}

// Random trees with a fixed seed: what is encoded always decodes to the same value.
EncodableValue randomValue(std::mt19937& random, int depth) {
  // Kinds 6 and 7 are the containers. Leaving them out beyond depth 3 ends the recursion, so the
  // deepest values are scalars at depth 4.
  const int kind = static_cast<int>(random() % (depth > 3 ? 6 : 8));
  switch (kind) {
    case 0: return EncodableValue();
    case 1: return random() % 2 == 0;
    case 2: return static_cast<std::int32_t>(random());
    case 3: return static_cast<std::int64_t>((std::uint64_t{random()} << 32) | random());
    // The generator yields 32 bits per draw, so two draws fill the 64-bit value.
    case 4: return static_cast<double>(static_cast<std::int32_t>(random())) / 7.0;
    // Lengths from 0 to 299 fall on both sides of 254, where the size form changes.
    case 5: return std::string(random() % 300, static_cast<char>('a' + random() % 26));
    case 6: {
      EncodableList list;
      for (std::uint32_t i = random() % 5; i > 0; --i) list.push_back(randomValue(random, depth + 1));
      return list;
    }
    default: {
      EncodableMap map;
      for (std::uint32_t i = random() % 5; i > 0; --i) {
        // A key drawn twice overwrites the earlier value, so the map may hold fewer entries than
        // the loop ran. The suffix makes each key multi-byte UTF-8.
        map[std::to_string(random() % 100) + "键"] = randomValue(random, depth + 1);
      }
      return map;
    }
  }
}

TEST(StandardMessageCodecTest, RoundTripsRandomTrees) {
  std::mt19937 random(20240611);
  for (int i = 0; i < 300; ++i) {
    const EncodableValue value = randomValue(random, 0);
    // Comparing with == works here because no generated double is NaN. The tree number is enough
    // to find a failure again, since the seed is fixed.
    ASSERT_EQ(roundTrip(value), value) << "tree " << i;
  }
}

}  // namespace
}  // namespace korvanta
