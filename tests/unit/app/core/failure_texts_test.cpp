#include "app/base/core/failure_texts.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "app/base/core/app_exception.h"

namespace korvanta::app {
namespace {

template <typename E, typename... Args>
std::exception_ptr failureOf(Args... args) {
  return std::make_exception_ptr(E(args...));
}

std::exception_ptr notAnException() { return std::make_exception_ptr(42); }

TEST(FailureTexts, EachScreenWordsEachFailureAsItsTableSays) {
  const struct {
    const char* what;
    FailureTexts table;
    std::exception_ptr failure;
    const char* text;
  } cases[] = {
      // Sign-in: the status picks the wording; other failures keep the server's reason.
      {"login 401", failure_texts::kLogin, failureOf<AuthException>("bad credentials", 401),
       "用户名或密码错误"},
      {"login 429", failure_texts::kLogin, failureOf<AuthException>("slow down", 429),
       "请求过于频繁，请稍后再试"},
      {"login other status", failure_texts::kLogin, failureOf<AuthException>("账号已停用", 403),
       "账号已停用"},
      {"login network", failure_texts::kLogin, failureOf<NetworkException>("timed out"),
       "网络错误：timed out\n请确认服务端是否运行且 API 地址正确"},
      {"login app", failure_texts::kLogin, failureOf<StorageException>("disk full"), "disk full"},
      {"login plain", failure_texts::kLogin, failureOf<std::runtime_error>("boom"),
       "登录失败：boom"},
      {"login unknown", failure_texts::kLogin, notAnException(), "登录失败：unknown error"},
      // Registration words the same statuses its own way.
      {"register 401", failure_texts::kRegister, failureOf<AuthException>("x", 401), "账号或密码错误"},
      {"register 403", failure_texts::kRegister, failureOf<AuthException>("x", 403),
       "服务器已关闭注册"},
      {"register 409", failure_texts::kRegister, failureOf<AuthException>("x", 409),
       "该用户名已被占用"},
      {"register network", failure_texts::kRegister, failureOf<NetworkException>("refused"),
       "网络错误：refused"},
      {"register plain", failure_texts::kRegister, failureOf<std::logic_error>("odd"),
       "注册失败：odd"},
      // Node reload: anything not ours reads as an unreachable server.
      {"reload app", failure_texts::kNodeReload, failureOf<NetworkException>("HTTP 502"),
       "获取节点失败：HTTP 502"},
      {"reload plain", failure_texts::kNodeReload, failureOf<std::runtime_error>("internal"),
       "获取节点失败：无法连接服务器，请稍后重试"},
      {"reload none", failure_texts::kNodeReload, nullptr, "获取节点失败：未知错误"},
      // Subscriptions show the full text form, class name included.
      {"add", failure_texts::kSubscriptionAdd, failureOf<NetworkException>("拉取订阅失败: timeout"),
       "添加失败: NetworkException: 拉取订阅失败: timeout"},
      {"refresh plain", failure_texts::kSubscriptionRefresh, failureOf<std::runtime_error>("eof"),
       "刷新失败: eof"},
      {"refresh unknown", failure_texts::kSubscriptionRefresh, notAnException(), "刷新失败: 未知错误"},
      // The account's own link: a user-meant text as is, a network failure as advice.
      {"link generic", failure_texts::kSubscriptionLink, failureOf<GenericAppException>("未开通"),
       "未开通"},
      {"link auth", failure_texts::kSubscriptionLink, failureOf<AuthException>("forbidden", 403),
       "forbidden"},
      {"link network", failure_texts::kSubscriptionLink, failureOf<NetworkException>("x"),
       "无法连接服务器，请检查网络"},
      {"link parse", failure_texts::kSubscriptionLink, failureOf<ParseException>("bad json"),
       "获取失败：ParseException: bad json"},
      {"link unknown", failure_texts::kSubscriptionLink, notAnException(), "获取失败：未知错误"},
      // Connect: the service's refusal keeps its code, which the run log matches.
      {"connect platform", failure_texts::kConnect, failureOf<PlatformException>("START", "no tun"),
       "连接失败: PlatformException(START, no tun)"},
      {"connect vpn", failure_texts::kConnect, failureOf<VpnException>("core missing"),
       "连接失败: VpnException: core missing"},
      {"prize confirm", failure_texts::kPrizeConfirm, failureOf<NetworkException>("gone"),
       "领取失败: gone"},
      {"screen action", failure_texts::kScreenAction, notAnException(), "未知错误"},
      {"settings", failure_texts::kSaveSettings, failureOf<StorageException>("read-only"),
       "保存设置失败: StorageException: read-only"},
      {"autostart", failure_texts::kAutostart, failureOf<std::runtime_error>("no folder"),
       "开机自启设置失败: no folder"},
      {"cli login", failure_texts::kCliLogin, failureOf<AuthException>("invalid password", 401),
       "登录失败: invalid password"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(failureText(c.failure, c.table), c.text);
  }
}

TEST(FailureTexts, OutsideTextIsFilledInOnceAndAsWritten) {
  // A server's reason that looks like a placeholder is not expanded again.
  EXPECT_EQ(failureText(failureOf<NetworkException>("{text} {message}"), failure_texts::kLogin),
            "网络错误：{text} {message}\n请确认服务端是否运行且 API 地址正确");
  const FailureTextRow rows[] = {{kAnyException, 0, "a {b} {message"}};
  EXPECT_EQ(failureText(failureOf<std::runtime_error>("x"), rows), "a {b} {message");
}

TEST(FailureTexts, AFailureNoRowCoversKeepsItsTextForm) {
  const FailureTextRow rows[] = {{kNetworkFailure, 0, "offline"}};
  EXPECT_EQ(failureText(failureOf<AuthException>("denied", 403), rows), "AuthException: denied");
  EXPECT_EQ(failureText(nullptr, rows), "");
}

TEST(PlatformException, IsAnAppExceptionWithTheServicesTextForm) {
  try {
    throw PlatformException("START", "xray exited immediately");
  } catch (const AppException& e) {
    EXPECT_STREQ(e.className(), "PlatformException");
    EXPECT_EQ(e.message(), "xray exited immediately");
    EXPECT_EQ(e.toString(), "PlatformException(START, xray exited immediately)");
    EXPECT_STREQ(e.what(), "PlatformException(START, xray exited immediately)");
    EXPECT_EQ(dynamic_cast<const PlatformException&>(e).code(), "START");
  }
  EXPECT_EQ(classifyFailure(failureOf<PlatformException>("E", "m")).kind, kPlatformFailure);
}

}  // namespace
}  // namespace korvanta::app
