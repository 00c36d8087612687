#pragma once
// The node a connect uses: the one named by the settings' selectedServerId when it is in
// the list, else the first node, else none. Recomputed whenever the settings or the node
// list change.
#include <QObject>
#include <optional>
#include <vector>

#include "app/base/models/app_settings.h"
#include "app/base/models/server_node.h"
#include "app/state/server_list_notifier.h"
#include "app/state/settings_notifier.h"

namespace korvanta::app {

std::optional<ServerNode> selectedServerOf(const AppSettings& settings,
                                           const std::vector<ServerNode>& nodes);

class SelectedServer : public QObject {
  Q_OBJECT

 public:
  // Both holders must outlive this value.
  SelectedServer(SettingsNotifier& settings, ServerListNotifier& servers,
                 QObject* parent = nullptr);

  const std::optional<ServerNode>& value() const { return value_; }

 signals:
  // Emitted when the selected node (or its latency or any other field) changed.
  void changed();

 private:
  void recompute();

  SettingsNotifier& settings_;
  ServerListNotifier& servers_;
  std::optional<ServerNode> value_;
};

}  // namespace korvanta::app
