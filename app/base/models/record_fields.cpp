/*
 * Checks and converts single values of a JSON object for the record readers. Every lookup goes
 * through find(), which folds null into absent; the required readers then throw where the optional
 * ones return a fallback or nothing. Wider reads feed narrower ones: integers and truncated
 * numbers come out as 64 bit first, then pass a range check on their way to int or DateTime. Type
 * errors throw std::invalid_argument and range errors std::out_of_range, so a caller that catches
 * only the first misses the second.
 */
#include "app/base/models/record_fields.h"

#include <cmath>
#include <limits>
#include <stdexcept>

namespace korvanta::app::record {

// The map is held by reference, not copied: the JSON must outlive this object. The name is copied,
// so it may be a temporary.
Fields::Fields(const Json& map, std::string_view recordName)
    : map_(map), recordName_(recordName) {
  if (!map_.is_object())
    throw std::invalid_argument(recordName_ + ": record is not a JSON object");
}

void Fields::fail(std::string_view key, std::string_view expectation) const {
  throw std::invalid_argument(recordName_ + ": \"" + std::string(key) + "\" " +
                              std::string(expectation));
}

// The pointer refers into the caller's JSON and is valid only while that value exists unchanged.
const Json* Fields::find(std::string_view key) const {
  auto it = map_.find(key);
  if (it == map_.end() || it->is_null()) return nullptr;
  return &*it;
}

const Json& Fields::require(std::string_view key, std::string_view expectation) const {
  const Json* value = find(key);
  if (value == nullptr) fail(key, expectation);
  return *value;
}

// The comparison is made in 64 bits before the cast, so 2147483648 throws where int has 32 bits
// instead of turning negative.
int Fields::narrow(std::int64_t value, std::string_view key) const {
  if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
    throw std::out_of_range(recordName_ + ": \"" + std::string(key) + "\" is out of range");
  return static_cast<int>(value);
}

std::string Fields::requiredString(std::string_view key) const {
  const Json& value = require(key, "must be a string");
  if (!value.is_string()) fail(key, "must be a string");
  return value.get<std::string>();
}

std::optional<std::string> Fields::optionalString(std::string_view key) const {
  const Json* value = find(key);
  if (value == nullptr) return std::nullopt;
  if (!value->is_string()) fail(key, "must be a string");
  return value->get<std::string>();
}

std::int64_t Fields::requiredInteger(std::string_view key) const {
  const Json& value = require(key, "must be an integer");
  // Must come before the signed branch, because is_number_integer() is also true for unsigned
  // values and would let one above the int64 maximum through to a wrapping conversion.
  if (value.is_number_unsigned()) {
    // Above the signed range the value cannot be represented; refuse it rather than wrap.
    if (value.get<std::uint64_t>() >
        static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
      throw std::out_of_range(recordName_ + ": \"" + std::string(key) + "\" is out of range");
    return static_cast<std::int64_t>(value.get<std::uint64_t>());
  }
  if (!value.is_number_integer()) fail(key, "must be an integer");
  return value.get<std::int64_t>();
}

std::optional<std::int64_t> Fields::optionalInteger(std::string_view key) const {
  // Only absence gives nullopt; a present value of the wrong type still throws. The other optional
  // readers keep the same rule.
  if (find(key) == nullptr) return std::nullopt;
  return requiredInteger(key);
}

int Fields::requiredInt(std::string_view key) const {
  return narrow(requiredInteger(key), key);
}

int Fields::optionalInt(std::string_view key, int fallback) const {
  if (find(key) == nullptr) return fallback;
  return requiredInt(key);
}

std::int64_t Fields::requiredTruncatedNumber(std::string_view key) const {
  const Json& value = require(key, "must be a number");
  // Integers skip the double path, since a double cannot hold every integer above 2^53 exactly.
  if (value.is_number_integer()) return requiredInteger(key);
  if (!value.is_number_float()) fail(key, "must be a number");
  // Truncation drops the fraction toward zero: 1.9 gives 1 and -1.9 gives -1.
  const double truncated = std::trunc(value.get<double>());
  // 2^63 is exactly representable; anything at or beyond it (or NaN) has no int64 value.
  constexpr double kLimit = 9223372036854775808.0;
  // Written as a negated "in range" test because comparisons with NaN are false; the direct form
  // would let NaN reach the cast, which is undefined for it.
  if (!(truncated >= -kLimit && truncated < kLimit))
    throw std::out_of_range(recordName_ + ": \"" + std::string(key) + "\" is out of range");
  return static_cast<std::int64_t>(truncated);
}

int Fields::requiredTruncatedInt(std::string_view key) const {
  return narrow(requiredTruncatedNumber(key), key);
}

bool Fields::optionalBool(std::string_view key, bool fallback) const {
  const Json* value = find(key);
  if (value == nullptr) return fallback;
  if (!value->is_boolean()) fail(key, "must be a boolean");
  return value->get<bool>();
}

// The limit is applied to both signs, so times before the epoch are accepted down to -kMaxMs.
DateTime Fields::toDateTime(std::int64_t ms, std::string_view key) const {
  // The clock counts in finer units than milliseconds; keep the conversion from overflowing.
  constexpr std::int64_t kMaxMs =
      std::chrono::duration_cast<std::chrono::milliseconds>(DateTime::duration::max()).count();
  if (ms > kMaxMs || ms < -kMaxMs)
    throw std::out_of_range(recordName_ + ": \"" + std::string(key) + "\" is out of range");
  return fromEpochMs(ms);
}

DateTime Fields::requiredEpochMs(std::string_view key) const {
  return toDateTime(requiredInteger(key), key);
}

DateTime Fields::requiredTruncatedEpochMs(std::string_view key) const {
  return toDateTime(requiredTruncatedNumber(key), key);
}

std::optional<DateTime> Fields::optionalEpochMs(std::string_view key) const {
  if (find(key) == nullptr) return std::nullopt;
  return requiredEpochMs(key);
}

Json orNull(const std::optional<std::string>& value) {
  return value ? Json(*value) : Json(nullptr);
}

// Writes integer milliseconds or null, the form optionalEpochMs reads back; parts finer than a
// millisecond are not kept.
Json orNull(const std::optional<DateTime>& value) {
  return value ? Json(toEpochMs(*value)) : Json(nullptr);
}

}  // namespace korvanta::app::record
