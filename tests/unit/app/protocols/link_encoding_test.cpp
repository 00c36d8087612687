// Base64, percent-encoding, trimming and query splitting under the share-link readers.
#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>

#include "app/base/protocols/link_encoding.h"
#include "app/base/protocols/link_text.h"

namespace korvanta::app {
namespace {

using link_encoding::decodeBase64Text;

TEST(LinkBase64, DecodesBothAlphabetsWithOrWithoutFill) {
  // "?>?" encodes as "Pz4/" (standard) and "Pz4_" (URL-safe); "héllo~~" needs fill.
  const struct {
    const char* input;
    std::optional<std::string> expected;
  } cases[] = {
      {"Pz4/", "?>?"},
      {"Pz4_", "?>?"},
      {"Pz4-Pz4/", "?>>?>?"},  // '-' is 62 like '+', alphabets may mix
      {"aMOpbGxvfn4=", "h\xC3\xA9llo~~"},
      {"aMOpbGxvfn4", "h\xC3\xA9llo~~"},  // missing "=" supplied
      {"QQ==", "A"},
      {"QQ=", "A"},
      {"QQ", "A"},
      {"", ""},
      {"Q", std::nullopt},          // one character cannot carry a byte
      {"QQ==QQ==", std::nullopt},   // "=" only closes the last group
      {"Q===", std::nullopt},
      {"====", std::nullopt},
      {"QUJD\nREVG", std::nullopt},  // line breaks are not skipped
      {"QUJD REVG", std::nullopt},
      {"QU%JD", std::nullopt},
      {"/w==", std::nullopt},  // byte 0xFF is not UTF-8
      {"7aCA", std::nullopt},  // an encoded surrogate (ED A0 80)
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(decodeBase64Text(c.input), c.expected);
  }
}

TEST(LinkBase64, ReportsWhyDecodingFailed) {
  std::string_view error;
  EXPECT_FALSE(decodeBase64Text("ab:c", &error));
  EXPECT_EQ(error, "invalid character");
  EXPECT_FALSE(decodeBase64Text("/w==", &error));
  EXPECT_EQ(error, "invalid UTF-8");
}

TEST(LinkBase64, EncodesStandardAlphabetWithFillAndUrlSafeWithout) {
  const struct {
    std::string input;
    const char* expected;
    const char* urlSafe;
  } cases[] = {
      {"", "", ""},
      {"A", "QQ==", "QQ"},
      {"AB", "QUI=", "QUI"},
      {"ABC", "QUJD", "QUJD"},
      {"?>?>", "Pz4/Pg==", "Pz4_Pg"},
      {std::string("\xFB\xEF", 2), "++8=", "--8"},
      {"aes-128-gcm:p@ss/w+rd", "YWVzLTEyOC1nY206cEBzcy93K3Jk", "YWVzLTEyOC1nY206cEBzcy93K3Jk"},
      {std::string("\xFF\xFE\xFD\xFC", 4), "//79/A==", "__79_A"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(link_encoding::encodeBase64(c.input), c.expected);
    EXPECT_EQ(link_encoding::encodeBase64Url(c.input), c.urlSafe);
  }
  // What is written in either form reads back as it was.
  for (const std::string text : {"vmess {\"ps\":\"节点\"}", "chacha20-ietf-poly1305:ss-secret"}) {
    EXPECT_EQ(decodeBase64Text(link_encoding::encodeBase64(text)), text);
    EXPECT_EQ(decodeBase64Text(link_encoding::encodeBase64Url(text)), text);
  }
}

TEST(LinkPercent, DecodesWithAndWithoutPlusAsBlank) {
  using link_encoding::percentDecode;
  EXPECT_EQ(percentDecode("a+b%20c%2B", false), "a+b c+");
  EXPECT_EQ(percentDecode("a+b%20c%2B", true), "a b c+");
  EXPECT_EQ(percentDecode("%E9%A6%99%e6%b8%af", false), "\xE9\xA6\x99\xE6\xB8\xAF");
  EXPECT_EQ(percentDecode("\xE9\xA6\x99", false), "\xE9\xA6\x99");  // raw UTF-8 stays
  for (const char* bad : {"%", "%4", "abc%G1", "%zz", "%FF", "%C3", "\xFF"}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(percentDecode(bad, false), std::invalid_argument);
  }
}

TEST(LinkPercent, EncodesAllButTheUnreservedSet) {
  EXPECT_EQ(link_encoding::percentEncode("香港 节点"), "%E9%A6%99%E6%B8%AF%20%E8%8A%82%E7%82%B9");
  EXPECT_EQ(link_encoding::percentEncode("aZ09-_.!~*'()"), "aZ09-_.!~*'()");
  EXPECT_EQ(link_encoding::percentEncode("a+b/c?d#e@f:g&h=%"),
            "a%2Bb%2Fc%3Fd%23e%40f%3Ag%26h%3D%25");
}

TEST(LinkText, TrimsAsciiAndUnicodeWhiteSpace) {
  const struct {
    const char* input;
    const char* expected;
  } cases[] = {
      {"  \t\r\nabc \r\n", "abc"},
      {"\xEF\xBB\xBF" "abc", "abc"},                       // byte-order mark
      {"\xE3\x80\x80" "a b\xC2\xA0", "a b"},                // ideographic and no-break space
      {"\xE2\x80\x83x\xE2\x80\xA8", "x"},                   // em space, line separator
      {"\xE9\xA6\x99", "\xE9\xA6\x99"},                     // not white space
      {" \xE2\x80", "\xE2\x80"},                            // a cut sequence is kept
      {"   ", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(link_text::trim(c.input), c.expected);
  }
}

TEST(LinkText, ParsesOnlyPlainDecimalNumbers) {
  using link_text::parseDecimal;
  EXPECT_EQ(parseDecimal("443"), 443);
  EXPECT_EQ(parseDecimal("0080"), 80);
  EXPECT_EQ(parseDecimal("2147483647"), 2147483647);
  for (const char* text : {"", "-1", "+443", " 443", "443 ", "44a", "0x1F", "2147483648"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(parseDecimal(text), std::nullopt);
  }
}

TEST(LinkText, SplitsQueriesTheFormWay) {
  const auto params =
      link_text::QueryParams::parse("a=1&&flag&=ignored&b=x+y%2Bz&a=2&c=k=v&%E9%A6%99=%20");
  EXPECT_EQ(*params.find("a"), "2");  // a later duplicate wins
  EXPECT_EQ(*params.find("flag"), "");
  EXPECT_EQ(*params.find("b"), "x y+z");
  EXPECT_EQ(*params.find("c"), "k=v");
  EXPECT_EQ(*params.find("\xE9\xA6\x99"), " ");
  EXPECT_EQ(params.find(""), nullptr);
  EXPECT_EQ(params.find("ignored"), nullptr);
  EXPECT_THROW(link_text::QueryParams::parse("a=%2"), std::invalid_argument);
}

TEST(LinkText, SplitsOnRunsOfWhiteSpace) {
  const auto tokens = link_text::splitOnWhitespace("remote \t host\xC2\xA0 443  udp");
  ASSERT_EQ(tokens.size(), 4u);
  EXPECT_EQ(tokens[1], "host");
  EXPECT_EQ(tokens[2], "443");
  EXPECT_EQ(tokens[3], "udp");
}

}  // namespace
}  // namespace korvanta::app
