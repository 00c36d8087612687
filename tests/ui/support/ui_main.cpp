// The window tests' entry point: a private Xvfb display (unless KORVANTA_TEST_DISPLAY
// names one to use), the application object with the window's style and fonts, then the
// tests.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFont>
#include <QQuickStyle>
#include <QtQml/qqmlextensionplugin.h>
#include <cstdlib>
#include <iostream>

#include "app/ui/app_theme.h"
#include "tests/ui/support/xvfb_display.h"

Q_IMPORT_QML_PLUGIN(KorvantaPlugin)

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();

  korvanta::ui_test::XvfbDisplay display;
  if (const char* own = std::getenv("KORVANTA_TEST_DISPLAY"); own && *own) {
    ::setenv("DISPLAY", own, 1);
  } else if (!display.start()) {
    std::cerr << "window tests need Xvfb (package xvfb)\n";
    return 1;
  }
  ::setenv("QT_QPA_PLATFORM", "xcb", 1);
  // The tests read the texts as written (Chinese): a language setting of "system" must not
  // pick up the developer's own locale. Tests of the English texts choose English.
  ::setenv("LC_ALL", "C.UTF-8", 1);
  ::unsetenv("LANGUAGE");
  // The tray is not shown on the test display; QSystemTrayIcon only needs the widgets.
  QApplication application(argc, argv);
  QQuickStyle::setStyle("Material");
  QFont font = QApplication::font();
  font.setFamilies(korvanta::app::AppTheme::fontFamilies());
  QApplication::setFont(font);
  return RUN_ALL_TESTS();
}
