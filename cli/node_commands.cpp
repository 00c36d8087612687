// nodes, ping and subscription: the stored node and subscription lists. With `json` the
// listings print one JSON document on standard output and nothing else there.
#include <cstdio>
#include <ctime>
#include <iostream>
#include <string>

#include "app/base/core/app_exception.h"
#include "app/base/core/date_time.h"
#include "app/base/core/failure_texts.h"
#include "app/base/core/format_utils.h"
#include "app/base/core/local_time.h"
#include "app/base/core/text_args.h"
#include "app/base/core/user_text.h"
#include "app/base/models/subscription_url_mask.h"
#include "app/base/nodes/server_grouping.h"
#include "app/state/selected_server.h"
#include "app/state/server_list_notifier.h"
#include "app/state/subscription_list_notifier.h"
#include "cli/cli_io.h"
#include "cli/commands.h"
#include "cli/headless_app.h"
#include "cli/listing_json.h"

namespace korvanta::cli {
namespace {

// The mark takes two columns whether or not the node is selected, so the ids line up.
void printNode(const app::ServerNode& node, bool selected, bool justMeasured = false) {
  std::cout << (selected ? "* " : "  ") << node.id << "  " << app::label(node.protocol) << "  "
            << node.displayAddress() << "  " << latencyText(node.latencyMs, justMeasured)
            << "  " << node.remark << "\n";
}

// Strips spaces, tabs and line ends from both sides and leaves those inside. Text made only of
// them gives an empty string, which runSubscriptionAdd() treats as not given.
std::string trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return "";
  const auto last = text.find_last_not_of(" \t\r\n");
  // Both positions are inclusive, hence the + 1: in "  ab " first is 2 and last is 3, so two
  // characters are kept.
  return text.substr(first, last - first + 1);
}

// "订阅 MM-DD HH:mm" in local time, the name of a subscription added without one.
std::string defaultSubscriptionName() {
  const std::time_t now = std::time(nullptr);
  const std::tm local = app::localTimeOf(now);
  char text[32];
  // tm_mon counts from 0, so one is added: 4 March at 09:05 gives "03-04 09:05". That is 11
  // characters, well within the buffer.
  std::snprintf(text, sizeof text, "%02d-%02d %02d:%02d", local.tm_mon + 1, local.tm_mday,
                local.tm_hour, local.tm_min);
  return app::fillArgs(app::translate("cli", "订阅 %1"), {text});
}

// Lines of the content that gave no node are named on stderr, before the count.
void reportSkippedLines(app::SubscriptionListNotifier& subscriptions) {
  // Must be called before add() or refresh(), since a signal sent earlier is not delivered
  // afterwards. The lambda captures nothing, so the connection can last as long as the notifier
  // without holding a dangling reference.
  QObject::connect(&subscriptions, &app::SubscriptionListNotifier::linesSkipped,
                   [](const QString& note) { std::cerr << note.toStdString() << "\n"; });
}

}  // namespace

int runNodes(bool json) {
  // Capturing by reference works because runOnEventLoop() returns the command's exit code and so
  // comes back only once the coroutine is done; the parameters live until then. The other commands
  // here rely on the same.
  return runOnEventLoop([&]() -> QCoro::Task<int> {
    // Default options, so no VPN service is run. The object stays in the coroutine's frame, and
    // the references taken from its container are valid up to co_return.
    HeadlessApp headless({});
    co_await headless.start();
    auto& container = headless.container();
    const auto& nodes = container.serverList().state();
    // May hold no node; the comparisons below test that before they read its id.
    const auto& selected = container.selectedServer().value();
    // Handled before the check for an empty list, so a script gets [] rather than a sentence. An
    // empty list is a valid answer in both forms and gives kOk.
    if (json) {
      app::Json listed = app::Json::array();
      for (const auto& node : nodes)
        listed.push_back(nodeJson(node, selected && selected->id == node.id));
      std::cout << listed.dump(2) << "\n";
      co_return kOk;
    }
    if (nodes.empty()) {
      std::cout << app::translate("cli", "没有节点") << "\n";
      co_return kOk;
    }
    for (const auto& node : nodes) printNode(node, selected && selected->id == node.id);
    co_return kOk;
  });
}

