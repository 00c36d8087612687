/*
 * Exposes the registration form to QML as read-only state plus three invokable actions; the eye
 * toggle is the one writable property. The four error texts share one change signal because a
 * check recomputes them together. QML passes the field contents in with each call, so the typed
 * passwords are not kept as members here.
 */
#pragma once
// The registration form: four fields with their errors (shown once the form was
// submitted, then kept current while the user edits), the shared eye toggle and the
// running request.
#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "view_model.h"

namespace korvanta::app {

class RegisterViewModel : public ViewModel {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
  Q_PROPERTY(bool showPassword READ showPassword WRITE setShowPassword NOTIFY showPasswordChanged)
  Q_PROPERTY(QString usernameError READ usernameError NOTIFY errorsChanged)
  Q_PROPERTY(QString emailError READ emailError NOTIFY errorsChanged)
  Q_PROPERTY(QString passwordError READ passwordError NOTIFY errorsChanged)
  Q_PROPERTY(QString confirmError READ confirmError NOTIFY errorsChanged)

 public:
  // Marked for translation here and translated by tr() when shown, so the notice follows the
  // current language.
  static constexpr const char* kMismatchNotice = QT_TR_NOOP("两次输入的密码不一致");

  explicit RegisterViewModel(QObject* parent = nullptr);

  bool loading() const { return loading_; }
  bool showPassword() const { return showPassword_; }
  void setShowPassword(bool show);
  QString usernameError() const { return usernameError_; }
  QString emailError() const { return emailError_; }
  QString passwordError() const { return passwordError_; }
  QString confirmError() const { return confirmError_; }

  // Takes all four fields even when one was edited, since the confirmation rule depends on the
  // password as well.
  Q_INVOKABLE void revalidate(const QString& username, const QString& email,
                              const QString& password, const QString& confirmation);
  Q_INVOKABLE void submit(const QString& username, const QString& email, const QString& password,
                          const QString& confirmation);
  Q_INVOKABLE void openLogin();

 signals:
  void loadingChanged();
  void showPasswordChanged();
  void errorsChanged();

 private:
  bool validate(const QString& username, const QString& email, const QString& password,
                const QString& confirmation);
  void setLoading(bool loading);
  // Takes copies, which must stay valid in the coroutine after submit() has returned.
  QCoro::Task<> registerAccount(std::string username, std::string password, std::string email);

  bool loading_ = false;
  bool showPassword_ = false;
  // Turned on by the first submit that finds no request running and not turned off again; it gates
  // revalidate().
  bool validating_ = false;
  // In these four texts, empty means that the field passed its last check or has not been checked
  // yet.
  QString usernameError_;
  QString emailError_;
  QString passwordError_;
  QString confirmError_;
};

}  // namespace korvanta::app
