/*
 * Builds subscription records and the texts for account state, traffic amounts and load failures.
 * The functions keep no state, and the time is passed in by the caller, so equal input and time
 * zone give equal names, ids and expiry decisions.
 */
#include "subscription_texts.h"

#include <QCoreApplication>
#include <array>

#include "app/base/core/failure_texts.h"

namespace korvanta::app::subscription {

QString defaultName(const QDateTime& now) {
  return QCoreApplication::translate("subscription", "订阅 %1").arg(now.toString("MM-dd HH:mm"));
}

std::optional<Subscription> newSubscription(const QString& name, const QString& url,
                                            const QString& userAgent, const QDateTime& now) {
  const QString link = url.trimmed();
  if (link.isEmpty()) return std::nullopt;
  Subscription record;
  // The id is just the millisecond, so a caller creating several records must pass a different
  // time for each.
  record.id = std::to_string(now.toMSecsSinceEpoch());
  const QString title = name.trimmed();
  record.name = (title.isEmpty() ? defaultName(now) : title).toStdString();
  record.url = link.toStdString();
  record.serverCount = 0;
  const QString agent = userAgent.trimmed();
  // A blank agent leaves the field at its default instead of storing an empty string.
  if (!agent.isEmpty()) record.userAgent = agent.toStdString();
  record.enabled = true;
  return record;
}

AccountBanner accountBanner(const UserProfile& profile, const QDateTime& now) {
  // The order sets the priority: a disabled account that is also expired and over quota shows only
  // the disabled banner.
  if (profile.status == "disabled")
    return {"block", "error",
            QCoreApplication::translate("subscription", "账号已被停用，请联系管理员")};
  const DateTime at = fromEpochMs(now.toMSecsSinceEpoch());
  if (profile.isExpired(at)) {
    const QString date =
        QDateTime::fromMSecsSinceEpoch(toEpochMs(*profile.expiresAt)).toString("yyyy-MM-dd");
    return {"event_busy", "error",
            QCoreApplication::translate("subscription", "账号已于 %1 到期，请续费").arg(date)};
  }
  if (profile.isOverQuota())
    return {"data_saver_off", "error",
            QCoreApplication::translate("subscription", "流量已用完，请等待下个周期或升级套餐")};
  return {"check_circle", "primary", QCoreApplication::translate("subscription", "账号正常")};
}

QString quotaBytesText(std::int64_t bytes) {
  static constexpr std::array<const char*, 5> kUnits = {"B", "KB", "MB", "GB", "TB"};
  double value = static_cast<double>(bytes);
  size_t unit = 0;
  // Stops at the last unit, so 1048576 becomes "1.0 MB" while 1024 TB stays "1024.0 TB". Values
  // below 1024, negative ones included, remain plain bytes.
  while (value >= 1024 && unit + 1 < kUnits.size()) {
    value /= 1024;
    ++unit;
  }
  const QString number = unit == 0 ? QString::number(bytes) : QString::number(value, 'f', 1);
  return number + " " + kUnits[unit];
}

QString linkErrorText(std::exception_ptr error) {
  if (!error) return {};
  return QString::fromStdString(failureText(error, failure_texts::kSubscriptionLink));
}

}  // namespace korvanta::app::subscription
