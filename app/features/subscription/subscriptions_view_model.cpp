#include "subscriptions_view_model.h"

#include <QDateTime>
#include <QDebug>
#include <QPointer>

#include "app/base/core/failure_texts.h"
#include "app/base/core/format_utils.h"
#include "app/base/models/subscription_url_mask.h"
#include "app/composition/provider_container.h"
#include "app/state/auth_notifier.h"
#include "app/state/server_list_notifier.h"
#include "app/state/subscription_list_notifier.h"
#include "app_context.h"
#include "subscription_texts.h"

namespace korvanta::app {

namespace {
void notify(AppContext& app, const QString& message) { app.snackBar()->show(message); }
}  // namespace

SubscriptionsViewModel::SubscriptionsViewModel(QObject* parent) : ViewModel(parent) {}

void SubscriptionsViewModel::onAttached() {
  connect(&container().subscriptionList(), &SubscriptionListNotifier::stateChanged, this,
          [this] { rebuild(); });
  connect(&container().auth(), &AuthNotifier::stateChanged, this, [this] { emit changed(); });
  rebuild();
}

bool SubscriptionsViewModel::signedIn() const { return container().auth().state().has_value(); }

void SubscriptionsViewModel::rebuild() {
  cards_.clear();
  for (const Subscription& record : container().subscriptionList().state()) {
    const QString updated =
        record.lastUpdate
            ? "更新于 " + QString::fromStdString(FormatUtils::formatDate(*record.lastUpdate))
            : QString();
    cards_.append(QVariantMap{{"id", QString::fromStdString(record.id)},
                              {"name", QString::fromStdString(record.name)},
                              // The address usually carries the account's secret; the card shows it masked.
                              {"shownUrl", QString::fromStdString(maskSubscriptionUrl(record.url))},
                              {"countText", QString::number(record.serverCount) + " 节点"},
                              {"updatedText", updated}});
  }
  emit changed();
}

void SubscriptionsViewModel::add(const QString& name, const QString& url,
                                 const QString& userAgent) {
  auto record = subscription::newSubscription(name, url, userAgent,
                                              QDateTime::currentDateTime());
  if (record) runAdd(std::move(*record));
}

QCoro::Task<> SubscriptionsViewModel::runAdd(Subscription record) {
  QPointer<SubscriptionsViewModel> self(this);
  SubscriptionListNotifier& list = container().subscriptionList();
  ServerListNotifier& servers = container().serverList();
  const std::string id = record.id;
  std::exception_ptr failure;
  int count = 0;
  try {
    auto adding = list.add(std::move(record));
    co_await std::move(adding);
    auto refreshing = list.refresh(id);
    count = co_await std::move(refreshing);
    servers.refresh();
  } catch (...) {
    failure = std::current_exception();
  }
  if (!self) co_return;
  if (failure) {
    notify(app(), QString::fromStdString(failureText(failure, failure_texts::kSubscriptionAdd)));
  } else {
    notify(app(), "添加成功，解析到 " + QString::number(count) + " 个节点");
  }
}

void SubscriptionsViewModel::refresh(const QString& id) { runRefresh(id.toStdString()); }

QCoro::Task<> SubscriptionsViewModel::runRefresh(std::string id) {
  QPointer<SubscriptionsViewModel> self(this);
  SubscriptionListNotifier& list = container().subscriptionList();
  std::exception_ptr failure;
  int count = 0;
  try {
    auto refreshing = list.refresh(id);
    count = co_await std::move(refreshing);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!self) co_return;
  if (failure) {
    notify(app(), QString::fromStdString(failureText(failure, failure_texts::kSubscriptionRefresh)));
  } else {
    notify(app(), "刷新成功：" + QString::number(count) + " 个节点");
  }
}

void SubscriptionsViewModel::remove(const QString& id) { runRemove(id.toStdString()); }

QCoro::Task<> SubscriptionsViewModel::runRemove(std::string id) {
  SubscriptionListNotifier& list = container().subscriptionList();
  try {
    auto removing = list.remove(id);
    co_await std::move(removing);
  } catch (const std::exception& error) {
    qWarning() << "deleting a subscription failed:" << error.what();
  }
}

}  // namespace korvanta::app
