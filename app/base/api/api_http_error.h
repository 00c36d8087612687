#pragma once
// A failed operator API exchange as the HTTP client reports it: either a response whose
// status lies outside 200..299 (status and decoded body kept), or no response at all
// (time-out, refused connection, broken transfer). `description` is the client's own text.
#include <optional>
#include <stdexcept>
#include <string>

#include "app/base/core/json.h"

namespace korvanta::app {

class ApiHttpError : public std::runtime_error {
 public:
  ApiHttpError(std::optional<int> status, Json body, std::string description)
      : std::runtime_error(description),
        status_(status),
        body_(std::move(body)),
        description_(std::move(description)) {}

  // Absent when no response arrived.
  const std::optional<int>& status() const noexcept { return status_; }
  // The response body: its JSON when it parses, else its text; null when empty or absent.
  const Json& body() const noexcept { return body_; }
  const std::string& description() const noexcept { return description_; }

 private:
  std::optional<int> status_;
  Json body_;
  std::string description_;
};

// Response bytes as the client hands them on: empty gives null, JSON text its value,
// anything else the text itself.
Json decodeResponseBody(const std::string& bytes);

// The server's explanation of a failure: the body's "error" text (also inside a body that
// is JSON text), else the client's description, else "未知错误".
std::string serverMessage(const ApiHttpError& error);

// The failure that sign-in and registration raise for `error`: GenericAppException for
// 400 and 429, AuthException for 401, 403 and 409, NetworkException otherwise.
[[noreturn]] void throwSignInFailure(const ApiHttpError& error);

}  // namespace korvanta::app
