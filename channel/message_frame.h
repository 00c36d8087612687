#pragma once

// How messenger messages travel over a byte stream (the socket between the app's
// processes and the privileged helper). One frame:
//   u32 big-endian   length of what follows (kind .. end)
//   u8               kind: 1 message, 2 reply
//   u32 big-endian   id: a message's own (0: no reply wanted), or the message a reply answers
//   u16 big-endian   length of the channel name (0 in a reply)
//   bytes            the channel name, UTF-8
//   bytes            the codec's bytes (empty: "not implemented", or the end of a stream)
// The reader takes bytes as they arrive and hands out whole frames. Anything it cannot
// trust (a frame over the size limit, an unknown kind, a name that does not fit, a reply
// carrying a name, a name that is not UTF-8) ends the stream: the peer is broken or hostile,
// and nothing after that point can be framed reliably.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "channel/message_bytes.h"

namespace korvanta {

enum class FrameKind : std::uint8_t { Message = 1, Reply = 2 };

struct MessageFrame {
  FrameKind kind = FrameKind::Message;
  std::uint32_t id = 0;
  std::string channel;  // empty in a reply
  MessageBytes payload;

  friend bool operator==(const MessageFrame&, const MessageFrame&) = default;
};

// Big enough for any request of the VPN channels (an Xray configuration, an OpenVPN
// profile of the largest size taken) with room to spare.
inline constexpr std::size_t kMaxFrameBytes = 4 * 1024 * 1024;
inline constexpr std::size_t kMaxChannelNameBytes = 256;

// The frame's bytes; nullopt when it would break the limits above.
std::optional<MessageBytes> EncodeFrame(const MessageFrame& frame,
                                        std::size_t maxFrameBytes = kMaxFrameBytes);

class FrameReader {
 public:
  explicit FrameReader(std::size_t maxFrameBytes = kMaxFrameBytes)
      : maxFrameBytes_(maxFrameBytes) {}

  // Takes the next bytes of the stream; false once the stream is broken (error() says
  // why), after which nothing more is taken.
  bool append(std::span<const std::uint8_t> bytes);
  // The next whole frame, in order; nullopt when none is complete yet.
  std::optional<MessageFrame> next();

  bool broken() const { return !error_.empty(); }
  const std::string& error() const { return error_; }

 private:
  bool fail(std::string reason);

  std::size_t maxFrameBytes_;
  MessageBytes pending_;
  std::size_t start_ = 0;  // where the next frame begins in pending_
  std::string error_;
};

}  // namespace korvanta
