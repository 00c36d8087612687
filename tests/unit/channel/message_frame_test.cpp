// Framing of messenger messages on a byte stream: what is written is read back whole,
// however the bytes are cut, and bytes that cannot be trusted end the stream.
#include "channel/message_frame.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvanta {
namespace {

MessageBytes concat(const std::vector<MessageBytes>& parts) {
  MessageBytes all;
  for (const MessageBytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

TEST(MessageFrame, FramesSurviveAnyCutOfTheStream) {
  // The list holds the edges of the format: ids 0 and 0xFFFFFFFF, an empty payload, a reply with
  // an empty name, a non-ASCII name, and a 70000-byte payload that spans many 4096-byte pieces.
  const std::vector<MessageFrame> frames = {
      {FrameKind::Message, 1, "com.korvanta/vpn", {1, 2, 3}},
      {FrameKind::Message, 0, "com.korvanta/vpn_events", {}},
      {FrameKind::Reply, 1, "", MessageBytes(70000, 0xAB)},
      {FrameKind::Message, 0xFFFFFFFF, "通道", {0}},
  };
  std::vector<MessageBytes> encoded;
  for (const MessageFrame& frame : frames) encoded.push_back(EncodeFrame(frame).value());
  const MessageBytes stream = concat(encoded);

  // One-byte pieces split each length, header and name across appends, while the last size hands
  // over the whole stream at once, so next() must yield several frames after one append.
  for (const std::size_t piece : {std::size_t{1}, std::size_t{3}, std::size_t{4096}, stream.size()}) {
    SCOPED_TRACE(piece);
    FrameReader reader;
    std::vector<MessageFrame> read;
    for (std::size_t at = 0; at < stream.size(); at += piece) {
      ASSERT_TRUE(reader.append({stream.data() + at, std::min(piece, stream.size() - at)}));
      while (auto frame = reader.next()) read.push_back(std::move(*frame));
    }
    EXPECT_EQ(read, frames);
    EXPECT_FALSE(reader.broken());
  }
}

TEST(MessageFrame, WhatCannotBeFramedIsRefused) {
  EXPECT_FALSE(EncodeFrame({FrameKind::Reply, 1, "named", {}}));
  EXPECT_FALSE(EncodeFrame({FrameKind::Message, 1, "", {}}));
  EXPECT_FALSE(EncodeFrame({FrameKind::Message, 1, std::string(kMaxChannelNameBytes + 1, 'c'), {}}));
  // The limit counts the seven header bytes, the name and the payload, but not the four length
  // bytes: 7 + 1 + 92 is exactly 100 and passes, while 7 + 1 + 100 is 108 and is refused.
  EXPECT_FALSE(EncodeFrame({FrameKind::Message, 1, "c", MessageBytes(100)}, 100));
  EXPECT_TRUE(EncodeFrame({FrameKind::Message, 1, "c", MessageBytes(92)}, 100));
}

struct BrokenCase {
  const char* name;
  MessageBytes bytes;
  std::string error;
};

TEST(MessageFrame, UntrustworthyBytesBreakTheStream) {
  const MessageBytes good = EncodeFrame({FrameKind::Message, 5, "c", {9}}).value();
  // Each entry starts with a big-endian length that excludes itself, then kind (1 byte), id (4),
  // name length (2) and name. {0, 0, 0, 8, ...} with 'c' is thus 7 + 1 bytes. The first entry has
  // nothing after its length, so the reader must refuse on the length alone instead of waiting for
  // the rest.
  const std::vector<BrokenCase> cases = {
      {"OverTheLimitBeforeItsBytes", {0x7F, 0xFF, 0xFF, 0xFF}, "frame of 2147483647 bytes over the limit"},
      {"ShorterThanItsHeader", {0, 0, 0, 3, 1, 0, 0}, "frame of 3 bytes is shorter than its header"},
      {"UnknownKind", {0, 0, 0, 8, 7, 0, 0, 0, 1, 0, 1, 'c'}, "unknown frame kind 7"},
      {"NameLongerThanTheFrame", {0, 0, 0, 8, 1, 0, 0, 0, 1, 0, 2, 'c'}, "bad channel name length 2"},
      {"MessageWithoutName", {0, 0, 0, 7, 1, 0, 0, 0, 1, 0, 0}, "bad channel name length 0"},
      {"ReplyWithName", {0, 0, 0, 8, 2, 0, 0, 0, 1, 0, 1, 'c'}, "bad channel name length 1"},
      {"NameNotUtf8", {0, 0, 0, 8, 1, 0, 0, 0, 1, 0, 1, 0xFF}, "channel name is not UTF-8"},
  };
  for (const BrokenCase& c : cases) {
    SCOPED_TRACE(c.name);
    FrameReader reader;
    // A good frame first: it is still delivered; nothing after the bad one is.
    reader.append(good);
    // The results of these two appends are left unchecked, because the break is only required to
    // show once next() has passed the good frame.
    reader.append(c.bytes);
    reader.append(good);
    const auto first = reader.next();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->id, 5u);
    EXPECT_FALSE(reader.next());
    EXPECT_TRUE(reader.broken());
    EXPECT_EQ(reader.error(), c.error);
    // A broken reader stays broken: even a well-formed frame is refused, since the position of the
    // next frame boundary is no longer known.
    EXPECT_FALSE(reader.append(good));
    EXPECT_FALSE(reader.next());
  }
}

}  // namespace
}  // namespace korvanta
