/*
 * Method calls and replies are checked as sequences of standard message values: a call is a name
 * followed by its arguments, and a reply is an envelope byte followed by its contents, or no bytes
 * at all for not implemented. Literal bytes pin the layout, round trips cover the values, and
 * tables of malformed input check that decoding reports an error. A message must be used up
 * exactly, so missing parts and trailing bytes are both refused.
 */
#include "channel/standard_method_codec.h"

#include <gtest/gtest.h>

#include "tests/unit/channel/message_bytes_literal.h"

#include <string>

namespace korvanta {
namespace {

using testing::bytes;

TEST(StandardMethodCodecTest, MethodCallIsTheNameThenTheArguments) {
  // The first 7 is the string type and the second is the length of "stopVpn". The closing 0 is the
  // null that stands for absent arguments and is always written.
  EXPECT_EQ(StandardMethodCodec::encodeMethodCall({"stopVpn", {}}),
            bytes({7, 7, 's', 't', 'o', 'p', 'V', 'p', 'n', 0}));
  // The double is aligned from the start of the whole message, not of the argument.
  EXPECT_EQ(StandardMethodCodec::encodeMethodCall({"m", 1.0}),
            bytes({7, 1, 'm', 6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F}));
}

TEST(StandardMethodCodecTest, MethodCallsRoundTrip) {
  // Between them the calls carry null, nested maps with an int and a double, and a list under a
  // non-ASCII name, so the name's byte length differs from its character count.
  const MethodCall calls[] = {
      {"requestPermission", {}},
      {"startVpn", EncodableMap{{"config", "{}"},
                                {"options", EncodableMap{{"ipv4Prefix", 30}, {"mtu", 1.5}}}}},
      {"日志", EncodableList{std::int64_t{-1}, "x"}},
  };
  for (const MethodCall& call : calls) {
    SCOPED_TRACE(call.method);
    DecodeResult<MethodCall> decoded =
        StandardMethodCodec::decodeMethodCall(StandardMethodCodec::encodeMethodCall(call));
    ASSERT_TRUE(decoded.ok()) << decoded.error();
    EXPECT_EQ(decoded.value(), call);
  }
}

TEST(StandardMethodCodecTest, RejectsMalformedMethodCalls) {
  struct Case {
    const char* name;
    MessageBytes input;
  };
  // "name only" fails because arguments are required on the wire even when null: {7, 1, 'm', 0}
  // would be complete. One more zero makes it the trailing byte case.
  const Case cases[] = {
      {"empty", {}},
      {"name only", bytes({7, 1, 'm'})},
      {"name is not a string", bytes({3, 1, 0, 0, 0, 0})},
      {"trailing byte", bytes({7, 1, 'm', 0, 0})},
      {"bad UTF-8 name", bytes({7, 1, 0xFF, 0})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DecodeResult<MethodCall> decoded = StandardMethodCodec::decodeMethodCall(c.input);
    EXPECT_FALSE(decoded.ok());
    EXPECT_FALSE(decoded.error().empty());
  }
}

TEST(StandardMethodCodecTest, EnvelopesHaveTheWellKnownLayout) {
  EXPECT_EQ(StandardMethodCodec::encodeSuccessEnvelope(true), bytes({0, 1}));
  // An error is the byte 1, then code, message and details. The encoder takes no details, so it
  // writes null (0) for them.
  EXPECT_EQ(StandardMethodCodec::encodeErrorEnvelope("ARGS", "x"),
            bytes({1, 7, 4, 'A', 'R', 'G', 'S', 7, 1, 'x', 0}));
  // No bytes at all means not implemented, which keeps it distinct from success with a null value,
  // written as 0, 0.
  EXPECT_TRUE(StandardMethodCodec::encodeReply(MethodReply::notImplemented()).empty());
}

TEST(StandardMethodCodecTest, RepliesRoundTrip) {
  // The pairs that could be confused are here: success with null, an error with empty code and
  // message, and not implemented must each come back as themselves. 1 << 40 does not fit in 32
  // bits.
  const MethodReply replies[] = {
      MethodReply::success(),
      MethodReply::success("started"),
      MethodReply::success(EncodableMap{{"bytesIn", std::int64_t{1} << 40}, {"ratio", 0.25}}),
      MethodReply::error("START", "启动失败 (log: /tmp/korvanta/xray.log)"),
      MethodReply::error("", ""),
      MethodReply::notImplemented(),
  };
  for (const MethodReply& reply : replies) {
    DecodeResult<MethodReply> decoded =
        StandardMethodCodec::decodeReply(StandardMethodCodec::encodeReply(reply));
    ASSERT_TRUE(decoded.ok()) << decoded.error();
    EXPECT_EQ(decoded.value(), reply);
  }
}

TEST(StandardMethodCodecTest, ErrorEnvelopeFromOtherPeersMayHaveNullMessageAndDetails) {
  DecodeResult<MethodReply> decoded =
      StandardMethodCodec::decodeReply(bytes({1, 7, 1, 'E', 0, 12, 1, 3, 9, 0, 0, 0}));
  ASSERT_TRUE(decoded.ok()) << decoded.error();
  // The null message is read as an empty string. The details, a list holding the int 9, are parsed
  // to reach the end of the envelope but do not appear in the reply.
  EXPECT_EQ(decoded.value(), MethodReply::error("E", ""));
}

TEST(StandardMethodCodecTest, RejectsMalformedEnvelopes) {
  struct Case {
    const char* name;
    MessageBytes input;
  };
  // Empty input is not in this table because it is a valid reply. A null code is refused although
  // a null message is accepted, and a message of another type, here true (1), is refused too.
  const Case cases[] = {
      {"unknown envelope byte", bytes({2, 0})},
      {"success without value", bytes({0})},
      {"success with trailing byte", bytes({0, 0, 0})},
      {"error without details", bytes({1, 7, 1, 'E', 7, 0})},
      {"error code not a string", bytes({1, 0, 7, 0, 0})},
      {"error message not a string", bytes({1, 7, 1, 'E', 1, 0})},
      {"error with trailing byte", bytes({1, 7, 1, 'E', 7, 0, 0, 0})},
      {"truncated code", bytes({1, 7, 5, 'E'})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DecodeResult<MethodReply> decoded = StandardMethodCodec::decodeReply(c.input);
    EXPECT_FALSE(decoded.ok());
    EXPECT_FALSE(decoded.error().empty());
  }
}

}  // namespace
}  // namespace korvanta
