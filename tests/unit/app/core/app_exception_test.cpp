#include "app/base/core/app_exception.h"

#include <gtest/gtest.h>

#include <functional>

namespace korvanta::app {
namespace {

TEST(AppException, PrintsClassNameColonAndMessage) {
  const struct {
    std::function<void()> raise;
    const char* text;
  } cases[] = {
      {[] { throw NetworkException("拉取订阅失败: timeout"); },
       "NetworkException: 拉取订阅失败: timeout"},
      {[] { throw VpnException("启动失败: nope"); }, "VpnException: 启动失败: nope"},
      {[] { throw StorageException("LocalStorage 未初始化"); },
       "StorageException: LocalStorage 未初始化"},
      {[] { throw PermissionException("用户未授予 VPN 权限"); },
       "PermissionException: 用户未授予 VPN 权限"},
      {[] { throw GenericAppException("x"); }, "GenericAppException: x"},
      {[] { throw AuthSessionExpired("登录已过期"); }, "AuthSessionExpired: 登录已过期"},
      {[] { throw ParseException("bad link"); }, "ParseException: bad link"},
      {[] { throw AuthException("forbidden", 403); }, "AuthException: forbidden"},
      {[] { throw AppException("plain"); }, "AppException: plain"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      c.raise();
      ADD_FAILURE() << "nothing thrown";
    } catch (const AppException& e) {
      EXPECT_EQ(e.toString(), c.text);
      EXPECT_STREQ(e.what(), c.text);
      // The message alone is what a screen shows.
      const std::string expectedMessage = std::string(c.text).substr(
          std::string(c.text).find(": ") + 2);
      EXPECT_EQ(e.message(), expectedMessage);
    }
  }
}

TEST(AuthException, KeepsItsStatusCode) {
  for (int status : {401, 403, 409}) {
    SCOPED_TRACE(status);
    try {
      throw AuthException("rejected", status);
    } catch (const AppException& e) {
      const auto* auth = dynamic_cast<const AuthException*>(&e);
      ASSERT_NE(auth, nullptr);
      EXPECT_EQ(auth->statusCode(), status);
      EXPECT_EQ(auth->message(), "rejected");
      EXPECT_STREQ(auth->className(), "AuthException");
    }
  }
}

}  // namespace
}  // namespace korvanta::app
