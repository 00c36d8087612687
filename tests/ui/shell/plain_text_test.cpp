// Text from outside (node names, messages, server errors) is shown as written, never as
// markup: every text item of the app's own screens is plain text, with a node whose name
// is markup that would fetch an image and restyle its row.
#include <QQmlContext>

#include "app/state/selected_server.h"

#include "tests/ui/support/ui_harness.h"

namespace korvanta::ui_test {
namespace {

// "file: objectName 'text'" of each text item of the app's own QML under `root` that
// would read markup; the style's own items are not the app's.
void collectItems(QQuickItem* item, std::vector<QQuickItem*>& items) {
  items.push_back(item);
  for (QQuickItem* child : item->childItems()) collectItems(child, items);
}

std::vector<std::string> markupTexts(QQuickItem* root, int& seen) {
  std::vector<std::string> found;
  std::vector<QQuickItem*> items;
  collectItems(root, items);
  for (QQuickItem* item : items) {
    if (!item->inherits("QQuickText")) continue;
    const QQmlContext* context = qmlContext(item);
    const QString file = context ? context->baseUrl().toString() : QString();
    if (!file.startsWith("qrc:/Korvanta/")) continue;
    ++seen;
    if (item->property("textFormat").toInt() == Qt::PlainText) continue;
    found.push_back(file.toStdString() + ": " + item->objectName().toStdString() + " '" +
                    item->property("text").toString().toStdString() + "'");
  }
  return found;
}

TEST(PlainText, EveryTextOfTheAppsScreensIsPlain) {
  const std::string markup = "<b>粗</b><img src='http://127.0.0.1:9/x.png'>";
  UiHarness ui({.signedIn = true,
                .nodeLinks = "trojan://secret@203.0.113.9:443?security=tls&sni=a.example#" + markup + "\n"});
  ASSERT_TRUE(ui.until([&] { return ui.container->selectedServer().value().has_value(); }));
  int seen = 0;
  for (const char* route : {"/", "/servers", "/subscriptions", "/statistics", "/logs", "/messages", "/referral",
                            "/dailyprize", "/settings", "/membership"}) {
    SCOPED_TRACE(route);
    ui.router().go(route);
    ui.settle(200);
    EXPECT_EQ(markupTexts(ui.window()->contentItem(), seen), std::vector<std::string>{});
  }
  EXPECT_GT(seen, 50) << "the screens' text items were not found";
}

}  // namespace
}  // namespace korvanta::ui_test
