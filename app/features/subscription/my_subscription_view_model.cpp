/*
 * Mirrors the auth profile and loads the subscription link while the sheet is shown.
 * setShown(true) leads to load(), which resets the visible state and starts runLoad() with a fresh
 * generation number; the coroutine stores its answer only if that number is still current. All
 * properties share the one changed() signal, so it is emitted after the fields have been set.
 */
#include "my_subscription_view_model.h"

#include <QDateTime>
#include <QPointer>
#include <cmath>

#include "app/composition/provider_container.h"
#include "app/state/auth_notifier.h"
#include "app_context.h"

namespace korvanta::app {

MySubscriptionViewModel::MySubscriptionViewModel(QObject* parent) : ViewModel(parent) {}

void MySubscriptionViewModel::onAttached() {
  connect(&container().auth(), &AuthNotifier::stateChanged, this, [this] { readProfile(); });
  readProfile();
}

void MySubscriptionViewModel::readProfile() {
  profile_ = container().auth().state();
  banner_ = profile_ ? subscription::accountBanner(*profile_, QDateTime::currentDateTime())
                     : subscription::AccountBanner{};
  emit changed();
}

void MySubscriptionViewModel::setShown(bool shown) {
  if (shown == shown_) return;
  shown_ = shown;
  // Outdates any load in flight. For example, opening makes this 1 and load() makes it 2; closing
  // makes it 3, so the answer carrying 2 is dropped.
  ++generation_;
  emit changed();
  if (shown_) load();
}

QString MySubscriptionViewModel::userName() const {
  return profile_ ? QString::fromStdString(profile_->username) : QString();
}

QString MySubscriptionViewModel::quotaValue() const {
  if (!hasQuota()) return tr("不限");
  // hasQuota() is true only with a profile, which makes the dereference valid here.
  return subscription::quotaBytesText(profile_->usedBytes) + " / " +
         subscription::quotaBytesText(profile_->quotaBytes);
}

QString MySubscriptionViewModel::quotaPercent() const {
  return tr("已使用 %1%").arg(std::lround(quotaRatio() * 100));
}

void MySubscriptionViewModel::load() {
  if (!shown_ || !profile_) return;
  loading_ = true;
  error_.clear();
  // Clearing the old link also makes copy() do nothing until the new one arrives.
  link_.clear();
  emit changed();
  runLoad(++generation_);
}

QCoro::Task<> MySubscriptionViewModel::runLoad(int generation) {
  QPointer<MySubscriptionViewModel> self(this);
  AuthNotifier& auth = container().auth();
  std::exception_ptr failure;
  std::string link;
  try {
    auto task = auth.mySubscriptionLink();
    link = co_await std::move(task);
  } catch (...) {
    // Kept for later so that a failure passes the same staleness check as a link.
    failure = std::current_exception();
  }
  // self is tested first, because the other two conditions read members of an object that may be
  // gone.
  if (!self || !shown_ || generation != generation_) co_return;
  loading_ = false;
  if (failure) {
    error_ = subscription::linkErrorText(failure);
  } else {
    link_ = QString::fromStdString(link);
  }
  emit changed();
}

void MySubscriptionViewModel::copy() {
  if (link_.isEmpty()) return;
  app().copyText(link_);
  if (shown_) app().snackBar()->show(tr("订阅链接已复制"));
}

}  // namespace korvanta::app
