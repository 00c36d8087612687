/*
 * Holds a copy of the chosen node. A change signal from either source leads to recompute, which
 * chooses afresh and announces only a result that differs.
 */
#include "app/state/selected_server.h"

#include <algorithm>

namespace korvanta::app {

std::optional<ServerNode> selectedServerOf(const AppSettings& settings,
                                           const std::vector<ServerNode>& nodes) {
  if (nodes.empty()) return std::nullopt;
  if (settings.selectedServerId && !settings.selectedServerId->empty()) {
    const auto match = std::find_if(nodes.begin(), nodes.end(), [&](const ServerNode& node) {
      return node.id == *settings.selectedServerId;
    });
    // An id missing from the list falls through to the first node while the setting stays as it
    // is, so that node is chosen again once it returns.
    if (match != nodes.end()) return *match;
  }
  return nodes.front();
}

SelectedServer::SelectedServer(SettingsNotifier& settings, ServerListNotifier& servers,
                               QObject* parent)
    : QObject(parent), settings_(settings), servers_(servers) {
  // Set before connecting, so value() is right from construction on.
  value_ = selectedServerOf(settings_.state(), servers_.state());
  connect(&settings_, &SettingsNotifier::stateChanged, this, &SelectedServer::recompute);
  connect(&servers_, &ServerListNotifier::stateChanged, this, &SelectedServer::recompute);
}

void SelectedServer::recompute() {
  auto next = selectedServerOf(settings_.state(), servers_.state());
  if (next == value_) return;
  value_ = std::move(next);
  emit changed();
}

}  // namespace korvanta::app
