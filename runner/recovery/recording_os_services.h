#pragma once

// The OS layer with every lasting change written to a ChangeJournal: processes started,
// routes and addresses added, interface metrics set, persistent devices created. The
// journal learns of a change before it is made (a process once it has a pid) and forgets
// it once it is put back. Everything else passes straight through.

#include <memory>

#include "runner/platform/os_services.h"
#include "runner/recovery/change_journal.h"

namespace korvanta {

class RecordingOsServices final : public OsServices {
 public:
  // `os` must outlive this object. Children it started may outlive both: they keep only
  // a weak hold on the journal.
  RecordingOsServices(OsServices& os, std::shared_ptr<ChangeJournal> journal);
  ~RecordingOsServices() override;

  ProcessLauncher& processes() override;
  NetworkConfig& network() override;
  ProxySettings& proxy() override { return os_.proxy(); }
  NameResolver& resolver() override { return os_.resolver(); }
  TunDevices& tunDevices() override;
  EchoCheck& echo() override { return os_.echo(); }
  FileStore& files() override { return os_.files(); }

 private:
  class Processes;
  class Network;
  class Devices;

  OsServices& os_;
  std::unique_ptr<Processes> processes_;
  std::unique_ptr<Network> network_;
  std::unique_ptr<Devices> devices_;
  std::shared_ptr<ChangeJournal> journal_;
};

}  // namespace korvanta
