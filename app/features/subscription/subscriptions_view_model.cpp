/*
 * Turns the stored subscriptions into display rows and carries the screen's commands to the
 * notifiers as coroutines. The display follows signals: a change of the list rebuilds cards_, a
 * change of the sign-in state only emits changed. Typed, pasted and scanned input that passes its
 * checks meets in runImport, which stores and fetches through addAndFetch and reports once at the
 * end. The tasks are not awaited by the commands that start them, so they can outlive the view
 * model and must check for that before using it again.
 */
#include "subscriptions_view_model.h"

#include <QDateTime>
#include <QDebug>
#include <QGuiApplication>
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
  // The cards do not depend on the account, so nothing is rebuilt; changed makes QML read signedIn
  // again.
  connect(&container().auth(), &AuthNotifier::stateChanged, this, [this] { emit changed(); });
  // The signals report later changes only, so the state that already exists is read here once.
  rebuild();
}

bool SubscriptionsViewModel::signedIn() const { return container().auth().state().has_value(); }

// Builds all rows anew in the notifier's order and announces them with a single signal. A record
// with serverCount 12 and no lastUpdate gets "12 节点" and an empty updatedText.
void SubscriptionsViewModel::rebuild() {
  cards_.clear();
  for (const Subscription& record : container().subscriptionList().state()) {
    const QString updated =
        record.lastUpdate
            ? tr("更新于 %1")
                  .arg(QString::fromStdString(FormatUtils::formatDate(*record.lastUpdate)))
            : QString();
    cards_.append(
        QVariantMap{{"id", QString::fromStdString(record.id)},
                    {"name", QString::fromStdString(record.name)},
                    // The address usually carries the account's secret; the card shows it masked.
                    {"shownUrl", QString::fromStdString(maskSubscriptionUrl(record.url))},
                    {"countText", tr("%1 节点").arg(record.serverCount)},
                    {"updatedText", updated}});
  }
  emit changed();
}

void SubscriptionsViewModel::add(const QString& name, const QString& url,
                                 const QString& userAgent) {
  auto record = subscription::newSubscription(name, url, userAgent,
                                              QDateTime::currentDateTime());
  // No record was made from the input, so the call ends without a notice and nothing is stored.
  if (!record) return;
  std::vector<Subscription> one;
  one.push_back(std::move(*record));
  runImport(std::move(one), 0);
}

// The id is copied out first because the record is moved into add while refresh still needs it.
// Both notifiers are bound before the first co_await, so nothing after it touches this object. An
// exception from either step goes to the caller and skips the reload; when it comes from the
// refresh, the add has already completed.
QCoro::Task<int> SubscriptionsViewModel::addAndFetch(Subscription record) {
  SubscriptionListNotifier& list = container().subscriptionList();
  ServerListNotifier& servers = container().serverList();
  const std::string id = record.id;
  auto adding = list.add(std::move(record));
  co_await std::move(adding);
  auto refreshing = list.refresh(id);
  const int count = co_await std::move(refreshing);
  servers.refresh();
  co_return count;
}

void SubscriptionsViewModel::pasteFromClipboard() {
  importFound(subscription::clipboardText(QGuiApplication::clipboard()),
              tr("剪贴板中没有订阅地址或分享链接"));
}

void SubscriptionsViewModel::scanClipboardImage() {
  importFound(subscription::clipboardImageCodes(QGuiApplication::clipboard()),
              tr("二维码中没有订阅地址或分享链接"));
}

void SubscriptionsViewModel::scanImageFile(const QUrl& file) {
  // A URL that is not local has no file path to read and is dropped without a notice.
  if (!file.isLocalFile()) return;
  importFound(subscription::imageFileCodes(file.toLocalFile()),
              tr("二维码中没有订阅地址或分享链接"));
}

// Separates two failures: found.problem tells why no text could be read, nothingUsable that the
// text held no address or link. Both end before any record is made.
void SubscriptionsViewModel::importFound(const subscription::FoundTexts& found,
                                         const QString& nothingUsable) {
  if (!found.problem.isEmpty()) {
    notify(app(), found.problem);
    return;
  }
  std::vector<std::string> texts;
  for (const QString& text : found.texts) texts.push_back(text.toStdString());
  const PastedSources sources = readPastedSources(texts);
  if (sources.empty()) {
    notify(app(), nothingUsable);
    return;
  }
  runImport(subscription::importedRecords(sources, QDateTime::currentDateTime()),
            sources.ignoredLines);
}

// A record that fails does not stop the ones after it. Three records giving 5 nodes, an exception
// and 7 nodes end with added 2, failed 1, nodes 12 and the second record's failure text.
QCoro::Task<> SubscriptionsViewModel::runImport(std::vector<Subscription> records,
                                                int ignoredLines) {
  QPointer<SubscriptionsViewModel> self(this);
  subscription::ImportOutcome outcome;
  outcome.ignoredLines = ignoredLines;
  // One after another: each reload of the node list sees the ones stored before it.
  for (Subscription& record : records) {
    // Carried out of the handler so that success and failure both pass the check of self before
    // this object is used.
    std::exception_ptr failure;
    try {
      auto adding = addAndFetch(std::move(record));
      outcome.nodes += co_await std::move(adding);
      ++outcome.added;
    } catch (...) {
      failure = std::current_exception();
    }
    // self turns null when the view model was destroyed during the wait. The remaining records are
    // then left out, since the next round and the summary both need this object.
    if (!self) co_return;
    if (!failure) continue;
    // Tested before the increment, so only the first failure supplies the text.
    if (outcome.failed == 0)
      outcome.firstFailure =
          QString::fromStdString(failureText(failure, failure_texts::kSubscriptionAdd));
    ++outcome.failed;
  }
  notify(app(), subscription::importSummary(outcome));
}

void SubscriptionsViewModel::refresh(const QString& id) { runRefresh(id.toStdString()); }

// id is taken by value: the task runs on after refresh has returned, when a reference to its
// temporary string would dangle.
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
    notify(app(), tr("刷新成功：%1 个节点").arg(count));
  }
}

void SubscriptionsViewModel::remove(const QString& id) { runRemove(id.toStdString()); }

// Nothing of this object is used after the co_await, so the task may outlive it without a
// QPointer. A failure goes to the log, not to the snack bar.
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
