#pragma once

// What the log thread forwards of the core's output. The core writes one access line per
// connection it accepts; a busy machine would flood the app module with them, so access
// lines are forwarded at most once per (source, port part) and five-second bucket, with a
// summary every 200 access lines. Other lines pass unchanged.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace korvanta {

// The parts of an access line ("... from SOURCE accepted ..."): the source up to the next
// space, and the port part (the text from the line's last colon on, empty when a ']'
// follows that colon). Absent for any other line.
struct AccessLine {
  std::string source;
  std::string portPart;
};
std::optional<AccessLine> ParseAccessLine(std::string_view line);

class XrayLogThrottle {
 public:
  // One output line at tick `nowMs`; returns the lines to forward, in order.
  std::vector<std::string> emitLine(const std::string& line, std::uint32_t nowMs);

 private:
  using Key = std::tuple<std::string, std::string, std::uint32_t>;

  std::uint64_t lineCount_ = 0;    // all lines
  std::uint64_t windowCount_ = 0;  // access lines since the last summary
  std::map<Key, std::uint64_t> window_;
};

}  // namespace korvanta
