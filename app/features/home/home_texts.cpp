/*
 * Turns a VpnState or a UserProfile into translated wording, icon names and colours, keeping no
 * state of its own. The button, the card and the banner each walk an ordered list of conditions
 * and return at the first match, so moving a check changes what the user sees. The button and the
 * card share broken(), which keeps their idea of a failed tunnel the same. Texts are translated at
 * the moment of the call, so a caller that stores a result has to ask again after a language
 * change.
 */
#include "home_texts.h"

#include <QCoreApplication>
#include <QDateTime>

namespace korvanta::app::home {

namespace {

bool connected(const VpnState& state) { return state.status() == VpnStatus::connected; }
// The tunnel verdict has three values: true, false and not yet known. Comparing the optional with
// false matches only a known failure, because an empty optional never equals false;
// value_or(false) here would show a tunnel still being checked as broken.
bool broken(const VpnState& state) {
  return connected(state) && state.tunnelVerified() == false;
}
bool verifying(const VpnState& state) {
  return connected(state) && !state.tunnelVerified().has_value();
}

QString tierName(const std::string& tier) {
  if (tier == "platinum") return QCoreApplication::translate("home", "铂金");
  if (tier == "bronze") return QCoreApplication::translate("home", "青铜");
  return QCoreApplication::translate("home", "免费");
}

QString tierColor(const std::string& tier) {
  if (tier == "platinum") return "#5B8FC7";
  if (tier == "bronze") return "#B87A3C";
  return "outline";
}

}  // namespace

// Only the fully online branch sets pulse; the others leave it at its default, false.
ConnectButtonLook connectButtonLook(const VpnState& state) {
  if (state.status() == VpnStatus::error)
    return {ButtonContent::errorIcon, QCoreApplication::translate("home", "连接失败"), "error"};
  if (broken(state))
    return {ButtonContent::errorIcon, QCoreApplication::translate("home", "Tunnel 已断"), "error"};
  if (state.isFullyOnline())
    return {ButtonContent::successImage,
            QCoreApplication::translate("home", "已连接 · Google 已通"), "primary", true};
  if (verifying(state))
    return {ButtonContent::smallSpinner, QCoreApplication::translate("home", "正在验证 tunnel…"),
            "tertiary"};
  if (state.status() == VpnStatus::connecting)
    return {ButtonContent::spinner, QCoreApplication::translate("home", "连接中..."), "tertiary"};
  if (state.status() == VpnStatus::disconnecting)
    return {ButtonContent::spinner, QCoreApplication::translate("home", "断开中..."), "tertiary"};
  return {ButtonContent::idleImage, QCoreApplication::translate("home", "未连接"), "outline"};
}

StatusCardLook statusCardLook(const VpnState& state, const QString& name) {
  // Any status but connected, connecting and error included, gets the same offline card; the
  // button tells those apart.
  if (!connected(state))
    return {"cloud_off", "outline", QCoreApplication::translate("home", "未连接")};
  if (state.isFullyOnline())
    return {"cloud_done", "primary",
            QCoreApplication::translate("home", "已连接到 %1 · Google 已通").arg(name)};
  if (broken(state))
    return {"sync_problem", "error",
            QCoreApplication::translate("home", "已连接 %1 但 tunnel 不可达").arg(name)};
  return {"sync_problem", "error",
          QCoreApplication::translate("home", "已连接 %1 · 正在验证…").arg(name)};
}

bool connectTapEnabled(const VpnState& state) {
  return state.status() != VpnStatus::connecting && state.status() != VpnStatus::disconnecting;
}

// The order sets the priority: a member over quota with 3 days left sees the quota banner, not the
// renewal reminder.
MembershipBanner membershipBanner(const UserProfile& profile) {
  if (!profile.isMember) {
    return {QCoreApplication::translate("home", "开通会员即可连接"),
            profile.status == "disabled"
                ? QCoreApplication::translate("home", "账号已被禁用，请联系客服")
                : QCoreApplication::translate("home", "购买后订阅自动配置，无需手动导入"),
            QCoreApplication::translate("home", "立即开通"), "primary", BannerStyle::filled};
  }
  if (profile.isOverQuota()) {
    return {QCoreApplication::translate("home", "本月流量已用完"),
            QCoreApplication::translate("home", "升级套餐或等待下个周期重置"),
            QCoreApplication::translate("home", "升级"), "error", BannerStyle::filled};
  }
  const QString days = QString::number(profile.daysLeft);
  // The reminder covers 1 to 7 days inclusive; 0, negative values and 8 or more fall through to
  // the quiet banner.
  if (profile.daysLeft >= 1 && profile.daysLeft <= 7)
    return {QCoreApplication::translate("home", "会员即将到期"),
            QCoreApplication::translate("home", "还剩 %1 天，续费可叠加时长").arg(days),
            QCoreApplication::translate("home", "续费"), "tertiary", BannerStyle::filled};
  return {QCoreApplication::translate("home", "%1会员").arg(tierName(profile.tier)),
          QCoreApplication::translate("home", "有效期至 %1 · 剩余 %2 天")
              .arg(membershipDate(profile.expiresAt), days),
          QCoreApplication::translate("home", "查看"), tierColor(profile.tier), BannerStyle::quiet};
}

QString membershipDate(const std::optional<DateTime>& date) {
  if (!date) return "—";
  return QDateTime::fromMSecsSinceEpoch(toEpochMs(*date)).toString("yyyy-MM-dd");
}

QString connectModeLine(const VpnState& state, ConnectMode stored) {
  const bool live = state.status() == VpnStatus::connecting || state.status() == VpnStatus::connected;
  // While live, the mode comes from the connection itself, so changing the stored setting
  // mid-connection does not alter it. In the error and disconnecting states the stored mode is
  // used.
  const ConnectMode mode = live ? (state.proxyOnly() ? ConnectMode::proxyOnly : ConnectMode::tun) : stored;
  const QString line = QCoreApplication::translate("vpn", title(mode));
  if (mode == ConnectMode::tun || !live) return line;
  return QCoreApplication::translate("home", "%1 · 系统代理 127.0.0.1:10808 (SOCKS) / 10809 (HTTP)")
      .arg(line);
}

}  // namespace korvanta::app::home
