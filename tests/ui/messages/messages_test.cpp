// The messages screen against the dev operator: the inbox tiles, paging while scrolling,
// opening a message, the detail sheet, marking all read, the error and empty views; and
// the screen's preview and time text rules.
#include "tests/ui/support/ui_harness.h"

#include <QQmlProperty>
#include <fstream>

#include "app/base/core/json.h"
#include "app/state/messages_list_notifier.h"
#include "app/state/unread_count_notifier.h"
#include "messages_view_model.h"

namespace korvanta::ui_test {
namespace {

using app::Json;

// Stops the operator, lets `edit` change the demo account in its state file, starts it
// again and signs in on a fresh app module: the way to give the inbox a chosen content.
void reseedDemoAccount(UiHarness& ui, const std::function<void(Json&)>& edit,
                       QStringList arguments = {}) {
  // The operator has to be stopped before its file is edited, and the app unloaded before that, so
  // that neither works with the old state. The sign-in comes last because the restarted app module
  // begins without a session the tests could rely on.
  ui.unload();
  ui.server.reset();
  const std::filesystem::path stateFile = ui.dir.path() / "operator.json";
  Json state = Json::parse(std::ifstream(stateFile));
  edit(state["accounts"]["demo"]);
  std::ofstream(stateFile, std::ios::trunc) << state.dump();
  // `arguments` is a copy, so the caller's list stays as it was. The nodes file is handed over
  // again because the new operator knows nothing of the previous one's options.
  arguments << "--nodes" << QString::fromStdString((ui.dir.path() / "nodes.txt").string());
  ui.server.emplace(stateFile, arguments);
  ASSERT_TRUE(ui.server->running());
  ui.restart();
  ui.signIn();
}

// `count` messages, newest first, one minute apart, alternating read and unread.
Json seededInbox(int count) {
  // Read once, so the messages are exactly a minute apart: seed-0 is the newest and, with 120
  // messages, seed-119 is 119 minutes old. Distinct times give the inbox one definite order, which
  // the paging test checks. Unread messages carry a read time of 0.
  const std::int64_t now = app::toEpochMs(app::DateTime::clock::now());
  Json inbox = Json::array();
  for (int i = 0; i < count; ++i)
    inbox.push_back(Json{{"id", "seed-" + std::to_string(i)},
                         {"title", "消息 " + std::to_string(i)},
                         {"body", "正文 " + std::to_string(i)},
                         {"severity", i % 3 == 0 ? "warn" : "info"},
                         {"author_name", "Korvanta 运营"},
                         {"created_at_ms", now - i * 60'000},
                         {"read", i % 2 == 1},
                         {"read_at_ms", i % 2 == 1 ? now : 0}});
  return inbox;
}

QQuickItem* listView(UiHarness& ui) { return ui.find("messagesList"); }

// Scrolls the list to its end, as a user reaching the bottom would.
void scrollToEnd(UiHarness& ui) {
  QQuickItem* list = listView(ui);
  ASSERT_NE(list, nullptr);
  // positionViewAtEnd is a method of the QML ListView, so it is called by name through the
  // meta-object. Settling afterwards lets the list react to the new position.
  QMetaObject::invokeMethod(list, "positionViewAtEnd");
  ui.settle();
}

// Returns the first match or null. The pointer leads into the list's own state, so look the
// message up again after anything that may change the list instead of keeping it.
const app::InboxMessage* messageTitled(UiHarness& ui, const std::string& title) {
  for (const app::InboxMessage& m : ui.container->messagesList().state().items)
    if (m.title == title) return &m;
  return nullptr;
}

TEST(MessagesScreen, OpeningAMessageMarksItReadAndShowsTheDetailSheet) {
  UiHarness ui({.signedIn = true});
  ui.router().go("/messages");
  // The demo account starts with five messages, all of them unread, which the counts further down
  // build on.
  ASSERT_TRUE(ui.until([&] { return ui.container->messagesList().state().items.size() == 5; }));
  const app::InboxMessage* notice = messageTitled(ui, "维护通知");
  ASSERT_NE(notice, nullptr);
  ASSERT_FALSE(notice->read);
  // The tile's name contains the message id. It is copied out here, before the click changes the
  // list, and serves for the checks before and after it.
  const QString tile = "messagesTile-" + QString::fromStdString(notice->id);
  EXPECT_TRUE(ui.enabled("messagesMarkAll"));
  EXPECT_EQ(ui.text(tile + "-title"), "维护通知");
  EXPECT_EQ(ui.text(tile + "-preview"), "本周六凌晨 2:00 至 4:00 部分节点维护。");
  const app::InboxMessage* recent = messageTitled(ui, "新节点上线");
  ASSERT_NE(recent, nullptr);
  const QString recentTime = ui.text("messagesTile-" + QString::fromStdString(recent->id) + "-time");
  // The operator's clock keeps running while the test starts up, so the age may have moved on by a
  // minute.
  EXPECT_TRUE(recentTime == "15 分钟前" || recentTime == "16 分钟前") << recentTime.toStdString();
  EXPECT_EQ(ui.property(tile + "-bar", "color").value<QColor>(), QColor(0xF5, 0x7C, 0x00))
      << "an unread warning carries the orange bar";

  ui.click(tile);
  ASSERT_NE(ui.find("messagesDetailTitle"), nullptr);
  EXPECT_EQ(ui.text("messagesDetailTitle"), "维护通知");
  EXPECT_EQ(ui.text("messagesDetailBody"), "本周六凌晨 2:00 至 4:00 部分节点维护。");
  EXPECT_EQ(ui.text("messagesDetailAuthor"), "发布者：Korvanta 运营");
  EXPECT_TRUE(QDateTime::fromString(ui.text("messagesDetailTime"), "yyyy-MM-dd HH:mm:ss").isValid())
      << ui.text("messagesDetailTime").toStdString();
  // Read at once, without waiting for the server.
  EXPECT_TRUE(messageTitled(ui, "维护通知")->read);
  EXPECT_EQ(ui.property(tile + "-bar", "color").value<QColor>(),
            ui.app().theme()->outlineVariant())
      << "a read tile's bar is neutral";

  // Copies the body alone, without the title or the author.
  ui.click("messagesDetailCopy");
  EXPECT_EQ(ui.app().clipboardText(), "本周六凌晨 2:00 至 4:00 部分节点维护。");
  EXPECT_EQ(ui.snack(), "已复制到剪贴板");
  ui.click("messagesDetailAck");
  EXPECT_TRUE(ui.until([&] { return !ui.exists("messagesDetailTitle"); }));

  // The badge follows with the next poll at the latest.
  EXPECT_TRUE(ui.until([&] {
    // Asks again on every try, because the read mark may still be on its way to the server when
    // the first answer comes. One of five messages was opened, which leaves 4.
    await(ui.container->unreadCount().refresh());
    return ui.container->unreadCount().state() == 4;
  }));
}

TEST(MessagesScreen, MarkAllReadsEverythingAndThenIsDisabled) {
  UiHarness ui({.signedIn = true});
  ui.router().go("/messages");
  ASSERT_TRUE(ui.until([&] { return ui.container->messagesList().state().items.size() == 5; }));
  // A disabled button ignores the click, so the test must not tap before it is enabled.
  ASSERT_TRUE(ui.until([&] { return ui.enabled("messagesMarkAll"); }));

  ui.click("messagesMarkAll");
  // Waits for any snack and compares the text afterwards; a wrong message then fails with its text
  // instead of as a bare timeout.
  ASSERT_TRUE(ui.until([&] { return !ui.snack().isEmpty(); }));
  EXPECT_EQ(ui.snack(), "已将 5 条消息标记为已读");
  for (const app::InboxMessage& m : ui.container->messagesList().state().items)
    EXPECT_TRUE(m.read) << m.title;
  EXPECT_EQ(ui.container->unreadCount().state(), 0);
  EXPECT_FALSE(ui.enabled("messagesMarkAll")) << "nothing unread is left";

  // The server agrees: a reload brings every message back as read.
  await(ui.container->messagesList().refresh());
  // Checked before the loop, which would pass without testing anything if the reload had brought
  // back an empty list.
  ASSERT_EQ(ui.container->messagesList().state().items.size(), 5u);
  for (const app::InboxMessage& m : ui.container->messagesList().state().items)
    EXPECT_TRUE(m.read) << m.title;
  EXPECT_FALSE(ui.enabled("messagesMarkAll"));
}

// With 120 messages in pages of 50, the list grows to 50, then 100, then 120. The end is known
// only after the last page.
TEST(MessagesScreen, ScrollingToTheEndLoadsTheNextPages) {
  UiHarness ui({.signedIn = true});
  reseedDemoAccount(ui, [](Json& account) { account["messages"] = seededInbox(120); });
  ui.router().go("/messages");
  // Kept as a reference so that every wait below sees the list as it is at that moment.
  const auto& state = ui.container->messagesList().state();
  // The count alone isn't enough: loading must be over too, so that the next scroll starts from a
  // finished page.
  ASSERT_TRUE(ui.until([&] { return state.items.size() == 50 && !state.loading; }));
  EXPECT_FALSE(state.reachedEnd);

  scrollToEnd(ui);
  const double atFirstEnd = listView(ui)->property("contentY").toDouble();
  ASSERT_TRUE(ui.until([&] { return state.items.size() == 100 && !state.loading; }));
  ui.settle();
  // The list may end up a fraction of a pixel away from where it was, hence the tolerance of 1. A
  // jump back to the top would still fail.
  EXPECT_GE(listView(ui)->property("contentY").toDouble(), atFirstEnd - 1)
      << "an appended page keeps the scroll position";
  scrollToEnd(ui);
  ASSERT_TRUE(ui.until([&] { return state.items.size() == 120 && !state.loading; }));
  EXPECT_TRUE(state.reachedEnd);
  for (int i = 0; i < 120; ++i)
    ASSERT_EQ(state.items[i].id, "seed-" + std::to_string(i)) << "pages follow on in order";

  scrollToEnd(ui);
  // Settles for longer than elsewhere, to give an unwanted further request time to arrive and
  // change the count.
  ui.settle(300);
  EXPECT_EQ(state.items.size(), 120u) << "nothing more is asked for at the end";
  EXPECT_TRUE(ui.enabled("messagesMarkAll"));
}

TEST(MessagesScreen, AFailedFirstLoadShowsTheErrorAndRetry) {
  // Only the inbox request fails, so signing in works and the screen has nothing loaded to fall
  // back on.
  UiHarness ui({.signedIn = true, .operatorArguments = {"--fail", "GET /auth/messages=500"}});
  ui.router().go("/messages");
  ASSERT_NE(ui.find("messagesError"), nullptr);
  // Only the fixed start is compared; what follows it describes the error and is printed if the
  // check fails.
  EXPECT_TRUE(ui.text("messagesErrorText").startsWith("获取消息失败: "))
      << ui.text("messagesErrorText").toStdString();
  EXPECT_NE(ui.find("messagesRetry"), nullptr);
  EXPECT_FALSE(ui.exists("messagesEmpty"));
  EXPECT_FALSE(ui.enabled("messagesMarkAll"));

  ui.click("messagesRetry");
  EXPECT_TRUE(ui.until([&] { return ui.exists("messagesError"); }))
      << "the retry fails the same way and shows the error again";
}

TEST(MessagesScreen, AnEmptyInboxSaysSo) {
  UiHarness ui({.signedIn = true});
  // Without this edit the demo account would show its five messages.
  reseedDemoAccount(ui, [](Json& account) { account["messages"] = Json::array(); });
  ui.router().go("/messages");
  ASSERT_NE(ui.find("messagesEmpty"), nullptr);
  EXPECT_FALSE(ui.exists("messagesError"));
  EXPECT_FALSE(ui.enabled("messagesMarkAll"));

  ui.click("messagesMarkAll");  // disabled: nothing happens
  EXPECT_EQ(ui.snack(), "");
}

// Any run of white space becomes one space and the ends are trimmed, so "\r\n\n  " counts as a
// single gap. Only a text longer than 80 characters is cut: 100 become 80 plus the ellipsis, while
// exactly 80 stay as they are.
TEST(MessagesText, Preview) {
  const QString hundred = QString(100, QChar('x'));
  struct Case {
    QString body;
    QString preview;
  } cases[] = {
      {"short", "short"},
      {"第一行\n第二行\r\n\n  第三行\t结束", "第一行 第二行 第三行 结束"},
      {"  padded  ", "padded"},
      {hundred, QString(80, QChar('x')) + "…"},
      {QString(80, QChar('y')), QString(80, QChar('y'))},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body.toStdString());
    EXPECT_EQ(app::messagePreview(c.body), c.preview);
  }
}

TEST(MessagesText, TimeAgo) {
  // A fixed time is passed in, so the results depend neither on the real clock nor on midnight
  // passing during the run.
  const QDateTime now(QDate(2026, 3, 10), QTime(15, 0, 0));
  // The rows sit on the limits between the formats. Under a minute is 刚刚, and minutes are rounded
  // down, so 59:59 gives 59. After an hour the calendar day decides: 15 hours ago is today's 00:00
  // and shows only the time, while 22.5 hours ago was yesterday and gets a date. One second short
  // of seven days still has the time; from exactly seven days on, only the full date is shown.
  struct Case {
    QDateTime created;
    const char* text;
  } cases[] = {
      {now.addSecs(-30), "刚刚"},
      {now.addSecs(30), "刚刚"},  // a clock running ahead
      {now.addSecs(-60), "1 分钟前"},
      {now.addSecs(-5 * 60), "5 分钟前"},
      {now.addSecs(-59 * 60 - 59), "59 分钟前"},
      {now.addSecs(-3 * 3600), "12:00"},
      {now.addSecs(-15 * 3600), "00:00"},
      // Less than a day ago but yesterday's date.
      {QDateTime(QDate(2026, 3, 9), QTime(16, 30)), "3月9日 16:30"},
      {now.addDays(-2), "3月8日 15:00"},
      {now.addDays(-7).addSecs(1), "3月3日 15:00"},
      {now.addDays(-7), "2026-03-03"},
      {now.addDays(-10), "2026-02-28"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.created.toString(Qt::ISODate).toStdString());
    EXPECT_EQ(app::messageTimeText(c.created, now), QString::fromUtf8(c.text));
  }
}

}  // namespace
}  // namespace korvanta::ui_test
