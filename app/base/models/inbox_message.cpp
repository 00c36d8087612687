/*
 * Reads inbox messages and the unread counter from JSON through record::Fields. Identity and
 * creation time are strict, the descriptive texts fall back to defaults, and a severity word
 * outside the known three is kept as unknown instead of rejecting the message.
 */
#include "app/base/models/inbox_message.h"

#include "app/base/models/api_fields.h"
#include "app/base/models/record_fields.h"

namespace korvanta::app {

MessageSeverity messageSeverityFromString(const std::optional<std::string>& text) {
  if (!text) return MessageSeverity::unknown;
  if (*text == "info") return MessageSeverity::info;
  if (*text == "warn") return MessageSeverity::warn;
  if (*text == "critical") return MessageSeverity::critical;
  return MessageSeverity::unknown;
}

InboxMessage InboxMessage::fromJson(const Json& json) {
  const record::Fields fields(json, "InboxMessage");
  InboxMessage message;
  message.id = fields.requiredString("id");
  message.title = fields.optionalString("title").value_or("");
  message.body = fields.optionalString("body").value_or("");
  message.severity = messageSeverityFromString(fields.optionalString("severity"));
  message.authorName = fields.optionalString("author_name");
  message.createdAt = api::requiredDate(fields, "created_at");
  message.read = fields.optionalBool("read", false);
  // find() hides a null as well as a missing key, so the strict date read runs only when there is
  // a value to parse.
  if (fields.find("read_at")) message.readAt = api::requiredDate(fields, "read_at");
  return message;
}

UnreadCount UnreadCount::fromJson(const Json& json) {
  const record::Fields fields(json, "UnreadCount");
  // Absent or null counts as 0, but a fractional number or one beyond int throws.
  return UnreadCount{fields.optionalInt("unread", 0)};
}

}  // namespace korvanta::app
