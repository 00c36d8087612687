#pragma once

// A two-way byte stream between two processes (a Unix stream socket on Linux, a named
// pipe on Windows), as the stream messenger uses it. The platform layer provides the
// real ones.

#include <cstddef>
#include <cstdint>
#include <span>

namespace korvanta {

class MessageStream {
 public:
  virtual ~MessageStream() = default;
  // Waits until some bytes arrive and stores up to `size` of them; 0 once the stream has
  // ended (closed by the peer, shut down, or failed).
  virtual std::size_t read(std::uint8_t* buffer, std::size_t size) = 0;
  // Writes all of `bytes`; false when the stream is gone. Never raises SIGPIPE.
  virtual bool write(std::span<const std::uint8_t> bytes) = 0;
  // Ends the stream both ways and wakes a read in progress; any thread, any number of times.
  virtual void shutdown() = 0;
};

}  // namespace korvanta
