/*
 * Builds the test switches from environment variables, reading each one once per call. Numeric
 * settings share one strict parser that adds a complaint and falls back to unset, so a bad value
 * never stops the program here. Flags bypass that parser and produce no complaints.
 */
#include "tools/xray_standin/test_controls.h"

#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace korvanta::tools {
namespace {

// The bounds are inclusive, and an unset or empty variable gives nullopt without a complaint. The
// whole text has to be a number: "10ms" parses as 10 but stops before the end, so it is refused,
// as are " 10" and "+10".
template <typename Number>
std::optional<Number> numberFromEnvironment(const char* name, Number min, Number max,
                                            std::vector<std::string>& complaints) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  const std::string_view text(value);
  Number number{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (error != std::errc{} || end != text.data() + text.size() || number < min || number > max) {
    complaints.push_back(std::string(name) + ": ignoring \"" + std::string(text) + "\"");
    return std::nullopt;
  }
  return number;
}

// Exactly "1" turns a flag on; "true", "yes" or "01" silently leave it off.
bool flagFromEnvironment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && std::string_view(value) == "1";
}

std::optional<std::chrono::milliseconds> millisFromEnvironment(
    const char* name, std::vector<std::string>& complaints) {
  // The upper limit is 24 hours: 24 * 3600 * 1000 = 86,400,000 ms.
  const auto value = numberFromEnvironment<std::int64_t>(name, 0, 86'400'000, complaints);
  if (!value) return std::nullopt;
  return std::chrono::milliseconds(*value);
}

}  // namespace

TestControls TestControls::fromEnvironment(std::vector<std::string>& complaints) {
  TestControls controls;
  // Stays optional because 0 is a real choice: any accepted code, even 0, makes scheduledExit()
  // true, whereas unset does not.
  controls.exitCode = numberFromEnvironment<int>("XRAY_STANDIN_EXIT_CODE", 0, 255, complaints);
  controls.exitAfter = millisFromEnvironment("XRAY_STANDIN_EXIT_AFTER_MS", complaints);
  controls.exitBeforeTun = flagFromEnvironment("XRAY_STANDIN_EXIT_BEFORE_TUN");
  controls.floodAccessLines =
      numberFromEnvironment<unsigned>("XRAY_STANDIN_FLOOD_ACCESS_LINES", 0, 10'000'000, complaints)
          .value_or(0);
  // Unset, refused and 0 all end up as no delay, unlike exitAfter, where 0 still schedules an
  // exit.
  controls.dnsDelay = millisFromEnvironment("XRAY_STANDIN_DNS_DELAY_MS", complaints)
                          .value_or(std::chrono::milliseconds(0));
  controls.dnsDrop = flagFromEnvironment("XRAY_STANDIN_DNS_DROP");
  controls.ignoreSigterm = flagFromEnvironment("XRAY_STANDIN_IGNORE_SIGTERM");
  controls.addressDelay = millisFromEnvironment("XRAY_STANDIN_ADDRESS_DELAY_MS", complaints)
                              .value_or(std::chrono::milliseconds(0));
  return controls;
}

}  // namespace korvanta::tools
