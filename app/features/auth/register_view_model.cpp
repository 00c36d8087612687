/*
 * Runs account creation from the form's submit to the move to the start page. A submit records
 * that live checking is on, checks the fields and hands them to a coroutine that waits for the
 * auth notifier. While that request runs, the loading flag turns away further submits and the link
 * back to sign-in. Failures caught in the coroutine end as a snack bar notice, with the form
 * usable again.
 */
#include "register_view_model.h"

#include <QPointer>

#include "app/composition/provider_container.h"
#include "app/state/auth_notifier.h"
#include "app_context.h"
#include "auth_form_rules.h"

namespace korvanta::app {

RegisterViewModel::RegisterViewModel(QObject* parent) : ViewModel(parent) {}

void RegisterViewModel::setShowPassword(bool show) {
  if (show == showPassword_) return;
  showPassword_ = show;
  emit showPasswordChanged();
}

void RegisterViewModel::setLoading(bool loading) {
  if (loading == loading_) return;
  loading_ = loading;
  emit loadingChanged();
}

// Evaluates the four rules without stopping at the first failure, so every field shows its own
// message at once. The confirmation is compared with the current password, so editing the password
// alone can change the confirmation's error.
bool RegisterViewModel::validate(const QString& username, const QString& email,
                                 const QString& password, const QString& confirmation) {
  usernameError_ = registerUsernameError(username);
  emailError_ = registerEmailError(email);
  passwordError_ = registerPasswordError(password);
  confirmError_ = registerConfirmError(password, confirmation);
  emit errorsChanged();
  return usernameError_.isEmpty() && emailError_.isEmpty() && passwordError_.isEmpty() &&
         confirmError_.isEmpty();
}

void RegisterViewModel::revalidate(const QString& username, const QString& email,
                                   const QString& password, const QString& confirmation) {
  // Until the first submit this does nothing, so a half-typed form shows no errors.
  if (validating_) validate(username, email, password, confirmation);
}

void RegisterViewModel::submit(const QString& username, const QString& email,
                               const QString& password, const QString& confirmation) {
  if (loading_) return;
  validating_ = true;
  if (!validate(username, email, password, confirmation)) return;
  if (password != confirmation) {
    app().snackBar()->show(tr(kMismatchNotice));
    return;
  }
  registerAccount(username.toStdString(), password.toStdString(), email.trimmed().toStdString());
}

QCoro::Task<> RegisterViewModel::registerAccount(std::string username, std::string password,
                                                 std::string email) {
  // Guards the resume after co_await: the QPointer turns null if the view model is destroyed while
  // the request is pending, and the coroutine then ends without touching it.
  QPointer<RegisterViewModel> self(this);
  setLoading(true);
  std::exception_ptr failure;
  try {
    auto task = container().auth().registerAccount(
        std::move(username), std::move(password), std::move(email));
    co_await std::move(task);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!self) co_return;
  // Unlocks the form on both outcomes, before the notice or the route change.
  setLoading(false);
  if (failure) {
    app().snackBar()->show(registerErrorText(failure));
    co_return;
  }
  app().router()->go("/");
}

void RegisterViewModel::openLogin() {
  if (!loading_) app().router()->go("/login");
}

}  // namespace korvanta::app
