/*
 * Keeps the icon's tooltip and menu in step with two stored values, the connection state and the
 * texts. A change to either one refreshes the tooltip and replaces the whole menu. Menu entries go
 * through menuCommand(), which picks the callback from the state at the moment of the click.
 */
#include "tray_icon.h"

#include <QAction>

namespace korvanta::shell {

// The match is exact and case-sensitive: "Connected" gives Disconnected, as does an empty text.
TrayState trayStateFromText(const std::string& text) {
  if (text == "connected") return TrayState::Connected;
  if (text == "connecting") return TrayState::Connecting;
  if (text == "disconnecting") return TrayState::Disconnecting;
  return TrayState::Disconnected;
}

TrayTexts TrayTexts::forLang(int lang) {
  if (lang == 1) {
    // The values fill the struct by position, four tooltips and then four menu texts, so
    // reordering the fields in TrayTexts means reordering both lists.
    return {"Korvanta - Disconnected", "Korvanta - Connecting", "Korvanta - Connected",
            "Korvanta - Disconnecting", "Show Window", "Connect", "Disconnect", "Exit"};
  }
  return {"未连接", "连接中", "已连接", "断开中", "显示主窗口", "启动连接", "暂停连接", "退出"};
}

TrayIcon::TrayIcon(TrayTexts texts, TrayActions actions, QIcon icon, QObject* parent)
    : QObject(parent), texts_(std::move(texts)), actions_(std::move(actions)) {
  tray_.setIcon(icon);
  tray_.setToolTip(toolTipFor(state_).left(kToolTipLimit));
  connect(&tray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason why) {
    // A left click or double click shows the window; the context menu opens by itself.
    if (why == QSystemTrayIcon::Trigger || why == QSystemTrayIcon::DoubleClick) {
      if (actions_.show) actions_.show();
    }
  });
  // The menu is built before show(), so the icon never appears without one.
  rebuildMenu();
  tray_.show();
}

TrayIcon::~TrayIcon() { remove(); }

void TrayIcon::setTexts(TrayTexts texts) {
  texts_ = std::move(texts);
  tray_.setToolTip(toolTipFor(state_).left(kToolTipLimit));
  rebuildMenu();
}

QString TrayIcon::toolTipFor(TrayState state) const {
  switch (state) {
    case TrayState::Connecting: return texts_.connecting;
    case TrayState::Connected: return texts_.connected;
    case TrayState::Disconnecting: return texts_.disconnecting;
    case TrayState::Disconnected: break;
  }
  return texts_.disconnected;
}

void TrayIcon::setVpnState(TrayState state) {
  // A repeated state leaves the current menu alone; without this, each repeat would destroy it and
  // build another.
  if (state == state_) return;
  state_ = state;
  tray_.setToolTip(toolTipFor(state).left(kToolTipLimit));
  rebuildMenu();
}

void TrayIcon::rebuildMenu() {
  auto menu = std::make_unique<QMenu>();
  QAction* show = menu->addAction(texts_.showWindow);
  QFont bold = show->font();
  bold.setBold(true);
  show->setFont(bold);
  show->setObjectName("trayShow");
  connect(show, &QAction::triggered, this, [this] { menuCommand(kShowCommand); });
  menu->addSeparator();
  QAction* toggle =
      menu->addAction(state_ == TrayState::Connected ? texts_.disconnect : texts_.connect);
  toggle->setObjectName("trayToggle");
  // While a connection is coming up or going down the entry is greyed out. menuCommand() makes no
  // such check: in Connecting it would run the connect action.
  toggle->setEnabled(state_ != TrayState::Connecting && state_ != TrayState::Disconnecting);
  connect(toggle, &QAction::triggered, this, [this] { menuCommand(kToggleCommand); });
  menu->addSeparator();
  QAction* exit = menu->addAction(texts_.exit);
  exit->setObjectName("trayExit");
  connect(exit, &QAction::triggered, this, [this] { menuCommand(kExitCommand); });
  // The tray gets the new menu before the assignment to menu_ destroys the old one, so it is not
  // left pointing at a deleted menu.
  tray_.setContextMenu(menu.get());
  menu_ = std::move(menu);
}

void TrayIcon::showBalloon(const QString& title, const QString& text) {
  if (!tray_.isVisible()) return;
  // Longer texts are cut, not refused: a title of 100 UTF-16 units keeps its first 63.
  tray_.showMessage(title.left(kTitleLimit), text.left(kTextLimit), tray_.icon());
}

void TrayIcon::menuCommand(int id) {
  const auto run = [](const std::function<void()>& action) {
    if (action) action();
  };
  switch (id) {
    case kShowCommand: return run(actions_.show);
    case kToggleCommand:
      return run(state_ == TrayState::Connected ? actions_.disconnect : actions_.connect);
    case kExitCommand: return run(actions_.quit);
    default: return;
  }
}

void TrayIcon::remove() {
  tray_.hide();
  // menu_ is declared after tray_ and so destroyed before it; the destructor calls this first to
  // detach the menu.
  tray_.setContextMenu(nullptr);
}

}  // namespace korvanta::shell
