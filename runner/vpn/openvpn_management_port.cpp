/*
 * Hands out management ports from one lock-free counter shared across the process.
 */
#include "runner/vpn/openvpn_management_port.h"

namespace korvanta {

std::uint16_t ManagementPortCounter::Next() {
  std::uint16_t unset = 0;
  // Seeds the counter while it is still 0; otherwise changes nothing.
  next_.compare_exchange_strong(unset, first_);
  std::uint16_t port = next_.fetch_add(1);
  if (port > last_ || port < first_) {
    next_.store(first_);
    port = next_.fetch_add(1);
  }
  return port;
}

ManagementPortCounter& ManagementPorts() {
  static ManagementPortCounter counter;
  return counter;
}

}  // namespace korvanta
