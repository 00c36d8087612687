/*
 * Sets and reverts the DNS settings of a network link by calling systemd-resolved over the system
 * bus. Each public operation opens its own connection and closes it on return, so no state is
 * shared between calls. Setting a link takes up to three bus calls in sequence, and a failure in
 * them leads to a revert of the whole link. sd-bus reports errors as negative errno values, which
 * are negated on their way into SysStatus.
 */
#include "runner/platform/linux/resolved_client.h"

#include <sys/socket.h>
#include <systemd/sd-bus.h>

#include <memory>
#include <string>

namespace korvanta {
namespace {

constexpr const char* kService = "org.freedesktop.resolve1";
constexpr const char* kObject = "/org/freedesktop/resolve1";
constexpr const char* kManager = "org.freedesktop.resolve1.Manager";

struct BusCloser {
  // Flushes messages still queued before the connection is closed and released.
  void operator()(sd_bus* bus) const { sd_bus_flush_close_unref(bus); }
};
struct MessageUnref {
  void operator()(sd_bus_message* message) const { sd_bus_message_unref(message); }
};
using Bus = std::unique_ptr<sd_bus, BusCloser>;
using Message = std::unique_ptr<sd_bus_message, MessageUnref>;

// sd_bus_error with automatic cleanup.
struct BusError {
  sd_bus_error error = SD_BUS_ERROR_NULL;
  BusError() = default;
  // The error may own its strings, so a copy would free them twice.
  BusError(const BusError&) = delete;
  BusError& operator=(const BusError&) = delete;
  ~BusError() { sd_bus_error_free(&error); }
};

SysStatus openSystemBus(Bus& bus) {
  sd_bus* raw = nullptr;
  const int rc = sd_bus_open_system(&raw);
  if (rc < 0) {
    return SysStatus::failure(-rc, "cannot reach the system bus: " + SysStatus::fromErrno(-rc).message);
  }
  bus.reset(raw);
  return SysStatus::success();
}

// A failed call: the errno from sd-bus and resolved's own text when it sent one.
SysStatus callFailed(const char* method, int rc, const BusError& error) {
  std::string text = std::string("systemd-resolved ") + method + " failed: ";
  // There is no message when the failure carried no error text; the errno's description then
  // stands in.
  text += error.error.message != nullptr ? error.error.message : SysStatus::fromErrno(-rc).message;
  return SysStatus::failure(-rc, text);
}

bool isUnknownMethod(const BusError& error) {
  return sd_bus_error_has_name(&error.error, SD_BUS_ERROR_UNKNOWN_METHOD) != 0;
}

// Builds a(iay): one (family, address bytes) pair per server.
int appendServers(sd_bus_message* message, const std::vector<IpAddress>& servers) {
  // Once a step fails, rc stays negative and the remaining steps are skipped, so the first error
  // is returned. For one IPv4 server the array holds one struct: AF_INET, then the address bytes.
  // No servers give an empty array, which is still a complete argument.
  int rc = sd_bus_message_open_container(message, 'a', "(iay)");
  for (const auto& server : servers) {
    if (rc >= 0) rc = sd_bus_message_open_container(message, 'r', "iay");
    if (rc >= 0) {
      rc = sd_bus_message_append(message, "i",
                                 static_cast<int32_t>(server.family == IpFamily::V4 ? AF_INET : AF_INET6));
    }
    if (rc >= 0) rc = sd_bus_message_append_array(message, 'y', server.bytes.data(), server.size());
    if (rc >= 0) rc = sd_bus_message_close_container(message);
  }
  if (rc >= 0) rc = sd_bus_message_close_container(message);
  return rc;
}

SysStatus setLinkDnsOn(sd_bus* bus, std::uint32_t index, const std::vector<IpAddress>& servers) {
  const auto link = static_cast<int32_t>(index);
  BusError error;
  sd_bus_message* raw = nullptr;
  int rc = sd_bus_message_new_method_call(bus, &raw, kService, kObject, kManager, "SetLinkDNS");
  // Takes ownership before rc is looked at, so each return below releases the message; a null
  // pointer needs no release.
  Message message(raw);
  if (rc >= 0) rc = sd_bus_message_append(message.get(), "i", link);
  if (rc >= 0) rc = appendServers(message.get(), servers);
  if (rc >= 0) rc = sd_bus_call(bus, message.get(), 0, &error.error, nullptr);
  if (rc < 0) return callFailed("SetLinkDNS", rc, error);

  // Routing-only "~." makes this link the one that answers every name.
  BusError domainError;
  // The arguments after the signature are the link, the array length 1, and the single pair of
  // "~." with its routing-only flag set.
  rc = sd_bus_call_method(bus, kService, kObject, kManager, "SetLinkDomains", &domainError.error,
                          nullptr, "ia(sb)", link, 1, "~.", 1);
  if (rc < 0) return callFailed("SetLinkDomains", rc, domainError);

  // Older resolved versions lack SetLinkDefaultRoute; "~." already covers their case.
  BusError routeError;
  rc = sd_bus_call_method(bus, kService, kObject, kManager, "SetLinkDefaultRoute", &routeError.error,
                          nullptr, "ib", link, 1);
  // An unknown method is told apart from other failures by its D-Bus error name; any other error
  // still fails the whole operation.
  if (rc < 0 && !isUnknownMethod(routeError)) return callFailed("SetLinkDefaultRoute", rc, routeError);
  return SysStatus::success();
}

SysStatus revertLinkOn(sd_bus* bus, std::uint32_t index) {
  BusError error;
  const int rc = sd_bus_call_method(bus, kService, kObject, kManager, "RevertLink", &error.error,
                                    nullptr, "i", static_cast<int32_t>(index));
  if (rc < 0) return callFailed("RevertLink", rc, error);
  return SysStatus::success();
}

}  // namespace

bool ResolvedClient::running() {
  Bus bus;
  if (!openSystemBus(bus).ok()) return false;
  BusError error;
  sd_bus_message* raw = nullptr;
  // Asks the bus itself who owns the name instead of calling the service, so the question does not
  // start resolved when it is not running.
  const int rc = sd_bus_call_method(bus.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                    "org.freedesktop.DBus", "NameHasOwner", &error.error, &raw, "s",
                                    kService);
  Message reply(raw);
  if (rc < 0) return false;
  // sd-bus stores a "b" value in an int, so a bool here would be overrun.
  int hasOwner = 0;
  return sd_bus_message_read(reply.get(), "b", &hasOwner) >= 0 && hasOwner != 0;
}

SysStatus ResolvedClient::setLinkDns(std::uint32_t index, const std::vector<IpAddress>& servers) {
  Bus bus;
  SysStatus status = openSystemBus(bus);
  if (!status.ok()) return status;
  status = setLinkDnsOn(bus.get(), index, servers);
  // If SetLinkDomains fails, for example, the servers are already set, so the link is reverted to
  // avoid a half-made configuration. The revert's own result is dropped so that the caller sees
  // the original failure.
  if (!status.ok()) (void)revertLinkOn(bus.get(), index);
  return status;
}

SysStatus ResolvedClient::revertLink(std::uint32_t index) {
  Bus bus;
  SysStatus status = openSystemBus(bus);
  if (!status.ok()) return status;
  return revertLinkOn(bus.get(), index);
}

}  // namespace korvanta
