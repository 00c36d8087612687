#pragma once
// The window against real parts: the dev operator server as a child process, a temporary
// local store, the host VPN service on the in-memory OS layer, the app started through its
// assembly and the app's QML root in a window of the size a test asks for. Controls are found by
// objectName and driven with real mouse clicks and key presses.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMetaObject>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/composition/app_assembly.h"
#include "app/composition/provider_container.h"
#include "app/state/auth_notifier.h"
#include "app/state/settings_notifier.h"
#include "app_context.h"
#include "tests/ui/support/answering_nodes.h"
#include "tests/unit/app_qt/account/account_fixture.h"
#include "tests/unit/app_qt/account/memory_credential_store.h"
#include "tests/unit/app_qt/vpn/vpn_peer.h"

namespace korvanta::ui_test {

using app::test_support::await;
using app::test_support::waitFor;

// Share links the test operator hands out as the account's subscription: loopback ports
// that AnsweringNodes serves, so latency measurements reach them and end at once.
inline const char* kTestNodeLinks =
    "vless://6f1c3a52-8f0e-4c4e-9a43-2b7f5e1d9c01@127.0.0.1:1?type=tcp&security=none#%E9%A6%99%E6%B8%AF%20HK%2001\n"
    "vless://0b9d2c7e-1a3f-4e58-b6d4-7c2e9f8a1b33@127.0.0.1:2?type=tcp&security=none#Japan%20Tokyo%2002\n"
    "trojan://secret@127.0.0.1:3?security=tls&sni=us.example.net#United%20States%20LA%2003\n"
    "ss://YWVzLTI1Ni1nY206cGFzcw@127.0.0.1:4#Germany%20Frankfurt%2004\n";

struct UiOptions {
  // The window's size in logical pixels.
  int width = 1024;
  int height = 675;
  // "light" or "dark" (the stored theme mode).
  std::string theme = "light";
  // Signs the demo account in before the window is shown.
  bool signedIn = false;
  QStringList operatorArguments;
  std::string nodeLinks = kTestNodeLinks;
  // Time-outs of the API client; short ones make a silent server fail fast.
  app::ApiTimeouts apiTimeouts{};
  // What the window tells the user once it opens, as the program gives it.
  std::string startupNotice;
  // The host is the service the user's own process runs for proxy-only connections (the
  // core's local port answers at once) instead of the tunnel service.
  bool proxyOnlyService = false;
  // The stored language ("zh", "en", "system"); empty keeps the default, the system's,
  // which the tests' locale makes Chinese.
  std::string language;
};

// Drives the app's window over a provider container of the caller's: loads the QML root,
// finds controls by objectName, clicks and types like a user, and grabs pictures.
class WindowDriver {
 public:
  ~WindowDriver() { close(); }

  // Loads the window for `container` (which must outlive the window) at this size.
  void open(app::ProviderContainer& container, int width, int height,
            const std::string& startupNotice = {}) {
    context = std::make_unique<app::AppContext>(container);
    context->setStartupNotice(QString::fromStdString(startupNotice));
    engine = std::make_unique<QQmlApplicationEngine>();
    engine->addImportPath("qrc:/");
    context->provideTo(*engine);
    engine->load(QUrl("qrc:/Korvanta/shell/KorvantaApp.qml"));
    QQuickWindow* w = window();
    ASSERT_NE(w, nullptr) << "the window's QML did not load";
    w->resize(width, height);
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    settle(100);
  }
  void close() {
    engine.reset();
    context.reset();
    QCoreApplication::processEvents();
  }

  QQuickWindow* window() const {
    return engine && !engine->rootObjects().isEmpty()
               ? qobject_cast<QQuickWindow*>(engine->rootObjects().first())
               : nullptr;
  }
  app::AppContext& app() { return *context; }
  app::AppRouter& router() { return *context->router(); }

  void resize(int width, int height) {
    window()->resize(width, height);
    settle();
  }

  // The visible item with this objectName; null when none appears within `timeoutMs`.
  QQuickItem* find(const QString& name, int timeoutMs = 5000) {
    QQuickItem* found = nullptr;
    waitFor([&] { return (found = findNow(name)) != nullptr; },
            std::chrono::milliseconds(timeoutMs));
    return found;
  }
  // Without waiting; only items that are visible (and inside visible parents).
  QQuickItem* findNow(const QString& name) const {
    QQuickWindow* w = window();
    if (!w) return nullptr;
    return findIn(w->contentItem(), name, false);
  }
  // Also popups (sheets, dialogs, menus), which live in the window's overlay.
  bool exists(const QString& name) { return findNow(name) != nullptr; }
  // The first visible item whose objectName begins with `prefix`.
  QQuickItem* findPrefixed(const QString& prefix) const {
    QQuickWindow* w = window();
    return w ? findIn(w->contentItem(), prefix, true) : nullptr;
  }

  // A real mouse click in the item's centre. Fails the test when the item is missing.
  void click(const QString& name) {
    QQuickItem* item = find(name);
    ASSERT_NE(item, nullptr) << "no visible item " << name.toStdString();
    clickItem(item);
  }
  void clickItem(QQuickItem* item) {
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(window(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    settle();
  }
  // Replaces a text field's text the way typing would: focus, select all, type.
  void type(const QString& name, const QString& text) {
    QQuickItem* item = find(name);
    ASSERT_NE(item, nullptr) << "no visible item " << name.toStdString();
    item->forceActiveFocus();
    QMetaObject::invokeMethod(item, "selectAll");
    if (text.isEmpty()) {
      QTest::keyClick(window(), Qt::Key_Delete);
    } else {
      // One key event carrying the whole text, as an input method would send it.
      QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, text);
      QGuiApplication::sendEvent(window(), &press);
      QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, text);
      QGuiApplication::sendEvent(window(), &release);
    }
    settle();
  }
  QVariant property(const QString& name, const char* property) {
    QQuickItem* item = find(name);
    return item ? item->property(property) : QVariant();
  }
  QString text(const QString& name) { return property(name, "text").toString(); }
  bool enabled(const QString& name) { return property(name, "enabled").toBool(); }

