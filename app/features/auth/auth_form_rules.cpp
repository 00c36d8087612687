#include "auth_form_rules.h"

#include <QList>

#include "app/base/core/app_exception.h"

namespace korvanta::app {

namespace {

bool hasAsciiLetter(const QString& text) {
  for (const QChar c : text)
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return true;
  return false;
}

bool hasDigit(const QString& text) {
  for (const QChar c : text)
    if (c >= '0' && c <= '9') return true;
  return false;
}

// Lengths count characters as the user sees them (code points), not UTF-16 units.
qsizetype characterCount(const QString& text) { return text.toUcs4().size(); }

QString fromStd(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

QString loginUsernameError(const QString& username) {
  return username.trimmed().isEmpty() ? QStringLiteral("请输入用户名") : QString();
}

QString loginPasswordError(const QString& password) {
  return password.isEmpty() ? QStringLiteral("请输入密码") : QString();
}

QString registerUsernameError(const QString& username) {
  const QString name = username.trimmed();
  if (name.isEmpty()) return QStringLiteral("请输入用户名");
  const qsizetype length = characterCount(name);
  if (length < 2 || length > 32) return QStringLiteral("用户名长度需在 2~32 之间");
  return {};
}

QString registerEmailError(const QString& email) {
  const QString address = email.trimmed();
  if (address.isEmpty()) return {};
  if (!address.contains('@') || !address.contains('.')) return QStringLiteral("邮箱格式不正确");
  return {};
}

QString registerPasswordError(const QString& password) {
  if (password.isEmpty()) return QStringLiteral("请输入密码");
  if (characterCount(password) < 8) return QStringLiteral("密码至少 8 位");
  if (!hasAsciiLetter(password) || !hasDigit(password))
    return QStringLiteral("需同时包含字母与数字");
  return {};
}

QString registerConfirmError(const QString& password, const QString& confirmation) {
  if (confirmation.isEmpty()) return QStringLiteral("请再次输入密码");
  if (confirmation != password) return QStringLiteral("两次输入不一致");
  return {};
}

QString loginErrorText(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const AuthException& e) {
    if (e.statusCode() == 401) return QStringLiteral("用户名或密码错误");
    if (e.statusCode() == 429) return QStringLiteral("请求过于频繁，请稍后再试");
    return fromStd(e.message());
  } catch (const NetworkException& e) {
    return QStringLiteral("网络错误：") + fromStd(e.message()) +
           QStringLiteral("\n请确认服务端是否运行且 API 地址正确");
  } catch (const AppException& e) {
    return fromStd(e.message());
  } catch (const std::exception& e) {
    return QStringLiteral("登录失败：") + QString::fromUtf8(e.what());
  } catch (...) {
    return QStringLiteral("登录失败：unknown error");
  }
}

QString registerErrorText(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const AuthException& e) {
    switch (e.statusCode()) {
      case 401: return QStringLiteral("账号或密码错误");
      case 403: return QStringLiteral("服务器已关闭注册");
      case 409: return QStringLiteral("该用户名已被占用");
      case 429: return QStringLiteral("请求过于频繁，请稍后再试");
      default: return fromStd(e.message());
    }
  } catch (const NetworkException& e) {
    return QStringLiteral("网络错误：") + fromStd(e.message());
  } catch (const AppException& e) {
    return fromStd(e.message());
  } catch (const std::exception& e) {
    return QStringLiteral("注册失败：") + QString::fromUtf8(e.what());
  } catch (...) {
    return QStringLiteral("注册失败：unknown error");
  }
}

}  // namespace korvanta::app
