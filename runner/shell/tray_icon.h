#pragma once
// The notification-area icon: a tooltip and a three-item menu that follow the connection
// state, balloons, and the four actions it asks for (show, connect, disconnect, quit).
// On Linux QSystemTrayIcon talks to the desktop's status notifier.
#include <QIcon>
#include <QMenu>
#include <QObject>
#include <QString>
#include <QSystemTrayIcon>
#include <functional>
#include <memory>

namespace korvanta::shell {

// Tray states as "setVpnState" names them.
enum class TrayState { Disconnected = 0, Connecting = 1, Connected = 2, Disconnecting = 3 };

// "connected", "connecting", "disconnecting"; any other text is disconnected.
TrayState trayStateFromText(const std::string& text);

// The tray's texts, chosen once by "init"'s lang: 1 English, anything else Chinese.
struct TrayTexts {
  QString disconnected, connecting, connected, disconnecting;  // tooltips
  QString showWindow, connect, disconnect, exit;               // menu
  static TrayTexts forLang(int lang);
};

struct TrayActions {
  std::function<void()> show, quit, connect, disconnect;
};

class TrayIcon : public QObject {
  Q_OBJECT

 public:
  // Menu command ids.
  static constexpr int kShowCommand = 1;
  static constexpr int kToggleCommand = 2;
  static constexpr int kExitCommand = 3;
  static constexpr int kTitleLimit = 63;
  static constexpr int kTextLimit = 255;
  static constexpr int kToolTipLimit = 127;

  TrayIcon(TrayTexts texts, TrayActions actions, QIcon icon, QObject* parent = nullptr);
  ~TrayIcon() override;

  TrayState state() const { return state_; }
  void setVpnState(TrayState state);
  // Texts of another language for the menu and the tooltip.
  void setTexts(TrayTexts texts);
  QString toolTip() const { return tray_.toolTip(); }
  // The popup menu; rebuilt on every state change.
  QMenu* menu() const { return menu_.get(); }
  void showBalloon(const QString& title, const QString& text);
  // Runs a menu command: 1 show, 2 connect or disconnect by state, 3 quit.
  void menuCommand(int id);
  // Takes the icon off the notification area.
  void remove();
  bool present() const { return tray_.isVisible(); }

 private:
  void rebuildMenu();
  QString toolTipFor(TrayState state) const;

  TrayTexts texts_;
  TrayActions actions_;
  QSystemTrayIcon tray_;
  std::unique_ptr<QMenu> menu_;
  TrayState state_ = TrayState::Disconnected;
};

}  // namespace korvanta::shell
