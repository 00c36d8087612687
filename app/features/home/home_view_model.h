#pragma once
// The home screen: membership banner, connect button, status card, server shortcut and
// speed card, rebuilt from the connection state, the selected node, the profile and the
// latest traffic sample. The status card also says when a changed connection setting
// waits for the next connect.
#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <optional>

#include "app/base/models/user_profile.h"
#include "app/base/vpn/vpn_state.h"
#include "home_texts.h"
#include "view_model.h"

namespace korvanta::app {

class HomeViewModel : public ViewModel {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(bool signedIn READ signedIn NOTIFY changed)
  Q_PROPERTY(QString bannerTitle READ bannerTitle NOTIFY changed)
  Q_PROPERTY(QString bannerSubtitle READ bannerSubtitle NOTIFY changed)
  Q_PROPERTY(QString bannerAction READ bannerAction NOTIFY changed)
  Q_PROPERTY(QString bannerColor READ bannerColor NOTIFY changed)
  Q_PROPERTY(bool bannerFilled READ bannerFilled NOTIFY changed)
  // "errorIcon", "successImage", "smallSpinner", "spinner" or "idleImage".
  Q_PROPERTY(QString buttonContent READ buttonContent NOTIFY changed)
  Q_PROPERTY(QString buttonLabel READ buttonLabel NOTIFY changed)
  Q_PROPERTY(QString buttonColor READ buttonColor NOTIFY changed)
  Q_PROPERTY(bool pulse READ pulse NOTIFY changed)
  Q_PROPERTY(bool tapEnabled READ tapEnabled NOTIFY changed)
  Q_PROPERTY(QString statusIcon READ statusIcon NOTIFY changed)
  Q_PROPERTY(QString statusColor READ statusColor NOTIFY changed)
  Q_PROPERTY(QString statusTitle READ statusTitle NOTIFY changed)
  Q_PROPERTY(bool connected READ connected NOTIFY changed)
  Q_PROPERTY(QString durationText READ durationText NOTIFY changed)
  Q_PROPERTY(QString downloadText READ downloadText NOTIFY changed)
  Q_PROPERTY(QString uploadText READ uploadText NOTIFY changed)
  Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
  // A connection setting changed after the current connection started.
  Q_PROPERTY(bool settingsPending READ settingsPending NOTIFY changed)
  Q_PROPERTY(QString connectModeText READ connectModeText NOTIFY changed)
  Q_PROPERTY(QString serverTitle READ serverTitle NOTIFY changed)
  Q_PROPERTY(bool hasSpeed READ hasSpeed NOTIFY changed)
  Q_PROPERTY(QString downloadSpeed READ downloadSpeed NOTIFY changed)
  Q_PROPERTY(QString uploadSpeed READ uploadSpeed NOTIFY changed)

 public:
  explicit HomeViewModel(QObject* parent = nullptr);

  bool signedIn() const { return profile_.has_value(); }
  QString bannerTitle() const { return banner_.title; }
  QString bannerSubtitle() const { return banner_.subtitle; }
  QString bannerAction() const { return banner_.action; }
  QString bannerColor() const { return banner_.color; }
  bool bannerFilled() const { return banner_.style == home::BannerStyle::filled; }
  QString buttonContent() const;
  QString buttonLabel() const { return button_.label; }
  QString buttonColor() const { return button_.color; }
  bool pulse() const { return button_.pulse; }
  bool tapEnabled() const { return home::connectTapEnabled(state_); }
  QString statusIcon() const { return status_.icon; }
  QString statusColor() const { return status_.color; }
  QString statusTitle() const { return status_.title; }
  bool connected() const { return state_.status() == VpnStatus::connected; }
  QString durationText() const;
  QString downloadText() const;
  QString uploadText() const;
  QString errorText() const;
  bool settingsPending() const;
  QString connectModeText() const;
  QString serverTitle() const;
  bool hasSpeed() const { return traffic_.has_value(); }
  QString downloadSpeed() const;
  QString uploadSpeed() const;

  // The connect button: connects or disconnects, then shows what came of it.
  Q_INVOKABLE void toggle();
  Q_INVOKABLE void openServers();
  Q_INVOKABLE void openMembership();

 signals:
  void changed();

 private:
  void onAttached() override;
  // The rows keep texts built in the language of the moment: build them again.
  void retranslate() override {
    rebuild();
    ViewModel::retranslate();
  }
  void rebuild();
  QCoro::Task<> runToggle();

  VpnState state_;
  std::optional<UserProfile> profile_;
  std::optional<VpnTraffic> traffic_;
  QString selectedRemark_;
  bool hasSelection_ = false;
  home::MembershipBanner banner_;
  home::ConnectButtonLook button_;
  home::StatusCardLook status_;
};

}  // namespace korvanta::app
