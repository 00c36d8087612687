// The Korvanta program: the main window with the app's screens and the tray icon. The VPN
// service is the privileged helper's when its socket answers, else (as root) the host's
// in this process; without either the window says why once it opens. A second start
// brings the running window to the front.
#include <QApplication>
#include <QFont>
#include <QIcon>
#include <QQuickStyle>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>
#include <QCoroTask>
#include <iostream>

#include "app/base/vpn/connect_mode.h"
#include "app/composition/app_assembly.h"
#include "app/composition/provider_container.h"
#include "app/state/settings_notifier.h"
#include "app_context.h"
#include "host_window.h"
#include "runner/helper/vpn_service_link.h"
#include "runner/platform/private_folder.h"
#include "runner/vpn/local_vpn_host.h"
#include "single_instance.h"
#include "tray_binding.h"
#include "tray_channel.h"

Q_IMPORT_QML_PLUGIN(KorvantaPlugin)

namespace {

using namespace korvanta;

// Everything the window runs, destroyed in reverse order of creation.
struct Program {
  // The app, its channels and the VPN service wherever it is served.
  std::unique_ptr<app::AppAssembly> assembly;
  std::unique_ptr<shell::HostWindow> window;
  std::unique_ptr<shell::TrayChannel> tray;
  std::unique_ptr<app::AppContext> context;
  std::unique_ptr<app::TrayBinding> trayBinding;

  ~Program() {
    trayBinding.reset();
    tray.reset();
    window.reset();
    context.reset();
    // Last: the app, then the service, which stops both backends and puts back what they
    // changed. A helper's connection is the helper's: it stays.
    assembly.reset();
  }
};

void fail(const std::string& why) {
  std::cerr << "Korvanta: " << why << std::endl;
  QCoreApplication::exit(1);
}

// For the start-up benchmark: one line on stdout when the first frame is on screen.
void reportFirstFrame(QQuickWindow& window) {
  auto reported = std::make_shared<bool>(false);
  QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [reported] {
    if (*reported) return;
    *reported = true;
    std::cout << "first-frame" << std::endl;
  });
}

// Loads the window once the app module has started.
void showWindow(Program* program) {
  app::ProviderContainer& container = program->assembly->container();
  container.bindAppListeners();
  program->context = std::make_unique<app::AppContext>(container);
  // Without the service only proxy-only connections work: say so unless that is the mode.
  const bool proxyOnly =
      app::connectModeFromId(container.settings().state().connectMode) == app::ConnectMode::proxyOnly;
  if (!proxyOnly)
    program->context->setStartupNotice(
        QString::fromStdString(program->assembly->serviceLink()->unavailableText()));
  app::AppContext* context = program->context.get();
  if (!program->window->open([context](QQmlEngine& engine) { context->provideTo(engine); }))
    return fail("the window could not be created");
  program->trayBinding =
      std::make_unique<app::TrayBinding>(*program->window->window(), *program->context);
  if (qEnvironmentVariableIsSet("KORVANTA_REPORT_FIRST_FRAME")) reportFirstFrame(*program->window->window());
}

QCoro::Task<void> startUi(Program* program) {
  try {
    co_await program->assembly->start();
  } catch (const std::exception& e) {
    fail(e.what());
    co_return;
  }
  showWindow(program);
}

// One render thread less. The screens are light and mostly still, and a separate render
// thread keeps its own open copy of every font file and glyph rasteriser it touches, which
// with the Chinese fonts costs about 14 MB of resident memory. QSG_RENDER_LOOP set by the
// user still wins.
void preferBasicRenderLoop() {
  if (!qEnvironmentVariableIsSet("QSG_RENDER_LOOP")) qputenv("QSG_RENDER_LOOP", "basic");
}

void applyFonts() {
  QFont font = QApplication::font();
  font.setFamilies(app::AppTheme::fontFamilies());
  QApplication::setFont(font);
}

}  // namespace

int main(int argc, char** argv) {
  preferBasicRenderLoop();
  QApplication application(argc, argv);
  QApplication::setApplicationName("Korvanta");
  QApplication::setApplicationDisplayName("Korvanta");
  QApplication::setDesktopFileName("korvanta");
  QApplication::setWindowIcon(QIcon(":/Korvanta/assets/icons/logo.svg"));
  QQuickStyle::setStyle("Material");
  applyFonts();

  const auto privateFolder = PrivateFolderForUser();
  if (const SysStatus folder = EnsurePrivateFolder(privateFolder); !folder.ok()) {
    std::cerr << "Korvanta: private folder: " << folder.message << "\n";
    return 1;
  }
  shell::SingleInstance instance(privateFolder);
  if (!instance.claim()) return 0;  // the running window comes to the front instead

  Program program;
  // The VPN channels before the UI loads.
  try {
    program.assembly = std::make_unique<app::AppAssembly>(app::AppAssemblyOptions{});
  } catch (const std::exception& e) {
    std::cerr << "Korvanta: " << e.what() << "\n";
    return 1;
  }
  const VpnServiceLink& vpn = *program.assembly->serviceLink();
  if (vpn.mode() == VpnServiceLink::Mode::helper)
    std::cerr << "Korvanta: using the VPN service at " << vpn.helperSocket() << "\n";
  if (vpn.mode() == VpnServiceLink::Mode::unavailable)
    std::cerr << "Korvanta: " << vpn.unavailableText() << "\n";
  program.window = std::make_unique<shell::HostWindow>();
  shell::TrayChannelOptions trayOptions;
  shell::HostWindow* window = program.window.get();
  trayOptions.window = [window]() -> shell::TrayHostWindow* {
    return window->window() ? window : nullptr;
  };
  trayOptions.icon = QApplication::windowIcon();
  program.tray = std::make_unique<shell::TrayChannel>(program.assembly->hostEnd(), trayOptions);
  QObject::connect(&instance, &shell::SingleInstance::activationRequested, window,
                   &shell::HostWindow::showAndRaise);

  QTimer::singleShot(0, [&program] { startUi(&program); });
  return application.exec();
}
