// The servers screen: badge, banner, empty-state and notice rules in tables, then the
// screen itself over the account's provisioned nodes (all on loopback, so latency
// measurements end at once).
#include "tests/ui/support/ui_harness.h"

#include "app/ui/qr_code.h"

#include "app/base/core/app_exception.h"
#include "app/state/selected_server.h"
#include "app/state/server_list_notifier.h"
#include "app/state/settings_notifier.h"
#include "servers_texts.h"

namespace korvanta::ui_test {
namespace {

namespace servers = app::servers;

// The pairs 99/100, 299/300 and 999/1000 pin the edges of the colour ranges. From 1000 ms on the
// exact figure gives way to ">1s". -1 stands for a node not measured yet and shows no badge, while
// the timed-out and failed constants get a word instead of a number.
TEST(ServersTexts, LatencyBadgeByRange) {
  struct Case {
    int latency;
    const char* text;
    const char* color;
  } cases[] = {{-1, "", ""},          {0, "0 ms", "#4CAF50"},    {99, "99 ms", "#4CAF50"},
               {100, "100 ms", "#FF9800"}, {299, "299 ms", "#FF9800"}, {300, "300 ms", "#FF5722"},
               {999, "999 ms", "#FF5722"}, {1000, ">1s", "#F44336"},  {5000, ">1s", "#F44336"},
               {app::ServerNode::kLatencyTimedOut, "超时", "#F44336"},
               {app::ServerNode::kLatencyFailed, "失败", "#F44336"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.latency);
    const servers::LatencyBadge badge = servers::latencyBadge(c.latency);
    EXPECT_EQ(badge.text, c.text);
    EXPECT_EQ(badge.color, c.color);
  }
}

// The query is trimmed and compared without regard to case, so blanks alone match everything.
// "net:8443" matches neither the remark nor the address alone, only the joined
// "HK-edge.example.net:8443"; "net:84431" shows that the whole query must occur in it.
TEST(ServersTexts, SearchMatchesRemarkAddressOrDisplayAddress) {
  app::ServerNode node;
  node.remark = "Tokyo 01";
  node.address = "HK-edge.example.net";
  node.port = 8443;
  struct Case {
    const char* query;
    bool matches;
  } cases[] = {{"", true},          {"   ", true},    {"hk", true},     {" TOKYO ", true},
               {"net:8443", true},  {"8443", true},   {"osaka", false}, {"net:84431", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    EXPECT_EQ(servers::matchesQuery(node, QString::fromUtf8(c.query)), c.matches);
  }
}

TEST(ServersTexts, EntitlementBannerTakesTheFirstMatchingReason) {
  // Builds a profile with just the fields the banner looks at. An expired one ended 24 hours
  // before now, so the case does not depend on the date of the run; otherwise expiresAt keeps its
  // default.
  auto profile = [](bool member, const char* status, bool expired, std::int64_t quota,
                    std::int64_t used) {
    app::UserProfile p;
    p.isMember = member;
    p.status = status;
    p.quotaBytes = quota;
    p.usedBytes = used;
    if (expired) p.expiresAt = app::DateTime::clock::now() - std::chrono::hours(24);
    return p;
  };
  struct Case {
    const char* name;
    app::UserProfile profile;
    // Rows with several reasons at once fix the order: disabled, then expired, then over quota,
    // then not a member. Using exactly the quota (100 of 100) already counts as used up, whereas a
    // quota of 0 with 0 used does not block the account.
    const char* text;
  } cases[] = {
      {"may connect", profile(true, "active", false, 0, 0), ""},
      {"disabled and expired", profile(true, "disabled", true, 1, 1), "账号已被停用，请联系管理员"},
      {"expired and over quota", profile(false, "active", true, 1, 1), "账号已到期，续费后即可连接"},
      {"over quota", profile(true, "active", false, 100, 100),
       "流量已用完，请等待下个周期或升级套餐"},
      {"not a member", profile(false, "active", false, 0, 0), "开通会员后即可连接全部节点"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(servers::entitlementText(c.profile), QString::fromUtf8(c.text));
  }
}

TEST(ServersTexts, EmptyStatesAndReloadNotices) {
  struct EmptyCase {
    // The first row has nodes and a running reload, and still reports no match: having nodes at
    // all means the search hid them. With no nodes, a running reload comes before the sign-in
    // hint, and only then is the list called empty.
    bool anyNodes, reloading, signedIn;
    const char* title;
    bool busy;
  } empties[] = {{true, true, false, "没有匹配的节点", false},
                 {false, true, false, "正在获取节点", true},
                 {false, false, false, "登录后即可查看全部节点", false},
                 {false, false, true, "暂时没有可用节点", false}};
  for (const EmptyCase& c : empties) {
    SCOPED_TRACE(c.title);
    const servers::EmptyStateText state = servers::emptyState(c.anyNodes, c.reloading, c.signedIn);
    EXPECT_EQ(state.title, QString::fromUtf8(c.title));
    EXPECT_EQ(state.busy, c.busy);
  }

  struct NoticeCase {
    const char* name;
    bool succeeded;
    int count;
    // What the user reads depends on the kind of error: an app exception's own message is shown,
    // any other exception gets a general text so that "socket" does not reach the screen, and a
    // null pointer reads as an unknown error.
    std::exception_ptr error;
    const char* text;
  } notices[] = {
      {"nodes", true, 4, nullptr, "已获取 4 个节点"},
      {"no nodes", true, 0, nullptr, "服务器暂时没有可用的节点"},
      {"app error", false, 0,
       std::make_exception_ptr(app::GenericAppException("服务器未开启订阅功能")),
       "获取节点失败：服务器未开启订阅功能"},
      {"other error", false, 0, std::make_exception_ptr(std::runtime_error("socket")),
       "获取节点失败：无法连接服务器，请稍后重试"},
      {"nothing kept", false, 0, nullptr, "获取节点失败：未知错误"},
  };
  for (const NoticeCase& c : notices) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(servers::reloadNotice(c.succeeded, c.count, c.error).text, QString::fromUtf8(c.text));
  }
}

class ServersScreen : public ::testing::Test {
 protected:
  // Waits for all four provisioned nodes before showing the page, because the tests name them by
  // remark and count them. Returns void since gtest's ASSERT macros need that.
  void open(UiHarness& ui) {
    ASSERT_TRUE(ui.until([&] { return ui.container->serverList().state().size() == 4; }));
    ui.router().go("/servers");
    ASSERT_NE(ui.find("serversPage"), nullptr);
  }
  // Rows are found by remark, so each node used in these tests needs a remark of its own.
  static QString row(const char* remark) { return "serversNode-" + QString::fromUtf8(remark); }
  // Opens a row's menu and picks an entry of that menu once it has finished opening. A row
  // is rebuilt when its node changes (a measurement landing), taking its menu with it; then
  // the new row's menu is opened instead.
  static void menuAction(UiHarness& ui, const char* remark, const char* entry) {
    for (int attempt = 0; attempt < 3; ++attempt) {
      QQuickItem* button = ui.find("serversNodeMenu-" + QString::fromUtf8(remark));
      ASSERT_NE(button, nullptr) << remark;
      // A QPointer turns null when its object is destroyed. That is how the wait below tells a
      // menu that was rebuilt away from one that is still opening; a plain pointer would dangle.
      QPointer<QObject> menu;
      // A menu is a QObject but not a visual item, so it is looked for among the button's
      // children() and not its childItems().
      for (QObject* child : button->children())
        if (child->inherits("QQuickMenu")) menu = child;
      ASSERT_NE(menu, nullptr);
      ui.clickItem(button);
      // Ends on either outcome: the menu has fully opened, or it is gone with its row. In the
      // second case the loop starts over with the new row's button.
      ASSERT_TRUE(ui.until([&] { return !menu || menu->property("opened").toBool(); }));
      if (!menu) continue;
      auto* item = menu->findChild<QQuickItem*>(QString::fromUtf8(entry));
      ASSERT_NE(item, nullptr) << entry;
      ui.clickItem(item);
      return;
    }
    FAIL() << "the menu of " << remark << " kept being rebuilt";
  }
};

// A node's menu shows its share link as a QR code that scans back to that link.
TEST_F(ServersScreen, ANodeIsSharedAsAQrCodeOfItsLink) {
  UiHarness ui({.signedIn = true});
  open(ui);
  // The expected link is taken from the node list itself, so the test compares the picture with
  // the node's stored link and not with a second way of building it.
  std::string link;
  for (const auto& node : ui.container->serverList().state())
    if (node.remark == "Japan Tokyo 02") link = node.rawUri.value_or("");
  ASSERT_FALSE(link.empty());
  menuAction(ui, "Japan Tokyo 02", "serversNodeShare");
  QQuickItem* code = ui.find("qrShareCode");
  ASSERT_NE(code, nullptr);
  // The picture is taken only once the code reports itself valid; an earlier grab could miss it.
  ASSERT_TRUE(ui.until([&] { return code->property("valid").toBool(); }));
  EXPECT_EQ(ui.text("qrShareTitle"), "Japan Tokyo 02");
  // A full round trip: the window is drawn, saved as a picture and scanned. Comparing with a
  // one-element list also requires that exactly one code is found in it.
  EXPECT_EQ(app::qr::decode(ui.grab(std::filesystem::path(KORVANTA_BINARY_DIR) / "screenshots" /
                                    "qr-share-node-1024-light.png")),
            QStringList{QString::fromStdString(link)});
}

TEST_F(ServersScreen, SearchAndContinentFilter) {
  UiHarness ui({.signedIn = true});
  open(ui);
  for (const char* remark : {"香港 HK 01", "Japan Tokyo 02", "United States LA 03",
                             "Germany Frankfurt 04"})
    EXPECT_NE(ui.find(row(remark)), nullptr) << remark;

  ui.type("serversSearch", "tokyo");
  EXPECT_TRUE(ui.exists(row("Japan Tokyo 02")));
  EXPECT_FALSE(ui.exists(row("香港 HK 01")));
  // The display address is searched too.
  ui.type("serversSearch", QString::fromStdString("127.0.0.1:" + std::to_string(ui.answering.port(3))));
  // The nodes all share the loopback address, so only the port in the display address tells this
  // node from the others. Typing replaces the earlier "tokyo"; the two joined would match nothing.
  EXPECT_TRUE(ui.exists(row("United States LA 03")));
  EXPECT_FALSE(ui.exists(row("Japan Tokyo 02")));
  ui.type("serversSearch", "nowhere");
  EXPECT_EQ(ui.property("serversEmpty", "title").toString(), "没有匹配的节点");
  // Clearing must both empty the field and bring back rows the last search had hidden.
  ui.click("serversSearchClear");
  EXPECT_EQ(ui.text("serversSearch"), "");
  EXPECT_NE(ui.find(row("Germany Frankfurt 04")), nullptr);

  // Europe: one group, closed until its header is tapped.
  ui.click("serversChip-2");
  ASSERT_NE(ui.find("serversGroup-frankfurt"), nullptr);
  EXPECT_EQ(ui.text("serversGroupName"), "德国 · 法兰克福");
  EXPECT_FALSE(ui.exists(row("Germany Frankfurt 04")));
  ui.click("serversGroup-frankfurt");
  EXPECT_NE(ui.find(row("Germany Frankfurt 04")), nullptr);
  EXPECT_FALSE(ui.exists(row("Japan Tokyo 02")));
  // Another continent closes every group.
  ui.click("serversChip-1");
  ui.click("serversChip-2");
  ASSERT_NE(ui.find("serversGroup-frankfurt"), nullptr);
  EXPECT_FALSE(ui.exists(row("Germany Frankfurt 04")));

  // A continent without nodes has its own empty state that names the continent, separate from the
  // one shown when a search finds nothing.
  ui.click("serversChip-5");
  ASSERT_NE(ui.find("serversContinentEmpty"), nullptr);
  EXPECT_EQ(ui.property("serversContinentEmpty", "title").toString(), "南美洲 暂无节点");
}

TEST_F(ServersScreen, SelectingMeasuringAndDeletingNodes) {
  UiHarness ui({.signedIn = true});
  open(ui);
  ui.click(row("Japan Tokyo 02"));
  EXPECT_EQ(ui.snack(), "已选择：Japan Tokyo 02");
  const auto& selected = ui.container->selectedServer().value();
  ASSERT_TRUE(selected.has_value());
  EXPECT_EQ(selected->remark, "Japan Tokyo 02");
  // The choice is also kept in the settings by the node's id, not only in the running selection.
  EXPECT_EQ(ui.container->settings().state().selectedServerId, selected->id);
  EXPECT_TRUE(ui.property(row("Japan Tokyo 02"), "highlighted").toBool());
  EXPECT_FALSE(ui.property(row("香港 HK 01"), "highlighted").toBool());

  // Measure one node from its menu: its badge appears (loopback answers in well under 1 s).
  menuAction(ui, "Germany Frankfurt 04", "serversNodePing");
  // Waits on the list's state, where -1 means not measured, so a latency of 0 ms on loopback
  // counts as a result as well.
  ASSERT_TRUE(ui.until([&] {
    for (const auto& node : ui.container->serverList().state())
      if (node.remark == "Germany Frankfurt 04") return node.latencyMs >= 0;
    return false;
  }));
  // The new latency rebuilds the row. The row is therefore looked up only after the screen has
  // settled, since an earlier pointer could belong to the old one.
  ui.settle();
  QQuickItem* measured = ui.find(row("Germany Frankfurt 04"));
  ASSERT_NE(measured, nullptr);
  const QVariantMap node = measured->property("node").toMap();
  EXPECT_TRUE(node.value("latencyText").toString().endsWith(" ms"));

  // Deleting the selected node makes the first remaining one the selection.
  menuAction(ui, "Japan Tokyo 02", "serversNodeDelete");
  // The list is checked only after the row has gone. Three of the four nodes remain, and the Hong
  // Kong one comes first among them, so it takes over the selection.
  ASSERT_TRUE(ui.until([&] { return !ui.exists(row("Japan Tokyo 02")); }));
  EXPECT_EQ(ui.container->serverList().state().size(), 3u);
  ASSERT_TRUE(ui.container->selectedServer().value().has_value());
  EXPECT_EQ(ui.container->selectedServer().value()->remark, "香港 HK 01");
}

TEST_F(ServersScreen, LatencyModeSwitchChoosesHowNodesAreMeasured) {
  UiHarness ui({.signedIn = true});
  int realCalls = 0;
  // Stands in for measuring through the core, and having such a function is what makes the mode
  // switch available. It must answer with one value per node. Reporting a timeout for each is
  // deliberate: a TCP measurement on loopback would give milliseconds, so the badge shows which
  // way was used.
  ui.container->serverList().setRealLatencyMeasure(
      [&realCalls](std::vector<app::ServerNode> nodes, std::string) -> QCoro::Task<std::vector<int>> {
        ++realCalls;
        co_return std::vector<int>(nodes.size(), app::ServerNode::kLatencyTimedOut);
      });
  open(ui);
  EXPECT_TRUE(ui.enabled("serversLatencyMode"));
  EXPECT_TRUE(ui.property("serversLatencyMode", "real").toBool()) << "real is the default";

  // Finds the row anew on each call because a finished measurement replaces it. A row that is
  // missing for a moment gives an empty text, and the wait simply goes on.
  auto badgeOf = [&](const char* remark) {
    QQuickItem* item = ui.find(row(remark));
    return item ? item->property("node").toMap().value("latencyText").toString() : QString();
  };
  menuAction(ui, "Japan Tokyo 02", "serversNodePing");
  ASSERT_TRUE(ui.until([&] { return badgeOf("Japan Tokyo 02") == "超时"; }));
  EXPECT_EQ(realCalls, 1);

  ui.click("serversLatencyMode");
  EXPECT_FALSE(ui.property("serversLatencyMode", "real").toBool());
  EXPECT_EQ(ui.container->settings().state().latencyMode, "tcp");
  menuAction(ui, "Japan Tokyo 02", "serversNodePing");
  // The badge still says "超时" from the first measurement, so a text ending in " ms" can only come
  // from the new one.
  ASSERT_TRUE(ui.until([&] { return badgeOf("Japan Tokyo 02").endsWith(" ms"); }));
  EXPECT_EQ(realCalls, 1) << "TCP mode leaves the core alone";

  ui.click("serversLatencyMode");
  EXPECT_TRUE(ui.property("serversLatencyMode", "real").toBool());
  EXPECT_EQ(ui.container->settings().state().latencyMode, "real");
}

// No real measurement is installed here. Although "real" is the default setting, the switch then
// shows TCP and cannot be changed.
TEST_F(ServersScreen, WithoutACoreOnlyTcpIsOffered) {
  UiHarness ui({.signedIn = true});
  open(ui);
  EXPECT_FALSE(ui.enabled("serversLatencyMode"));
  EXPECT_FALSE(ui.property("serversLatencyMode", "real").toBool());
}

TEST_F(ServersScreen, FastestNodeActionSelectsAndSortsByLatency) {
  UiHarness ui({.signedIn = true});
  open(ui);
  // The tip names what a click would do next, not the present order: it offers sorting by latency
  // now, and the default order once the fastest-node action has sorted the list.
  EXPECT_EQ(ui.property("serversSort", "tip").toString(), "按延迟排序");
  ui.click("serversFastest");
  // Which node wins varies from run to run, so the wait matches only the fixed start of the
  // message. The full text is then built from the node that was really selected.
  ASSERT_TRUE(ui.until([&] { return ui.snack().startsWith("已切换到最快节点："); }));
  const auto& selected = ui.container->selectedServer().value();
  ASSERT_TRUE(selected.has_value());
  EXPECT_EQ(ui.snack(), "已切换到最快节点：" + QString::fromStdString(selected->remark) + "（" +
                            QString::number(selected->latencyMs) + " ms）");
  EXPECT_EQ(ui.property("serversSort", "tip").toString(), "按默认顺序");
  // Latency order: the first row is the fastest one and carries the badge.
  QQuickItem* badge = ui.find("serversFastestBadge");
  ASSERT_NE(badge, nullptr);
  // Climbs from the badge to the row that holds it, two levels up. This depends on how the row is
  // nested, so an extra item around the badge would need another step here.
  QQuickItem* first = badge->parentItem()->parentItem();
  const QVariantMap node = first->property("node").toMap();
  EXPECT_EQ(node.value("latencyText").toString().isEmpty(), false);
  EXPECT_TRUE(ui.enabled("serversFastest"));
}

TEST_F(ServersScreen, ReloadKeepsTheActionsOffWhileItRuns) {
  // The delay of 1500 ms keeps the reload running long enough for the checks right after the click
  // to see both buttons disabled.
  UiHarness ui({.signedIn = true, .operatorArguments = {"--delay", "GET /auth/subscription=1500"}});
  open(ui);
  ui.click("serversReload");
  EXPECT_FALSE(ui.enabled("serversReload"));
  EXPECT_FALSE(ui.enabled("serversFastest"));
  ASSERT_TRUE(ui.until([&] { return ui.snack() == "已获取 4 个节点"; }));
  EXPECT_TRUE(ui.enabled("serversReload"));
  EXPECT_TRUE(ui.enabled("serversFastest"));
}

TEST_F(ServersScreen, EmptyListOffersReloadAndReportsTheFailure) {
  // The subscription request fails with 404, so the list stays empty, and the 800 ms delay leaves
  // time to see the busy state. The fixture's open() is not used because it waits for four nodes.
  UiHarness ui({.signedIn = true,
                .operatorArguments = {"--fail", "GET /auth/subscription=404",
                                      "--delay", "GET /auth/subscription=800"}});
  ui.router().go("/servers");
  ASSERT_NE(ui.find("serversEmpty"), nullptr);
  EXPECT_EQ(ui.property("serversEmpty", "title").toString(), "暂时没有可用节点");
  EXPECT_FALSE(ui.exists("serversEmptyMembership")) << "the demo account may connect";
  EXPECT_FALSE(ui.enabled("serversFastest")) << "nothing to measure";

  // While the reload runs, the empty state turns busy and its own button disappears, so a second
  // reload cannot be started from there or from the toolbar.
  ui.click("serversEmptyReload");
  EXPECT_EQ(ui.property("serversEmpty", "title").toString(), "正在获取节点");
  EXPECT_TRUE(ui.property("serversEmpty", "busy").toBool());
  EXPECT_FALSE(ui.exists("serversEmptyReload"));
  EXPECT_FALSE(ui.enabled("serversReload"));
  // Waiting for the common start of the message and then comparing all of it makes a wrong reason
  // show up as a readable difference instead of a timeout.
  ASSERT_TRUE(ui.until([&] { return ui.snack().startsWith("获取节点失败："); }));
  EXPECT_EQ(ui.snack(), "获取节点失败：服务器未开启订阅功能");
  EXPECT_EQ(ui.property("serversEmpty", "title").toString(), "暂时没有可用节点");
}

TEST_F(ServersScreen, AccountThatCannotConnectSeesTheEntitlementBanner) {
  UiHarness ui;
  await(ui.container->auth().registerAccount("newcomer", "secret-123", "new@korvanta.test"));
  // Registering signs the account in and leads to the home screen. That move has to be over before
  // going to the servers page, or it could replace it.
  ASSERT_TRUE(ui.until([&] { return ui.router().location() == "/"; }));
  ui.router().go("/servers");
  ASSERT_NE(ui.find("serversEntitlement"), nullptr);
  EXPECT_EQ(ui.text("serversEntitlementText"), "开通会员后即可连接全部节点");
  ui.click("serversEntitlement");
  EXPECT_EQ(ui.router().location(), "/membership");
  // Membership opens on top of the servers page instead of replacing it, hence two pages on the
  // stack and a way back.
  EXPECT_EQ(ui.router().depth(), 2);
}

}  // namespace
}  // namespace korvanta::ui_test
