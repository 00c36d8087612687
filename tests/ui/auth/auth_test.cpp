// The sign-in and registration screens against the dev operator: the form rules, the
// notices for each kind of failure, the busy state and where each screen leads.
#include "tests/ui/support/ui_harness.h"

#include "app/base/core/app_exception.h"
#include "auth_form_rules.h"

namespace korvanta::ui_test {
namespace {

using app::AuthException;
using app::GenericAppException;
using app::NetworkException;

// Starts with a line break because it is appended to the login notice of a network failure; the
// registration notice for the same failure goes without it.
const QString kServerHint = QStringLiteral("\n请确认服务端是否运行且 API 地址正确");

template <typename Error>
std::exception_ptr failure(Error error) {
  // make_exception_ptr stores the static type it is given, so pass the concrete exception. Through
  // a base class the derived part would be sliced off and the notice functions could no longer
  // tell the kinds apart.
  return std::make_exception_ptr(std::move(error));
}

// The same error goes through both screens' functions because they differ. For a 403 or 409 login
// repeats the server's message while registration has its own wording; for a 500 both repeat the
// message. An exception from outside the app's own classes gets a prefix naming the action that
// failed.
TEST(AuthFormRules, FailuresBecomeTheNoticeOfTheirKind) {
  struct Case {
    const char* what;
    std::exception_ptr error;
    QString login;
    QString registration;
  } cases[] = {
      {"401", failure(AuthException("unauthorized", 401)), "用户名或密码错误", "账号或密码错误"},
      {"403", failure(AuthException("registration closed", 403)), "registration closed",
       "服务器已关闭注册"},
      {"409", failure(AuthException("taken", 409)), "taken", "该用户名已被占用"},
      {"429", failure(AuthException("slow down", 429)), "请求过于频繁，请稍后再试",
       "请求过于频繁，请稍后再试"},
      {"500", failure(AuthException("服务器内部错误", 500)), "服务器内部错误", "服务器内部错误"},
      {"network", failure(NetworkException("connection refused")),
       "网络错误：connection refused" + kServerHint, "网络错误：connection refused"},
      {"other app failure", failure(GenericAppException("用户名不能为空")), "用户名不能为空",
       "用户名不能为空"},
      {"foreign", failure(std::runtime_error("boom")), "登录失败：boom", "注册失败：boom"},
  };
  for (const Case& c : cases) {
    // The rows share the two expectations below, so the trace names the row that failed.
    SCOPED_TRACE(c.what);
    EXPECT_EQ(app::loginErrorText(c.error), c.login);
    EXPECT_EQ(app::registerErrorText(c.error), c.registration);
  }
}

// Each row holds four inputs and then the four expected errors. The long names probe the upper
// bound: 26 letters and 6 digits make 32 and pass, while 7 digits make 33 and fail. "1234567" is
// both too short and without a letter, and the length error wins. Chinese characters do not count
// as letters, nor do full-width characters meet the letter-and-digit rule.
TEST(AuthFormRules, RegistrationFields) {
  struct Case {
    const char* username;
    const char* email;
    const char* password;
    const char* confirmation;
    const char* usernameError;
    const char* emailError;
    const char* passwordError;
    const char* confirmError;
  } cases[] = {
      // The smallest valid form; an empty e-mail is accepted.
      {"ab", "", "abcdefg1", "abcdefg1", "", "", "", ""},
      {"  ab  ", "  a@b.c ", "ABCDEFG1", "ABCDEFG1", "", "", "", ""},
      {"", "", "", "", "请输入用户名", "", "请输入密码", "请再次输入密码"},
      {"   ", "x@y", "abcdefgh", "abcdefgx", "请输入用户名", "邮箱格式不正确", "需同时包含字母与数字",
       "两次输入不一致"},
      {"a", "xy.z", "1234567", "1234567", "用户名长度需在 2~32 之间", "邮箱格式不正确", "密码至少 8 位",
       ""},
      {"abcdefghijklmnopqrstuvwxyz012345", "", "12345678", "12345678", "", "", "需同时包含字母与数字",
       ""},
      {"abcdefghijklmnopqrstuvwxyz0123456", "", "密码密码密码密码1", "密码密码密码密码1",
       "用户名长度需在 2~32 之间", "", "需同时包含字母与数字", ""},
      // Lengths count characters, not bytes: two Chinese characters are a valid name.
      {"用户", "", "ｐａｓｓｗｏｒｄ１", "x", "", "", "需同时包含字母与数字", "两次输入不一致"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.username) + " / " + c.password);
    // The literals are decoded from UTF-8 before the call, so the rules see characters: 用户 is six
    // bytes here but a QString of length two.
    EXPECT_EQ(app::registerUsernameError(QString::fromUtf8(c.username)), QString::fromUtf8(c.usernameError));
    EXPECT_EQ(app::registerEmailError(QString::fromUtf8(c.email)), QString::fromUtf8(c.emailError));
    EXPECT_EQ(app::registerPasswordError(QString::fromUtf8(c.password)), QString::fromUtf8(c.passwordError));
    // This rule needs both values because it compares them. It does not judge the password itself:
    // "1234567" repeated correctly gets only the password error.
    EXPECT_EQ(app::registerConfirmError(QString::fromUtf8(c.password), QString::fromUtf8(c.confirmation)),
              QString::fromUtf8(c.confirmError));
  }
  // Login applies no length or format rule, and a name made only of whitespace counts as missing.
  EXPECT_EQ(app::loginUsernameError(" \t"), "请输入用户名");
  EXPECT_EQ(app::loginUsernameError(" demo "), "");
  EXPECT_EQ(app::loginPasswordError(""), "请输入密码");
  EXPECT_EQ(app::loginPasswordError(" "), "") << "passwords are not trimmed";
}

TEST(LoginScreen, TheDemoAccountSignsInAndLeadsHome) {
  UiHarness ui;
  ASSERT_EQ(ui.router().location(), "/login");
  EXPECT_FALSE(ui.text("loginApiUrl").isEmpty()) << "the server in use is shown";
  // The padding must not stop the sign-in, and the signed-in name checked below has to be plain
  // "demo".
  ui.type("loginUsername", "  demo ");
  ui.type("loginPassword", QString::fromStdString(ui.server->demoPassword()));
  ui.click("loginSubmit");
  // The request completes asynchronously, so the test waits for the route to change before it
  // reads the account.
  ASSERT_TRUE(ui.until([&] { return ui.router().location() == "/"; }));
  // Has to be an ASSERT, since the next line dereferences the optional.
  ASSERT_TRUE(ui.container->auth().state().has_value());
  EXPECT_EQ(ui.container->auth().state()->username, "demo");
  EXPECT_NE(ui.find("homePage"), nullptr);
}

TEST(LoginScreen, EmptyFieldsAreRefusedWithoutARequest) {
  // Any request that went out would come back as this failure and show its notice.
  UiHarness ui({.operatorArguments = {"--fail", "POST /auth/login=500:{\"error\":\"sent\"}"}});
  ui.click("loginSubmit");
  EXPECT_EQ(ui.text("loginUsernameError"), "请输入用户名");
  EXPECT_EQ(ui.text("loginPasswordError"), "请输入密码");

  // Errors follow the edits once shown.
  ui.type("loginUsername", "demo");
  // Editing one field clears that field's error without another submit and leaves the other
  // field's error standing.
  EXPECT_FALSE(ui.exists("loginUsernameError"));
  EXPECT_EQ(ui.text("loginPasswordError"), "请输入密码");
  // Now the name is valid and only the password is missing, which must still hold the request
  // back.
  ui.click("loginSubmit");
  // There is no event to wait for when nothing should happen, so a fixed wait gives a wrongly sent
  // request time to come back with its 500.
  ui.settle(300);
  EXPECT_EQ(ui.snack(), "");
  EXPECT_EQ(ui.router().location(), "/login");
}

TEST(LoginScreen, AWrongPasswordSaysSoAndKeepsTheForm) {
  UiHarness ui;
  ui.type("loginUsername", "demo");
  ui.type("loginPassword", "not-the-password");
  ui.click("loginSubmit");
  ASSERT_TRUE(ui.until([&] { return !ui.snack().isEmpty(); }));
  EXPECT_EQ(ui.snack(), "用户名或密码错误");
  // Both fields keep what was typed, so the user can correct the password without starting again.
  EXPECT_EQ(ui.text("loginUsername"), "demo");
  EXPECT_EQ(ui.text("loginPassword"), "not-the-password");
  EXPECT_TRUE(ui.enabled("loginSubmit"));
  EXPECT_EQ(ui.router().location(), "/login");
}

TEST(LoginScreen, ATimeOutExplainsTheServerAndLocksTheFormMeanwhile) {
  // The delay of 4000 outlasts the 1500 ms limits, so the client gives up before the operator
  // answers. Keep the delay above the limits, or the sign-in would succeed instead.
  UiHarness ui({.operatorArguments = {"--delay", "POST /auth/login=4000"},
                .apiTimeouts = {.connect = std::chrono::milliseconds(1500),
                                .receive = std::chrono::milliseconds(1500),
                                .send = std::chrono::milliseconds(1500)}});
  ui.type("loginUsername", "demo");
  ui.type("loginPassword", QString::fromStdString(ui.server->demoPassword()));
  ui.click("loginSubmit");
  // The busy state exists only until the time-out, so these checks come straight after the click
  // and before the wait for the notice.
  ASSERT_NE(ui.find("loginProgress"), nullptr);
  EXPECT_FALSE(ui.enabled("loginSubmit"));
  EXPECT_FALSE(ui.enabled("loginRegisterLink"));
  EXPECT_FALSE(ui.enabled("loginForgotPassword"));
  ui.click("loginRegisterLink");
  EXPECT_EQ(ui.router().location(), "/login") << "links are dead while signing in";

  ASSERT_TRUE(ui.until([&] { return !ui.snack().isEmpty(); }));
  // Keeps one copy of the notice so that the checks below all judge the same text.
  const QString notice = ui.snack();
  EXPECT_TRUE(notice.startsWith("网络错误：")) << notice.toStdString();
  EXPECT_TRUE(notice.endsWith(kServerHint)) << notice.toStdString();
  // The prefix and the hint alone would make the two sizes equal; only text between them makes the
  // notice longer.
  EXPECT_GT(notice.size(), QString("网络错误：").size() + kServerHint.size())
      << "the failure's own description is part of the notice";
  // A failure has to release the form again, or the user could not retry.
  EXPECT_TRUE(ui.enabled("loginSubmit"));
  EXPECT_FALSE(ui.exists("loginProgress"));
}

TEST(LoginScreen, LinksLeadToRegistrationAndTheForgotPasswordNotice) {
  // Tall enough for the whole registration form without scrolling.
  UiHarness ui({.height = 900});
  ui.click("loginForgotPassword");
  EXPECT_EQ(ui.snack(), "请联系管理员重置密码");

  ui.click("loginRegisterLink");
  EXPECT_EQ(ui.router().location(), "/register");
  // Registration offers two ways back, the back button here and its own login link below, and both
  // must end on the login screen.
  ui.click("backButton");
  EXPECT_EQ(ui.router().location(), "/login");
  ui.click("loginRegisterLink");
  ui.click("registerLoginLink");
  EXPECT_EQ(ui.router().location(), "/login");
}

TEST(LoginScreen, TheEyeButtonRevealsThePassword) {
  UiHarness ui;
  ui.type("loginPassword", "secret");
  QQuickItem* field = ui.find("loginPassword");
  ASSERT_NE(field, nullptr);
  // The starting mode is remembered and compared instead of naming an echo mode: one click must
  // change it and a second must restore it.
  const int hidden = field->property("echoMode").toInt();
  ui.click("loginPasswordEye");
  EXPECT_NE(field->property("echoMode").toInt(), hidden);
  ui.click("loginPasswordEye");
  EXPECT_EQ(field->property("echoMode").toInt(), hidden);
}

// Also used to refill a form that already has text, so each call replaces the old values. The
// registration test first enters "n" and then "newbie", and expects the account to be called
// exactly "newbie".
void fillRegistration(UiHarness& ui, const QString& name, const QString& email,
                      const QString& password, const QString& confirmation) {
  ui.type("registerUsername", name);
  ui.type("registerEmail", email);
  ui.type("registerPassword", password);
  ui.type("registerConfirm", confirmation);
}

TEST(RegisterScreen, ShowsEachFieldsErrorAndRegistersAValidForm) {
  UiHarness ui;
  ui.router().go("/register");
  // All four fields are wrong at once, so a form that stopped at the first error would fail the
  // checks below.
  fillRegistration(ui, "n", "x@y", "abcdefgh", "abcdefgx");
  ui.click("registerSubmit");
  EXPECT_EQ(ui.text("registerUsernameError"), "用户名长度需在 2~32 之间");
  EXPECT_EQ(ui.text("registerEmailError"), "邮箱格式不正确");
  EXPECT_EQ(ui.text("registerPasswordError"), "需同时包含字母与数字");
  EXPECT_EQ(ui.text("registerConfirmError"), "两次输入不一致");
  EXPECT_EQ(ui.router().location(), "/register");

  fillRegistration(ui, "newbie", "", "abcdefg1", "abcdefg1");
  // Checked before the second submit: the edits alone must have removed the old errors.
  EXPECT_FALSE(ui.exists("registerUsernameError"));
  EXPECT_FALSE(ui.exists("registerConfirmError"));
  ui.click("registerSubmit");
  // A successful registration also signs the new user in, so it leads home and not back to the
  // login screen.
  ASSERT_TRUE(ui.until([&] { return ui.router().location() == "/"; }));
  ASSERT_TRUE(ui.container->auth().state().has_value());
  EXPECT_EQ(ui.container->auth().state()->username, "newbie");
  EXPECT_FALSE(ui.container->auth().state()->email.has_value()) << "an empty e-mail is not sent";
}

TEST(RegisterScreen, ATakenNameIsExplained) {
  UiHarness ui;
  ui.router().go("/register");
  // Every field passes the form rules, so the refusal has to come from the server, where the demo
  // account already exists.
  fillRegistration(ui, "demo", "demo@example.net", "abcdefg1", "abcdefg1");
  ui.click("registerSubmit");
  ASSERT_TRUE(ui.until([&] { return !ui.snack().isEmpty(); }));
  EXPECT_EQ(ui.snack(), "该用户名已被占用");
  EXPECT_EQ(ui.text("registerUsername"), "demo");
  EXPECT_TRUE(ui.enabled("registerSubmit"));
}

TEST(RegisterScreen, ClosedRegistrationIsExplained) {
  // The forced reply says "closed", but the notice must be the app's own wording for a 403.
  UiHarness ui({.operatorArguments = {"--fail", "POST /auth/register=403:{\"error\":\"closed\"}"}});
  ui.router().go("/register");
  fillRegistration(ui, "someone", "", "abcdefg1", "abcdefg1");
  ui.click("registerSubmit");
  ASSERT_TRUE(ui.until([&] { return !ui.snack().isEmpty(); }));
  EXPECT_EQ(ui.snack(), "服务器已关闭注册");
  // A refused registration must leave nobody signed in.
  EXPECT_FALSE(ui.container->auth().state().has_value());
}

}  // namespace
}  // namespace korvanta::ui_test
