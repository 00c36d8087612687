#include "app/base/protocols/parsed_outbound.h"

#include <utility>

namespace korvanta::app {

ParsedOutbound::ParsedOutbound(Json ready) : built_(new Json(std::move(ready))) {}

ParsedOutbound::ParsedOutbound(std::shared_ptr<const std::string> text, std::string_view link,
                               Builder builder)
    : text_(std::move(text)), link_(link), builder_(builder) {}

ParsedOutbound::ParsedOutbound(const ParsedOutbound& other) { *this = other; }

ParsedOutbound::ParsedOutbound(ParsedOutbound&& other) noexcept { *this = std::move(other); }

// Assigning to an object while another thread reads it is a race anyway, so these need
// no read-modify-write: loads and stores are enough (and cheap when a vector moves
// thousands of servers). Reading `other` is safe while other threads call its json().
ParsedOutbound& ParsedOutbound::operator=(const ParsedOutbound& other) {
  if (this == &other) return *this;
  const Json* ready = other.built_.load(std::memory_order_acquire);
  Json* copy = ready ? new Json(*ready) : nullptr;
  delete built_.load(std::memory_order_acquire);
  built_.store(copy, std::memory_order_release);
  copySource(other);
  return *this;
}

ParsedOutbound& ParsedOutbound::operator=(ParsedOutbound&& other) noexcept {
  if (this == &other) return *this;
  delete built_.load(std::memory_order_acquire);
  built_.store(other.built_.load(std::memory_order_acquire), std::memory_order_release);
  other.built_.store(nullptr, std::memory_order_release);
  text_ = std::move(other.text_);
  link_ = std::exchange(other.link_, std::string_view());
  builder_ = std::exchange(other.builder_, nullptr);
  return *this;
}

ParsedOutbound::~ParsedOutbound() { delete built_.load(std::memory_order_acquire); }

void ParsedOutbound::copySource(const ParsedOutbound& other) {
  text_ = other.text_;
  link_ = other.link_;
  builder_ = other.builder_;
}

const Json& ParsedOutbound::json() const {
  if (const Json* ready = built_.load(std::memory_order_acquire)) return *ready;
  if (builder_ == nullptr) {
    static const Json kNull;
    return kNull;
  }
  // Two threads may both build; the first to publish wins and the other drops its copy.
  auto fresh = std::make_unique<Json>(builder_(link_));
  Json* expected = nullptr;
  if (built_.compare_exchange_strong(expected, fresh.get(), std::memory_order_acq_rel,
                                     std::memory_order_acquire))
    return *fresh.release();
  return *expected;
}

}  // namespace korvanta::app
