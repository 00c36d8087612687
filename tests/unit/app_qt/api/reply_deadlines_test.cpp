// The reply deadlines when the reply goes first: a network manager destroyed while its
// request was open must leave a deadline with nothing to abort, not a dangling reply.
#include "app/sources/reply_deadlines.h"

#include <gtest/gtest.h>

#include <QNetworkAccessManager>
#include <QTcpServer>
#include <QtCore/qtestsupport_core.h>
#include <memory>

#include "tests/unit/app_qt/api/core_application.h"

namespace korvanta::app {
namespace {

using namespace std::chrono_literals;

TEST(ReplyDeadlines, AReplyDeletedBeforeItsDeadlineIsNotTouchedWhenTheDeadlinePasses) {
  test_support::ensureCoreApplication();
  QTcpServer silent;  // accepts and never answers
  ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
  auto manager = std::make_unique<QNetworkAccessManager>();
  const QUrl url(QString("http://127.0.0.1:%1/").arg(silent.serverPort()));
  QNetworkReply* reply = manager->get(QNetworkRequest(url));
  ReplyDeadlines deadlines(reply, ReplyTimeouts{50ms, 50ms, 50ms}, /*hasBody=*/false);

  manager.reset();  // deletes the open reply
  QTest::qWait(300);
  EXPECT_FALSE(deadlines.expired().has_value());
}

TEST(ReplyDeadlines, ASilentServerRunsOutTheDeadline) {
  test_support::ensureCoreApplication();
  QTcpServer silent;
  ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
  QNetworkAccessManager manager;
  const QUrl url(QString("http://127.0.0.1:%1/").arg(silent.serverPort()));
  std::unique_ptr<QNetworkReply, ReplyDeleter> reply(manager.get(QNetworkRequest(url)));
  ReplyDeadlines deadlines(reply.get(), ReplyTimeouts{50ms, 100ms, 50ms}, /*hasBody=*/false);
  QTest::qWait(400);
  ASSERT_TRUE(deadlines.expired().has_value());
  EXPECT_FALSE(deadlines.expired()->empty());
  EXPECT_EQ(reply->error(), QNetworkReply::OperationCanceledError);
}

}  // namespace
}  // namespace korvanta::app
