#pragma once
// What a change of the connection state tells the user on the desktop: that a connection
// came up, that it ended or failed by an error (never a disconnect the user asked for), or
// that the reachability check found the internet out of reach while connected.
#include <functional>
#include <optional>
#include <string>

#include "app/base/vpn/vpn_state.h"

namespace korvanta::app {

struct DesktopNotice {
  std::string title;
  std::string body;

  friend bool operator==(const DesktopNotice&, const DesktopNotice&) = default;
};

// The notice for the step from `before` to `after`; none for every other step.
std::optional<DesktopNotice> connectionNotice(const VpnState& before, const VpnState& after);

// Feeds each published state through connectionNotice and shows what comes out while
// `enabled` says so.
class ConnectionNotices {
 public:
  using Show = std::function<void(const DesktopNotice&)>;

  ConnectionNotices(std::function<bool()> enabled, Show show)
      : enabled_(std::move(enabled)), show_(std::move(show)) {}

  void onState(const VpnState& state);

 private:
  std::function<bool()> enabled_;
  Show show_;
  VpnState last_;
};

}  // namespace korvanta::app
