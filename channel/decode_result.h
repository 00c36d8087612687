#pragma once

// The outcome of decoding untrusted bytes: a value, or a text saying what was wrong.
// Decoders return this instead of throwing so a hostile message can never unwind
// through a messenger.

#include <string>
#include <utility>

namespace korvanta {

template <typename T>
class DecodeResult {
 public:
  static DecodeResult success(T value) { return DecodeResult(std::move(value), {}, true); }
  static DecodeResult failure(std::string error) {
    return DecodeResult(T(), std::move(error), false);
  }

  bool ok() const { return ok_; }
  explicit operator bool() const { return ok_; }

  // A default value unless ok().
  const T& value() const& { return value_; }
  T& value() & { return value_; }
  T&& value() && { return std::move(value_); }

  // Empty when ok().
  const std::string& error() const { return error_; }

 private:
  // A plain member rather than std::optional: T is always default-constructible here,
  // and GCC 12 reports false "maybe uninitialized" warnings for optional<variant>.
  DecodeResult(T value, std::string error, bool ok)
      : value_(std::move(value)), error_(std::move(error)), ok_(ok) {}

  T value_;
  std::string error_;
  bool ok_;
};

}  // namespace korvanta
