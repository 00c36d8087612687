/*
 * Condenses the end of a log file into one short line: it splits what was read into lines, joins
 * the last of them and trims the result from the front, so the newest text survives.
 */
#include "runner/vpn/openvpn_log_tail.h"

#include <optional>
#include <string_view>
#include <vector>

namespace korvanta {

namespace {

constexpr std::size_t kMaxTailBytes = 600;
// Only the end of a long log is read; a dozen lines never need more.
constexpr std::size_t kMaxReadBytes = 1 << 20;
constexpr std::string_view kSeparator = " | ";

}  // namespace

std::string ReadLogTail(FileStore& files, const std::filesystem::path& path, std::size_t lineCount) {
  const std::optional<std::string> end = files.readEnd(path, kMaxReadBytes);
  if (!end) return {};
  const std::string& content = *end;

  std::vector<std::string_view> lines;
  std::string_view rest = content;
  for (std::size_t feed = rest.find('\n'); feed != std::string_view::npos; feed = rest.find('\n')) {
    lines.push_back(rest.substr(0, feed));
    rest.remove_prefix(feed + 1);
  }
  // Text after the last line feed is a line still being written; a file that ends in a feed adds
  // nothing here.
  if (!rest.empty()) lines.push_back(rest);

  // With 20 lines and a lineCount of 12 this is 8; the comparison keeps the unsigned subtraction
  // from wrapping on a shorter log.
  const std::size_t first = lines.size() > lineCount ? lines.size() - lineCount : 0;
  std::string tail;
  for (std::size_t i = first; i < lines.size(); ++i) {
    std::string_view line = lines[i];
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
      line.remove_suffix(1);
    if (line.empty()) continue;
    if (!tail.empty()) tail += kSeparator;
    tail += line;
  }
  if (tail.size() > kMaxTailBytes) {
    // A 650-byte tail is cut at byte 50.
    std::size_t cut = tail.size() - kMaxTailBytes;
    // Never begin in the middle of a UTF-8 character.
    while (cut < tail.size() && (static_cast<unsigned char>(tail[cut]) & 0xC0) == 0x80) ++cut;
    tail.erase(0, cut);
  }
  return tail;
}

}  // namespace korvanta
