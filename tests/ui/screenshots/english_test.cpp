// The window in English: every screen, sheet and dialog of the tour, each saved as
// screenshots/<screen>-1024-light-en.png. A text still in Chinese (other than what the
// operator sent: node names, messages, prize labels) fails, as does one cut off by its
// space or running past the window's edge.
#include "tests/ui/screenshots/screen_tour.h"

#include <QQuickItem>
#include <QRegularExpression>

#include "app/services/app_translator.h"

namespace korvanta::ui_test {
namespace {

// What the dev operator and the test's nodes say, in Chinese whatever the window's
// language: outside text, shown as it came.
const char* const kOutsideTexts[] = {
    "香港 HK 01", "Korvanta 官方节点", "Korvanta 运营", "流量提醒", "本月已使用 13 GB，共 100 GB。",
    "新节点上线", "新增东京、新加坡节点，欢迎体验。", "安全提醒", "请勿将账号分享给他人，异常登录将被限制。",
    "维护通知", "本周六凌晨 2:00 至 4:00 部分节点维护。", "欢迎使用 Korvanta",
    "每天可在「免费领会员」抽取会员时长。", "1 小时", "1 天", "3 天", "7 天",
};

QString withoutOutsideTexts(QString text) {
  for (const char* outside : kOutsideTexts) text.remove(QString::fromUtf8(outside));
  return text;
}

bool hasChinese(const QString& text) {
  static const QRegularExpression han(QStringLiteral("\\p{Han}"));
  return han.match(text).hasMatch();
}

// Addresses, links and names shown whole where there is room and cut where there is not.
bool isOutsideData(const QString& text) {
  static const QRegularExpression data(QStringLiteral("://|@|\\d+\\.\\d+\\.\\d+\\.\\d+|^\\w+$"));
  return data.match(text).hasMatch() || withoutOutsideTexts(text) != text;
}

struct Finding {
  QString objectName;
  QString text;
  std::string why;
};

// Every visible text item inside `root`: untranslated, or not fitting.
void inspect(QQuickItem* root, QQuickWindow* window, std::vector<Finding>& findings) {
  if (!root || !root->isVisible() || root->opacity() == 0) return;
  const QVariant textValue = root->property("text");
  const bool isText = root->inherits("QQuickText") && textValue.isValid();
  if (isText) {
    const QString text = textValue.toString();
    if (!text.isEmpty()) {
      auto report = [&](std::string why) {
        findings.push_back({root->objectName(), text, std::move(why)});
      };
      if (hasChinese(withoutOutsideTexts(text))) report("not translated");
      if (!isOutsideData(text)) {
        if (root->property("truncated").toBool()) report("cut off");
        const QRectF onWindow = root->mapRectToScene(QRectF(0, 0, root->width(), root->height()));
        const bool wraps = root->property("wrapMode").toInt() != 0;
        const qreal needed = root->implicitWidth();
        if (!wraps && needed > root->width() + 1 && root->width() > 0 &&
            root->property("elide").toInt() == 0)
          report("wider than its space");
        if (onWindow.right() > window->width() + 1 && onWindow.left() < window->width())
          report("past the window's edge");
      }
    }
  }
  for (QQuickItem* child : root->childItems()) inspect(child, window, findings);
}

TEST(EnglishScreens, EveryScreenIsTranslatedAndFits) {
  const std::filesystem::path folder = std::filesystem::path(KORVANTA_BINARY_DIR) / "screenshots";
  for (bool signedIn : {false, true}) {
    UiHarness ui({.signedIn = signedIn, .language = "en"});
    ASSERT_EQ(ui.container->translator().language(), app::AppLanguage::en);
    for (const Screen& screen : screens()) {
      if (screen.signedIn != signedIn) continue;
      SCOPED_TRACE(screen.name);
      showScreen(ui, screen);
      ui.settle(300);
      ui.grab(folder / (std::string(screen.name) + "-1024-light-en.png"));
      std::vector<Finding> findings;
      inspect(ui.window()->contentItem(), ui.window(), findings);
      for (const Finding& finding : findings)
        ADD_FAILURE() << screen.name << ": " << finding.why << ": \"" << finding.text.toStdString()
                      << "\" (" << finding.objectName.toStdString() << ")";
      ui.app().snackBar()->dismiss();
    }
  }
}

// Switching the language in a running window changes its texts at once, both ways: those
// of the screen itself and those its view model builds.
TEST(EnglishScreens, TheLanguageSwitchesWithoutARestart) {
  UiHarness ui({.signedIn = true});
  ui.router().go("/settings");
  ASSERT_TRUE(scrollIntoView(ui, "settingsLanguage"));
  const QStringList rows = {"settingsNotifications-subtitle", "settingsConnectMode-subtitle",
                            "settingsLanguage-subtitle"};
  auto texts = [&] {
    QStringList shown;
    for (const QString& row : rows) shown << ui.text(row);
    return shown;
  };
  const QStringList chinese = texts();
  EXPECT_EQ(chinese, (QStringList{"连接成功、意外断开或无法访问网络时提醒", "全局模式（TUN）", "跟随系统"}));

  ui.click("settingsLanguage");
  ASSERT_NE(ui.find("settingsLanguage-en"), nullptr);
  ui.click("settingsLanguage-en");
  ASSERT_TRUE(ui.until([&] { return ui.text("settingsLanguage-subtitle") == "English"; }));
  EXPECT_EQ(ui.container->settings().state().language, "en");
  for (const QString& text : texts()) EXPECT_FALSE(hasChinese(text)) << text.toStdString();

  app::SettingsNotifier& settings = ui.container->settings();
  settings.update(settings.state().copyWith({.language = "system"}));
  ASSERT_TRUE(ui.until([&] { return texts() == chinese; })) << texts().join(" | ").toStdString();
}

}  // namespace
}  // namespace korvanta::ui_test
