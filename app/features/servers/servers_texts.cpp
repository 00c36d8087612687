/*
 * Chooses the servers screen's texts, icons and badge colours from plain values, keeping no state
 * of its own. Most functions are ordered tests in which the first match wins, so moving a test
 * changes what the user reads. Texts are translated at the moment of the call, so a caller that
 * stores one has to ask again after a language change.
 */
#include "servers_texts.h"

#include <QCoreApplication>

#include "app/base/core/failure_texts.h"

namespace korvanta::app::servers {

// The two failure values are tested before the general negative case, so they get a badge whatever
// their sign. Upper limits are exclusive: 99 is green, 100 amber, 300 deep orange, and from 1000
// on the number gives way to ">1s" in red.
LatencyBadge latencyBadge(int latencyMs) {
  if (latencyMs == ServerNode::kLatencyTimedOut)
    return {QCoreApplication::translate("servers", "超时"), "#F44336"};
  if (latencyMs == ServerNode::kLatencyFailed)
    return {QCoreApplication::translate("servers", "失败"), "#F44336"};
  if (latencyMs < 0) return {};
  const QString ms = QString::number(latencyMs) + " ms";
  if (latencyMs < 100) return {ms, "#4CAF50"};
  if (latencyMs < 300) return {ms, "#FF9800"};
  if (latencyMs < 1000) return {ms, "#FF5722"};
  return {">1s", "#F44336"};
}

QString protocolIcon(VpnProtocol protocol) {
  switch (protocol) {
    case VpnProtocol::vless: return "bolt";
    case VpnProtocol::vmess: return "chat_bubble";
    case VpnProtocol::trojan: return "security";
    case VpnProtocol::shadowsocks: return "shield";
    case VpnProtocol::hysteria2: return "flash_on";
    case VpnProtocol::openvpn: return "vpn_lock";
  }
  // Reached only by a value outside the listed protocols.
  return "bolt";
}

// " HK " becomes "hk" and matches a remark "HK 01". The display address is searched too, so a
// query containing the port can match.
bool matchesQuery(const ServerNode& node, const QString& query) {
  const QString needle = query.trimmed().toLower();
  if (needle.isEmpty()) return true;
  return QString::fromStdString(node.remark).toLower().contains(needle) ||
         QString::fromStdString(node.address).toLower().contains(needle) ||
         QString::fromStdString(node.displayAddress()).toLower().contains(needle);
}

// Several reasons can hold at once and only the first is told: a disabled account that has also
// expired reads as disabled, since renewing is not what it is told to do.
QString entitlementText(const UserProfile& profile) {
  if (profile.canConnect()) return {};
  if (profile.status == "disabled")
    return QCoreApplication::translate("servers", "账号已被停用，请联系管理员");
  if (profile.isExpired())
    return QCoreApplication::translate("servers", "账号已到期，续费后即可连接");
  if (profile.isOverQuota())
    return QCoreApplication::translate("servers", "流量已用完，请等待下个周期或升级套餐");
  return QCoreApplication::translate("servers", "开通会员后即可连接全部节点");
}

// `anyNodes` comes first: if nodes exist but none is shown, the filter is the cause, even during a
// reload. The reloading case is the only one that sets `busy`.
EmptyStateText emptyState(bool anyNodes, bool reloading, bool signedIn) {
  if (anyNodes)
    return {QCoreApplication::translate("servers", "没有匹配的节点"),
            QCoreApplication::translate("servers", "试试更换搜索词或筛选条件")};
  if (reloading)
    return {QCoreApplication::translate("servers", "正在获取节点"),
            QCoreApplication::translate("servers", "正在从服务器同步线路"), true};
  if (!signedIn)
    return {QCoreApplication::translate("servers", "登录后即可查看全部节点"),
            QCoreApplication::translate("servers", "节点由账号自动下发，无需手动添加订阅")};
  return {
      QCoreApplication::translate("servers", "暂时没有可用节点"),
      QCoreApplication::translate(
          "servers", "点击下方按钮重新获取。如果刚新增了服务器，可能还需要在后台确认节点状态。")};
}

// Success with no nodes is told apart from failure; `error` is consulted only on failure.
ReloadNotice reloadNotice(bool succeeded, int nodeCount, std::exception_ptr error) {
  if (succeeded) {
    if (nodeCount > 0)
      return {QCoreApplication::translate("servers", "已获取 %1 个节点").arg(nodeCount)};
    return {QCoreApplication::translate("servers", "服务器暂时没有可用的节点"), 4000};
  }
  return {QString::fromStdString(failureText(error, failure_texts::kNodeReload))};
}

}  // namespace korvanta::app::servers
