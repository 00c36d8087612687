/*
 * Turns the raw text of a management reply into traffic figures. StatusReplyComplete tells a
 * reader when to stop receiving, ReadStatusCounters then extracts the two totals through counter,
 * and ApplyStatusCounters turns them into totals and rates. Nothing is kept here between calls:
 * the caller holds the previous sample and passes it in again.
 */
#include "runner/vpn/openvpn_status.h"

#include <algorithm>
#include <limits>
#include <string>

namespace korvanta {

namespace {

constexpr std::string_view kStatisticsTitle = "OpenVPN STATISTICS";

bool startsLine(std::string_view text, std::size_t at) { return at == 0 || text[at - 1] == '\n'; }

// The value of the last line that starts with `label` (at the start of the reply or of
// a line), as long as that line is complete.
std::optional<std::int64_t> counter(std::string_view reply, std::string_view label) {
  for (std::size_t at = reply.rfind(label); at != std::string_view::npos;
       at = at == 0 ? std::string_view::npos : reply.rfind(label, at - 1)) {
    // A label inside another line's text does not count; the search goes on towards the start.
    if (!startsLine(reply, at)) continue;
    std::size_t digit = at + label.size();
    const std::size_t first = digit;
    std::int64_t value = 0;
    for (; digit < reply.size() && reply[digit] >= '0' && reply[digit] <= '9'; ++digit) {
      const int d = reply[digit] - '0';
      // Checked before multiplying, since signed overflow is undefined: 922337203685477580 may
      // still take a 7, but an 8 is rejected.
      if (value > (std::numeric_limits<std::int64_t>::max() - d) / 10) return std::nullopt;
      value = value * 10 + d;
    }
    // Digits that run to the end of the text may be cut off: "206" could be the start of "2064".
    if (digit == first || digit == reply.size()) return std::nullopt;
    if (reply[digit] != '\r' && reply[digit] != '\n') return std::nullopt;
    return value;
  }
  return std::nullopt;
}

}  // namespace

bool StatusReplyComplete(std::string_view received) {
  for (std::size_t at = received.find("ERROR:"); at != std::string_view::npos;
       at = received.find("ERROR:", at + 1)) {
    if (startsLine(received, at)) return true;
  }
  // Searching from the last title keeps the END of an earlier block from completing a newer,
  // partial one.
  const std::size_t title = received.rfind(kStatisticsTitle);
  if (title == std::string_view::npos) return false;
  const std::string_view block = received.substr(title);
  return block.find("\nEND\r\n") != std::string_view::npos ||
         block.find("\nEND\n") != std::string_view::npos;
}

std::optional<StatusCounters> ReadStatusCounters(std::string_view reply) {
  const std::optional<std::int64_t> received = counter(reply, "TCP/UDP read bytes,");
  const std::optional<std::int64_t> sent = counter(reply, "TCP/UDP write bytes,");
  if (!received || !sent) return std::nullopt;
  return StatusCounters{*received, *sent};
}

void ApplyStatusCounters(TrafficStats& stats, StatusCounters& previous,
                         const StatusCounters& current) {
  if (previous != StatusCounters{}) {
    // A total that shrinks, say from 500 to 100, gives a rate of 0, not -400.
    stats.bytesInPerSec = std::max<std::int64_t>(0, current.received - previous.received);
    stats.bytesOutPerSec = std::max<std::int64_t>(0, current.sent - previous.sent);
  }
  stats.bytesIn = current.received;
  stats.bytesOut = current.sent;
  previous = current;
}

}  // namespace korvanta
