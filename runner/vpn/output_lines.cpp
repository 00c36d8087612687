/*
 * Cuts chunks of text into lines, keeping an unfinished tail in pending_ until a later chunk
 * brings its newline.
 */
#include "runner/vpn/output_lines.h"

namespace korvanta {

std::vector<std::string> OutputLines::append(std::string_view chunk) {
  pending_.append(chunk);
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t feed = pending_.find('\n'); feed != std::string::npos;
       feed = pending_.find('\n', start)) {
    std::size_t end = feed;
    // For "ab\r\n", end drops from 3 to 2.
    if (end > start && pending_[end - 1] == '\r') --end;
    lines.emplace_back(pending_, start, end - start);
    start = feed + 1;
  }
  pending_.erase(0, start);
  return lines;
}

}  // namespace korvanta
