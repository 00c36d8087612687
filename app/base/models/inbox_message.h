#pragma once
// Operator messages of the inbox and the unread counter.
#include <optional>
#include <string>

#include "app/base/core/date_time.h"
#include "app/base/core/json.h"

namespace korvanta::app {

enum class MessageSeverity { info, warn, critical, unknown };

// "info", "warn", "critical"; anything else (or nothing) is `unknown`.
MessageSeverity messageSeverityFromString(const std::optional<std::string>& text);

struct InboxMessage {
  std::string id;
  std::string title;
  std::string body;
  MessageSeverity severity = MessageSeverity::unknown;
  std::optional<std::string> authorName;
  DateTime createdAt{};
  bool read = false;
  std::optional<DateTime> readAt;

  // "id" and a parsable "created_at" are required; a present, non-null "read_at" must
  // parse too. Violations and wrong JSON types throw std::invalid_argument.
  static InboxMessage fromJson(const Json& json);

  friend bool operator==(const InboxMessage&, const InboxMessage&) = default;
};

struct UnreadCount {
  int unread = 0;

  static UnreadCount fromJson(const Json& json);
};

}  // namespace korvanta::app
