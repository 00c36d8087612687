#include "app/base/core/format_utils.h"

#include <gtest/gtest.h>

#include <ctime>
#include <limits>

namespace korvanta::app {
namespace {

using namespace std::chrono_literals;

TEST(FormatUtils, BytesUseBinaryUnitsWithTwoDecimals) {
  const struct {
    std::int64_t bytes;
    const char* text;
  } cases[] = {
      {0, "0 B"},
      {-5, "0 B"},
      {1, "1.00 B"},
      {500, "500.00 B"},
      {1023, "1023.00 B"},
      {1024, "1.00 KB"},
      {1536, "1.50 KB"},
      {1048575, "1024.00 KB"},  // rounds up in print but stays in its unit
      {1048576, "1.00 MB"},
      {5LL * 1024 * 1024 * 1024, "5.00 GB"},
      {1LL << 50, "1.00 PB"},
      {1LL << 60, "1024.00 PB"},  // no unit above PB
      {std::numeric_limits<std::int64_t>::max(), "8192.00 PB"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(FormatUtils::formatBytes(c.bytes), c.text);
  }
  EXPECT_EQ(FormatUtils::formatSpeed(1536), "1.50 KB/s");
  EXPECT_EQ(FormatUtils::formatSpeed(0), "0 B/s");
}

TEST(FormatUtils, DurationShowsHoursOnlyWhenThereAreAny) {
  const struct {
    std::chrono::microseconds duration;
    const char* text;
  } cases[] = {
      {0s, "00:00"},           {59s, "00:59"},          {1500ms, "00:01"},
      {3599s, "59:59"},        {3600s, "01:00:00"},     {3661s, "01:01:01"},
      {100h + 5min, "100:05:00"}, {-3s, "00:00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(FormatUtils::formatDuration(c.duration), c.text);
  }
}

// A local wall-clock time as a time point, so the expectation does not depend on the
// machine's time zone.
DateTime localTime(int year, int month, int day, int hour, int minute, int second) {
  std::tm fields{};
  fields.tm_year = year - 1900;
  fields.tm_mon = month - 1;
  fields.tm_mday = day;
  fields.tm_hour = hour;
  fields.tm_min = minute;
  fields.tm_sec = second;
  fields.tm_isdst = -1;
  return DateTime::clock::from_time_t(std::mktime(&fields));
}

TEST(FormatUtils, DateIsLocalTimeToTheMinute) {
  EXPECT_EQ(FormatUtils::formatDate(localTime(2024, 3, 5, 7, 9, 59)), "2024-03-05 07:09");
  EXPECT_EQ(FormatUtils::formatDate(localTime(2024, 12, 31, 23, 59, 0) + 999ms),
            "2024-12-31 23:59");
  EXPECT_EQ(FormatUtils::formatDate(localTime(1999, 1, 1, 0, 0, 0)), "1999-01-01 00:00");
}

}  // namespace
}  // namespace korvanta::app