int runPing(bool all, const std::optional<std::string>& nodeId,
            const std::optional<std::string>& mode, bool json) {
  return runOnEventLoop([&]() -> QCoro::Task<int> {
    HeadlessApp headless({});
    co_await headless.start();
    auto& container = headless.container();
    app::ServerListNotifier& servers = container.serverList();
    // Unlike in `nodes`, an empty list is a failure here, since there is nothing to measure. The
    // message goes to standard error and no JSON is printed.
    if (servers.state().empty()) {
      std::cerr << app::translate("cli", "没有节点") << "\n";
      co_return kNothingUsable;
    }
    // The mode on the command line wins over the stored one and is not written back to the
    // settings here.
    app::LatencyMode chosen = mode ? app::latencyModeFromId(*mode) : servers.latencyMode();
    // Falls back to TCP instead of failing. The note goes to standard error to keep the JSON
    // readable, and because `chosen` itself changes, the "mode" printed later is the one really
    // used.
    if (chosen == app::LatencyMode::real && !servers.realLatencyAvailable()) {
      std::cerr << app::translate("cli", "没有找到 Xray 核心，改用 TCP 测速") << "\n";
      chosen = app::LatencyMode::tcp;
    }
    // {"mode": "real"|"tcp", "nodes": [...]}, fastest first, for one node or all.
    const auto printJson = [&](const std::vector<app::ServerNode>& measured) {
      app::Json listed = app::Json::array();
      for (const auto& node : measured) listed.push_back(nodeJson(node, false, true));
      std::cout << app::Json{{"mode", std::string(app::id(chosen))}, {"nodes", listed}}.dump(2)
                << "\n";
    };
    if (all) {
      co_await servers.pingAll(chosen);
      // Read from the list again after pingAll() has finished, so the ranking uses the new
      // figures.
      const std::vector<app::ServerNode> ranked = app::rankedByLatency(servers.state());
      if (json) {
        printJson(ranked);
      } else {
        for (const auto& node : ranked) printNode(node, false, true);
      }
      // Nodes that timed out or failed are part of the result, not an error of the command, so the
      // code is kOk even when no node answered.
      co_return kOk;
    }
    std::optional<app::ServerNode> node = chooseNode(container, nodeId);
    // chooseNode() has worded the reason already, so nothing more is printed.
    if (!node) co_return kNothingUsable;
    auto measuring = servers.pingServer(*node, chosen);
    const int ms = co_await std::move(measuring);
    co_await servers.updateLatency(node->id, ms);
    // `node` is a copy and does not follow updateLatency(), so the figure is set by hand;
    // otherwise printJson() would show the latency from before the measurement.
    node->latencyMs = ms;
    if (json) {
      printJson({*node});
    } else {
      std::cout << node->remark << ": " << latencyText(ms, true) << "\n";
    }
    co_return kOk;
  });
}

int runSubscriptionList(bool json) {
  return runOnEventLoop([&]() -> QCoro::Task<int> {
    HeadlessApp headless({});
    co_await headless.start();
    const auto& subscriptions = headless.container().subscriptionList().state();
    if (json) {
      app::Json listed = app::Json::array();
      for (const auto& s : subscriptions) listed.push_back(subscriptionJson(s));
      std::cout << listed.dump(2) << "\n";
      co_return kOk;
    }
    // No early return is needed: the loop below prints nothing for an empty list, and the result
    // is kOk either way.
    if (subscriptions.empty()) std::cout << app::translate("cli", "没有订阅") << "\n";
    for (const auto& s : subscriptions) {
      // A subscription that was never fetched has no date, and the optional must not be read then.
      const std::string updated = s.lastUpdate ? app::FormatUtils::formatDate(*s.lastUpdate)
                                               : app::translate("cli", "未更新");
      std::cout << s.id << "  " << s.name << "  "
                << app::fillArgs(app::translate("cli", "%1 个节点"),
                                 {std::to_string(s.serverCount)})
                << "  " << updated << "  " << app::maskSubscriptionUrl(s.url) << "\n";
    }
    co_return kOk;
  });
}

