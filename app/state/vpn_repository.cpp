/*
 * Edits the stored node and subscription lists by loading, changing and saving them whole. Nodes
 * belong to a subscription through subscriptionId. No operation waits between loading a list it
 * changes and saving it, so operations on one thread cannot overwrite each other's edits; the two
 * that fetch load their lists after the fetch. Keep that order when adding a wait.
 */
#include "app/state/vpn_repository.h"

#include <QCoreApplication>
#include <algorithm>
#include <chrono>
#include <map>
#include <utility>

#include "app/base/core/app_exception.h"
#include "app/base/protocols/protocol_parser.h"
#include "app/base/protocols/skipped_lines_note.h"
#include "app/state/latency_probe.h"

namespace korvanta::app {
namespace {

// The macro only marks the text for the translation tools. The lookup happens in translated, when
// the exception is made, so the message follows the language in force at that moment.
constexpr const char* kSubscriptionExists = QT_TRANSLATE_NOOP("subscription", "订阅已存在");
constexpr const char* kSubscriptionMissing = QT_TRANSLATE_NOOP("subscription", "订阅不存在");

// A failure text above in the chosen language.
std::string translated(const char* text) {
  return QCoreApplication::translate("subscription", text).toStdString();
}

void removeNodesOf(std::vector<ServerNode>& nodes, const std::string& subscriptionId) {
  std::erase_if(nodes, [&](const ServerNode& n) { return n.subscriptionId == subscriptionId; });
}

bool hasSubscription(const std::vector<Subscription>& list, const std::string& id) {
  return std::any_of(list.begin(), list.end(), [&](const Subscription& s) { return s.id == id; });
}

bool isOneOf(const std::string& id, const std::vector<std::string>& ids) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// What tells a node of one fetch from the same node of the next: its share link.
std::string sameNodeKey(const ServerNode& node) {
  // Without a share link the key is the outbound JSON plus the remark, so two nodes with equal
  // settings but different names stay apart.
  return node.rawUri.value_or(node.outboundJsonString() + "#" + node.remark);
}

}  // namespace

VpnRepository::VpnRepository(LocalStorage& storage) : storage_(storage) {}

std::vector<ServerNode> VpnRepository::getAllServers() const { return storage_.loadServers(); }

std::vector<Subscription> VpnRepository::getAllSubscriptions() const {
  return storage_.loadSubscriptions();
}

std::optional<ServerNode> VpnRepository::getServerById(const std::string& id) const {
  // An empty id finds nothing, without reading the list.
  if (id.empty()) return std::nullopt;
  for (ServerNode& node : storage_.loadServers())
    if (node.id == id) return std::move(node);
  return std::nullopt;
}

QCoro::Task<> VpnRepository::addSubscription(Subscription subscription) {
  std::vector<Subscription> list = storage_.loadSubscriptions();
  const bool taken = std::any_of(list.begin(), list.end(), [&](const Subscription& s) {
    return s.url == subscription.url;
  });
  // Thrown inside a coroutine, so the exception is kept in the task and reaches the caller when it
  // awaits.
  if (taken) throw StorageException(translated(kSubscriptionExists));
  list.push_back(std::move(subscription));
  storage_.saveSubscriptions(list);
  co_return;
}

QCoro::Task<> VpnRepository::updateSubscription(Subscription subscription) {
  std::vector<Subscription> list = storage_.loadSubscriptions();
  auto found = std::find_if(list.begin(), list.end(),
                            [&](const Subscription& s) { return s.id == subscription.id; });
  if (found == list.end()) throw StorageException(translated(kSubscriptionMissing));
  *found = std::move(subscription);
  storage_.saveSubscriptions(list);
  co_return;
}

QCoro::Task<> VpnRepository::deleteSubscription(std::string id) {
  std::vector<Subscription> list = storage_.loadSubscriptions();
  // An id that matches nothing still saves both lists, with the contents they had.
  std::erase_if(list, [&](const Subscription& s) { return s.id == id; });
  storage_.saveSubscriptions(list);
  std::vector<ServerNode> nodes = storage_.loadServers();
  removeNodesOf(nodes, id);
  storage_.saveServers(nodes);
  co_return;
}

// The repository must live until the task ends: dataSource_, storage_ and skippedNote_ are all
// used during or after the wait.
QCoro::Task<int> VpnRepository::refreshSubscription(Subscription subscription) {
  // A failed fetch ends here with nothing changed.
  const std::string content = co_await dataSource_.fetch(subscription);

  // The lists are read only now, after the only wait, so changes other subscriptions made
  // in the meantime are kept. A subscription deleted while its content was on the way gets
  // no nodes: they would belong to nothing and no deletion could reach them.
  if (!hasSubscription(storage_.loadSubscriptions(), subscription.id))
    throw StorageException(translated(kSubscriptionMissing));

  std::vector<ServerNode> nodes = storage_.loadServers();
  // With 10 stored nodes, 4 of them from this subscription, and 6 parsed servers, 6 nodes remain,
  // 6 are appended, 12 are saved and the result is 6. Nothing is carried over from the removed
  // nodes.
  removeNodesOf(nodes, subscription.id);
  const SubscriptionParseResult result = ProtocolParser::parseSubscriptionCounted(content);
  const std::vector<ParsedServer>& parsed = result.servers;
  nodes.reserve(nodes.size() + parsed.size());
  for (const ParsedServer& server : parsed)
    nodes.push_back(ServerNode::fromParsed(server, subscription.id));
  storage_.saveServers(nodes);
  skippedNote_ = skippedLinesNote(subscription.name, result);

  const int count = static_cast<int>(parsed.size());
  // The task gets its own statement: g++ 12 destroys a temporary argument inside a
  // co_await expression twice.
  QCoro::Task<> updating =
      updateSubscription(subscription.copyWith(std::chrono::system_clock::now(), count));
  co_await std::move(updating);
  co_return count;
}

QCoro::Task<int> VpnRepository::replaceSubscriptions(std::vector<std::string> replaced,
                                                     Subscription fresh) {
  // Used only to reject a duplicate url before anything is fetched. A subscription about to be
  // replaced may have fresh's url, so those are left out of the check.
  const std::vector<Subscription> before = storage_.loadSubscriptions();
  const bool taken = std::any_of(before.begin(), before.end(), [&](const Subscription& s) {
    return s.url == fresh.url && !isOneOf(s.id, replaced);
  });
  if (taken) throw StorageException(translated(kSubscriptionExists));
  // A failed fetch ends here with nothing changed.
  const std::string content = co_await dataSource_.fetch(fresh);
  const SubscriptionParseResult result = ProtocolParser::parseSubscriptionCounted(content);
  const std::vector<ParsedServer>& parsed = result.servers;

  // Read after the wait, so changes made meanwhile are kept.
  std::vector<Subscription> list = storage_.loadSubscriptions();
  std::vector<ServerNode> nodes = storage_.loadServers();
  std::map<std::string, ServerNode> previous;
  // emplace keeps the first node when two old ones share a key.
  for (const ServerNode& node : nodes)
    if (isOneOf(node.subscriptionId, replaced)) previous.emplace(sameNodeKey(node), node);
  std::erase_if(nodes, [&](const ServerNode& n) { return isOneOf(n.subscriptionId, replaced); });
  // An entry that already has fresh's id goes too, so the push_back below leaves just one with
  // that id.
  std::erase_if(list, [&](const Subscription& s) { return isOneOf(s.id, replaced) || s.id == fresh.id; });

  nodes.reserve(nodes.size() + parsed.size());
  for (const ParsedServer& server : parsed) {
    ServerNode node = ServerNode::fromParsed(server, fresh.id);
    // If the old nodes are A and B and the new content lists A, A and C, the first A takes over
    // the old id, latency and date, the second A and C keep what fromParsed gave them, and B is
    // gone.
    if (auto same = previous.find(sameNodeKey(node)); same != previous.end()) {
      node.id = same->second.id;
      node.latencyMs = same->second.latencyMs;
      node.addedAt = same->second.addedAt;
      previous.erase(same);  // a repeated line gets an id of its own
    }
    nodes.push_back(std::move(node));
  }
  const int count = static_cast<int>(parsed.size());
  list.push_back(fresh.copyWith(std::chrono::system_clock::now(), count));
  // The first write comes only after both new lists are complete, so an exception while parsing or
  // matching leaves the storage untouched.
  storage_.saveServers(nodes);
  storage_.saveSubscriptions(list);
  skippedNote_ = skippedLinesNote(fresh.name, result);
  co_return count;
}

QCoro::Task<> VpnRepository::deleteServer(std::string id) {
  std::vector<ServerNode> nodes = storage_.loadServers();
  std::erase_if(nodes, [&](const ServerNode& n) { return n.id == id; });
  storage_.saveServers(nodes);
  co_return;
}

QCoro::Task<> VpnRepository::updateServerLatency(std::string id, int latencyMs) {
  std::vector<ServerNode> nodes = storage_.loadServers();
  auto found =
      std::find_if(nodes.begin(), nodes.end(), [&](const ServerNode& n) { return n.id == id; });
  // A node deleted while it was being measured ends here, without the list being written again.
  if (found == nodes.end()) co_return;
  found->latencyMs = latencyMs;
  storage_.saveServers(nodes);
}

QCoro::Task<int> VpnRepository::pingServer(ServerNode node) {
  // node is a by-value parameter kept in the coroutine's frame, so its address and port stay valid
  // for the whole measurement.
  co_return co_await measureLatency(node.address, node.port);
}

}  // namespace korvanta::app
