/*
 * Thins out the core's output line by line: a line that parses as an access line is counted under
 * its source, port part and time bucket, and only the first of each key goes out. The counts last
 * until the next summary, so one throttle object must see the whole stream.
 */
#include "runner/vpn/xray_log_throttle.h"

namespace korvanta {

namespace {

constexpr std::string_view kFrom = " from ";
constexpr std::string_view kAccepted = " accepted ";
constexpr std::uint32_t kBucketSeconds = 5;
constexpr std::uint64_t kSummaryEvery = 200;
constexpr std::uint64_t kCountLineEvery = 1000;

}  // namespace

std::optional<AccessLine> ParseAccessLine(std::string_view line) {
  const std::size_t from = line.find(kFrom);
  const std::size_t accepted = line.find(kAccepted);
  if (from == std::string_view::npos || accepted == std::string_view::npos || from >= accepted) {
    return std::nullopt;
  }
  const std::size_t sourceStart = from + kFrom.size();
  const std::size_t sourceEnd = line.find(' ', sourceStart);
  // Rejects " from accepted ", where both markers share a space and no source lies between them.
  if (sourceEnd == std::string_view::npos || sourceEnd > accepted || sourceEnd == sourceStart) {
    return std::nullopt;
  }
  AccessLine access;
  access.source = std::string(line.substr(sourceStart, sourceEnd - sourceStart));
  const std::size_t colon = line.rfind(':');
  // "accepted tcp:a.com:443" gives ":443"; with " [x -> y]" appended the port part stays empty.
  if (colon != std::string_view::npos && line.find(']', colon) == std::string_view::npos) {
    access.portPart = std::string(line.substr(colon));
  }
  return access;
}

std::vector<std::string> XrayLogThrottle::emitLine(const std::string& line, std::uint32_t nowMs) {
  std::vector<std::string> out;
  ++lineCount_;
  if (lineCount_ == 1 || lineCount_ % kCountLineEvery == 0) {
    out.push_back("[vpn] XrayService LogLoop emitLine count=" + std::to_string(lineCount_) +
                  " logCallback_=set");
  }

  std::optional<AccessLine> access = ParseAccessLine(line);
  if (!access) {
    out.push_back(line);
    return out;
  }

  // Buckets are fixed slices: ticks 5000 to 9999 give 1, and 10000 gives 2, so a repeat just
  // across the edge is forwarded again.
  const std::uint32_t bucket = (nowMs / 1000) / kBucketSeconds;
  Key key{access->source, access->portPart, bucket};
  auto [entry, inserted] = window_.try_emplace(std::move(key), 1);
  if (inserted) {
    out.push_back(line);
  } else {
    ++entry->second;
  }

  ++windowCount_;
  if (windowCount_ % kSummaryEvery == 0) {
    out.push_back("[vpn] xray log throttled " + std::to_string(windowCount_) +
                  " lines in last window (e.g. " + access->source + " " + access->portPart + " x" +
                  std::to_string(entry->second) + ")");
    // Must follow the summary, which still reads `entry`. Clearing also keeps the map at 200 keys
    // or fewer.
    window_.clear();
    windowCount_ = 0;
  }
  return out;
}

}  // namespace korvanta
