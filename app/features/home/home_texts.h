#pragma once
// What the home screen shows for a connection state and a profile: the connect button's
// look, the status card's icon and title, and the membership banner. Colours are theme
// role names ("primary", "error", …) or fixed "#RRGGBB" values, resolved by the QML.
#include <QString>
#include <optional>

#include "app/base/core/date_time.h"
#include "app/base/models/user_profile.h"
#include "app/base/vpn/connect_mode.h"
#include "app/base/vpn/vpn_state.h"

namespace korvanta::app::home {

// What the circle holds besides its label.
enum class ButtonContent { errorIcon, successImage, smallSpinner, spinner, idleImage };

struct ConnectButtonLook {
  ButtonContent content = ButtonContent::idleImage;
  QString label;
  QString color;
  bool pulse = false;  // the gentle breathing of a fully online tunnel
};
ConnectButtonLook connectButtonLook(const VpnState& state);

struct StatusCardLook {
  QString icon;
  QString color;
  QString title;
};
// `name`: the state's server name, else the selected node's remark, else "".
StatusCardLook statusCardLook(const VpnState& state, const QString& name);

// The connect mode under the status title: the connection's own while one is starting or
// up (a proxy-only one with the local ports the desktop proxy points at), else the mode the
// next connect will use.
QString connectModeLine(const VpnState& state, ConnectMode stored);

// The tap runs unless the connection is on its way up or down.
bool connectTapEnabled(const VpnState& state);

enum class BannerStyle { quiet, filled };
struct MembershipBanner {
  QString title;
  QString subtitle;
  QString action;
  QString color;
  BannerStyle style = BannerStyle::filled;
};
MembershipBanner membershipBanner(const UserProfile& profile);

// "YYYY-MM-DD" in local time; "—" without a date.
QString membershipDate(const std::optional<DateTime>& date);

}  // namespace korvanta::app::home
