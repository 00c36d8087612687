/*
 * Converts a MessageFrame to length-prefixed bytes and back. EncodeFrame builds one frame in a
 * single pass, while FrameReader gathers stream bytes in append and cuts frames from them in next.
 * A caller appends, then calls next until it gives nullopt, and checks broken() to tell an
 * incomplete frame from a failed stream.
 */
#include "channel/message_frame.h"

#include <string_view>

#include "channel/utf8.h"

namespace korvanta {

namespace {

constexpr std::size_t kLengthBytes = 4;
// The length field counts these bytes but not its own four.
constexpr std::size_t kHeaderBytes = 1 + 4 + 2;  // kind, id, name length

void putUint32(MessageBytes& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

std::uint32_t getUint32(const std::uint8_t* at) {
  // Each byte is widened before the shift, since 0x80 or more shifted by 24 would reach the sign
  // bit of an int.
  return (std::uint32_t{at[0]} << 24) | (std::uint32_t{at[1]} << 16) | (std::uint32_t{at[2]} << 8) |
         std::uint32_t{at[3]};
}

}  // namespace

std::optional<MessageBytes> EncodeFrame(const MessageFrame& frame, std::size_t maxFrameBytes) {
  const bool reply = frame.kind == FrameKind::Reply;
  // A reply must have no channel name and a message must have one.
  if (frame.channel.size() > kMaxChannelNameBytes || reply != frame.channel.empty())
    return std::nullopt;
  // A message on "vpn" with 5 payload bytes has length 7 + 3 + 5 = 15 and takes 19 bytes in all.
  const std::size_t length = kHeaderBytes + frame.channel.size() + frame.payload.size();
  if (length > maxFrameBytes) return std::nullopt;
  MessageBytes out;
  out.reserve(kLengthBytes + length);
  putUint32(out, static_cast<std::uint32_t>(length));
  out.push_back(static_cast<std::uint8_t>(frame.kind));
  putUint32(out, frame.id);
  // High byte first: the longest name allowed, 256 bytes, is written as 1, 0.
  out.push_back(static_cast<std::uint8_t>(frame.channel.size() >> 8));
  out.push_back(static_cast<std::uint8_t>(frame.channel.size()));
  out.insert(out.end(), frame.channel.begin(), frame.channel.end());
  out.insert(out.end(), frame.payload.begin(), frame.payload.end());
  return out;
}

bool FrameReader::fail(std::string reason) {
  // The first reason is kept. A non-empty error_ is what marks the stream as broken, so the reason
  // must never be empty.
  if (error_.empty()) error_ = std::move(reason);
  pending_.clear();
  start_ = 0;
  return false;
}

bool FrameReader::append(std::span<const std::uint8_t> bytes) {
  if (broken()) return false;
  // Drop what earlier frames used before the buffer grows.
  if (start_ > 0 && start_ >= pending_.size() / 2) {
    // Waiting until half the buffer is used keeps the move cheap: with 100 bytes and start_ at 60,
    // 40 are moved; with start_ at 30, nothing is.
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(start_));
    start_ = 0;
  }
  pending_.insert(pending_.end(), bytes.begin(), bytes.end());
  // A length over the limit is refused before its bytes are waited for.
  if (pending_.size() - start_ >= kLengthBytes) {
    const std::uint32_t length = getUint32(pending_.data() + start_);
    if (length > maxFrameBytes_) return fail("frame of " + std::to_string(length) + " bytes over the limit");
  }
  return true;
}

std::optional<MessageFrame> FrameReader::next() {
  if (broken() || pending_.size() - start_ < kLengthBytes) return std::nullopt;
  const std::uint8_t* at = pending_.data() + start_;
  const std::uint32_t length = getUint32(at);
  // append looks only at the first pending frame, so the length of one queued behind it is checked
  // here.
  if (length > maxFrameBytes_) {
    fail("frame of " + std::to_string(length) + " bytes over the limit");
    return std::nullopt;
  }
  if (length < kHeaderBytes) {
    fail("frame of " + std::to_string(length) + " bytes is shorter than its header");
    return std::nullopt;
  }
  // Nothing has been consumed yet, so a later call reads the same length again once more bytes are
  // in.
  if (pending_.size() - start_ - kLengthBytes < length) return std::nullopt;

  at += kLengthBytes;
  const std::uint8_t kind = at[0];
  const std::uint32_t id = getUint32(at + 1);
  const std::size_t nameLength = (std::size_t{at[5]} << 8) | at[6];
  if (kind != static_cast<std::uint8_t>(FrameKind::Message) &&
      kind != static_cast<std::uint8_t>(FrameKind::Reply)) {
    fail("unknown frame kind " + std::to_string(kind));
    return std::nullopt;
  }
  const bool reply = kind == static_cast<std::uint8_t>(FrameKind::Reply);
  // The subtraction cannot wrap, because a length below kHeaderBytes was refused above.
  if (nameLength > length - kHeaderBytes || nameLength > kMaxChannelNameBytes ||
      reply != (nameLength == 0)) {
    fail("bad channel name length " + std::to_string(nameLength));
    return std::nullopt;
  }
  MessageFrame frame;
  frame.kind = static_cast<FrameKind>(kind);
  frame.id = id;
  frame.channel.assign(reinterpret_cast<const char*>(at + kHeaderBytes), nameLength);
  if (!isValidUtf8(frame.channel)) {
    fail("channel name is not UTF-8");
    return std::nullopt;
  }
  const std::uint8_t* payload = at + kHeaderBytes + nameLength;
  // The length counts from the kind byte, where at now points, so at + length is the end of the
  // payload.
  frame.payload.assign(payload, at + length);
  // Moves on only after name and payload are copied out; the used bytes stay in pending_ until
  // append drops them.
  start_ += kLengthBytes + length;
  return frame;
}

}  // namespace korvanta
