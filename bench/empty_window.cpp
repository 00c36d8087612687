// The baseline of window_startup: an empty Qt Quick window in the window's style (Material,
// 1024 × 675, same fonts), started the way Korvanta starts. Prints "first-frame" once the
// first frame is on screen.
#include <QApplication>
#include <QFont>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <cstdio>

#include "app/ui/app_theme.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QQuickStyle::setStyle("Material");
  QFont font = QApplication::font();
  font.setFamilies(korvanta::app::AppTheme::fontFamilies());
  QApplication::setFont(font);
  QQmlApplicationEngine engine;
  engine.loadData(
      "import QtQuick\nimport QtQuick.Controls\nimport QtQuick.Controls.Material\n"
      "ApplicationWindow { width: 1024; height: 675; visible: true; title: \"empty\" }\n");
  if (engine.rootObjects().isEmpty()) return 1;
  auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().first());
  QObject::connect(window, &QQuickWindow::frameSwapped, window, [] {
    static bool reported = false;
    if (reported) return;
    reported = true;
    std::printf("first-frame\n");
    std::fflush(stdout);
  });
  return application.exec();
}
