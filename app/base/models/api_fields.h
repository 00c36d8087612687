#pragma once
// Reads of operator API answers on top of the record field reads: numbers that may come
// as reals, and dates sent as ISO 8601 text. A value of the wrong JSON type still throws.
#include <cstdint>
#include <optional>
#include <string_view>

#include "app/base/core/date_time.h"
#include "app/base/models/record_fields.h"

namespace korvanta::app::api {

// Any JSON number truncated toward zero; absent or null gives `fallback`.
int truncatedInt(const record::Fields& fields, std::string_view key, int fallback);
std::int64_t truncatedInteger(const record::Fields& fields, std::string_view key,
                              std::int64_t fallback);
// Any JSON number; absent or null gives `fallback`.
double realNumber(const record::Fields& fields, std::string_view key, double fallback);

// Text that must be present and parse.
DateTime requiredDate(const record::Fields& fields, std::string_view key);
// Absent, null, empty or unparsable text gives nothing.
std::optional<DateTime> lenientDate(const record::Fields& fields, std::string_view key);

}  // namespace korvanta::app::api
