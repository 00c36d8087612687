/*
 * Converts between ISO 8601 text and DateTime. Parsing runs in two stages: readFields checks only
 * the form, moving a Cursor over the text, and toDateTime then checks the calendar and the range
 * before it converts. Either stage can fail, and parseIso8601 returns nothing in both cases.
 * Formatting goes straight from the time point to UTC fields without consulting the time zone.
 */
#include "app/base/core/date_time.h"

#include <cstdio>
#include <ctime>
#include <limits>

namespace korvanta::app {
namespace {

// Reads text left to right; every read either consumes what it asked for or fails.
class Cursor {
 public:
  explicit Cursor(std::string_view text) : text_(text) {}

  bool atEnd() const { return pos_ == text_.size(); }
  // NUL stands for the end, so digit tests and take fail there without a bounds check of their
  // own. Never ask take for NUL: it would match at the end and step past it.
  char peek() const { return atEnd() ? '\0' : text_[pos_]; }

  bool take(char c) {
    if (peek() != c) return false;
    ++pos_;
    return true;
  }

  // Exactly `count` decimal digits.
  bool digits(int count, int& value) {
    // After a failure the digits already read stay consumed, so a caller has to give up on the
    // text, as the callers below do.
    value = 0;
    for (int i = 0; i < count; ++i) {
      if (!isDigit(peek())) return false;
      value = value * 10 + (text_[pos_++] - '0');
    }
    return true;
  }

  // One or more digits as a microsecond fraction; digits past the sixth are dropped.
  bool fraction(std::int64_t& micros) {
    if (!isDigit(peek())) return false;
    micros = 0;
    int used = 0;
    while (isDigit(peek())) {
      if (used < 6) {
        micros = micros * 10 + (text_[pos_] - '0');
        ++used;
      }
      ++pos_;
    }
    // Pads short fractions to microseconds: ".25" leaves 25 after two digits, and four more
    // factors of ten make it 250000.
    for (; used < 6; ++used) micros *= 10;
    return true;
  }

 private:
  static bool isDigit(char c) { return c >= '0' && c <= '9'; }

  std::string_view text_;
  std::size_t pos_ = 0;
};

struct Fields {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  std::int64_t micros = 0;
  std::optional<int> offsetMinutes;  // none: local time
};

bool readZone(Cursor& in, Fields& f) {
  if (in.take('Z') || in.take('z')) {
    f.offsetMinutes = 0;
    return true;
  }
  const char sign = in.peek();
  if (sign != '+' && sign != '-') return false;
  in.take(sign);
  int hours = 0, minutes = 0;
  if (!in.digits(2, hours)) return false;
  // The minutes may follow with or without a colon or be left out: "+05:30" and "+0530" both give
  // 5 and 30, while "+05" keeps 0 minutes.
  if (in.take(':')) {
    if (!in.digits(2, minutes)) return false;
  } else if (!in.atEnd() && !in.digits(2, minutes)) {
    return false;
  }
  if (hours > 23 || minutes > 59) return false;
  // The sign covers the whole sum, so "-03:30" becomes -210, not -150.
  f.offsetMinutes = (sign == '-' ? -1 : 1) * (hours * 60 + minutes);
  return true;
}

bool readFields(std::string_view text, Fields& f) {
  Cursor in(text);
  if (!in.digits(4, f.year) || !in.take('-') || !in.digits(2, f.month) || !in.take('-') ||
      !in.digits(2, f.day))
    return false;
  // A bare date keeps the zero time and no offset, which means local midnight. It cannot carry a
  // zone, because a time separator must come next.
  if (in.atEnd()) return true;
  if (!in.take('T') && !in.take('t') && !in.take(' ')) return false;
  if (!in.digits(2, f.hour) || !in.take(':') || !in.digits(2, f.minute)) return false;
  if (in.take(':')) {
    if (!in.digits(2, f.second)) return false;
    if ((in.take('.') || in.take(',')) && !in.fraction(f.micros)) return false;
  }
  if (in.atEnd()) return true;
  // The zone has to end the text; anything after it rejects the whole.
  return readZone(in, f) && in.atEnd();
}

std::optional<DateTime> toDateTime(const Fields& f) {
  using namespace std::chrono;
  const year_month_day date{year{f.year}, month{static_cast<unsigned>(f.month)},
                            day{static_cast<unsigned>(f.day)}};
  // Rejects dates such as February 30, and also second 60. Without this, mktime would quietly
  // carry values that are out of range into the next unit.
  if (!date.ok() || f.hour > 23 || f.minute > 59 || f.second > 59) return std::nullopt;

  std::int64_t seconds = 0;
  if (f.offsetMinutes) {
    // The offset is how far local time runs ahead of UTC, so it is subtracted:
    // 1970-01-01T02:00+02:00 gives 7200 - 7200 = 0.
    seconds = sys_days(date).time_since_epoch().count() * 86400LL + f.hour * 3600LL +
              f.minute * 60LL + f.second - *f.offsetMinutes * 60LL;
  } else {
    std::tm local{};
    local.tm_year = f.year - 1900;
    local.tm_mon = f.month - 1;
    local.tm_mday = f.day;
    local.tm_hour = f.hour;
    local.tm_min = f.minute;
    local.tm_sec = f.second;
    // A negative value lets mktime work out whether daylight saving time applies.
    local.tm_isdst = -1;
    const std::time_t t = std::mktime(&local);
    if (t == static_cast<std::time_t>(-1) && !(f.year == 1969 && f.month == 12 && f.day == 31))
      return std::nullopt;
    seconds = static_cast<std::int64_t>(t);
  }

  // The clock counts in nanoseconds here, so it spans only a few centuries around 1970.
  constexpr std::int64_t kLimitSeconds =
      duration_cast<std::chrono::seconds>(DateTime::duration::max()).count() - 1;
  // Checked before the cast, which could overflow. The second taken off the limit leaves room for
  // the fraction added below.
  if (seconds > kLimitSeconds || seconds < -kLimitSeconds) return std::nullopt;
  return DateTime(duration_cast<DateTime::duration>(std::chrono::seconds(seconds) +
                                                    microseconds(f.micros)));
}

}  // namespace

std::optional<DateTime> parseIso8601(std::string_view text) {
  Fields fields;
  if (!readFields(text, fields)) return std::nullopt;
  return toDateTime(fields);
}

std::string toIso8601Utc(DateTime time) {
  using namespace std::chrono;
  // Floors instead of truncating, so times before 1970 land on the right day: one microsecond
  // before the epoch is day -1 at 23:59:59.999999.
  const auto micros = floor<microseconds>(time.time_since_epoch());
  const auto days = floor<std::chrono::days>(micros);
  const year_month_day date{sys_days(days)};
  const hh_mm_ss clock{micros - days};
  char text[48];
  std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d.%06lldZ",
                static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                static_cast<unsigned>(date.day()), static_cast<int>(clock.hours().count()),
                static_cast<int>(clock.minutes().count()),
                static_cast<int>(clock.seconds().count()),
                static_cast<long long>(clock.subseconds().count()));
  return text;
}

}  // namespace korvanta::app
