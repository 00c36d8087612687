#pragma once
// What a failure reads as to the user. Every screen and CLI command that shows a failure
// names one of the tables below; which row applies is decided here only, so two screens
// never word the same failure differently by accident.
#include <exception>
#include <span>
#include <string>
#include <string_view>

namespace korvanta::app {

// What was thrown, as a bit so that a row can cover several.
enum FailureKind : unsigned {
  kNoFailure = 1u << 0,         // no exception at all
  kAuthFailure = 1u << 1,       // AuthException (it carries an HTTP status)
  kNetworkFailure = 1u << 2,    // NetworkException
  kGenericFailure = 1u << 3,    // GenericAppException: a text meant for the user
  kPlatformFailure = 1u << 4,   // PlatformException: the VPN service refused a call
  kOtherAppFailure = 1u << 5,   // any other AppException
  kPlainFailure = 1u << 6,      // a std::exception that is not ours
  kUnknownFailure = 1u << 7,    // anything else
};
inline constexpr unsigned kAnyAppFailure =
    kAuthFailure | kNetworkFailure | kGenericFailure | kPlatformFailure | kOtherAppFailure;
inline constexpr unsigned kAnyException = kAnyAppFailure | kPlainFailure;

// One row: the kinds it covers, the HTTP status it needs (0: any) and the text. In the
// text, "{message}" stands for the failure's own message (an AppException's message, any
// other exception's what()) and "{text}" for its full text form (an AppException's
// toString, e.g. "NetworkException: timed out"). The text is a literal marked with
// QT_TRANSLATE_NOOP("failure", ...), looked up in the chosen language when shown.
struct FailureTextRow {
  unsigned kinds;
  int status;
  const char* text;
};
using FailureTexts = std::span<const FailureTextRow>;

struct Failure {
  FailureKind kind = kNoFailure;
  int status = 0;
  std::string message;
  std::string text;
};
Failure classifyFailure(std::exception_ptr failure);

// The first row that covers `failure`, filled in; the failure's text form when no row does.
std::string failureText(std::exception_ptr failure, FailureTexts table);
std::string failureText(const Failure& failure, FailureTexts table);

namespace failure_texts {

extern const FailureTexts kLogin;             // the sign-in form
extern const FailureTexts kRegister;          // the registration form
extern const FailureTexts kNodeReload;        // fetching the account's nodes (servers screen)
extern const FailureTexts kSubscriptionAdd;   // adding a subscription (window and CLI)
extern const FailureTexts kSubscriptionRefresh;
extern const FailureTexts kSubscriptionLink;  // the account's own subscription link
extern const FailureTexts kScreenAction;      // a screen action that shows the bare reason
extern const FailureTexts kPrizeConfirm;      // confirming a daily prize draw
extern const FailureTexts kSaveSettings;      // storing a changed setting
extern const FailureTexts kAutostart;         // switching start-on-boot
extern const FailureTexts kConnect;           // the connect button
extern const FailureTexts kCliLogin;          // korvanta-cli login

}  // namespace failure_texts

}  // namespace korvanta::app