  // Runs the event loop until `condition` holds or `timeoutMs` passes.
  bool until(const std::function<bool()>& condition, int timeoutMs = 10000) {
    return waitFor(condition, std::chrono::milliseconds(timeoutMs));
  }
  // Lets bindings, layouts and queued calls settle.
  void settle(int ms = 50) {
    QCoreApplication::processEvents();
    QTest::qWait(ms);
  }
  // The snack bar's text while it is shown; empty otherwise.
  QString snack() {
    return context->snackBar()->visible() ? context->snackBar()->text() : QString();
  }

  // Renders the window and saves it as PNG; returns the image.
  QImage grab(const std::filesystem::path& file) {
    settle(300);
    QImage image = window()->grabWindow();
    std::filesystem::create_directories(file.parent_path());
    image.save(QString::fromStdString(file.string()), "PNG");
    return image;
  }

  std::unique_ptr<app::AppContext> context;
  std::unique_ptr<QQmlApplicationEngine> engine;

 private:
  static QQuickItem* findIn(QQuickItem* item, const QString& name, bool prefix) {
    if (!item || !item->isVisible()) return nullptr;
    if (prefix ? item->objectName().startsWith(name) : item->objectName() == name) return item;
    for (QQuickItem* child : item->childItems())
      if (QQuickItem* found = findIn(child, name, prefix)) return found;
    return nullptr;
  }

};

// The window against real parts: the dev operator, a temporary local store, the host VPN
// service on the in-memory OS layer, and the app started over them the way the window's
// program starts it (its assembly, with the stored session restored and checked).
class UiHarness : public WindowDriver {
 public:
  explicit UiHarness(UiOptions options = {}) : options_(std::move(options)) {
    const std::filesystem::path nodes = dir.path() / "nodes.txt";
    std::ofstream(nodes, std::ios::binary | std::ios::trunc) << answering.pointLinksAt(options_.nodeLinks);
    QStringList arguments = options_.operatorArguments;
    arguments << "--nodes" << QString::fromStdString(nodes.string());
    server.emplace(dir.path() / "operator.json", arguments);

    app::AppAssemblyOptions assembly;
    assembly.service = app::AppAssemblyOptions::Service::custom;
    if (options_.proxyOnlyService) {
      peer.settings.starts = VpnHostSettings::Starts::proxyOnly;
      peer.settings.localPortAccepts = [](std::uint16_t) { return true; };
    }
    assembly.customHost = [this](BinaryMessenger& hostEnd, std::shared_ptr<TaskRunner> runner) {
      peer.serve(hostEnd, std::move(runner));
      // The service stops with the assembly, before the channel ends it is served on.
      return std::shared_ptr<void>(&peer, [](app::test_support::HostPeer* served) {
        served->stop();
      });
    };
    assembly_.emplace(std::move(assembly));
    startApp();
    container->settings().setTheme(options_.theme);
    if (!options_.language.empty()) {
      app::SettingsNotifier& settings = container->settings();
      settings.update(settings.state().copyWith({.language = options_.language}));
    }
    if (options_.signedIn) signIn();
    open(*container, options_.width, options_.height, options_.startupNotice);
  }

  ~UiHarness() {
    unload();
    assembly_.reset();
    QCoreApplication::processEvents();
  }

  // Closes the window and ends the app module (its store flushed), as at the end of a run.
  void unload() {
    close();
    container = nullptr;
    if (assembly_) assembly_->stopApp();
    QCoreApplication::processEvents();
  }

  // A new app module over the same local store, credentials and operator, as at the next
  // start.
  void restart() {
    unload();
    startApp();
    open(*container, options_.width, options_.height);
  }

  void signIn() {
    await(container->auth().login("demo", server->demoPassword()));
  }

  // Where the VPN service's channels are served: a test can send as the host would.
  BinaryMessenger& hostEnd() { return assembly_->hostEnd(); }

  korvanta::test_support::TempDir dir{"korvanta-ui-"};
  AnsweringNodes answering;  // before the operator and the app that measure its ports
  std::optional<app::test_support::OperatorProcess> server;
  app::test_support::HostPeer peer;  // outlives the assembly that serves it
  app::LocalStorage storage;
  // The desktop's credential store, which keeps the session's token across restarts.
  app::test_support::MemoryCredentialStore credentials;
  app::ProviderContainer* container = nullptr;  // while the app runs

 private:
  void startApp() {
    app::AppStartupOptions& startup = assembly_->startupOptions();
    startup.storeFile = dir.path() / "preferences.json";
    startup.storage = &storage;
    app::ProviderSettings& settings = startup.providers;
    settings.apiBaseUrl = server->baseUrl();
    settings.apiTimeouts = options_.apiTimeouts;
    settings.credentialStore = [this] {
      return std::make_unique<app::test_support::CredentialStoreView>(credentials);
    };
    settings.unreadPollInterval = std::chrono::hours(1);
    settings.vpn.probeFirstDelay = std::chrono::hours(1);
    settings.vpn.diagnostics = [](const std::string&, const std::string&,
                                  const std::optional<std::string>&) {};
    await(assembly_->start());
    container = &assembly_->container();
    container->bindAppListeners();
  }

  UiOptions options_;
  std::optional<app::AppAssembly> assembly_;
};

}  // namespace korvanta::ui_test
