/*
 * Resolves a host name to its distinct addresses within a time limit, which the blocking
 * GetAddrInfoW does not offer. A detached thread runs LookUp while resolve waits on the shared
 * Lookup; after a timeout the worker still finishes into that record, and the last holder frees
 * it. Failures and timeouts alike give an empty list.
 */
#include "runner/platform/windows/name_resolver.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "runner/platform/windows/network_rows.h"
#include "runner/platform/windows/win_text.h"
#include "runner/platform/windows/winsock.h"

namespace korvanta {

namespace {

// Owned jointly by the caller and the worker, so either may be the last to let go.
struct Lookup {
  std::mutex mutex;
  std::condition_variable finished;
  // Tells a real finish from a spurious wakeup, and covers a worker that finishes before the wait
  // begins.
  bool done = false;
  std::vector<IpAddress> addresses;
};

std::vector<IpAddress> LookUp(const std::wstring& host) {
  ADDRINFOW hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;  // one answer per address rather than one per socket type
  ADDRINFOW* answers = nullptr;
  std::vector<IpAddress> addresses;
  if (GetAddrInfoW(host.c_str(), nullptr, &hints, &answers) != 0) return addresses;
  for (const ADDRINFOW* answer = answers; answer != nullptr; answer = answer->ai_next) {
    const std::optional<IpAddress> address = win::FromSockaddr(answer->ai_addr);
    if (address && std::find(addresses.begin(), addresses.end(), *address) == addresses.end())
      addresses.push_back(*address);
  }
  FreeAddrInfoW(answers);
  return addresses;
}

}  // namespace

std::vector<IpAddress> WindowsNameResolver::resolve(const std::string& host, std::uint32_t timeoutMs) {
  // A null inside the name would cut it short at c_str() and look up a different host.
  if (host.empty() || host.find('\0') != std::string::npos) return {};
  win::EnsureWinsock();
  auto lookup = std::make_shared<Lookup>();
  try {
    std::thread([lookup, name = win::Widen(host)] {
      // Looked up before taking the mutex: wait_for must lock it again to return, so holding it
      // here would defeat the timeout.
      std::vector<IpAddress> found = LookUp(name);
      const std::lock_guard<std::mutex> lock(lookup->mutex);
      lookup->addresses = std::move(found);
      lookup->done = true;
      lookup->finished.notify_all();
    }).detach();
  } catch (const std::system_error&) {
    return {};  // no thread to be had: as if nothing answered
  }
  std::unique_lock<std::mutex> lock(lookup->mutex);
  if (!lookup->finished.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return lookup->done; }))
    return {};
  return std::move(lookup->addresses);
}

}  // namespace korvanta
