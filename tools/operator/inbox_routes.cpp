/*
 * Serves the message inbox of the calling account: paging through it, counting what is unread, and
 * marking one or all messages as read. Each route authenticates first and then works directly on
 * the "messages" array inside the stored account, so edits take effect in place. Those edits are
 * saved only because the handlers mark the store as changed, which they do just when a message
 * really changed.
 */
#include "tools/operator/account_records.h"
#include "tools/operator/auth_routes.h"
#include "tools/operator/clock_text.h"

namespace korvanta::operator_server {

namespace {

// Newest first; the cursor is the id of the last message the caller already has.
Reply listMessages(const Request& request, const Json& inbox) {
  // The lower bound of 1 matters further down, where a page that stops early is taken to hold at
  // least one message.
  const auto limit = queryInteger(request, "limit", 50, 1, 100);
  if (!limit) return errorReply(400, "limit must be a number from 1 to 100");
  size_t start = 0;
  const auto cursor = request.query.find("cursor");
  // An empty cursor counts as none and starts at the newest message.
  if (cursor != request.query.end() && !cursor->second.empty()) {
    size_t index = 0;
    while (index < inbox.size() && inbox[index].value("id", "") != cursor->second) ++index;
    if (index == inbox.size()) return errorReply(400, "unknown cursor");
    // Starts behind the message the cursor names. Going by id and not by position keeps pages
    // steady when a new message arrives at the front between two requests.
    start = index + 1;
  }
  Json items = Json::array();
  size_t next = start;
  for (; next < inbox.size() && static_cast<int64_t>(items.size()) < *limit; ++next)
    items.push_back(messageView(inbox[next]));
  // With five messages and a limit of 2, the pages start at 0, 2 and 4. The first two answer with
  // the ids at positions 1 and 3, and the last reaches the end and answers null. An empty inbox
  // gives no items and null.
  Json nextCursor = next < inbox.size() ? Json(inbox[next - 1].value("id", "")) : Json(nullptr);
  return jsonReply(Json{{"items", std::move(items)}, {"next_cursor", std::move(nextCursor)}});
}

// Returns how many messages changed, 0 or 1, so callers can add the results up. Reading a message
// again keeps the time of the first reading.
int64_t markRead(Json& message, int64_t now) {
  if (message.value("read", false)) return 0;
  message["read"] = true;
  message["read_at_ms"] = now;
  return 1;
}

}  // namespace

void addInboxRoutes(Router& router, ServiceContext& context) {
  router.add("GET", "/auth/messages", [&context](const Request& r, const PathParams&) {
    auto caller = authenticate(context, r, nowMs());
    if (auto* failure = std::get_if<Reply>(&caller)) return *failure;
    return listMessages(r, std::get<Caller>(caller).account->at("messages"));
  });
  router.add("GET", "/auth/messages/unread-count", [&context](const Request& r, const PathParams&) {
    auto caller = authenticate(context, r, nowMs());
    if (auto* failure = std::get_if<Reply>(&caller)) return *failure;
    // Counted afresh on each request, so there is no stored total to keep in step with the
    // messages.
    int64_t unread = 0;
    for (const Json& message : std::get<Caller>(caller).account->at("messages"))
      unread += message.value("read", false) ? 0 : 1;
    return jsonReply(Json{{"unread", unread}});
  });
  router.add("POST", "/auth/messages/*/read",
             [&context](const Request& r, const PathParams& params) {
               const int64_t now = nowMs();
               auto caller = authenticate(context, r, now);
               if (auto* failure = std::get_if<Reply>(&caller)) return *failure;
               // Iterating by reference is essential here, as a copy would take the read mark and
               // then be thrown away.
               for (Json& message : std::get<Caller>(caller).account->at("messages")) {
                 if (message.value("id", "") != params[0]) continue;
                 const int64_t changed = markRead(message, now);
                 if (changed) context.store.markChanged();
                 // A message that was already read still answers ok, with "changed" 0.
                 return jsonReply(Json{{"ok", true}, {"changed", changed}});
               }
               return errorReply(404, "unknown message");
             });
  router.add("POST", "/auth/messages/read-all", [&context](const Request& r, const PathParams&) {
    const int64_t now = nowMs();
    auto caller = authenticate(context, r, now);
    if (auto* failure = std::get_if<Reply>(&caller)) return *failure;
    int64_t changed = 0;
    for (Json& message : std::get<Caller>(caller).account->at("messages"))
      changed += markRead(message, now);
    if (changed) context.store.markChanged();
    return jsonReply(Json{{"changed", changed}});
  });
}

}  // namespace korvanta::operator_server
