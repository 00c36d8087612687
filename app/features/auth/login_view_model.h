#pragma once
// The sign-in form: field errors (shown once the form was submitted, then kept current
// while the user edits), the eye toggle and the running request.
#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "view_model.h"

namespace korvanta::app {

class LoginViewModel : public ViewModel {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
  Q_PROPERTY(bool showPassword READ showPassword WRITE setShowPassword NOTIFY showPasswordChanged)
  Q_PROPERTY(QString usernameError READ usernameError NOTIFY errorsChanged)
  Q_PROPERTY(QString passwordError READ passwordError NOTIFY errorsChanged)
  Q_PROPERTY(bool validating READ validating NOTIFY errorsChanged)

 public:
  static constexpr const char* kForgotPasswordNotice = QT_TR_NOOP("请联系管理员重置密码");

  explicit LoginViewModel(QObject* parent = nullptr);

  bool loading() const { return loading_; }
  bool showPassword() const { return showPassword_; }
  void setShowPassword(bool show);
  QString usernameError() const { return usernameError_; }
  QString passwordError() const { return passwordError_; }
  bool validating() const { return validating_; }

  // Re-checks the fields after an edit, once the form has been submitted.
  Q_INVOKABLE void revalidate(const QString& username, const QString& password);
  // Checks the form and, when it is valid and nothing runs yet, signs in.
  Q_INVOKABLE void submit(const QString& username, const QString& password);
  Q_INVOKABLE void forgotPassword();
  Q_INVOKABLE void openRegister();

 signals:
  void loadingChanged();
  void showPasswordChanged();
  void errorsChanged();

 private:
  bool validate(const QString& username, const QString& password);
  void setLoading(bool loading);
  QCoro::Task<> signIn(std::string username, std::string password);

  bool loading_ = false;
  bool showPassword_ = false;
  bool validating_ = false;
  QString usernameError_;
  QString passwordError_;
};

}  // namespace korvanta::app
