// Feeds arbitrary bytes, cut into pieces of a size the first byte chooses, to the frame
// reader of the messenger stream. Every frame it hands out must encode back to exactly
// the bytes it was read from, so the frames read are a prefix of the input: nothing is
// invented, skipped or read past a frame's end.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "channel/message_frame.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t piece = data[0] % 17 + 1;
  ++data;
  --size;
  korvanta::FrameReader reader(64 * 1024);
  korvanta::MessageBytes replayed;
  for (std::size_t at = 0; at < size; at += piece) {
    reader.append({data + at, std::min(piece, size - at)});
    while (auto frame = reader.next()) {
      const auto bytes = korvanta::EncodeFrame(*frame, 64 * 1024);
      if (!bytes) std::abort();
      replayed.insert(replayed.end(), bytes->begin(), bytes->end());
    }
  }
  if (replayed.size() > size) std::abort();
  if (!replayed.empty() && std::memcmp(replayed.data(), data, replayed.size()) != 0) std::abort();
  return 0;
}