int runSubscriptionAdd(const std::string& url, const std::string& name,
                       const std::string& userAgent) {
  return runOnEventLoop([&]() -> QCoro::Task<int> {
    // Trimmed and checked before the app starts, so a blank address is answered as bad usage
    // without opening the store.
    const std::string address = trimmed(url);
    if (address.empty()) {
      std::cerr << app::translate("cli", "订阅地址为空") << "\n";
      co_return kBadUsage;
    }
    HeadlessApp headless({});
    co_await headless.start();
    auto& container = headless.container();
    app::Subscription subscription;
    // The current time in milliseconds as text. The id is fixed here because refresh() below is
    // given nothing but the id.
    subscription.id = std::to_string(app::toEpochMs(std::chrono::system_clock::now()));
    // A name made only of blanks counts as none and gets the dated default.
    subscription.name = trimmed(name).empty() ? defaultSubscriptionName() : trimmed(name);
    subscription.url = address;
    // Set only when something is left after trimming, so a blank value leaves the model's own
    // default in place.
    if (!trimmed(userAgent).empty()) subscription.userAgent = trimmed(userAgent);
    reportSkippedLines(container.subscriptionList());
    try {
      // add() comes first: refresh() receives only the id and needs the entry it stands for.
      co_await container.subscriptionList().add(subscription);
      const int count = co_await container.subscriptionList().refresh(subscription.id);
      // The nodes were fetched through the subscription list, so the server list is told to
      // refresh separately.
      container.serverList().refresh();
      std::cout << app::fillArgs(app::translate("cli", "添加成功，解析到 %1 个节点"),
                                 {std::to_string(count)})
                << "\n";
    } catch (const app::AppException&) {
      // std::current_exception() is valid only inside the handler, so the text must be made here.
      // Exceptions of other types are not caught and reach runOnEventLoop(), which prints them and
      // returns 1.
      std::cerr << app::failureText(std::current_exception(), app::failure_texts::kSubscriptionAdd)
                << "\n";
      co_return kNothingUsable;
    }
    co_return kOk;
  });
}

int runSubscriptionRefresh(const std::string& id) {
  return runOnEventLoop([&]() -> QCoro::Task<int> {
    HeadlessApp headless({});
    co_await headless.start();
    reportSkippedLines(headless.container().subscriptionList());
    // The same split as when adding: an AppException gets the wording for a refresh, and others
    // pass through to runOnEventLoop().
    try {
      const int count = co_await headless.container().subscriptionList().refresh(id);
      std::cout << app::fillArgs(app::translate("cli", "刷新成功：%1 个节点"),
                                 {std::to_string(count)})
                << "\n";
    } catch (const app::AppException&) {
      std::cerr << app::failureText(std::current_exception(),
                                    app::failure_texts::kSubscriptionRefresh)
                << "\n";
      co_return kNothingUsable;
    }
    co_return kOk;
  });
}

int runSubscriptionRemove(const std::string& id) {
  return runOnEventLoop([&]() -> QCoro::Task<int> {
    HeadlessApp headless({});
    co_await headless.start();
    auto& subscriptions = headless.container().subscriptionList();
    bool known = false;
    // Looks the id up first, so that a mistyped one is reported as unknown instead of being
    // answered with "已删除".
    for (const auto& s : subscriptions.state()) known = known || s.id == id;
    if (!known) {
      std::cerr << app::fillArgs(app::translate("cli", "订阅不存在: %1"), {id}) << "\n";
      co_return kNothingUsable;
    }
    co_await subscriptions.remove(id);
    std::cout << app::translate("cli", "已删除") << "\n";
    co_return kOk;
  });
}

}  // namespace korvanta::cli
