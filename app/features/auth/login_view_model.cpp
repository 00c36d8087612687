/*
 * Runs sign-in from the form's submit to the move to the start page. A submit checks both fields,
 * then starts a coroutine that holds the loading flag while the auth notifier works and ends in
 * either a snack bar notice or a route change. The loading flag also blocks a second submit and
 * the link to registration.
 */
#include "login_view_model.h"

#include <QPointer>

#include "app/composition/provider_container.h"
#include "app/state/auth_notifier.h"
#include "app_context.h"
#include "auth_form_rules.h"

namespace korvanta::app {

LoginViewModel::LoginViewModel(QObject* parent) : ViewModel(parent) {}

void LoginViewModel::setShowPassword(bool show) {
  if (show == showPassword_) return;
  showPassword_ = show;
  emit showPasswordChanged();
}

void LoginViewModel::setLoading(bool loading) {
  if (loading == loading_) return;
  loading_ = loading;
  emit loadingChanged();
}

// Both checks run before the signal, so the two messages change together in one update.
bool LoginViewModel::validate(const QString& username, const QString& password) {
  usernameError_ = loginUsernameError(username);
  passwordError_ = loginPasswordError(password);
  emit errorsChanged();
  return usernameError_.isEmpty() && passwordError_.isEmpty();
}

void LoginViewModel::revalidate(const QString& username, const QString& password) {
  if (validating_) validate(username, password);
}

void LoginViewModel::submit(const QString& username, const QString& password) {
  if (loading_) return;
  // Set before validate(), whose errorsChanged also announces this flag.
  validating_ = true;
  if (!validate(username, password)) return;
  signIn(username.toStdString(), password.toStdString());
}

// Takes the strings by value because the coroutine outlives the call that started it; the Task
// that submit() drops keeps running.
QCoro::Task<> LoginViewModel::signIn(std::string username, std::string password) {
  QPointer<LoginViewModel> self(this);
  setLoading(true);
  std::exception_ptr failure;
  try {
    auto task = container().auth().login(std::move(username),
                                                                 std::move(password));
    co_await std::move(task);
  } catch (...) {
    failure = std::current_exception();
  }
  // The form may have been destroyed during the wait, so no member may be touched before this
  // check.
  if (!self) co_return;
  if (failure) {
    // Cleared first, so a failing notice cannot leave the form locked.
    setLoading(false);
    app().snackBar()->show(loginErrorText(failure));
    co_return;
  }
  setLoading(false);
  app().router()->go("/");
}

void LoginViewModel::forgotPassword() { app().snackBar()->show(tr(kForgotPasswordNotice)); }

void LoginViewModel::openRegister() {
  if (!loading_) app().router()->go("/register");
}

}  // namespace korvanta::app
