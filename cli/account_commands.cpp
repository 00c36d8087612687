// login, logout and status: the account as the app module keeps it.
#include <iostream>
#include <optional>
#include <string>

#include "app/base/core/app_exception.h"
#include "app/base/core/date_time.h"
#include "app/base/core/failure_texts.h"
#include "app/base/core/format_utils.h"
#include "app/base/core/json.h"
#include "app/base/core/text_args.h"
#include "app/base/core/user_text.h"
#include "app/state/auth_notifier.h"
#include "app/state/selected_server.h"
#include "app/state/server_list_notifier.h"
#include "cli/cli_io.h"
#include "cli/commands.h"
#include "cli/headless_app.h"
#include "cli/terminal_input.h"

namespace korvanta::cli {
namespace {

// One line from standard input without the line end; with echo off on a terminal.
std::optional<std::string> readPassword(bool prompt) {
  // The prompt and hidden echo apply only to a terminal; piped input is read as it is, and the
  // prompt goes to standard error so that standard output stays free for results.
  const bool terminal = stdinIsTerminal();
  std::optional<TypedTextHidden> hidden;
  if (terminal) {
    if (prompt) std::cerr << app::translate("cli", "密码: ") << std::flush;
    hidden.emplace();
  }
  std::string line;
  const bool read = static_cast<bool>(std::getline(std::cin, line));
  if (terminal) {
    // Ends the hiding before anything else is printed; the newline then stands in for the Enter
    // that was typed unseen.
    hidden.reset();
    std::cerr << "\n";
  }
  // Input that ends before any character gives no value, an empty line gives an empty string, and
  // a last line without a line end still counts.
  if (!read) return std::nullopt;
  // getline removes only the "\n", so "secret\r\n" from a pipe would otherwise keep the "\r" as
  // part of the password.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

void printProfile(const app::UserProfile& profile) {
  std::cout << app::fillArgs(app::translate("cli", "用户: %1"), {profile.username}) << "\n";
  // The stored tier is shown only for members; anyone else gets the word for none, whatever the
  // tier field holds.
  const std::string tier = profile.isMember ? profile.tier : app::translate("cli", "无");
  std::cout << app::fillArgs(app::translate("cli", "会员: %1"), {tier});
  if (profile.expiresAt) {
    std::cout << app::fillArgs(app::translate("cli", "，到期 %1"),
                               {app::FormatUtils::formatDate(*profile.expiresAt)});
  }
  std::cout << "\n";
  // A quota of zero or less leaves out the whole traffic line, the used bytes included.
  if (profile.quotaBytes > 0) {
    std::cout << app::fillArgs(app::translate("cli", "流量: %1 / %2"),
                               {app::FormatUtils::formatBytes(profile.usedBytes),
                                app::FormatUtils::formatBytes(profile.quotaBytes)})
              << "\n";
  }
  const std::string canConnect =
      profile.canConnect() ? app::translate("cli", "是") : app::translate("cli", "否");
  std::cout << app::fillArgs(app::translate("cli", "可连接: %1"), {canConnect}) << "\n";
}

// Shows the list size and, on the same line, the current selection if there is one.
void printNodeSummary(app::ProviderContainer& container) {
  const auto& nodes = container.serverList().state();
  std::cout << app::fillArgs(app::translate("cli", "节点: %1 个"), {std::to_string(nodes.size())});
  if (const auto& selected = container.selectedServer().value()) {
    std::cout << app::fillArgs(app::translate("cli", "，当前选择 %1 (%2)"),
                               {selected->remark, selected->id});
  }
  std::cout << "\n";
}

// The same facts as the text form, for scripts: figures unformatted, times in epoch ms.
app::Json statusJson(const std::optional<app::UserProfile>& profile,
                     app::ProviderContainer& container, const HelperState& helper) {
  // Stays null when nobody is signed in, so the "user" key is present either way and a script can
  // test its value.
  app::Json user = nullptr;
  if (profile) {
    user = {{"username", profile->username},
            {"member", profile->isMember},
            {"tier", profile->tier},
            {"expiresAt", profile->expiresAt ? app::Json(app::toEpochMs(*profile->expiresAt))
                                             : app::Json(nullptr)},
            {"usedBytes", profile->usedBytes},
            {"quotaBytes", profile->quotaBytes},
            {"canConnect", profile->canConnect()}};
  }
  app::Json selected = nullptr;
  if (const auto& node = container.selectedServer().value())
    selected = {{"id", node->id}, {"remark", node->remark}};
  app::Json service = {{"socket", helper.socket}, {"running", helper.running}};
  // "unreachable" and "error" appear only when they apply, unlike "status", which is always there
  // and null when empty. Scripts must therefore check that these two keys exist.
  if (!helper.running) service["unreachable"] = helper.unreachable;
  service["status"] = helper.status.empty() ? app::Json(nullptr) : app::Json(helper.status);
  if (!helper.error.empty()) service["error"] = helper.error;
  return {{"signedIn", profile.has_value()},
          {"user", user},
          {"nodes", container.serverList().state().size()},
          {"selectedNode", selected},
          {"vpnService", service}};
}

}  // namespace

// Reads the password before the app is started, so missing or empty input ends with kBadUsage and
// touches no account state. Capturing the arguments by reference works because runOnEventLoop
// returns only after its event loop has ended, which keeps them alive across each co_await.
int runLogin(const std::string& username, bool passwordFromStdin) {
  return runOnEventLoop([&]() -> QCoro::Task<int> {
    const std::optional<std::string> password = readPassword(!passwordFromStdin);
    if (!password || password->empty()) {
      std::cerr << app::translate("cli", "没有读到密码") << "\n";
      co_return kBadUsage;
    }
    HeadlessApp headless({});
    co_await headless.start();
    app::AuthNotifier& auth = headless.container().auth();
    try {
      // Signing in also installs the account's nodes.
      co_await auth.login(username, *password);
    } catch (const app::AppException&) {
      // Only an AppException gets the login wording and must be read inside this handler, where
      // current_exception still refers to it. Any other std::exception passes on to runCommand,
      // which prints it and sets exit code 1.
      std::cerr << app::failureText(std::current_exception(), app::failure_texts::kCliLogin) << "\n";
      co_return kNothingUsable;
    }
    std::cout << app::translate("cli", "已登录") << "\n";
    if (auth.state()) printProfile(*auth.state());
    printNodeSummary(headless.container());
    co_await printHelperState();
    co_return kOk;
  });
}

int runLogout() {
  return runOnEventLoop([&]() -> QCoro::Task<int> {
    HeadlessApp headless({});
    co_await headless.start();
    app::AuthNotifier& auth = headless.container().auth();
    // Having no session counts as success, so a script can run logout twice and get kOk both
    // times.
    if (!auth.state()) {
      std::cout << app::translate("cli", "未登录") << "\n";
      co_return kOk;
    }
    co_await auth.logout();
    std::cout << app::translate("cli", "已退出登录") << "\n";
    co_return kOk;
  });
}

// Both output forms are built after the session check, so they report the state it left behind.
// Being signed out or having no running service still ends with kOk; scripts should read
// "signedIn" and "running" instead of the exit code.
int runStatus(bool json) {
  return runOnEventLoop([&]() -> QCoro::Task<int> {
    HeadlessApp headless({});
    co_await headless.start();
    app::AuthNotifier& auth = headless.container().auth();
    // Asks the operator whether the session still holds; offline keeps the stored profile.
    if (auth.state()) co_await auth.verifyOnStartup();
    if (json) {
      // Awaited before printing starts, so the document is written in one piece.
      const HelperState helper = co_await readHelperState();
      std::cout << statusJson(auth.state(), headless.container(), helper).dump(2) << "\n";
      co_return kOk;
    }
    if (auth.state())
      printProfile(*auth.state());
    else
      std::cout << app::translate("cli", "未登录") << "\n";
    printNodeSummary(headless.container());
    co_await printHelperState();
    co_return kOk;
  });
}

}  // namespace korvanta::cli
