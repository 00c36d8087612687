#pragma once
// Event loops need an application object; gtest's main does not make one.
#include <QCoreApplication>

namespace korvanta::app::test_support {

inline void ensureCoreApplication() {
  if (QCoreApplication::instance() != nullptr) return;
  static int argc = 1;
  static char name[] = "korvanta_app_qt_tests";
  static char* argv[] = {name, nullptr};
  static QCoreApplication application(argc, argv);
}

}  // namespace korvanta::app::test_support
