#include "home_texts.h"

#include <QDateTime>

namespace korvanta::app::home {

namespace {

bool connected(const VpnState& state) { return state.status() == VpnStatus::connected; }
bool broken(const VpnState& state) {
  return connected(state) && state.tunnelVerified() == false;
}
bool verifying(const VpnState& state) {
  return connected(state) && !state.tunnelVerified().has_value();
}

QString tierName(const std::string& tier) {
  if (tier == "platinum") return "铂金";
  if (tier == "bronze") return "青铜";
  return "免费";
}

QString tierColor(const std::string& tier) {
  if (tier == "platinum") return "#5B8FC7";
  if (tier == "bronze") return "#B87A3C";
  return "outline";
}

}  // namespace

ConnectButtonLook connectButtonLook(const VpnState& state) {
  if (state.status() == VpnStatus::error) return {ButtonContent::errorIcon, "连接失败", "error"};
  if (broken(state)) return {ButtonContent::errorIcon, "Tunnel 已断", "error"};
  if (state.isFullyOnline())
    return {ButtonContent::successImage, "已连接 · Google 已通", "primary", true};
  if (verifying(state)) return {ButtonContent::smallSpinner, "正在验证 tunnel…", "tertiary"};
  if (state.status() == VpnStatus::connecting)
    return {ButtonContent::spinner, "连接中...", "tertiary"};
  if (state.status() == VpnStatus::disconnecting)
    return {ButtonContent::spinner, "断开中...", "tertiary"};
  return {ButtonContent::idleImage, "未连接", "outline"};
}

StatusCardLook statusCardLook(const VpnState& state, const QString& name) {
  if (!connected(state)) return {"cloud_off", "outline", "未连接"};
  if (state.isFullyOnline())
    return {"cloud_done", "primary", "已连接到 " + name + " · Google 已通"};
  if (broken(state)) return {"sync_problem", "error", "已连接 " + name + " 但 tunnel 不可达"};
  return {"sync_problem", "error", "已连接 " + name + " · 正在验证…"};
}

bool connectTapEnabled(const VpnState& state) {
  return state.status() != VpnStatus::connecting && state.status() != VpnStatus::disconnecting;
}

MembershipBanner membershipBanner(const UserProfile& profile) {
  if (!profile.isMember) {
    return {"开通会员即可连接",
            profile.status == "disabled" ? "账号已被禁用，请联系客服"
                                         : "购买后订阅自动配置，无需手动导入",
            "立即开通", "primary", BannerStyle::filled};
  }
  if (profile.isOverQuota())
    return {"本月流量已用完", "升级套餐或等待下个周期重置", "升级", "error", BannerStyle::filled};
  const QString days = QString::number(profile.daysLeft);
  if (profile.daysLeft >= 1 && profile.daysLeft <= 7)
    return {"会员即将到期", "还剩 " + days + " 天，续费可叠加时长", "续费", "tertiary",
            BannerStyle::filled};
  return {tierName(profile.tier) + "会员",
          "有效期至 " + membershipDate(profile.expiresAt) + " · 剩余 " + days + " 天", "查看",
          tierColor(profile.tier), BannerStyle::quiet};
}

QString membershipDate(const std::optional<DateTime>& date) {
  if (!date) return "—";
  return QDateTime::fromMSecsSinceEpoch(toEpochMs(*date)).toString("yyyy-MM-dd");
}

QString connectModeLine(const VpnState& state, ConnectMode stored) {
  const bool live = state.status() == VpnStatus::connecting || state.status() == VpnStatus::connected;
  const ConnectMode mode = live ? (state.proxyOnly() ? ConnectMode::proxyOnly : ConnectMode::tun) : stored;
  const std::string_view named = title(mode);
  const QString line = QString::fromUtf8(named.data(), static_cast<qsizetype>(named.size()));
  if (mode == ConnectMode::tun || !live) return line;
  return line + QStringLiteral(" · 系统代理 127.0.0.1:10808 (SOCKS) / 10809 (HTTP)");
}

}  // namespace korvanta::app::home
