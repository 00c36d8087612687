// Feeds arbitrary bytes as text read from OpenVPN's management connection to the reader
// the monitor acts on. Besides not crashing: a reported server is one field of the text,
// printable and without spaces or commas, a password query one line, counters never
// negative; and
// read in two pieces, as the monitor reads successive answers, the figures it would show
// are the last counters and never a negative rate.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "runner/vpn/openvpn_management.h"
#include "runner/vpn/openvpn_status.h"

namespace {

void require(bool condition) {
  if (!condition) std::abort();
}

void checkReport(std::string_view text) {
  const korvanta::ManagementReport report = korvanta::ReadManagementReport(text);
  if (!report.server.empty()) {
    for (const char c : report.server) require(c > ' ' && c < 0x7f && c != ',');
    require(text.find(report.server) != std::string_view::npos);
  }
  require(report.passwordQuery.find_first_of("\r\n") == std::string_view::npos);
  if (report.counters) require(report.counters->received >= 0 && report.counters->sent >= 0);
  (void)korvanta::StatusReplyComplete(text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  checkReport(text);

  const std::size_t cut = size == 0 ? 0 : data[0] % size;
  korvanta::TrafficStats stats;
  korvanta::StatusCounters previous;
  for (const std::string_view piece : {text.substr(0, cut), text.substr(cut)}) {
    checkReport(piece);
    const auto counters = korvanta::ReadStatusCounters(piece);
    if (!counters) continue;
    korvanta::ApplyStatusCounters(stats, previous, *counters);
    require(stats.bytesIn == counters->received && stats.bytesOut == counters->sent);
    require(stats.bytesInPerSec >= 0 && stats.bytesOutPerSec >= 0);
  }
  return 0;
}
