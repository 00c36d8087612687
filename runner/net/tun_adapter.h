#pragma once

// The layer-3 adapter the host makes for OpenVPN before it starts it: a persistent tun
// device of a fixed name that OpenVPN then opens by name. Create makes the device (or
// takes over one an earlier run left behind), Close removes it. Not copyable; destroying
// the object runs Close. Used from one thread only.

#include <string>

#include "runner/platform/tun_devices.h"

namespace korvanta {

class TunAdapter {
 public:
  explicit TunAdapter(TunDevices& devices) : devices_(devices) {}
  ~TunAdapter() { Close(); }
  TunAdapter(const TunAdapter&) = delete;
  TunAdapter& operator=(const TunAdapter&) = delete;

  // Runs Close first. On success the object holds the device `name`; on failure it
  // holds nothing and lastError() says why.
  bool Create(const std::string& name);
  // Removes the held device; safe at any time. A failed removal is kept in lastError().
  void Close();

  // The held device's name; empty when none is held.
  const std::string& name() const { return name_; }
  // What OpenVPN is told to open for the held device (see TunDevices::deviceNode).
  const std::string& deviceNode() const { return deviceNode_; }
  // The last failure of Create or Close; empty after a successful Create.
  const std::string& lastError() const { return lastError_; }

 private:
  TunDevices& devices_;
  std::string name_;
  std::string deviceNode_;
  std::string lastError_;
};

}  // namespace korvanta
