#pragma once
// Failures the app module raises itself. Each carries the text a screen shows (`message`);
// the text form (`toString`, also `what`) is the class name, ": " and the message.
#include <stdexcept>
#include <string>

namespace korvanta::app {

class AppException : public std::exception {
 public:
  explicit AppException(std::string message)
      : message_(std::move(message)), text_("AppException: " + message_) {}

  const std::string& message() const noexcept { return message_; }
  const std::string& toString() const noexcept { return text_; }
  const char* what() const noexcept override { return text_.c_str(); }
  virtual const char* className() const noexcept { return "AppException"; }

 protected:
  AppException(const char* className, std::string message)
      : message_(std::move(message)), text_(std::string(className) + ": " + message_) {}

 private:
  std::string message_;
  std::string text_;
};

#define KORVANTA_APP_EXCEPTION(Name)                                      \
  class Name : public AppException {                                      \
   public:                                                                \
    explicit Name(std::string message)                                    \
        : AppException(#Name, std::move(message)) {}                      \
    const char* className() const noexcept override { return #Name; }     \
  };

KORVANTA_APP_EXCEPTION(GenericAppException)
KORVANTA_APP_EXCEPTION(AuthSessionExpired)
KORVANTA_APP_EXCEPTION(NetworkException)
KORVANTA_APP_EXCEPTION(StorageException)
KORVANTA_APP_EXCEPTION(ParseException)
KORVANTA_APP_EXCEPTION(VpnException)
KORVANTA_APP_EXCEPTION(PermissionException)

#undef KORVANTA_APP_EXCEPTION

// Rejected sign-in or registration, forbidden subscription: keeps the HTTP status.
class AuthException : public AppException {
 public:
  AuthException(std::string message, int statusCode)
      : AppException("AuthException", std::move(message)), statusCode_(statusCode) {}
  const char* className() const noexcept override { return "AuthException"; }
  int statusCode() const noexcept { return statusCode_; }

 private:
  int statusCode_;
};

}  // namespace korvanta::app
