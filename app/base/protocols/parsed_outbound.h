#pragma once
// The outbound object of a parsed share link. A subscription gives thousands of servers
// whose outbound objects are read at most once (when they are stored), and building and
// freeing tens of small JSON nodes per link made up most of the parse. So the parser keeps
// the link text and builds the object from it on first use, with the same reader that
// checked the link. A ready object can be given instead.
#include <atomic>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>

#include "app/base/core/json.h"

namespace korvanta::app {

class ParsedOutbound {
 public:
  // Builds the outbound of a link that already passed its reader, so it does not throw.
  using Builder = Json (*)(std::string_view link);

  ParsedOutbound() = default;  // JSON null
  ParsedOutbound(Json ready);  // NOLINT(google-explicit-constructor): stands in for a Json
  // `link` lies inside `text`, which the object keeps alive.
  ParsedOutbound(std::shared_ptr<const std::string> text, std::string_view link, Builder builder);

  ParsedOutbound(const ParsedOutbound& other);
  ParsedOutbound(ParsedOutbound&& other) noexcept;
  ParsedOutbound& operator=(const ParsedOutbound& other);
  ParsedOutbound& operator=(ParsedOutbound&& other) noexcept;
  ~ParsedOutbound();

  // Built on the first call; safe to call from several threads at once.
  const Json& json() const;
  operator const Json&() const { return json(); }  // NOLINT(google-explicit-constructor)

  // The reads callers make on an outbound, forwarded.
  template <typename Key>
  const Json& at(const Key& key) const {
    return json().at(key);
  }
  template <typename Key>
  bool contains(const Key& key) const {
    return json().contains(key);
  }

  friend bool operator==(const ParsedOutbound& a, const ParsedOutbound& b) {
    return a.json() == b.json();
  }
  friend std::ostream& operator<<(std::ostream& out, const ParsedOutbound& outbound) {
    return out << outbound.json();
  }

 private:
  void copySource(const ParsedOutbound& other);

  std::shared_ptr<const std::string> text_;
  std::string_view link_;
  Builder builder_ = nullptr;
  mutable std::atomic<Json*> built_{nullptr};
};

}  // namespace korvanta::app
