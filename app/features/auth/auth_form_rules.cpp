/*
 * Checks form input field by field and turns failed requests into notices, keeping no state, so
 * the view models can run the checks again after any edit. Within a check the tests run from
 * missing to malformed, and the first one that fails picks the text. The failure notices come from
 * failureText, given a different table of texts for sign-in and for registration.
 */
#include "auth_form_rules.h"

#include <QCoreApplication>
#include <QList>

#include "app/base/core/failure_texts.h"

namespace korvanta::app {

namespace {

// Compares ranges instead of calling QChar::isLetter, so "é" or "中" does not count as a letter.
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
  return username.trimmed().isEmpty() ? QCoreApplication::translate("auth", "请输入用户名")
                                      : QString();
}

QString loginPasswordError(const QString& password) {
  return password.isEmpty() ? QCoreApplication::translate("auth", "请输入密码") : QString();
}

// The length is taken after trimming: " a " counts as 1 and is rejected, while 2 and 32 are both
// still accepted.
QString registerUsernameError(const QString& username) {
  const QString name = username.trimmed();
  if (name.isEmpty()) return QCoreApplication::translate("auth", "请输入用户名");
  const qsizetype length = characterCount(name);
  if (length < 2 || length > 32)
    return QCoreApplication::translate("auth", "用户名长度需在 2~32 之间");
  return {};
}

QString registerEmailError(const QString& email) {
  const QString address = email.trimmed();
  if (address.isEmpty()) return {};
  if (!address.contains('@') || !address.contains('.'))
    return QCoreApplication::translate("auth", "邮箱格式不正确");
  return {};
}

// Nothing is trimmed, so spaces count towards the eight: "abcdefg1" passes, "abcdefgh" fails for
// lack of a digit.
QString registerPasswordError(const QString& password) {
  if (password.isEmpty()) return QCoreApplication::translate("auth", "请输入密码");
  if (characterCount(password) < 8) return QCoreApplication::translate("auth", "密码至少 8 位");
  if (!hasAsciiLetter(password) || !hasDigit(password))
    return QCoreApplication::translate("auth", "需同时包含字母与数字");
  return {};
}

QString registerConfirmError(const QString& password, const QString& confirmation) {
  if (confirmation.isEmpty()) return QCoreApplication::translate("auth", "请再次输入密码");
  if (confirmation != password) return QCoreApplication::translate("auth", "两次输入不一致");
  return {};
}

QString loginErrorText(std::exception_ptr error) {
  return fromStd(failureText(error, failure_texts::kLogin));
}

QString registerErrorText(std::exception_ptr error) {
  return fromStd(failureText(error, failure_texts::kRegister));
}

}  // namespace korvanta::app
