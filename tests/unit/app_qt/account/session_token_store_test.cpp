/*
 * Checks where a session's token is kept and when a session can be loaded again. Each test saves
 * through a SessionTokenStore, which splits the session between the local preferences file and a
 * credential store, and then opens a second store on the same data to stand for the next run. A
 * reopened store needs init() before load() can supply a token held by the credential store. When
 * that store is unavailable, the token stays in the file and a warning is logged.
 */
#include "app/sources/session_token_store.h"

#include <gtest/gtest.h>

#include <QtGlobal>
#include <filesystem>
#include <string>

#include "app/base/storage/preferences_store.h"
#include "tests/support/temp_dir.h"
#include "tests/unit/app_qt/account/account_fixture.h"

namespace korvanta::app {
namespace {

namespace fs = std::filesystem;
using test_support::await;
using test_support::MemoryCredentialStore;

// A distinctive text, so that finding it in the file means the token was written there.
constexpr const char* kToken = "tok-7f3a9c1e5b";

// The fixed times make two calls return equal sessions, which lets tests compare a loaded session
// with a fresh sample.
AuthSession sampleSession(std::string token = kToken) {
  return AuthSession{.token = std::move(token),
                     .username = "alice",
                     .email = "alice@korvanta.test",
                     .createdAt = fromEpochMs(1000),
                     .lastSeenAt = fromEpochMs(2000)};
}

class SessionTokenStoreTest : public ::testing::Test {
 protected:
  // Runs before each test, so the storage is bound to a file in that test's own temporary
  // directory.
  void SetUp() override {
    test_support::ensureCoreApplication();
    storage_.init(file());
  }

  fs::path file() const { return dir_ / "preferences.json"; }

  // Flushes first so that pending changes are in the file before its raw text is read.
  std::string fileText() {
    storage_.flush();
    std::ifstream in(file(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  // Declared before storage_ and therefore destroyed after it, so the directory outlives the
  // storage that writes into it.
  korvanta::test_support::TempDir dir_;
  LocalStorage storage_;
  MemoryCredentialStore credentials_;
};

TEST_F(SessionTokenStoreTest, TokenGoesToTheCredentialStoreAndNeverToTheFile) {
  SessionTokenStore sessions(storage_, credentials_);
  await(sessions.save(sampleSession()));

  EXPECT_EQ(fileText().find(kToken), std::string::npos);
  EXPECT_EQ(credentials_.entries.at(SessionTokenStore::credentialKey("alice")), kToken);
  // The rest of the record is still in the local store.
  const auto record = storage_.loadSessionRecord();
  ASSERT_TRUE(record.has_value());
  EXPECT_EQ(record->username, "alice");
  EXPECT_EQ(record->email, "alice@korvanta.test");
  EXPECT_EQ(sessions.load(), sampleSession());

  // The next run finds the token again once the store is initialised.
  storage_.flush();
  // A second storage on the flushed file sees just what reached the disk, as a new process would.
  LocalStorage nextRun;
  nextRun.init(file());
  SessionTokenStore reopened(nextRun, credentials_);
  // load() is synchronous and the token has not been fetched yet, so the record alone gives no
  // session.
  EXPECT_FALSE(reopened.load().has_value());
  await(reopened.init());
  EXPECT_EQ(reopened.load(), sampleSession());
}

TEST_F(SessionTokenStoreTest, RecordWrittenWithTheTokenInlineStillLoadsAndMovesOnSave) {
  // Saving through the storage bypasses the token store and leaves the token inside the record.
  storage_.saveSession(sampleSession());  // as written before the token moved out
  SessionTokenStore sessions(storage_, credentials_);
  await(sessions.init());
  EXPECT_EQ(sessions.load(), sampleSession());

  // The later time makes this an ordinary update of the session; that save is what takes the token
  // out of the file.
  await(sessions.save(sampleSession().copyWith(fromEpochMs(3000))));
  EXPECT_EQ(fileText().find(kToken), std::string::npos);
  EXPECT_EQ(sessions.load()->token, kToken);
}

TEST_F(SessionTokenStoreTest, TokenThatTheCredentialStoreLostMeansNoSession) {
  SessionTokenStore sessions(storage_, credentials_);
  await(sessions.save(sampleSession()));
  // The record stays in local storage. Without its token it must not load as a session, not even
  // as one with an empty token.
  credentials_.entries.clear();

  SessionTokenStore reopened(storage_, credentials_);
  await(reopened.init());
  EXPECT_FALSE(reopened.load().has_value());
}

TEST_F(SessionTokenStoreTest, ClearRemovesTheRecordAndTheCredential) {
  SessionTokenStore sessions(storage_, credentials_);
  await(sessions.save(sampleSession()));
  await(sessions.clear());

  EXPECT_FALSE(sessions.load().has_value());
  EXPECT_FALSE(storage_.loadSessionRecord().has_value());
  EXPECT_TRUE(credentials_.entries.empty());
}

// Messages of the session category, counted while a test runs.
int gFallbackWarnings = 0;
void countWarnings(QtMsgType type, const QMessageLogContext& context, const QString&) {
  // qstrcmp accepts a null category. Messages that do not match are dropped while this handler is
  // installed.
  if (type == QtWarningMsg && qstrcmp(context.category, "korvanta.session") == 0)
    ++gFallbackWarnings;
}

struct FallbackCase {
  const char* name;
  bool realKeychain;  // this machine has no credential store: QtKeychain cannot answer
};

class SessionTokenFallbackTest : public SessionTokenStoreTest,
                                 public ::testing::WithParamInterface<FallbackCase> {};

TEST_P(SessionTokenFallbackTest, WithoutACredentialStoreTheTokenStaysInTheOwnerOnlyFile) {
  KeychainCredentialStore keychain(QStringLiteral("Korvanta-test"));
  credentials_.available = false;
  // The cast gives both branches the type CredentialStore&; the two concrete classes would not
  // convert to each other.
  CredentialStore& store =
      GetParam().realKeychain ? static_cast<CredentialStore&>(keychain) : credentials_;
  SessionTokenStore sessions(storage_, store);

  // The counter outlives a single test, so each parameter has to start from zero.
  gFallbackWarnings = 0;
  QtMessageHandler previous = qInstallMessageHandler(countWarnings);
  await(sessions.save(sampleSession()));
  await(sessions.save(sampleSession().copyWith(fromEpochMs(3000))));
  qInstallMessageHandler(previous);

  // Two saves share one warning. Both parameters expect it, so a warning given once per process
  // would fail when they run together.
  EXPECT_EQ(gFallbackWarnings, 1);
  EXPECT_NE(fileText().find(kToken), std::string::npos);
  // The mask leaves the nine read, write and execute bits, which must equal 0600 because the token
  // is in this file.
  EXPECT_EQ((fs::status(file()).permissions() & fs::perms::all),
            fs::perms::owner_read | fs::perms::owner_write);
  SessionTokenStore reopened(storage_, store);
  await(reopened.init());
  EXPECT_EQ(reopened.load()->token, kToken);
  await(reopened.clear());
  EXPECT_FALSE(storage_.loadSessionRecord().has_value());
}

// The row's name becomes part of the test name, so it must be unique and use letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Stores, SessionTokenFallbackTest,
                         ::testing::Values(FallbackCase{"memory_store_down", false},
                                           FallbackCase{"qtkeychain_on_this_machine", true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace korvanta::app
