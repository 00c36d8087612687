#pragma once
// The pages of inbox messages that the messages screen shows, loaded with a cursor, and the
// marking of messages as read.
#include <QCoroTask>
#include <QObject>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "app/base/models/inbox_message.h"
#include "app/sources/auth_api.h"
#include "app/state/auth_notifier.h"
#include "app/state/unread_count_notifier.h"

namespace korvanta::app {

struct MessagesListState {
  std::vector<InboxMessage> items;  // newest first, as the server sends them
  bool loading = false;
  bool reachedEnd = false;  // the last page was shorter than a full page
  std::exception_ptr error;  // the failure of the last load

  struct Changes {
    std::optional<std::vector<InboxMessage>> items;
    std::optional<bool> loading;
    std::optional<bool> reachedEnd;
    std::exception_ptr error;  // replaces the error when set
    bool clearError = false;   // empties the error (wins over `error`)
  };
  MessagesListState copyWith(Changes changes) const;

  // The user-facing text of `error`; empty without one.
  std::string errorMessage() const;
};

class MessagesListNotifier : public QObject {
  Q_OBJECT

 public:
  static constexpr std::size_t kPageSize = 50;

  // Every reference must outlive the notifier and its tasks.
  MessagesListNotifier(AuthNotifier& auth, AuthApi& api, UnreadCountNotifier& unread,
                       QObject* parent = nullptr);

  const MessagesListState& state() const { return state_; }

  // Load failures end up in the state's error; these never raise.
  QCoro::Task<> refresh();
  QCoro::Task<> loadMore();
  QCoro::Task<> markRead(std::string id);
  // How many messages the server changed; 0 when signed out. API failures propagate.
  QCoro::Task<int> markAllRead();

 signals:
  void stateChanged();

 private:
  std::string listToken() const;
  void publish(MessagesListState state);

  AuthNotifier& auth_;
  AuthApi& api_;
  UnreadCountNotifier& unread_;
  MessagesListState state_;
};

}  // namespace korvanta::app
