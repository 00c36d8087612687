/*
 * Turns the stored app settings into the texts, ids and picker rows that the settings screen binds
 * to, and turns the user's input back into stored settings. The view model keeps no copy of a
 * setting: its getters read the settings notifier's current state, and the notifier's change
 * signal is passed on so that QML reads them again. Setters first compare with that state, then
 * hand the notifier a changed copy, and an exception from the write becomes a snack bar message.
 * Typed text goes through a reader that may refuse it before anything is stored. Switching to
 * OpenVPN is the one asynchronous path, since it waits for a core check.
 */
#include "settings_view_model.h"

#include <QCoreApplication>
#include <QPointer>
#include <QVariantMap>
#include <exception>

#include "app/base/core/failure_texts.h"
#include "app/base/desktop/autostart.h"
#include "app/base/models/connection_settings.h"
#include "app/base/vpn/connect_mode.h"
#include "app/composition/provider_container.h"
#include "app/services/connection_settings_watch.h"
#include "app/state/auth_notifier.h"
#include "app/state/server_list_notifier.h"
#include "app/state/settings_notifier.h"
#include "app_context.h"

namespace korvanta::app {

namespace {

// A settings write that failed after the change was published.
void reportFailure(AppContext& app, FailureTexts texts) {
  // std::current_exception() is null outside a handler, so this may only be called from within a
  // catch block; the caught exception need not be passed along.
  app.snackBar()->show(QString::fromStdString(failureText(std::current_exception(), texts)));
}

}  // namespace

QString familyTitle(VpnProtocolFamily family) {
  return family == VpnProtocolFamily::openvpn
             ? QCoreApplication::translate("settings", "强制 OpenVPN")
             : QCoreApplication::translate("settings", "自动（按节点选择）");
}

QString familyDescription(VpnProtocolFamily family) {
  return family == VpnProtocolFamily::openvpn
             ? QCoreApplication::translate(
                   "settings", "openvpn:// 节点仍走 OpenVPN；其余节点也会尝试用 OpenVPN")
             : QCoreApplication::translate("settings", "非 openvpn:// 节点一律走 xray-core");
}

QString themeModeTitle(const QString& mode) {
  if (mode == "light") return QCoreApplication::translate("settings", "浅色");
  if (mode == "dark") return QCoreApplication::translate("settings", "深色");
  return QCoreApplication::translate("settings", "跟随系统");
}

QString connectModeTitle(const QString& mode) {
  // The word is parsed to the enum first, and the enum's source text is then looked up in the
  // "vpn" context, not in "settings" like the other titles here. A translation filed under the
  // wrong context would not be found.
  return QCoreApplication::translate("vpn", title(connectModeFromId(mode.toStdString())));
}

QString latencyModeTitle(const QString& mode) {
  return mode == "tcp" ? QStringLiteral("TCP")
                       : QCoreApplication::translate("settings", "真实延迟");
}

QString languageTitle(const QString& language) {
  // Each language names itself, so a user who cannot read the current one finds theirs.
  if (language == "zh") return QStringLiteral("中文");
  if (language == "en") return QStringLiteral("English");
  return QCoreApplication::translate("settings", "跟随系统");
}

QString missingOpenVpnCoreText() {
#ifdef _WIN32
  // Program, script and user step are chosen at compile time, so a build names only the files and
  // the remedy of its own platform.
  const QString program = QStringLiteral("openvpn.exe");
  const QString fetchScript = QStringLiteral("scripts\\fetch_openvpn.ps1");
  const QString userStep = QCoreApplication::translate(
      "settings", "用户环境：重新运行安装包并勾选 \"Install OpenVPN TAP driver\"。");
#else
  const QString program = QStringLiteral("openvpn");
  const QString fetchScript = QStringLiteral("scripts/fetch_openvpn.sh");
  // Linux has no installer option for it: the distribution's package provides the client.
  const QString userStep = QCoreApplication::translate(
      "settings", "用户环境：安装系统的 openvpn 软件包（如 sudo apt install openvpn）。");
#endif
  // The three-argument arg() fills all places in one pass, so a percent sign inside an inserted
  // text is not taken for another place. On Linux %1 becomes openvpn and %2 becomes
  // scripts/fetch_openvpn.sh.
  return QCoreApplication::translate("settings",
                                     "本机没有检测到 %1。OpenVPN 模式需要它。\n\n"
                                     "开发环境：运行 %2 后重新构建。\n"
                                     "%3\n\n"
                                     "仍要切换到强制 OpenVPN 吗？")
      .arg(program, fetchScript, userStep);
}

SettingsViewModel::SettingsViewModel(QObject* parent) : ViewModel(parent) {}

void SettingsViewModel::onAttached() {
  // Signal is connected to signal, so any change of the state, from this screen or elsewhere,
  // makes QML read all the bound settings again. With this object as receiver, Qt drops the
  // connection when the view model is destroyed.
  connect(&container().settings(), &SettingsNotifier::stateChanged, this,
          &SettingsViewModel::settingsChanged);
  connect(&container().connectionSettingsWatch(), &ConnectionSettingsWatch::changed, this,
          &SettingsViewModel::connectionChanged);
}

bool SettingsViewModel::autoConnect() const { return container().settings().state().autoConnect; }
bool SettingsViewModel::startOnBoot() const { return container().settings().state().startOnBoot; }

QString SettingsViewModel::family() const {
  return QString::fromUtf8(id(container().settings().state().vpnProtocolFamily));
}

QString SettingsViewModel::familySubtitle() const {
  return familyTitle(container().settings().state().vpnProtocolFamily);
}

QString SettingsViewModel::themeMode() const {
  return QString::fromStdString(container().settings().state().themeMode);
}

QString SettingsViewModel::themeSubtitle() const { return themeModeTitle(themeMode()); }

QString SettingsViewModel::dns() const {
  const std::string& stored = container().settings().state().dns;
  return QString::fromStdString(connection_settings::dnsForDisplay(stored));
}

QString SettingsViewModel::mtu() const {
  // QString::number adds no group separators, so 1400 shows as "1400", plain digits to start
  // editing from.
  return QString::number(container().settings().state().mtu);
}

bool SettingsViewModel::bypassLan() const { return container().settings().state().bypassLan; }
bool SettingsViewModel::bypassChina() const { return container().settings().state().bypassChina; }
bool SettingsViewModel::notifications() const { return container().settings().state().notifications; }

QString SettingsViewModel::connectMode() const {
  return QString::fromUtf8(connection_settings::connectModeOf(container().settings().state()));
}

QString SettingsViewModel::connectModeSubtitle() const { return connectModeTitle(connectMode()); }

QString SettingsViewModel::latencyMode() const {
  return QString::fromUtf8(connection_settings::latencyModeOf(container().settings().state()));
}

QString SettingsViewModel::latencyModeSubtitle() const {
  const QString mode = latencyMode();
  // Only the title changes when the core is absent: the stored choice stays "real", and
  // latencyMode() still returns it, so the picker keeps marking that row.
  if (mode == "real" && !container().serverList().realLatencyAvailable())
    return tr("%1（未找到 Xray 核心，暂用 TCP）").arg(latencyModeTitle(mode));
  return latencyModeTitle(mode);
}

QString SettingsViewModel::latencyTestUrl() const {
  return QString::fromStdString(container().settings().state().latencyTestUrl);
}

bool SettingsViewModel::connectionActive() const {
  return container().connectionSettingsWatch().connectionActive();
}

QVariantList SettingsViewModel::families() const {
  QVariantList rows;
  // The ids come from the same id() that family() uses, so a row can be matched with the current
  // value, and the chosen one is parsed back in chooseFamily().
  for (VpnProtocolFamily family : {VpnProtocolFamily::xray, VpnProtocolFamily::openvpn})
    rows.append(QVariantMap{{"id", QString::fromUtf8(id(family))},
                            {"title", familyTitle(family)},
                            {"subtitle", familyDescription(family)}});
  return rows;
}

QVariantList SettingsViewModel::themes() const {
  QVariantList rows;
  // "system" has no branch of its own in themeModeTitle() and gets its title from the final
  // return.
  for (const char* mode : {"system", "light", "dark"})
    rows.append(QVariantMap{{"mode", QString(mode)}, {"title", themeModeTitle(mode)}});
  return rows;
}

QString SettingsViewModel::language() const {
  return QString::fromUtf8(connection_settings::languageOf(container().settings().state()));
}

QVariantList SettingsViewModel::languages() const {
  QVariantList rows;
  for (const char* language : {"system", "zh", "en"})
    rows.append(QVariantMap{{"mode", QString(language)}, {"title", languageTitle(language)}});
  return rows;
}

QVariantList SettingsViewModel::connectModes() const {
  // These mode words travel back through chooseConnectMode(), where a word the reader refuses is
  // dropped without a message. A row whose word differs from the reader's would therefore do
  // nothing when picked.
  return {QVariantMap{{"mode", "tun"},
                      {"title", connectModeTitle("tun")},
                      {"subtitle", tr("所有应用的流量经过虚拟网卡")}},
          QVariantMap{{"mode", "proxy"},
                      {"title", connectModeTitle("proxy")},
                      {"subtitle", tr("只设置系统代理，不需要管理员权限；仅限 Xray 节点")}}};
}

QVariantList SettingsViewModel::latencyModes() const {
  return {QVariantMap{{"mode", "real"},
                      {"title", latencyModeTitle("real")},
                      {"subtitle", tr("经节点请求测速地址")}},
          QVariantMap{{"mode", "tcp"},
                      {"title", latencyModeTitle("tcp")},
                      {"subtitle", tr("只连接节点的端口")}}};
}

QString SettingsViewModel::version() const { return app().version(); }

void SettingsViewModel::setAutoConnect(bool on) {
  SettingsNotifier& settings = container().settings();
  // A switch that reports the value it already shows ends here, without another write.
  if (settings.state().autoConnect == on) return;
  try {
    settings.update(settings.state().copyWith({.autoConnect = on}));
  } catch (const std::exception&) {
    reportFailure(app(), failure_texts::kSaveSettings);
  }
}

void SettingsViewModel::setStartOnBoot(bool on) {
  SettingsNotifier& settings = container().settings();
  if (settings.state().startOnBoot == on) return;
  try {
    settings.update(settings.state().copyWith({.startOnBoot = on}));
  } catch (const std::exception&) {
    reportFailure(app(), failure_texts::kSaveSettings);
    // Leaving here keeps the desktop's autostart entry untouched when the setting could not be
    // saved.
    return;
  }
  try {
    autostart::setEnabled(on);
  } catch (const std::exception&) {
    // The autostart entry has its own failure text, so the user can tell it from a failed save.
    reportFailure(app(), failure_texts::kAutostart);
  }
}

void SettingsViewModel::chooseFamily(const QString& family) {
  const VpnProtocolFamily chosen = vpnProtocolFamilyFromString(family.toStdString());
  // Picking the current family again stops here, so it neither runs the core check nor opens the
  // missing-core dialog.
  if (chosen == container().settings().state().vpnProtocolFamily) return;
  // The returned task is not awaited: a QCoro task starts at once and runs on after its handle is
  // dropped. For xray it finishes within this call, as nothing in that path suspends.
  switchFamily(chosen);
}

QCoro::Task<> SettingsViewModel::switchFamily(VpnProtocolFamily family) {
  if (family == VpnProtocolFamily::openvpn) {
    // The screen can be closed while the check is pending. The coroutine would then resume with a
    // dangling this, so the guard is taken before the wait and tested before any member is used.
    QPointer<SettingsViewModel> self(this);
    auto check = container().vpnManager().checkCore();
    const bool present = co_await std::move(check);
    if (!self) co_return;
    if (!present) {
      // Nothing is stored yet at this point. If the user agrees in the dialog, forceOpenVpn()
      // stores the family without a second check; otherwise the old one stays.
      emit coreMissing();
      co_return;
    }
  }
  storeFamily(family);
}

void SettingsViewModel::forceOpenVpn() { storeFamily(VpnProtocolFamily::openvpn); }

void SettingsViewModel::storeFamily(VpnProtocolFamily family) {
  SettingsNotifier& settings = container().settings();
  // Compared again although chooseFamily() did so, because the setting may have changed during the
  // core check and forceOpenVpn() comes here directly.
  if (settings.state().vpnProtocolFamily == family) return;
  try {
    settings.update(settings.state().copyWith({.vpnProtocolFamily = family}));
  } catch (const std::exception&) {
    reportFailure(app(), failure_texts::kSaveSettings);
  }
}

void SettingsViewModel::chooseTheme(const QString& mode) {
  if (mode == themeMode()) return;
  try {
    // The word is handed on as it is, with no reader in front as for the language and mode
    // pickers, so callers should pass one of the words from themes().
    container().settings().setTheme(mode.toStdString());
  } catch (const std::exception&) {
    reportFailure(app(), failure_texts::kSaveSettings);
  }
}

// Shared path for the settings that need no step beyond saving. Callers name just the fields they
// change, and the copy takes the others from the current state.
void SettingsViewModel::store(const AppSettings::Changes& changes) {
  SettingsNotifier& settings = container().settings();
  const AppSettings changed = settings.state().copyWith(changes);
  // Comparing whole states covers whichever field was set: with an MTU of 1400, entering "1400"
  // again gives an equal copy and nothing is written.
  if (changed == settings.state()) return;
  try {
    settings.update(changed);
  } catch (const std::exception&) {
    reportFailure(app(), failure_texts::kSaveSettings);
  }
}

// A returned text is the reader's reason for refusing the input, and the stored list is then
// unchanged. An empty one means the input was readable; a save that fails afterwards is reported
// by store() in the snack bar, not through this result.
QString SettingsViewModel::setDns(const QString& text) {
  connection_settings::Reading<std::string> dns = connection_settings::readDns(text.toStdString());
  if (!dns.value) return QString::fromStdString(dns.error);
  store({.dns = std::move(dns.value)});
  return {};
}

QString SettingsViewModel::setMtu(const QString& text) {
  const connection_settings::Reading<int> mtu = connection_settings::readMtu(text.toStdString());
  if (!mtu.value) return QString::fromStdString(mtu.error);
  store({.mtu = mtu.value});
  return {};
}

void SettingsViewModel::setBypassLan(bool on) { store({.bypassLan = on}); }
void SettingsViewModel::setBypassChina(bool on) { store({.bypassChina = on}); }
void SettingsViewModel::setNotifications(bool on) { store({.notifications = on}); }

void SettingsViewModel::chooseLanguage(const QString& language) {
  connection_settings::Reading<std::string> chosen =
      connection_settings::readLanguage(language.toStdString());
  // The reader's error is dropped on purpose of the picker: its rows offer fixed words, so there
  // is no typed text to correct.
  if (chosen.value) store({.language = std::move(chosen.value)});
}

void SettingsViewModel::chooseConnectMode(const QString& mode) {
  connection_settings::Reading<std::string> chosen =
      connection_settings::readConnectMode(mode.toStdString());
  if (chosen.value) store({.connectMode = std::move(chosen.value)});
}

void SettingsViewModel::chooseLatencyMode(const QString& mode) {
  connection_settings::Reading<std::string> chosen =
      connection_settings::readLatencyMode(mode.toStdString());
  if (chosen.value) store({.latencyMode = std::move(chosen.value)});
}

QString SettingsViewModel::setLatencyTestUrl(const QString& text) {
  connection_settings::Reading<std::string> url =
      connection_settings::readLatencyTestUrl(text.toStdString());
  if (!url.value) return QString::fromStdString(url.error);
  store({.latencyTestUrl = std::move(url.value)});
  return {};
}

// No navigation is needed here: the app context refreshes the router whenever the auth state
// changes, and the router's sign-in redirect depends on whether a profile is present.
void SettingsViewModel::signOut() { container().auth().logout(); }

}  // namespace korvanta::app
