/*
 * Adds fallbacks and date parsing to the field reads of record::Fields, through which wrong values
 * are reported under their key.
 */
#include "app/base/models/api_fields.h"

namespace korvanta::app::api {

// The lookup comes first because the required read is meant for a field that is there.
int truncatedInt(const record::Fields& fields, std::string_view key, int fallback) {
  return fields.find(key) ? fields.requiredTruncatedInt(key) : fallback;
}

std::int64_t truncatedInteger(const record::Fields& fields, std::string_view key,
                              std::int64_t fallback) {
  return fields.find(key) ? fields.requiredTruncatedNumber(key) : fallback;
}

double realNumber(const record::Fields& fields, std::string_view key, double fallback) {
  const Json* value = fields.find(key);
  if (value == nullptr) return fallback;
  if (!value->is_number()) fields.fail(key, "must be a number");
  return value->get<double>();
}

DateTime requiredDate(const record::Fields& fields, std::string_view key) {
  const std::optional<DateTime> date = parseIso8601(fields.requiredString(key));
  // This relies on fail not returning, since the next line reads the optional without a check.
  if (!date) fields.fail(key, "is not an ISO 8601 date-time");
  return *date;
}

// Callers cannot tell a malformed date from a missing one here; requiredDate is the strict
// counterpart.
std::optional<DateTime> lenientDate(const record::Fields& fields, std::string_view key) {
  const std::optional<std::string> text = fields.optionalString(key);
  if (!text || text->empty()) return std::nullopt;
  return parseIso8601(*text);
}

}  // namespace korvanta::app::api
