#include "app_context.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QJSEngine>
#include <QPointer>
#include <QQmlEngine>
#include <QtQml/qqml.h>

#include "app/base/core/app_constants.h"
#include "app/composition/provider_container.h"
#include "app/services/app_translator.h"
#include "app/state/auth_notifier.h"
#include "app/state/settings_notifier.h"
#include "app/vpn/vpn_manager.h"

namespace korvanta::app {

namespace {
// The engine property that carries its context until the QML factory takes it.
constexpr const char* kEngineContextProperty = "korvantaAppContext";
// A notice that asks the user to act stays a little longer than the usual snack.
constexpr int kNoticeDurationMs = 8000;
constexpr const char* kStoreWriteFailed =
    QT_TRANSLATE_NOOP("shell", "无法保存数据 (已保留在内存中，会自动重试)：%1");
}

AppContext::AppContext(ProviderContainer& container, QObject* parent)
    : QObject(parent),
      container_(container),
      router_([&container] { return container.auth().state().has_value(); }),
      snackBar_(router_) {
  // Every change of the signed-in profile re-runs the sign-in redirect.
  connect(&container.auth(), &AuthNotifier::stateChanged, &router_, &AppRouter::refresh);
  auto followTheme = [this] {
    theme_.setMode(QString::fromStdString(container_.settings().state().themeMode));
  };
  connect(&container.settings(), &SettingsNotifier::stateChanged, this, followTheme);
  followTheme();
  // A store that cannot save (a full disk) says so once; the data stays in memory and the
  // store keeps trying. The writer's thread hands the notice to the window's.
  container.storage().setWriteFailureListener([self = QPointer<AppContext>(this)](
                                                  const std::string& error) {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [self, text = QCoreApplication::translate("shell", kStoreWriteFailed)
                          .arg(QString::fromStdString(error))] {
          if (self) self->snackBar()->show(text, kNoticeDurationMs);
        },
        Qt::QueuedConnection);
  });
  // A language switch re-reads every text: the screens' own (the engines the context was
  // provided to) and, through languageChanged, the view models' and the router's.
  connect(&container.translator(), &AppTranslator::languageChanged, this, [this] {
    for (const QPointer<QQmlEngine>& engine : engines_)
      if (engine) engine->retranslate();
    emit languageChanged();
  });
  // The connection's notices (an unsupported desktop) reach the user as a snack bar.
  connect(&container.vpnManager(), &VpnManager::notice, this,
          [this](const QString& text) { snackBar_.show(text, kNoticeDurationMs); });
  router_.refresh();
}

AppContext::~AppContext() = default;

void AppContext::provideTo(QQmlEngine& engine) {
  QJSEngine::setObjectOwnership(this, QJSEngine::CppOwnership);
  engine.setProperty(kEngineContextProperty, QVariant::fromValue(this));
  engines_.append(QPointer<QQmlEngine>(&engine));
}

AppContext* AppContext::create(QQmlEngine* engine, QJSEngine*) {
  auto* context = engine ? engine->property(kEngineContextProperty).value<AppContext*>() : nullptr;
  Q_ASSERT_X(context, "AppContext", "provide the context to the engine before loading the QML");
  return context;
}

AppContext* AppContext::of(QQmlEngine& engine) {
  return engine.singletonInstance<AppContext*>(qmlTypeId("Korvanta", 1, 0, "App"));
}

QString AppContext::apiBaseUrl() const {
  return QString::fromStdString(AppConstants::effectiveApiBaseUrl());
}

void AppContext::openRoute(const QString& location, bool push) {
  if (push) {
    router_.push(location);
  } else {
    router_.go(location);
  }
}

void AppContext::showOutcome(const ConnectOutcome& outcome) {
  if (outcome.notice)
    snackBar_.show(QString::fromStdString(*outcome.notice),
                   static_cast<int>(outcome.noticeDuration.count()));
  if (outcome.route) openRoute(QString::fromStdString(*outcome.route), outcome.pushRoute);
}

void AppContext::setStartupNotice(const QString& text) {
  if (text == startupNotice_) return;
  startupNotice_ = text;
  emit startupNoticeChanged();
}

void AppContext::copyText(const QString& text) {
  if (auto* clipboard = QGuiApplication::clipboard()) clipboard->setText(text);
}

QColor AppContext::alpha(const QColor& color, double alpha) const {
  QColor result = color;
  result.setAlphaF(static_cast<float>(alpha));
  return result;
}

QString AppContext::clipboardText() const {
  auto* clipboard = QGuiApplication::clipboard();
  return clipboard ? clipboard->text() : QString();
}

}  // namespace korvanta::app
