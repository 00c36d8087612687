// The main window's frame: size and centring, hiding to the tray on close, a normal close
// without tray, and one running instance per user.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <QCloseEvent>
#include <QSignalSpy>
#include <fstream>

#include "host_window.h"
#include "single_instance.h"
#include "tests/support/temp_dir.h"
#include "tests/unit/app_qt/vpn/vpn_peer.h"
#include "tray_icon.h"

namespace korvanta::shell {
namespace {

using app::test_support::waitFor;

TEST(CentredOrigin, CentresInTheWorkAreaAndNeverLeavesIt) {
  struct Case {
    QRect work;
    QPoint origin;
  } cases[] = {
      {QRect(0, 0, 1920, 1040), QPoint(448, 182)},
      {QRect(100, 50, 1280, 700), QPoint(228, 62)},  // a panel left and top
      {QRect(0, 0, 800, 600), QPoint(0, 0)},         // smaller than the window
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.work.width());
    EXPECT_EQ(centredOrigin(c.work, QSize(1024, 675)), c.origin);
  }
}

class HostWindowTest : public ::testing::Test {
 protected:
  QUrl tinyRoot() {
    const auto file = dir.path() / "Root.qml";
    std::ofstream(file) << "import QtQuick\nWindow { width: 100; height: 100 }\n";
    return QUrl::fromLocalFile(QString::fromStdString(file.string()));
  }

  korvanta::test_support::TempDir dir{"korvanta-window-"};
};

TEST_F(HostWindowTest, OpensAt1024By675CentredInThePrimaryWorkArea) {
  HostWindow host;
  ASSERT_TRUE(host.open({}, tinyRoot()));
  QQuickWindow* window = host.window();
  EXPECT_EQ(window->title(), "Korvanta");
  EXPECT_EQ(window->size(), QSize(1024, 675));
  const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
  EXPECT_EQ(window->position(), centredOrigin(work, QSize(1024, 675)));
  EXPECT_TRUE(window->isVisible());
}

TEST_F(HostWindowTest, MissingRootFailsTheStart) {
  HostWindow host;
  EXPECT_FALSE(host.open({}, QUrl::fromLocalFile("/nonexistent/Root.qml")));
  EXPECT_EQ(host.window(), nullptr);
}

TEST_F(HostWindowTest, CloseHidesToTheTrayWhileOneExists) {
  HostWindow host;
  ASSERT_TRUE(host.open({}, tinyRoot()));
  TrayIcon tray(TrayTexts::forLang(0), {}, QIcon());
  host.setTray(&tray);

  QCloseEvent withTray;
  QCoreApplication::sendEvent(host.window(), &withTray);
  EXPECT_FALSE(withTray.isAccepted()) << "the close is refused, so the program goes on";
  ASSERT_NE(host.window(), nullptr);
  EXPECT_FALSE(host.window()->isVisible());

  host.showAndRaise();
  EXPECT_TRUE(host.window()->isVisible());

  host.setTray(nullptr);
  QCloseEvent withoutTray;
  QCoreApplication::sendEvent(host.window(), &withoutTray);
  EXPECT_TRUE(withoutTray.isAccepted()) << "without a tray a close ends the program";
}

TEST(SingleInstance, ASecondStartAsksTheFirstToComeToTheFront) {
  korvanta::test_support::TempDir dir{"korvanta-instance-"};
  SingleInstance first(dir.path());
  ASSERT_TRUE(first.claim());
  QSignalSpy activations(&first, &SingleInstance::activationRequested);

  SingleInstance second(dir.path());
  EXPECT_FALSE(second.claim());
  EXPECT_TRUE(waitFor([&] { return activations.count() == 1; }));
}

TEST(SingleInstance, AStaleSocketFromACrashedRunIsTakenOver) {
  korvanta::test_support::TempDir dir{"korvanta-instance-"};
  std::ofstream(dir.path() / "instance.sock") << "left behind";
  SingleInstance instance(dir.path());
  EXPECT_TRUE(instance.claim());
}

}  // namespace
}  // namespace korvanta::shell
