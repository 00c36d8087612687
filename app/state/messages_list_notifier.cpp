/*
 * Every change of the list is built as a whole new state with copyWith and passed through publish,
 * which stores it before emitting stateChanged, so a listener reads the new state. The two loads
 * share the loading flag: whichever comes second returns at once without waiting for the first.
 * Marking as read does not look at that flag and can replace the items while a load is suspended.
 */
#include "app/state/messages_list_notifier.h"

#include <QCoreApplication>
#include <algorithm>
#include <utility>

#include "app/base/core/app_exception.h"

namespace korvanta::app {
namespace {

InboxMessage markedRead(InboxMessage message) {
  message.read = true;
  message.readAt = DateTime::clock::now();
  return message;
}

}  // namespace

// An omitted field keeps its old value, while an engaged optional overwrites even with false or an
// empty list. A null error cannot be told from an omitted one, which is why emptying it needs the
// clearError flag.
MessagesListState MessagesListState::copyWith(Changes changes) const {
  MessagesListState next = *this;
  if (changes.items) next.items = std::move(*changes.items);
  if (changes.loading) next.loading = *changes.loading;
  if (changes.reachedEnd) next.reachedEnd = *changes.reachedEnd;
  if (changes.clearError)
    next.error = nullptr;
  else if (changes.error)
    next.error = changes.error;
  return next;
}

std::string MessagesListState::errorMessage() const {
  if (!error) return {};
  // Rethrowing is the way to learn the type behind an exception_ptr. Handlers are tried from top
  // to bottom, so an AppException gives its message() before the general what() is considered.
  try {
    std::rethrow_exception(error);
  } catch (const AppException& e) {
    return e.message();
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return QCoreApplication::translate("messages", "未知错误").toStdString();
  }
}

MessagesListNotifier::MessagesListNotifier(AuthNotifier& auth, AuthApi& api,
                                           UnreadCountNotifier& unread, QObject* parent)
    : QObject(parent), auth_(auth), api_(api), unread_(unread) {}

void MessagesListNotifier::publish(MessagesListState state) {
  state_ = std::move(state);
  emit stateChanged();
}

// The loads call this inside their try blocks, so being signed out ends up as the state's error.
// The marking methods read the token themselves and treat an empty one as nothing to send.
std::string MessagesListNotifier::listToken() const {
  std::string token = auth_.token();
  if (token.empty()) throw AuthSessionExpired("not signed in");
  return token;
}

QCoro::Task<> MessagesListNotifier::refresh() {
  if (state_.loading) co_return;
  // The old items stay in the state during the load and also after a failure, since only the flag
  // and the error change.
  publish(state_.copyWith({.loading = true, .clearError = true}));
  try {
    const std::string token = listToken();
    std::vector<InboxMessage> page = co_await api_.listMessages(token);
    // With pages of 50, a page of 49 ends the list; a page of exactly 50 does not, and the next
    // loadMore finds the end with an empty page.
    const bool reachedEnd = page.size() < kPageSize;
    publish(state_.copyWith(
        {.items = std::move(page), .loading = false, .reachedEnd = reachedEnd, .clearError = true}));
  } catch (...) {
    publish(state_.copyWith({.loading = false, .error = std::current_exception()}));
  }
}

QCoro::Task<> MessagesListNotifier::loadMore() {
  // An empty list has no last id to use as the cursor, so the first page has to come from refresh.
  if (state_.loading || state_.reachedEnd || state_.items.empty()) co_return;
  publish(state_.copyWith({.loading = true, .clearError = true}));
  try {
    const std::string token = listToken();
    const std::string cursor = state_.items.back().id;
    std::vector<InboxMessage> page = co_await api_.listMessages(token, cursor);
    const bool reachedEnd = page.size() < kPageSize;
    // Appended to what is held now: a markRead may have replaced the list meanwhile.
    std::vector<InboxMessage> items = state_.items;
    items.insert(items.end(), std::make_move_iterator(page.begin()),
                 std::make_move_iterator(page.end()));
    publish(state_.copyWith({.items = std::move(items), .loading = false, .reachedEnd = reachedEnd}));
  } catch (...) {
    publish(state_.copyWith({.loading = false, .error = std::current_exception()}));
  }
}

QCoro::Task<> MessagesListNotifier::markRead(std::string id) {
  const auto found = std::find_if(state_.items.begin(), state_.items.end(),
                                  [&id](const InboxMessage& m) { return m.id == id; });
  if (found == state_.items.end() || found->read) co_return;
  std::vector<InboxMessage> items = state_.items;
  // The iterator points into the current items, so it must be used before publish replaces them.
  items[static_cast<std::size_t>(found - state_.items.begin())] = markedRead(*found);
  publish(state_.copyWith({.items = std::move(items)}));
  const std::string token = auth_.token();
  if (!token.empty()) {
    // Not awaited: the poll below may still count it, and the next poll corrects that.
    [[maybe_unused]] QCoro::Task<> sent = api_.markMessageRead(token, id);
  }
  co_await unread_.refresh();
}

QCoro::Task<int> MessagesListNotifier::markAllRead() {
  const std::string token = auth_.token();
  if (token.empty()) co_return 0;
  // Unlike markRead, the server goes first here: if the call throws, the local list is left as it
  // was.
  const int changed = co_await api_.markAllRead(token);
  if (changed <= 0) co_return 0;
  std::vector<InboxMessage> items = state_.items;
  // Messages already read are skipped so that they keep their earlier readAt.
  for (InboxMessage& message : items)
    if (!message.read) message = markedRead(std::move(message));
  publish(state_.copyWith({.items = std::move(items)}));
  unread_.clearLocal();
  co_return changed;
}

}  // namespace korvanta::app
