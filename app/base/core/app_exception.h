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
  struct OwnText {};
  AppException(OwnText, std::string message, std::string text)
      : message_(std::move(message)), text_(std::move(text)) {}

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

// The VPN service answered a call with an error (or does not know the method). The text
// form is "PlatformException(code, message)", as the run log has always written it.
class PlatformException : public AppException {
 public:
  static constexpr const char* kNotImplemented = "NOT_IMPLEMENTED";

  PlatformException(std::string code, std::string message)
      : AppException(OwnText{}, message, describe(code, message)), code_(std::move(code)) {}
  const char* className() const noexcept override { return "PlatformException"; }
  const std::string& code() const noexcept { return code_; }

  static std::string describe(const std::string& code, const std::string& message) {
    return "PlatformException(" + code + ", " + message + ")";
  }

 private:
  std::string code_;
};

}  // namespace korvanta::app
