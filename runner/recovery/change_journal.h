#pragma once

// The host's record of what it changed on the machine and has not put back yet: core
// processes, routes, addresses, interface metrics and persistent devices. Each change is
// on disk before it is made (a process as soon as it has a pid), and leaves the record
// once it is undone, so that a host killed at any moment leaves a record of exactly what
// the next start has to clean up.

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "runner/platform/file_store.h"
#include "runner/platform/network_config.h"
#include "runner/platform/process.h"
#include "runner/platform/sys_status.h"

namespace korvanta {

struct RecordedChange {
  enum class Kind { Process, Route, Address, Metric, Device };
  Kind kind = Kind::Process;
  ProcessIdentity process;          // Process
  Route route;                      // Route
  std::uint32_t interfaceIndex = 0; // Address, Metric
  LinkAddress address;              // Address
  std::string device;               // Device

  static RecordedChange ofProcess(ProcessIdentity process);
  static RecordedChange ofRoute(const Route& route);
  static RecordedChange ofAddress(std::uint32_t index, const LinkAddress& address);
  static RecordedChange ofMetric(std::uint32_t index);
  static RecordedChange ofDevice(std::string name);

  // "process 4242 (/usr/bin/xray)", "route 10.0.0.1/32 via 192.0.2.1 on link 2", …
  std::string describe() const;
  friend bool operator==(const RecordedChange& a, const RecordedChange& b);
};

// True when undoing a change succeeded or found it gone already (its device went with
// the core that made it, the process had ended).
bool ChangeIsGone(const SysStatus& undone);

class ChangeJournal {
 public:
  // The journal file is written (in `files`, which must outlive the journal) only once
  // there is something to record.
  ChangeJournal(FileStore& files, std::filesystem::path file);

  // Adds `change` and writes the file before returning; false when it could not be
  // written (the change is still kept in memory).
  bool record(const RecordedChange& change);
  // The change was put back: it leaves the record.
  void forget(const RecordedChange& change);
  std::vector<RecordedChange> changes() const;
  bool contains(const RecordedChange& change) const;

  const std::filesystem::path& file() const { return file_; }

  // The changes a journal file holds, in the order they were made; lines that cannot be
  // read are skipped and named in `problems`.
  static std::vector<RecordedChange> Read(FileStore& files, const std::filesystem::path& file,
                                          std::vector<std::string>* problems = nullptr);

 private:
  bool writeLocked() const;

  FileStore& files_;
  const std::filesystem::path file_;
  mutable std::mutex mutex_;
  std::vector<RecordedChange> changes_;
};

}  // namespace korvanta
