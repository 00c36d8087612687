#pragma once
// The sign-in and registration forms' rules: what each field accepts (an empty text
// means valid) and the notice a failed request turns into.
#include <QString>
#include <exception>

namespace korvanta::app {

// Sign-in form.
QString loginUsernameError(const QString& username);
QString loginPasswordError(const QString& password);

// Registration form.
QString registerUsernameError(const QString& username);
QString registerEmailError(const QString& email);
QString registerPasswordError(const QString& password);
QString registerConfirmError(const QString& password, const QString& confirmation);

// The notice for a failed sign-in or registration, by the failure's type and status.
QString loginErrorText(std::exception_ptr error);
QString registerErrorText(std::exception_ptr error);

}  // namespace korvanta::app
