// The subscriptions screen and the my-subscription sheet: record, banner, byte and error
// rules in tables, then adding (an inline share link), refreshing and deleting through the
// screen, and the sheet's link and failure texts against the dev operator.
#include "tests/ui/support/ui_harness.h"

#include <QClipboard>

#include "app/base/core/app_exception.h"
#include "app/state/server_list_notifier.h"
#include "app/state/subscription_list_notifier.h"
#include "subscription_texts.h"

namespace korvanta::ui_test {
namespace {

namespace sub = app::subscription;

// Passes a fixed local time, so the id and the default name can be checked exactly. The padded
// arguments show that name, address and agent are each trimmed before they are stored.
TEST(SubscriptionTexts, NewRecordsFromTheAddDialog) {
  const QDateTime now(QDate(2026, 3, 7), QTime(9, 5, 30));
  // An address of spaces counts as empty and gives no record, even though a name and an agent were
  // given.
  EXPECT_FALSE(sub::newSubscription("name", "   ", "UA", now).has_value());

  const auto named = sub::newSubscription("  Mine ", " https://a.example/sub ", " Agent/2 ", now);
  ASSERT_TRUE(named.has_value());
  // The id is the passed time in epoch milliseconds as decimal text; it does not depend on the
  // name or the address.
  EXPECT_EQ(named->id, std::to_string(now.toMSecsSinceEpoch()));
  EXPECT_EQ(named->name, "Mine");
  EXPECT_EQ(named->url, "https://a.example/sub");
  EXPECT_EQ(named->userAgent, std::optional<std::string>("Agent/2"));
  EXPECT_EQ(named->serverCount, 0);
  EXPECT_TRUE(named->enabled);
  EXPECT_FALSE(named->lastUpdate.has_value());

  // A share link is accepted as the address just like a web address. The blank name is replaced by
  // one built from the local time: 2026-03-07 09:05:30 becomes "03-07 09:05" after its prefix,
  // without year or seconds.
  const auto unnamed = sub::newSubscription(" ", "vless://x@h:1", "  ", now);
  ASSERT_TRUE(unnamed.has_value());
  EXPECT_EQ(unnamed->name, "订阅 03-07 09:05");
  EXPECT_FALSE(unnamed->userAgent.has_value()) << "a cleared agent falls back to the default";
}

// Below 1024 the count is printed whole; from there each unit is 1024 of the one before, with one
// decimal, so 1536 / 1024 gives "1.5 KB". TB is the largest unit, so 2048 TB is not carried
// further. The large rows shift a 64-bit value because 100 << 30 does not fit in a 32-bit int.
TEST(SubscriptionTexts, QuotaBytes) {
  struct Case {
    std::int64_t bytes;
    const char* text;
  } cases[] = {{0, "0 B"},
               {500, "500 B"},
               {1023, "1023 B"},
               {1024, "1.0 KB"},
               {1536, "1.5 KB"},
               {std::int64_t{100} << 30, "100.0 GB"},
               {std::int64_t{3} << 40, "3.0 TB"},
               {std::int64_t{2048} << 40, "2048.0 TB"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(sub::quotaBytesText(c.bytes), c.text);
  }
}

TEST(SubscriptionTexts, AccountBannerTakesTheFirstMatchingRow) {
  // Lies between the two expiry times below. All three are built from local time, so the date in
  // the expiry text is the local calendar day.
  const QDateTime now(QDate(2026, 6, 1), QTime(12, 0));
  const app::DateTime past = app::fromEpochMs(QDateTime(QDate(2026, 5, 9), QTime(8, 0)).toMSecsSinceEpoch());
  const app::DateTime future = app::fromEpochMs(QDateTime(QDate(2026, 7, 1), QTime(8, 0)).toMSecsSinceEpoch());
  auto profile = [](const char* status, app::DateTime expires, std::int64_t quota,
                    std::int64_t used) {
    app::UserProfile p;
    p.isMember = true;
    p.status = status;
    p.expiresAt = expires;
    p.quotaBytes = quota;
    p.usedBytes = used;
    return p;
  };
  struct Case {
    const char* name;
    app::UserProfile profile;
    const char* icon;
    const char* color;
    const char* text;
  } cases[] = {
      {"disabled beats expired", profile("disabled", past, 0, 0), "block", "error",
       "账号已被停用，请联系管理员"},
      {"expired", profile("active", past, 10, 10), "event_busy", "error",
       "账号已于 2026-05-09 到期，请续费"},
      {"quota used up", profile("active", future, 10, 10), "data_saver_off", "error",
       "流量已用完，请等待下个周期或升级套餐"},
      {"fine", profile("active", future, 10, 9), "check_circle", "primary", "账号正常"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The first two rows also meet a later condition: the disabled account is past its expiry, and
    // the expired one has used 10 of 10 bytes. Reordering the checks in accountBanner would
    // therefore fail here. The last two rows fix the quota limit: 10 of 10 is used up, 9 of 10 is
    // still fine.
    const sub::AccountBanner banner = sub::accountBanner(c.profile, now);
    EXPECT_EQ(banner.icon, c.icon);
    EXPECT_EQ(banner.color, c.color);
    EXPECT_EQ(banner.text, QString::fromUtf8(c.text));
  }
}

TEST(SubscriptionTexts, LinkErrors) {
  struct Case {
    const char* name;
    // An exception_ptr lets one table hold unrelated exception types while keeping each one's
    // dynamic type, which decides the text.
    std::exception_ptr error;
    const char* text;
  } cases[] = {
      {"generic", std::make_exception_ptr(app::GenericAppException("服务器未开启订阅功能")),
       "服务器未开启订阅功能"},
      {"auth", std::make_exception_ptr(app::AuthException("订阅已被禁用", 403)), "订阅已被禁用"},
      {"network", std::make_exception_ptr(app::NetworkException("timeout")),
       "无法连接服务器，请检查网络"},
      {"expired session", std::make_exception_ptr(app::AuthSessionExpired("登录已过期")),
       "获取失败：AuthSessionExpired: 登录已过期"},
      {"other", std::make_exception_ptr(std::runtime_error("odd")), "获取失败：odd"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Generic and auth errors show their own message, and a network error shows a fixed text
    // instead of "timeout". An expired session takes the fallback, which puts a prefix before the
    // exception's text.
    EXPECT_EQ(sub::linkErrorText(c.error), QString::fromUtf8(c.text));
  }
}

// Serves as a subscription address that holds its one node itself. The part after "#" is
// percent-encoded, so the node's remark is "Inline Node", the name hasNode is asked for.
const char* kInlineLink =
    "vless://6f1c3a52-8f0e-4c4e-9a43-2b7f5e1d9c01@127.0.0.1:9?type=tcp&security=none#Inline%20Node";

// Dialogs and sheets are popups, not items: found among the window's objects by name.
QObject* popup(UiHarness& ui, const char* name) {
  // Waits for the page to be visible, then searches its whole object tree once; the popup itself
  // is not waited for.
  QQuickItem* page = ui.find("subscriptionsPage");
  return page ? page->findChild<QObject*>(QString::fromUtf8(name)) : nullptr;
}
bool popupOpen(UiHarness& ui, const char* name) {
  QObject* found = popup(ui, name);
  // "opened" turns true only when the enter transition has ended, so a click that follows does not
  // land on a moving popup.
  return found && ui.until([&] { return found->property("opened").toBool(); });
}

// Waits until the screen's dialogs have gone: a closing modal still takes the clicks.
void waitForDialogsClosed(UiHarness& ui) {
  QObject* dialog = popup(ui, "subscriptionsAddDialog");
  QObject* confirm = popup(ui, "subscriptionsDeleteDialog");
  // Both dialogs must exist even while closed. A failed assertion here leaves only this helper,
  // and the calling test runs on.
  ASSERT_TRUE(dialog && confirm);
  ASSERT_TRUE(ui.until([&] {
    // Checks "visible" rather than "opened", because "opened" is already false while the exit
    // transition still runs.
    return !dialog->property("visible").toBool() && !confirm->property("visible").toBool();
  }));
}

void openAddDialog(UiHarness& ui) {
  waitForDialogsClosed(ui);
  ui.click("subscriptionsAdd");
  ASSERT_TRUE(popupOpen(ui, "subscriptionsAddDialog"));
}

bool hasNode(UiHarness& ui, const std::string& remark) {
  for (const auto& node : ui.container->serverList().state())
    if (node.remark == remark) return true;
  return false;
}

TEST(SubscriptionsScreen, AddRefreshAndDelete) {
  UiHarness ui({.signedIn = true});
  ui.router().go("/subscriptions");
  ASSERT_NE(ui.find("subscriptionsPage"), nullptr);

  openAddDialog(ui);
  EXPECT_EQ(ui.text("subscriptionsAddAgent"), "Korvanta/1.0");
  // A blank address does nothing.
  ui.click("subscriptionsAddConfirm");
  // Gives a wrongly accepted dialog time to start closing; checked at once, it could still report
  // itself open.
  ui.settle(300);
  EXPECT_TRUE(popupOpen(ui, "subscriptionsAddDialog"));
  ui.type("subscriptionsAddName", "Inline");
  ui.type("subscriptionsAddUrl", kInlineLink);
  ui.click("subscriptionsAddConfirm");
  ASSERT_TRUE(ui.until([&] { return ui.snack() == "添加成功，解析到 1 个节点"; })) << ui.snack().toStdString();
  // The card's objectName ends in the record's name, so the name typed above decides what is
  // looked up here.
  ASSERT_NE(ui.find("subscriptionCard-Inline"), nullptr);
  EXPECT_EQ(ui.text("subscriptionCount-Inline"), "1 节点");
  // The card never shows the share link's password.
  EXPECT_EQ(ui.text("subscriptionUrl-Inline"), "***");
  EXPECT_TRUE(hasNode(ui, "Inline Node")) << "the server list is reloaded after adding";

  // The same address again is refused by the store.
  openAddDialog(ui);
  ui.type("subscriptionsAddUrl", kInlineLink);
  ui.click("subscriptionsAddConfirm");
  ASSERT_TRUE(ui.until([&] { return ui.snack().startsWith("添加失败: "); }));
  EXPECT_TRUE(ui.snack().contains("订阅已存在")) << ui.snack().toStdString();

  waitForDialogsClosed(ui);
  ui.click("subscriptionRefresh-Inline");
  ASSERT_TRUE(ui.until([&] { return ui.snack() == "刷新成功：1 个节点"; }))
      << ui.snack().toStdString();

  // Delete asks first; only the confirm button removes the subscription and its node.
  ui.click("subscriptionDelete-Inline");
  ASSERT_TRUE(popupOpen(ui, "subscriptionsDeleteDialog"));
  EXPECT_EQ(popup(ui, "subscriptionsDeleteDialog")->property("text").toString(),
            "删除 \"Inline\" 及其下所有节点？");
  ui.click("subscriptionsDeleteDialog-cancel");
  waitForDialogsClosed(ui);
  EXPECT_TRUE(ui.exists("subscriptionCard-Inline"));
  ui.click("subscriptionDelete-Inline");
  ASSERT_TRUE(popupOpen(ui, "subscriptionsDeleteDialog"));
  ui.click("subscriptionsDeleteDialog-confirm");
  // exists does not wait, so the removal is polled.
  ASSERT_TRUE(ui.until([&] { return !ui.exists("subscriptionCard-Inline"); }));
  for (const auto& record : ui.container->subscriptionList().state())
    EXPECT_NE(record.name, "Inline");
  EXPECT_FALSE(hasNode(ui, "Inline Node"));
}

TEST(SubscriptionsScreen, BlankNameGetsTheDateOfAdding) {
  UiHarness ui({.signedIn = true});
  ui.router().go("/subscriptions");
  const QDateTime before = QDateTime::currentDateTime();
  openAddDialog(ui);
  ui.type("subscriptionsAddUrl", kInlineLink);
  ui.type("subscriptionsAddAgent", "");
  // Without this check a field that kept its prefilled agent would also pass the last expectation.
  ASSERT_EQ(ui.text("subscriptionsAddAgent"), "");
  ui.click("subscriptionsAddConfirm");
  ASSERT_TRUE(ui.until([&] { return ui.snack().startsWith("添加成功"); }));
  const QDateTime after = QDateTime::currentDateTime();
  std::optional<app::Subscription> added;
  for (const auto& record : ui.container->subscriptionList().state())
    if (record.url == kInlineLink) added = record;
  ASSERT_TRUE(added.has_value());
  const QString name = QString::fromStdString(added->name);
  // The name is exact to the minute. If adding starts at 09:05:59 and ends at 09:06:01, either
  // minute is right.
  EXPECT_TRUE(name == sub::defaultName(before) || name == sub::defaultName(after))
      << added->name;
  // A cleared agent is stored as the default one, which the fetch then sends.
  EXPECT_EQ(added->userAgent.value_or(""), app::Subscription::kDefaultUserAgent);
}

TEST(MySubscriptionSheet, ShowsTheLinkAndCopiesIt) {
  UiHarness ui({.signedIn = true});
  ui.router().go("/subscriptions");
  ui.click("subscriptionsMine");
  ASSERT_TRUE(popupOpen(ui, "mySubscriptionSheet"));
  EXPECT_EQ(ui.text("mySubscriptionUser"), "demo");
  EXPECT_EQ(ui.text("mySubscriptionBannerText"), "账号正常");
  EXPECT_EQ(ui.text("mySubscriptionQuotaLabel"), "流量");
  // Only the quota is fixed; the used amount before the slash is left open.
  EXPECT_TRUE(ui.text("mySubscriptionQuotaValue").endsWith(" / 100.0 GB"));
  ASSERT_NE(ui.find("mySubscriptionLink"), nullptr);
  const QString link = ui.text("mySubscriptionLink");
  EXPECT_TRUE(link.startsWith(QString::fromStdString(ui.server->baseUrl()))) << link.toStdString();

  ui.click("mySubscriptionCopy");
  EXPECT_EQ(ui.app().clipboardText(), link);
  EXPECT_EQ(ui.snack(), "订阅链接已复制");
}

TEST(MySubscriptionSheet, FailuresShowTheirTextAndRetry) {
  struct Case {
    const char* name;
    QStringList operatorArguments;
    const char* text;
  } cases[] = {
      {"switched off", {"--fail", "GET /auth/subscription=404"}, "服务器未开启订阅功能"},
      {"time-out", {"--delay", "GET /auth/subscription=3000"}, "无法连接服务器，请检查网络"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    app::ApiTimeouts timeouts;
    timeouts.connect = std::chrono::milliseconds(300);
    timeouts.receive = std::chrono::milliseconds(300);
    // Built anew for each case, because the operator takes its failure and delay arguments when it
    // starts. Signing in runs under the same 300 ms limits; only the link request is delayed, by
    // 3000 ms, so it alone times out.
    UiHarness ui({.signedIn = true, .operatorArguments = c.operatorArguments,
                  .apiTimeouts = timeouts});
    ui.router().go("/subscriptions");
    ui.click("subscriptionsMine");
    ASSERT_TRUE(popupOpen(ui, "mySubscriptionSheet"));
    ASSERT_NE(ui.find("mySubscriptionError"), nullptr);
    EXPECT_EQ(ui.text("mySubscriptionError"), QString::fromUtf8(c.text));
    EXPECT_FALSE(ui.exists("mySubscriptionLink"));
    ui.click("mySubscriptionRetry");
    // find waits up to 5 seconds, well beyond the 300 ms time-out, so the error may vanish during
    // the retry and come back.
    ASSERT_NE(ui.find("mySubscriptionError"), nullptr);
    EXPECT_EQ(ui.text("mySubscriptionError"), QString::fromUtf8(c.text));
  }
}

}  // namespace
}  // namespace korvanta::ui_test
