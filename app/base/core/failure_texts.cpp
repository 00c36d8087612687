/*
 * Turns a caught exception into the sentence a user sees. classifyFailure reduces it to one kind
 * bit, an HTTP status and two texts; failureText then scans a table from the top and fills in the
 * first row that matches. The order of rows therefore carries meaning: a narrow row has to stand
 * above a broader one that also covers its kind. The public tables are spans over constant arrays
 * in this file, so they own nothing and stay valid while the program runs.
 */
#include "app/base/core/failure_texts.h"

#include <algorithm>
#include <array>

#include "app/base/core/app_exception.h"
#include "app/base/core/user_text.h"

namespace korvanta::app {

Failure classifyFailure(std::exception_ptr failure) {
  // A null pointer means nothing was thrown and gives kNoFailure with empty texts; rethrowing a
  // null pointer is not allowed.
  if (!failure) return {};
  try {
    // Rethrowing is how the type behind the pointer is found. Handlers are tried in order, so the
    // derived classes stand before AppException, and AppException before std::exception; otherwise
    // the base would catch them first. The strings are copied into the result, which may outlive
    // the exception.
    std::rethrow_exception(failure);
  } catch (const AuthException& e) {
    return {kAuthFailure, e.statusCode(), e.message(), e.toString()};
  } catch (const NetworkException& e) {
    return {kNetworkFailure, 0, e.message(), e.toString()};
  } catch (const GenericAppException& e) {
    return {kGenericFailure, 0, e.message(), e.toString()};
  } catch (const PlatformException& e) {
    return {kPlatformFailure, 0, e.message(), e.toString()};
  } catch (const AppException& e) {
    return {kOtherAppFailure, 0, e.message(), e.toString()};
  } catch (const std::exception& e) {
    return {kPlainFailure, 0, e.what(), e.what()};
  } catch (...) {
    return {kUnknownFailure, 0, "unknown error", "unknown error"};
  }
}

namespace {

// One pass, so a message that itself holds "{text}" is shown as written.
std::string fillIn(std::string_view pattern, const Failure& failure) {
  static constexpr std::string_view kMessage = "{message}";
  static constexpr std::string_view kText = "{text}";
  std::string out;
  out.reserve(pattern.size() + failure.text.size());
  while (!pattern.empty()) {
    const std::size_t brace = pattern.find('{');
    // Without a brace, substr takes the whole remainder and the loop ends on the next line.
    out += pattern.substr(0, brace);
    if (brace == std::string_view::npos) break;
    pattern.remove_prefix(brace);
    if (pattern.starts_with(kMessage)) {
      out += failure.message;
      pattern.remove_prefix(kMessage.size());
    } else if (pattern.starts_with(kText)) {
      out += failure.text;
      pattern.remove_prefix(kText.size());
    } else {
      // An unknown placeholder stays as written. Dropping just the brace still moves the scan
      // forward, so the loop ends.
      out += '{';
      pattern.remove_prefix(1);
    }
  }
  return out;
}

}  // namespace

std::string failureText(const Failure& failure, FailureTexts table) {
  const auto row = std::find_if(table.begin(), table.end(), [&](const FailureTextRow& r) {
    // Status 0 in a row matches any status. With kLogin, an AuthException of status 403 skips the
    // 401 and 429 rows, shares no bit with the network row, and stops at the kAnyAppFailure row,
    // which shows its message.
    return (r.kinds & failure.kind) != 0 && (r.status == 0 || r.status == failure.status);
  });
  // Translated before filling in, so the failure's own message is never looked up.
  return row == table.end() ? failure.text : fillIn(translate("failure", row->text), failure);
}

std::string failureText(std::exception_ptr failure, FailureTexts table) {
  return failureText(classifyFailure(failure), table);
}

namespace failure_texts {
namespace {

// kAnyAppFailure includes the auth and network bits, so its row has to stay below theirs or it
// would hide them.
constexpr std::array kLoginRows{
    FailureTextRow{kAuthFailure, 401, QT_TRANSLATE_NOOP("failure", "用户名或密码错误")},
    FailureTextRow{kAuthFailure, 429, QT_TRANSLATE_NOOP("failure", "请求过于频繁，请稍后再试")},
    FailureTextRow{
        kNetworkFailure, 0,
        QT_TRANSLATE_NOOP("failure", "网络错误：{message}\n请确认服务端是否运行且 API 地址正确")},
    FailureTextRow{kAnyAppFailure, 0, "{message}"},
    FailureTextRow{kPlainFailure | kUnknownFailure, 0,
                   QT_TRANSLATE_NOOP("failure", "登录失败：{message}")},
};

// A 400 that throwSignInFailure raised as GenericAppException falls to the "{message}" row and
// shows the server's own words.
constexpr std::array kRegisterRows{
    FailureTextRow{kAuthFailure, 401, QT_TRANSLATE_NOOP("failure", "账号或密码错误")},
    FailureTextRow{kAuthFailure, 403, QT_TRANSLATE_NOOP("failure", "服务器已关闭注册")},
    FailureTextRow{kAuthFailure, 409, QT_TRANSLATE_NOOP("failure", "该用户名已被占用")},
    FailureTextRow{kAuthFailure, 429, QT_TRANSLATE_NOOP("failure", "请求过于频繁，请稍后再试")},
    FailureTextRow{kNetworkFailure, 0, QT_TRANSLATE_NOOP("failure", "网络错误：{message}")},
    FailureTextRow{kAnyAppFailure, 0, "{message}"},
    FailureTextRow{kPlainFailure | kUnknownFailure, 0,
                   QT_TRANSLATE_NOOP("failure", "注册失败：{message}")},
};

// The second row has no placeholder, so the what() text of a foreign exception is not shown. The
// last row serves callers that hold no exception.
constexpr std::array kNodeReloadRows{
    FailureTextRow{kAnyAppFailure, 0, QT_TRANSLATE_NOOP("failure", "获取节点失败：{message}")},
    FailureTextRow{kPlainFailure | kUnknownFailure, 0,
                   QT_TRANSLATE_NOOP("failure", "获取节点失败：无法连接服务器，请稍后重试")},
    FailureTextRow{kNoFailure, 0, QT_TRANSLATE_NOOP("failure", "获取节点失败：未知错误")},
};

// "{text}" keeps the class name, as in "添加失败: NetworkException: timed out". The second row uses
// fixed words because with no exception the text would be empty.
constexpr std::array kSubscriptionAddRows{
    FailureTextRow{kAnyException, 0, QT_TRANSLATE_NOOP("failure", "添加失败: {text}")},
    FailureTextRow{kUnknownFailure | kNoFailure, 0,
                   QT_TRANSLATE_NOOP("failure", "添加失败: 未知错误")},
};

constexpr std::array kSubscriptionRefreshRows{
    FailureTextRow{kAnyException, 0, QT_TRANSLATE_NOOP("failure", "刷新失败: {text}")},
    FailureTextRow{kUnknownFailure | kNoFailure, 0,
                   QT_TRANSLATE_NOOP("failure", "刷新失败: 未知错误")},
};

// By the time the kAnyException row is reached, only platform, other app and plain exceptions are
// left for it.
constexpr std::array kSubscriptionLinkRows{
    FailureTextRow{kGenericFailure | kAuthFailure, 0, "{message}"},
    FailureTextRow{kNetworkFailure, 0, QT_TRANSLATE_NOOP("failure", "无法连接服务器，请检查网络")},
    FailureTextRow{kAnyException, 0, QT_TRANSLATE_NOOP("failure", "获取失败：{text}")},
    FailureTextRow{kUnknownFailure, 0, QT_TRANSLATE_NOOP("failure", "获取失败：未知错误")},
};

// "{message}" leaves out the class name that "{text}" would put in front.
constexpr std::array kScreenActionRows{
    FailureTextRow{kAnyException, 0, "{message}"},
    FailureTextRow{kUnknownFailure, 0, QT_TRANSLATE_NOOP("failure", "未知错误")},
};

constexpr std::array kPrizeConfirmRows{
    FailureTextRow{kAnyException, 0, QT_TRANSLATE_NOOP("failure", "领取失败: {message}")},
    FailureTextRow{kUnknownFailure, 0, QT_TRANSLATE_NOOP("failure", "领取失败: 未知错误")},
};

// An unknown failure can share this row because classifyFailure gives it the text "unknown error".
constexpr std::array kSaveSettingsRows{
    FailureTextRow{kAnyException | kUnknownFailure, 0,
                   QT_TRANSLATE_NOOP("failure", "保存设置失败: {text}")},
};

constexpr std::array kAutostartRows{
    FailureTextRow{kAnyException | kUnknownFailure, 0,
                   QT_TRANSLATE_NOOP("failure", "开机自启设置失败: {text}")},
};

constexpr std::array kConnectRows{
    FailureTextRow{kAnyException | kUnknownFailure, 0,
                   QT_TRANSLATE_NOOP("failure", "连接失败: {text}")},
};

// Unlike kLogin there is no row per status, so a 401 shows the message the exception carries.
constexpr std::array kCliLoginRows{
    FailureTextRow{kAnyException | kUnknownFailure, 0,
                   QT_TRANSLATE_NOOP("failure", "登录失败: {message}")},
};

}  // namespace

// The extern declarations in the header give these constants external linkage; without them, const
// at namespace scope would keep each one private to this file.
const FailureTexts kLogin{kLoginRows};
const FailureTexts kRegister{kRegisterRows};
const FailureTexts kNodeReload{kNodeReloadRows};
const FailureTexts kSubscriptionAdd{kSubscriptionAddRows};
const FailureTexts kSubscriptionRefresh{kSubscriptionRefreshRows};
const FailureTexts kSubscriptionLink{kSubscriptionLinkRows};
const FailureTexts kScreenAction{kScreenActionRows};
const FailureTexts kPrizeConfirm{kPrizeConfirmRows};
const FailureTexts kSaveSettings{kSaveSettingsRows};
const FailureTexts kAutostart{kAutostartRows};
const FailureTexts kConnect{kConnectRows};
const FailureTexts kCliLogin{kCliLoginRows};

}  // namespace failure_texts

}  // namespace korvanta::app
