#pragma once
// Text rules of the subscriptions screen and the my-subscription sheet: new subscription
// records from the add dialog, the sheet's account banner, quota texts and load errors.
#include <QDateTime>
#include <QString>
#include <exception>
#include <optional>

#include "app/base/models/subscription.h"
#include "app/base/models/user_profile.h"

namespace korvanta::app::subscription {

// "订阅 MM-DD HH:mm" of `now` (local time).
QString defaultName(const QDateTime& now);

// The record the add dialog creates; none when the trimmed URL is blank.
std::optional<Subscription> newSubscription(const QString& name, const QString& url,
                                            const QString& userAgent, const QDateTime& now);

struct AccountBanner {
  QString icon;
  QString color;  // theme role
  QString text;
};
AccountBanner accountBanner(const UserProfile& profile, const QDateTime& now);

// Bytes without decimals, larger units (up to TB) with one: 1536 -> "1.5 KB".
QString quotaBytesText(std::int64_t bytes);

// What the sheet shows when the link cannot be loaded.
QString linkErrorText(std::exception_ptr error);

}  // namespace korvanta::app::subscription
