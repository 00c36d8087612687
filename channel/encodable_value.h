#pragma once

// The typed values that travel over the channels between the app module and the host:
// null, bool, 32- and 64-bit integers, double, UTF-8 string, list and string-keyed map.

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace korvanta {

class EncodableValue;

using EncodableList = std::vector<EncodableValue>;
// std::less<> lets callers look keys up with a string_view or a literal without a copy.
using EncodableMap = std::map<std::string, EncodableValue, std::less<>>;

class EncodableValue {
 public:
  // The alternatives in wire order of preference; monostate is null.
  using Variant = std::variant<std::monostate, bool, std::int32_t, std::int64_t, double,
                               std::string, EncodableList, EncodableMap>;

  EncodableValue() = default;
  // Out of line: inlining the recursive variant's moves makes GCC 12 report false
  // "maybe uninitialized" warnings in every caller.
  EncodableValue(const EncodableValue& other);
  EncodableValue(EncodableValue&& other) noexcept;
  EncodableValue& operator=(const EncodableValue& other);
  EncodableValue& operator=(EncodableValue&& other) noexcept;
  ~EncodableValue();

  EncodableValue(std::nullptr_t) {}
  EncodableValue(bool value) : value_(value) {}
  EncodableValue(double value) : value_(value) {}
  EncodableValue(std::string value) : value_(std::move(value)) {}
  EncodableValue(std::string_view value) : value_(std::string(value)) {}
  // Without this a string literal would silently become a bool.
  EncodableValue(const char* value) : value_(std::string(value)) {}
  EncodableValue(EncodableList value) : value_(std::move(value)) {}
  EncodableValue(EncodableMap value) : value_(std::move(value)) {}

  // Integers keep their width on the wire: types that fit a signed 32-bit value become
  // int32, wider ones int64 (an unsigned 64-bit value above INT64_MAX wraps).
  template <std::integral T>
    requires(!std::same_as<T, bool>)
  EncodableValue(T value) {
    if constexpr (sizeof(T) < 4 || (sizeof(T) == 4 && std::is_signed_v<T>)) {
      value_ = static_cast<std::int32_t>(value);
    } else {
      value_ = static_cast<std::int64_t>(value);
    }
  }

  bool isNull() const { return std::holds_alternative<std::monostate>(value_); }
  bool isBool() const { return std::holds_alternative<bool>(value_); }
  bool isInt32() const { return std::holds_alternative<std::int32_t>(value_); }
  bool isInt64() const { return std::holds_alternative<std::int64_t>(value_); }
  bool isDouble() const { return std::holds_alternative<double>(value_); }
  bool isString() const { return std::holds_alternative<std::string>(value_); }
  bool isList() const { return std::holds_alternative<EncodableList>(value_); }
  bool isMap() const { return std::holds_alternative<EncodableMap>(value_); }

  // Checked getters: throw std::bad_variant_access on a type mismatch.
  bool asBool() const { return std::get<bool>(value_); }
  std::int32_t asInt32() const { return std::get<std::int32_t>(value_); }
  std::int64_t asInt64() const { return std::get<std::int64_t>(value_); }
  double asDouble() const { return std::get<double>(value_); }
  const std::string& asString() const { return std::get<std::string>(value_); }
  const EncodableList& asList() const { return std::get<EncodableList>(value_); }
  EncodableList& asList() { return std::get<EncodableList>(value_); }
  const EncodableMap& asMap() const { return std::get<EncodableMap>(value_); }
  EncodableMap& asMap() { return std::get<EncodableMap>(value_); }

  // Unchecked access for code that branches on the type: nullptr on a mismatch.
  template <typename T>
  const T* getIf() const {
    return std::get_if<T>(&value_);
  }
  template <typename T>
  T* getIf() {
    return std::get_if<T>(&value_);
  }

  const Variant& variant() const { return value_; }

  // Doubles compare as doubles (NaN differs from itself); integer widths are distinct
  // types, so int32 5 and int64 5 are not equal.
  friend bool operator==(const EncodableValue& a, const EncodableValue& b) {
    return a.value_ == b.value_;
  }

 private:
  Variant value_;
};

}  // namespace korvanta
