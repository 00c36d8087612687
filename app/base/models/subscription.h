#pragma once
// A source of nodes: a URL to fetch (or inline share-link text) and its last refresh.
// Stored as an object in the "subscriptions" array.
#include <optional>
#include <string>
#include <string_view>

#include "app/base/core/date_time.h"
#include "app/base/core/json.h"

namespace korvanta::app {

struct Subscription {
  static constexpr std::string_view kDefaultUserAgent = "Korvanta/1.0";

  std::string id;
  std::string name;
  std::string url;
  std::optional<DateTime> lastUpdate;  // none: never refreshed
  int serverCount = 0;
  std::optional<std::string> userAgent;
  bool enabled = true;

  // All seven keys: id, name, url, lastUpdate (ms or null), serverCount, userAgent
  // (kDefaultUserAgent when none), enabled.
  Json toMap() const;
  // Throws (std::invalid_argument, std::out_of_range or nlohmann::json::exception) on a
  // malformed record.
  static Subscription fromMap(const Json& map);

  // The record after a refresh: new time and node count, everything else kept.
  Subscription copyWith(DateTime lastUpdate, int serverCount) const;

  friend bool operator==(const Subscription&, const Subscription&) = default;
};

}  // namespace korvanta::app
