#pragma once
// Shared pieces of the account tests: the dev operator server as a child process, an
// in-memory credential store, and a harness that wires the account holders to a temporary
// local store the way the provider container does.
#include <gtest/gtest.h>

#include <QCoroTask>
#include <sys/prctl.h>

#include <csignal>
#include <QProcess>
#include <QStringList>
#include <QtCore/qtestsupport_core.h>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/base/core/app_exception.h"
#include "app/base/core/json.h"
#include "app/base/storage/local_storage.h"
#include "app/sources/auth_api.h"
#include "app/sources/credential_store.h"
#include "app/sources/session_token_store.h"
#include "app/state/auth_notifier.h"
#include "app/state/server_list_notifier.h"
#include "tests/support/temp_dir.h"
#include "tests/unit/app_qt/account/memory_credential_store.h"
#include "tests/unit/app_qt/api/await_task.h"
#include "tests/unit/app_qt/api/scripted_operator.h"

namespace korvanta::app::test_support {

// korvanta-operator on a free loopback port, stopped when the object goes away.
class OperatorProcess {
 public:
  OperatorProcess(const std::filesystem::path& dataFile, QStringList extraArguments = {}) {
    ensureCoreApplication();
    QStringList arguments{"--port", "0", "--data", QString::fromStdString(dataFile.string())};
    arguments += extraArguments;
    process_.setProgram(QStringLiteral(KORVANTA_BINARY_DIR "/tools/korvanta-operator"));
    process_.setArguments(arguments);
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The server goes with the test program even when that one crashes.
    process_.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    process_.start();
    const std::string listening = readLine();
    const std::string marker = "listening on ";
    const auto at = listening.find(marker);
    if (at == std::string::npos) return;
    baseUrl_ = listening.substr(at + marker.size());
    const std::string demo = readLine();  // "demo account: demo / <pw>"
    const auto slash = demo.find(" / ");
    if (slash != std::string::npos) demoPassword_ = demo.substr(slash + 3);
  }

  ~OperatorProcess() { stop(); }

  void stop() {
    if (process_.state() == QProcess::NotRunning) return;
    process_.terminate();
    if (!process_.waitForFinished(5000)) {
      process_.kill();
      process_.waitForFinished(5000);
    }
  }

  bool running() const { return !baseUrl_.empty(); }
  const std::string& baseUrl() const { return baseUrl_; }
  const std::string& demoPassword() const { return demoPassword_; }

 private:
  std::string readLine() {
    while (!process_.canReadLine()) {
      if (!process_.waitForReadyRead(10000)) return {};
    }
    return process_.readLine().trimmed().toStdString();
  }

  QProcess process_;
  std::string baseUrl_;
  std::string demoPassword_;
};

// Counts a holder's stateChanged signals.
class ChangeCounter {
 public:
  template <typename Holder>
  explicit ChangeCounter(Holder& holder) {
    connection_ = QObject::connect(&holder, &Holder::stateChanged, [this] { ++count_; });
  }
  ~ChangeCounter() { QObject::disconnect(connection_); }
  int count() const { return count_; }

 private:
  QMetaObject::Connection connection_;
  int count_ = 0;
};

// Short time-outs so a silent server fails quickly.
inline constexpr ApiTimeouts kShortTimeouts{std::chrono::milliseconds(300),
                                            std::chrono::milliseconds(400),
                                            std::chrono::milliseconds(2000)};

// The text of a failure, for comparing with the texts screens show; "" when none.
inline std::string messageOf(std::exception_ptr failure) {
  if (!failure) return {};
  try {
    std::rethrow_exception(failure);
  } catch (const AppException& e) {
    return e.message();
  } catch (const std::exception& e) {
    return e.what();
  }
}

inline std::string classOf(std::exception_ptr failure) {
  if (!failure) return "nothing";
  try {
    std::rethrow_exception(failure);
  } catch (const AppException& e) {
    return e.className();
  } catch (...) {
    return "other";
  }
}

// The operator, a temporary local store and the session side of the account, wired as the
// app does. The AuthNotifier is made on demand so a test can seed storage first.
class AccountHarness {
 public:
  // `nodeLinks`: when given, the share links that the account's subscription link serves.
  explicit AccountHarness(QStringList operatorArguments = {},
                          ApiTimeouts timeouts = ApiTimeouts{},
                          std::optional<std::string> nodeLinks = std::nullopt)
      : arguments_(std::move(operatorArguments)), timeouts_(timeouts) {
    if (nodeLinks) {
      const std::filesystem::path nodes = dir / "nodes.txt";
      std::ofstream(nodes, std::ios::binary | std::ios::trunc) << *nodeLinks;
      arguments_ << "--nodes" << QString::fromStdString(nodes.string());
    }
    server.emplace(dataFile(), arguments_);
    api = std::make_unique<AuthApi>(server->baseUrl(), timeouts_);
  }

  std::filesystem::path dataFile() const { return dir / "operator.json"; }

  // Stops the operator, lets `edit` change its state file, and starts it again on a new
  // port with a new API client. Call before auth() is first used.
  template <typename Edit>
  void reseedOperator(Edit edit) {
    server.reset();
    Json state;
    {
      std::ifstream in(dataFile(), std::ios::binary);
      state = Json::parse(in);
    }
    edit(state);
    std::ofstream(dataFile(), std::ios::binary | std::ios::trunc) << state.dump();
    server.emplace(dataFile(), arguments_);
    api = std::make_unique<AuthApi>(server->baseUrl(), timeouts_);
  }

  std::filesystem::path storeFile() const { return dir / "preferences.json"; }

  // The local store file as on disk once every write is done.
  std::string storeFileText() {
    storage.flush();
    std::ifstream in(storeFile(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  AuthNotifier& auth() {
    if (!auth_) auth_ = std::make_unique<AuthNotifier>(*api, sessions, servers, storage);
    return *auth_;
  }
  // A fresh notifier, as at the next start of the app.
  AuthNotifier& restart() {
    auth_.reset();
    await(sessions.init());
    return auth();
  }

  void signInDemo() { await(auth().login("demo", server->demoPassword())); }

  korvanta::test_support::TempDir dir;
  QStringList arguments_;
  ApiTimeouts timeouts_;
  std::optional<OperatorProcess> server;
  std::unique_ptr<AuthApi> api;
  LocalStorage storage;
  // Opened before the holders below read it.
  bool storageOpen_ = (storage.init(storeFile()), true);
  MemoryCredentialStore credentials;
  SessionTokenStore sessions{storage, credentials};
  ServerListNotifier servers{storage};

 private:
  std::unique_ptr<AuthNotifier> auth_;
};

}  // namespace korvanta::app::test_support
