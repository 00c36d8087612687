#pragma once
// What every screen shares, reachable from QML as the singleton `App`: the router, the
// theme, the snack bar and a few platform services (clipboard). One instance lives for
// the window; it is created over the provider container before the QML is loaded.
#include <QColor>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <memory>

#include "app/services/connect_orchestrator.h"
#include "app/ui/app_router.h"
#include "app/ui/app_theme.h"
#include "snack_bar.h"

class QQmlEngine;
class QJSEngine;

namespace korvanta::app {

class ProviderContainer;

class AppContext : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(App)
  QML_SINGLETON
  Q_PROPERTY(korvanta::app::AppRouter* router READ router CONSTANT)
  Q_PROPERTY(korvanta::app::AppTheme* theme READ theme CONSTANT)
  Q_PROPERTY(korvanta::app::SnackBar* snackBar READ snackBar CONSTANT)
  Q_PROPERTY(QString apiBaseUrl READ apiBaseUrl CONSTANT)
  Q_PROPERTY(QString version READ version CONSTANT)
  Q_PROPERTY(QString startupNotice READ startupNotice NOTIFY startupNoticeChanged)

 public:
  static constexpr const char* kVersion = "1.2.0";

  // `container` must outlive the context.
  explicit AppContext(ProviderContainer& container, QObject* parent = nullptr);
  ~AppContext() override;

  // Makes this context the `App` of `engine`; call before the engine loads the window.
  // The context stays owned by whoever created it and must outlive the engine.
  void provideTo(QQmlEngine& engine);
  // The QML engine's factory: the context provided to that engine.
  static AppContext* create(QQmlEngine* engine, QJSEngine*);
  // The `App` of `engine`: what the screens created in that engine work with.
  static AppContext* of(QQmlEngine& engine);

  ProviderContainer& container() { return container_; }
  AppRouter* router() { return &router_; }
  AppTheme* theme() { return &theme_; }
  SnackBar* snackBar() { return &snackBar_; }
  QString apiBaseUrl() const;
  QString version() const { return kVersion; }
  // What the window tells the user once when it opens (why connecting cannot work);
  // empty for nothing. Plain text: it may carry paths and system messages.
  QString startupNotice() const { return startupNotice_; }
  void setStartupNotice(const QString& text);

  // Opens a screen by location: on top of the current one (`push`) or in its place.
  Q_INVOKABLE void openRoute(const QString& location, bool push = false);
  // Shows what a connect path returned: its notice, then its screen.
  void showOutcome(const ConnectOutcome& outcome);

  Q_INVOKABLE void copyText(const QString& text);
  // `color` with its alpha replaced by `alpha` (0..1).
  Q_INVOKABLE QColor alpha(const QColor& color, double alpha) const;
  Q_INVOKABLE QString clipboardText() const;

 signals:
  void startupNoticeChanged();
  // The texts switched language; what keeps texts of its own builds them again.
  void languageChanged();

 private:
  ProviderContainer& container_;
  AppRouter router_;
  AppTheme theme_;
  SnackBar snackBar_;
  QString startupNotice_;
  QList<QPointer<QQmlEngine>> engines_;
};

}  // namespace korvanta::app
