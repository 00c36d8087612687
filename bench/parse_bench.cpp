// Parsing a 10,000-line Base64-wrapped subscription of mixed schemes, against a baseline
// that only does the unavoidable work: Base64-decode the body and JSON-parse the VMess
// payloads.
#include <string_view>

#include "app/base/protocols/protocol_parser.h"
#include "bench/ratio_report.h"
#include "bench/subscription_fixture.h"

namespace {

constexpr int kLines = 10000;

// Built on the first call and kept, so both benchmarks read the same text and their ratio compares
// equal input.
const std::string& body() {
  static const std::string text = korvanta::bench::makeSubscriptionBody(kLines);
  return text;
}

void ParseSubscription(benchmark::State& state) {
  for (auto _ : state) {
    auto servers = korvanta::app::ProtocolParser::parseSubscription(body());
    if (servers.size() != kLines) state.SkipWithError("not every link parsed");
    benchmark::DoNotOptimize(servers);
  }
  // Rate times iterations, inverted, gives seconds per link: a 20 ms iteration over 10,000 links
  // shows as 2 us.
  state.counters["per_link"] = benchmark::Counter(
      kLines, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void DecodeOnlyBaseline(benchmark::State& state) {
  using korvanta::app::link_encoding::decodeBase64Text;
  for (auto _ : state) {
    const auto plain = decodeBase64Text(body());
    std::string_view rest = *plain;
    std::size_t payloads = 0;
    while (!rest.empty()) {
      const auto end = rest.find('\n');
      const std::string_view line = rest.substr(0, end);
      // On a last line without a newline, end is npos and end + 1 would wrap to 0, so rest is
      // emptied explicitly to end the loop.
      rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
      if (line.starts_with("vmess://")) {
        auto json = korvanta::app::Json::parse(*decodeBase64Text(line.substr(8)));
        payloads += json.size();
      }
    }
    benchmark::DoNotOptimize(payloads);
  }
  state.counters["per_link"] = benchmark::Counter(
      kLines, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

BENCHMARK(ParseSubscription)->Unit(benchmark::kMillisecond);
BENCHMARK(DecodeOnlyBaseline)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // The names must match the registered functions, or the pair is skipped without a ratio. At 30
  // ms against 20 ms the ratio is 1.50 and the exit code 0; above 2.0 it is 1.
  return korvanta::bench::runWithRatios(
      argc, argv,
      {{"parse / decode-only baseline", "ParseSubscription", "DecodeOnlyBaseline", 2.0, "parse"}});
}
