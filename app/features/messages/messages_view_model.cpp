/*
 * Turns the inbox held by MessagesListNotifier into display rows and passes the screen's actions
 * back to it. onAttached takes the holder and connects its stateChanged to rebuild, which formats
 * the loaded messages, hands them to the tiles model and emits changed. Flags such as showError or
 * hasUnread are not stored but computed from the holder's state when read. Actions start
 * coroutines without waiting; the ones that touch members after a suspension first check that the
 * view model still exists. The getters dereference list_, so onAttached must have run before they
 * are used.
 */
#include "messages_view_model.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>
#include <QtDebug>
#include <exception>

#include "app/base/core/app_exception.h"
#include "app/composition/provider_container.h"
#include "app/state/messages_list_notifier.h"
#include "app_context.h"

namespace korvanta::app {

namespace {

constexpr int kPreviewLength = 80;
constexpr int kMarkAllNoticeMs = 2000;

// fromMSecsSinceEpoch yields local time, so the day comparisons and clock texts below follow the
// device's time zone.
QDateTime localTime(DateTime time) { return QDateTime::fromMSecsSinceEpoch(toEpochMs(time)); }

QString text(const std::string& value) { return QString::fromStdString(value); }

}  // namespace

// Lengths count UTF-16 units, not visible characters. A simplified body of 80 units comes back
// whole; one of 81 is cut to 80 and gets the ellipsis. If the unit at index 79 opens a surrogate
// pair, 79 are kept.
QString messagePreview(const QString& body) {
  QString line = body.simplified();
  if (line.size() <= kPreviewLength) return line;
  qsizetype keep = kPreviewLength;
  // Never leave half of a surrogate pair behind.
  if (line.at(keep - 1).isHighSurrogate()) --keep;
  return line.left(keep) + QStringLiteral("…");
}

// The tests run from the shortest age up, and each relies on the earlier ones having failed. A
// `created` later than `now` gives a negative age and so reads "刚刚". Division drops the remainder:
// 59 min 59 s shows 59 minutes.
QString messageTimeText(const QDateTime& created, const QDateTime& now) {
  const qint64 ms = created.msecsTo(now);
  constexpr qint64 kMinute = 60'000;
  constexpr qint64 kHour = 60 * kMinute;
  constexpr qint64 kDay = 24 * kHour;
  if (ms < kMinute) return QCoreApplication::translate("messages", "刚刚");
  if (ms < kHour) return QCoreApplication::translate("messages", "%1 分钟前").arg(ms / kMinute);
  // Under 24 hours apart, an equal day of the month means the same date. At 01:00 a message from
  // 22:00 is three hours old but from yesterday, so it falls through to the form with month and
  // day.
  if (ms < kDay && created.date().day() == now.date().day())
    return created.toString(QStringLiteral("HH:mm"));
  // Whole days: 6 days 23 hours divides to 6 and keeps the short form, while exactly 7 days gets
  // the full date.
  if (ms / kDay > 6) return created.toString(QStringLiteral("yyyy-MM-dd"));
  // The date format itself is a text of the language.
  return created.toString(QCoreApplication::translate("messages", "M月d日 HH:mm"));
}

QString messageTileIcon(MessageSeverity severity) {
  switch (severity) {
    case MessageSeverity::info: return QStringLiteral("campaign");
    case MessageSeverity::warn: return QStringLiteral("warning");
    case MessageSeverity::critical: return QStringLiteral("priority_high");
    case MessageSeverity::unknown: break;
  }
  return QStringLiteral("mail");
}

// Differs from the tile icon for an unknown severity: the tile shows "mail", the detail
// "campaign".
QString messageDetailIcon(MessageSeverity severity) {
  if (severity == MessageSeverity::critical) return QStringLiteral("priority_high");
  if (severity == MessageSeverity::warn) return QStringLiteral("warning");
  return QStringLiteral("campaign");
}

QString severityName(MessageSeverity severity) {
  switch (severity) {
    case MessageSeverity::info: return QStringLiteral("info");
    case MessageSeverity::warn: return QStringLiteral("warn");
    case MessageSeverity::critical: return QStringLiteral("critical");
    case MessageSeverity::unknown: break;
  }
  return QStringLiteral("unknown");
}

MessagesViewModel::MessagesViewModel(QObject* parent) : ViewModel(parent) {}

void MessagesViewModel::onAttached() {
  list_ = &container().messagesList();
  connect(list_, &MessagesListNotifier::stateChanged, this, &MessagesViewModel::rebuild);
  // The holder may already have messages from earlier, and no signal would announce those.
  rebuild();
}

// Runs on each stateChanged of the holder and on a language change. The relative times are fixed
// texts, so they age only when this runs again.
void MessagesViewModel::rebuild() {
  // Read once, so that all tiles are measured against the same instant.
  const QDateTime now = QDateTime::currentDateTime();
  QVector<QVariantMap> items;
  for (const InboxMessage& message : list_->state().items) {
    items.append(QVariantMap{
        {"id", text(message.id)},
        {"title", text(message.title)},
        {"preview", messagePreview(text(message.body))},
        {"time", messageTimeText(localTime(message.createdAt), now)},
        {"severity", severityName(message.severity)},
        {"icon", messageTileIcon(message.severity)},
        {"read", message.read},
    });
  }
  tiles_.update(std::move(items));
  emit changed();
}

bool MessagesViewModel::loading() const { return list_->state().loading; }

// An error counts only when there is nothing to show: with messages loaded, or a load running, it
// stays hidden here.
bool MessagesViewModel::showError() const {
  const MessagesListState& state = list_->state();
  return state.error && state.items.empty() && !state.loading;
}

// Excludes the error case, so the error and empty states never show together.
bool MessagesViewModel::showEmpty() const {
  const MessagesListState& state = list_->state();
  return !showError() && !state.loading && state.items.empty();
}

QString MessagesViewModel::errorText() const { return text(list_->state().errorMessage()); }

// Looks at the loaded messages only; unread ones on pages not fetched yet do not count.
bool MessagesViewModel::hasUnread() const {
  for (const InboxMessage& message : list_->state().items)
    if (!message.read) return true;
  return false;
}

void MessagesViewModel::start() {
  // The timer dies with the view model, so a closed screen loads nothing.
  QTimer::singleShot(0, this, [this] {
    [[maybe_unused]] QCoro::Task<> loading = list_->refresh();
  });
}

void MessagesViewModel::refresh() { [[maybe_unused]] QCoro::Task<> running = runRefresh(); }

QCoro::Task<> MessagesViewModel::runRefresh() {
  // The screen can close during the await. The guarded pointer becomes null then, and the members
  // below must not be touched.
  QPointer<MessagesViewModel> self(this);
  refreshing_ = true;
  emit refreshingChanged();
  auto task = list_->refresh();
  co_await std::move(task);
  if (!self) co_return;
  refreshing_ = false;
  emit refreshingChanged();
}

void MessagesViewModel::loadMore() { [[maybe_unused]] QCoro::Task<> loading = list_->loadMore(); }

// The detail is filled from the holder's copy before markRead starts, so no reference into its
// list is in use when marking may change that list.
void MessagesViewModel::open(const QString& id) {
  const std::string key = id.toStdString();
  for (const InboxMessage& message : list_->state().items) {
    if (message.id != key) continue;
    detail_ = QVariantMap{
        {"id", id},
        {"title", text(message.title)},
        {"body", text(message.body)},
        {"severity", severityName(message.severity)},
        {"icon", messageDetailIcon(message.severity)},
        {"time", localTime(message.createdAt).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))},
        {"author", message.authorName ? text(*message.authorName) : QString()},
    };
    emit detailChanged();
    break;
  }
  // Outside the loop on purpose of reach: an id that is not among the loaded messages leaves the
  // detail as it was but is still marked.
  [[maybe_unused]] QCoro::Task<> marking = list_->markRead(key);
}

void MessagesViewModel::markAllRead() { [[maybe_unused]] QCoro::Task<> running = runMarkAll(); }

QCoro::Task<> MessagesViewModel::runMarkAll() {
  QPointer<MessagesViewModel> self(this);
  // Hides the signal of the same name inside this method; here it is the number of messages
  // marked.
  int changed = 0;
  try {
    auto task = list_->markAllRead();
    changed = co_await std::move(task);
  } catch (const AppException& error) {
    // Not shown on the screen; only logged.
    qWarning() << "[Messages] mark all read failed:" << error.what();
    // Leaves before the notice, so a failure is not reported as "no unread messages". No member is
    // used on this path, hence no check of `self`.
    co_return;
  } catch (const std::exception& error) {
    qWarning() << "[Messages] mark all read failed:" << error.what();
    co_return;
  }
  if (!self) co_return;
  const QString notice =
      changed < 1 ? tr("没有未读消息") : tr("已将 %1 条消息标记为已读").arg(changed);
  app().snackBar()->show(notice, kMarkAllNoticeMs);
}

void MessagesViewModel::copyDetail() {
  app().copyText(detail_.value("body").toString());
  app().snackBar()->show(tr("已复制到剪贴板"));
}

}  // namespace korvanta::app
