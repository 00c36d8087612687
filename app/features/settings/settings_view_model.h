#pragma once
// The settings screen: the two switches, the backend family and theme pickers, the
// connection settings (DNS servers, MTU, the two bypass switches, the connect mode, how
// nodes are measured and the page they fetch), the version and sign-out. Every change goes through the settings holder, so the rest of the app follows
// at once; a connection already up keeps what it was built with.
#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include "app/base/models/app_settings.h"
#include "app/base/vpn/vpn_protocol.h"
#include "view_model.h"

namespace korvanta::app {

// The family row's subtitle, also the family's title in the picker.
QString familyTitle(VpnProtocolFamily family);
QString familyDescription(VpnProtocolFamily family);
// The theme row's subtitle: "浅色", "深色", else "跟随系统".
QString themeModeTitle(const QString& mode);
// The connect mode's title: "仅代理模式" for "proxy", else "全局模式（TUN）"; and the
// latency mode's: "TCP" for "tcp", else "真实延迟".
QString connectModeTitle(const QString& mode);
QString latencyModeTitle(const QString& mode);
// The language row's subtitle and the choices' titles: "中文", "English", else "跟随系统".
QString languageTitle(const QString& language);
// The missing-core dialog's text, naming this platform's OpenVPN program.
QString missingOpenVpnCoreText();

class SettingsViewModel : public ViewModel {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(bool autoConnect READ autoConnect NOTIFY settingsChanged)
  Q_PROPERTY(bool startOnBoot READ startOnBoot NOTIFY settingsChanged)
  Q_PROPERTY(QString family READ family NOTIFY settingsChanged)
  Q_PROPERTY(QString familySubtitle READ familySubtitle NOTIFY settingsChanged)
  Q_PROPERTY(QString themeMode READ themeMode NOTIFY settingsChanged)
  Q_PROPERTY(QString themeSubtitle READ themeSubtitle NOTIFY settingsChanged)
  // The DNS list as shown ("8.8.8.8, 9.9.9.9"), also the dialog's starting text.
  Q_PROPERTY(QString dns READ dns NOTIFY settingsChanged)
  Q_PROPERTY(QString mtu READ mtu NOTIFY settingsChanged)
  Q_PROPERTY(bool bypassLan READ bypassLan NOTIFY settingsChanged)
  Q_PROPERTY(bool bypassChina READ bypassChina NOTIFY settingsChanged)
  Q_PROPERTY(bool notifications READ notifications NOTIFY settingsChanged)
  // "tun" or "proxy", and its title.
  Q_PROPERTY(QString language READ language NOTIFY settingsChanged)
  Q_PROPERTY(QString languageSubtitle READ languageSubtitle NOTIFY settingsChanged)
  Q_PROPERTY(QVariantList languages READ languages NOTIFY settingsChanged)
  Q_PROPERTY(QString connectMode READ connectMode NOTIFY settingsChanged)
  Q_PROPERTY(QString connectModeSubtitle READ connectModeSubtitle NOTIFY settingsChanged)
  // "real" or "tcp" as stored (the servers screen's switch shows the same), and its title;
  // the title says so when real is chosen but no core is there to measure through.
  Q_PROPERTY(QString latencyMode READ latencyMode NOTIFY settingsChanged)
  Q_PROPERTY(QString latencyModeSubtitle READ latencyModeSubtitle NOTIFY settingsChanged)
  Q_PROPERTY(QString latencyTestUrl READ latencyTestUrl NOTIFY settingsChanged)
  // A connection is up or starting, so changes wait for the next connect.
  Q_PROPERTY(bool connectionActive READ connectionActive NOTIFY connectionChanged)
  // Picker rows: {id, title, subtitle} and {mode, title}.
  Q_PROPERTY(QVariantList families READ families NOTIFY settingsChanged)
  Q_PROPERTY(QVariantList themes READ themes NOTIFY settingsChanged)
  // Picker rows: {mode, title, subtitle}.
  Q_PROPERTY(QVariantList connectModes READ connectModes NOTIFY settingsChanged)
  Q_PROPERTY(QVariantList latencyModes READ latencyModes NOTIFY settingsChanged)
  Q_PROPERTY(QString missingCoreText READ missingCoreText CONSTANT)
  Q_PROPERTY(QString version READ version CONSTANT)

 public:
  explicit SettingsViewModel(QObject* parent = nullptr);

  bool autoConnect() const;
  bool startOnBoot() const;
  QString family() const;
  QString familySubtitle() const;
  QString themeMode() const;
  QString themeSubtitle() const;
  QString dns() const;
  QString mtu() const;
  bool bypassLan() const;
  bool bypassChina() const;
  bool notifications() const;
  QString language() const;
  QString languageSubtitle() const { return languageTitle(language()); }
  QVariantList languages() const;
  QString connectMode() const;
  QString connectModeSubtitle() const;
  QString latencyMode() const;
  QString latencyModeSubtitle() const;
  QString latencyTestUrl() const;
  bool connectionActive() const;
  QVariantList families() const;
  QVariantList themes() const;
  QVariantList connectModes() const;
  QVariantList latencyModes() const;
  QString missingCoreText() const { return missingOpenVpnCoreText(); }
  QString version() const;

  Q_INVOKABLE void setAutoConnect(bool on);
  // Stores the switch and writes or removes the desktop's autostart entry.
  Q_INVOKABLE void setStartOnBoot(bool on);
  // The picker's choice; for OpenVPN the host is asked for its core first, and
  // coreMissing() asks the user when it is absent.
  Q_INVOKABLE void chooseFamily(const QString& family);
  // The user chose to switch to OpenVPN although its core is missing.
  Q_INVOKABLE void forceOpenVpn();
  Q_INVOKABLE void chooseTheme(const QString& mode);
  // Store the typed value when it reads as one; return why not, empty once stored.
  Q_INVOKABLE QString setDns(const QString& text);
  Q_INVOKABLE QString setMtu(const QString& text);
  Q_INVOKABLE void setBypassLan(bool on);
  Q_INVOKABLE void setBypassChina(bool on);
  Q_INVOKABLE void setNotifications(bool on);
  // The pickers' choices; a word other than the two is ignored.
  Q_INVOKABLE void chooseConnectMode(const QString& mode);
  // Applied at once: every screen switches to the language without a restart.
  Q_INVOKABLE void chooseLanguage(const QString& language);
  Q_INVOKABLE void chooseLatencyMode(const QString& mode);
  Q_INVOKABLE QString setLatencyTestUrl(const QString& text);
  Q_INVOKABLE void signOut();

 signals:
  void settingsChanged();
  void connectionChanged();
  void coreMissing();

 private:
  void onAttached() override;
  QCoro::Task<> switchFamily(VpnProtocolFamily family);
  void storeFamily(VpnProtocolFamily family);
  void store(const AppSettings::Changes& changes);
};

}  // namespace korvanta::app
