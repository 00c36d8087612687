// Feeds arbitrary bytes as the output of the core's statistics query. Besides not
// crashing: the totals depend on the values, not on how the JSON is spelled (the document
// written out again reads the same), and read in two pieces, as successive queries, the
// figures shown are the last totals and never a negative rate.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/base/core/json.h"
#include "runner/vpn/xray_stats.h"

namespace {

void require(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto totals = korvanta::ParseStatsTotals(text);
  if (totals) {
    const korvanta::app::Json document =
        korvanta::app::Json::parse(text, nullptr, /*allow_exceptions=*/false);
    const std::string respelled = document.dump(2);
    require(korvanta::ParseStatsTotals(respelled) == totals);
  }

  const std::size_t cut = size == 0 ? 0 : data[0] % size;
  korvanta::TrafficStats stats;
  korvanta::StatsTotals previous;
  for (const std::string_view piece : {text.substr(0, cut), text.substr(cut)}) {
    const auto current = korvanta::ParseStatsTotals(piece);
    if (!current) continue;
    korvanta::ApplyStatsTotals(stats, previous, *current);
    require(stats.bytesIn == current->downlink && stats.bytesOut == current->uplink);
    require(stats.bytesInPerSec >= 0 && stats.bytesOutPerSec >= 0);
  }
  return 0;
}
