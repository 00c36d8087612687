/*
 * Converts between epoch milliseconds and ISO 8601 text and does the UTC day arithmetic. Parsing
 * moves a single position through the text: the small readers advance it on success, and the first
 * mismatch ends the whole parse with no value. Times before 1970 are negative and need care in
 * both directions, since C++ division rounds towards zero.
 */
#include "tools/operator/clock_text.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace korvanta::operator_server {

int64_t nowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

std::string isoFromMs(int64_t epochMs) {
  int64_t seconds = epochMs / 1000;
  int64_t millis = epochMs % 1000;
  // Keeps the fraction within 0 to 999 for times before the epoch: -1 ms splits into 0 s and -1
  // ms, becomes -1 s and 999 ms, and prints as 1969-12-31T23:59:59.999Z.
  if (millis < 0) {
    millis += 1000;
    seconds -= 1;
  }
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm parts{};
  // gmtime_r fills the caller's struct, where gmtime would use a shared static one.
  gmtime_r(&t, &parts);
  char text[96];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", parts.tm_year + 1900,
                parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec,
                static_cast<int>(millis));
  return text;
}

namespace {

// Needs exactly `count` digits. On failure neither `pos` nor `out` is changed.
bool readDigits(std::string_view text, size_t& pos, size_t count, int& out) {
  if (pos + count > text.size()) return false;
  int value = 0;
  for (size_t i = 0; i < count; ++i) {
    const char c = text[pos + i];
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  pos += count;
  out = value;
  return true;
}

bool expect(std::string_view text, size_t& pos, char c) {
  if (pos >= text.size() || text[pos] != c) return false;
  ++pos;
  return true;
}

}  // namespace

std::optional<int64_t> msFromIso(std::string_view text) {
  size_t pos = 0;
  int year, month, day, hour, minute, second;
  if (!readDigits(text, pos, 4, year) || !expect(text, pos, '-') ||
      !readDigits(text, pos, 2, month) || !expect(text, pos, '-') ||
      !readDigits(text, pos, 2, day))
    return std::nullopt;
  if (pos >= text.size() || (text[pos] != 'T' && text[pos] != 't' && text[pos] != ' '))
    return std::nullopt;
  ++pos;
  if (!readDigits(text, pos, 2, hour) || !expect(text, pos, ':') ||
      !readDigits(text, pos, 2, minute) || !expect(text, pos, ':') ||
      !readDigits(text, pos, 2, second))
    return std::nullopt;
  // Second 60 is let through for leap seconds; timegm() carries it over, so 23:59:60 becomes
  // midnight of the next day.
  if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60)
    return std::nullopt;
  int millis = 0;
  if (pos < text.size() && text[pos] == '.') {
    ++pos;
    // Each digit weighs a tenth of the one before: ".5" gives 500 and ".1259" gives 100 + 20 + 5 +
    // 0 = 125. From the fourth digit on the scale is 0, so further digits are read but cut off,
    // not rounded.
    int scale = 100;
    const size_t start = pos;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
      millis += (text[pos] - '0') * scale;
      scale /= 10;
      ++pos;
    }
    // A point with no digit after it is refused.
    if (pos == start) return std::nullopt;
  }
  int offsetMinutes = 0;
  if (pos < text.size() && (text[pos] == 'Z' || text[pos] == 'z')) {
    ++pos;
  } else if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
    const int sign = text[pos] == '-' ? -1 : 1;
    ++pos;
    int oh, om;
    if (!readDigits(text, pos, 2, oh) || !expect(text, pos, ':') || !readDigits(text, pos, 2, om))
      return std::nullopt;
    offsetMinutes = sign * (oh * 60 + om);
  } else {
    return std::nullopt;  // a time without a zone is ambiguous
  }
  // Anything left over after the zone makes the whole text invalid.
  if (pos != text.size()) return std::nullopt;
  std::tm parts{};
  parts.tm_year = year - 1900;
  parts.tm_mon = month - 1;
  parts.tm_mday = day;
  parts.tm_hour = hour;
  parts.tm_min = minute;
  parts.tm_sec = second;
  // timegm() reads the fields as UTC, unlike mktime(), and the offset is then taken away because
  // zones east of UTC are ahead of it. "1970-01-01T02:00:00.5+01:00" gives 7200 - 3600 = 3600 s
  // and so 3600500 ms.
  const int64_t seconds = static_cast<int64_t>(timegm(&parts)) - offsetMinutes * 60;
  return seconds * 1000 + millis;
}

// Rounds down for negative times too: -1 ms is day -1, where plain division would give day 0.
int64_t utcDay(int64_t epochMs) {
  return epochMs >= 0 ? epochMs / kMsPerDay : (epochMs - kMsPerDay + 1) / kMsPerDay;
}

// The result is strictly later than the input: exactly midnight gives the midnight 24 hours on.
int64_t nextUtcMidnightMs(int64_t epochMs) { return (utcDay(epochMs) + 1) * kMsPerDay; }

}  // namespace korvanta::operator_server
