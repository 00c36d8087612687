#pragma once
// Typed reads of stored record fields. Each record names itself in the error texts so a
// dropped row in a log says which record and key were wrong. A JSON null reads as absent.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/base/core/date_time.h"
#include "app/base/core/json.h"

namespace korvanta::app::record {

class Fields {
 public:
  // Throws std::invalid_argument when `map` is not a JSON object.
  Fields(const Json& map, std::string_view recordName);

  // The value under `key`, or nullptr when the key is absent or null.
  const Json* find(std::string_view key) const;

  std::string requiredString(std::string_view key) const;
  std::optional<std::string> optionalString(std::string_view key) const;

  // JSON integers only (a fractional number is a type error).
  std::int64_t requiredInteger(std::string_view key) const;
  std::optional<std::int64_t> optionalInteger(std::string_view key) const;
  // An integer that must also fit in an int.
  int requiredInt(std::string_view key) const;
  int optionalInt(std::string_view key, int fallback) const;

  // Any JSON number, truncated toward zero.
  std::int64_t requiredTruncatedNumber(std::string_view key) const;
  int requiredTruncatedInt(std::string_view key) const;

  bool optionalBool(std::string_view key, bool fallback) const;

  DateTime requiredEpochMs(std::string_view key) const;           // integer ms
  DateTime requiredTruncatedEpochMs(std::string_view key) const;  // any number of ms
  std::optional<DateTime> optionalEpochMs(std::string_view key) const;

  [[noreturn]] void fail(std::string_view key, std::string_view expectation) const;

 private:
  const Json& require(std::string_view key, std::string_view expectation) const;
  int narrow(std::int64_t value, std::string_view key) const;
  DateTime toDateTime(std::int64_t ms, std::string_view key) const;

  const Json& map_;
  std::string recordName_;
};

// Optional values as stored: the value itself, or null.
Json orNull(const std::optional<std::string>& value);
Json orNull(const std::optional<DateTime>& value);

}  // namespace korvanta::app::record
