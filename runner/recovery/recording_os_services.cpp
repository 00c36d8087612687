/*
 * Wraps the process, network and device parts of an OS layer so that what they change is journaled
 * around the real call. Additions are recorded before the call and dropped again if it fails,
 * apart from metrics; removals leave the journal after a call that worked or found nothing there.
 * A process can be recorded only after it was spawned, so spawn hands out a RecordedChild, which
 * forgets the process when it is seen to have ended. The wrappers share one journal, and the
 * children hold it weakly.
 */
#include "runner/recovery/recording_os_services.h"

#include <cerrno>

namespace korvanta {

namespace {

// A child whose record goes once it is known to have ended. One left running when its
// owner lets go stays recorded: nothing else will end it.
class RecordedChild final : public ChildProcess {
 public:
  RecordedChild(std::unique_ptr<ChildProcess> child, std::weak_ptr<ChangeJournal> journal,
                std::optional<RecordedChange> record)
      : child_(std::move(child)), journal_(std::move(journal)), record_(std::move(record)) {}

  int pid() const override { return child_->pid(); }
  bool waitForExit(std::uint32_t timeoutMs) override { return ended(child_->waitForExit(timeoutMs)); }
  std::optional<int> exitCode() override {
    std::optional<int> code = child_->exitCode();
    ended(code.has_value());
    return code;
  }
  void terminate(std::uint32_t waitMs) override {
    child_->terminate(waitMs);
    // terminate returns nothing, so a wait of 0 ms asks whether the child has ended; if it hasn't,
    // the record stays for the next start.
    ended(child_->waitForExit(0));
  }
  OutputRead readOutput(char* buffer, std::size_t size, std::uint32_t timeoutMs) override {
    return child_->readOutput(buffer, size, timeoutMs);
  }
  void closeOutput() override { child_->closeOutput(); }

 private:
  // The lock and the reset make the record leave the journal once, even when several calls see the
  // child gone. An expired journal means there is nothing to update.
  bool ended(bool gone) {
    if (gone) {
      std::lock_guard lock(mutex_);
      if (const auto journal = journal_.lock(); journal && record_) journal->forget(*record_);
      record_.reset();
    }
    return gone;
  }

  std::unique_ptr<ChildProcess> child_;
  const std::weak_ptr<ChangeJournal> journal_;
  std::mutex mutex_;
  std::optional<RecordedChange> record_;
};

// The error of a change that did not happen because it was already in place: such a
// change is not this host's to put back.
bool madeNothing(const SysStatus& status) { return !status.ok(); }

}  // namespace

class RecordingOsServices::Processes final : public ProcessLauncher {
 public:
  Processes(ProcessLauncher& launcher, std::shared_ptr<ChangeJournal> journal)
      : launcher_(launcher), journal_(std::move(journal)) {}

  std::unique_ptr<ChildProcess> spawn(const ProcessSpec& spec, SysStatus& error) override {
    std::unique_ptr<ChildProcess> child = launcher_.spawn(spec, error);
    // A failed spawn gives null, with the reason in error. Short-lived children are handed out
    // unwrapped and unrecorded.
    if (!child || spec.shortLived) return child;
    std::optional<RecordedChange> record;
    // The identity holds the start time as well as the pid, so a later run can tell this process
    // from another that got the same pid.
    if (std::optional<ProcessIdentity> identity = launcher_.identify(child->pid())) {
      record = RecordedChange::ofProcess(std::move(*identity));
      journal_->record(*record);
    }
    return std::make_unique<RecordedChild>(std::move(child), journal_, std::move(record));
  }
  std::optional<ProcessIdentity> identify(int pid) override { return launcher_.identify(pid); }
  bool end(const ProcessIdentity& process, std::uint32_t waitMs) override {
    return launcher_.end(process, waitMs);
  }

 private:
  ProcessLauncher& launcher_;
  const std::shared_ptr<ChangeJournal> journal_;
};

class RecordingOsServices::Network final : public NetworkConfig {
 public:
  Network(NetworkConfig& network, ChangeJournal& journal) : network_(network), journal_(journal) {}

  LinkList listLinks() override { return network_.listLinks(); }
  RouteList listRoutes(IpFamily family) override { return network_.listRoutes(family); }
  std::optional<std::uint32_t> interfaceMetric(std::uint32_t index) override {
    return network_.interfaceMetric(index);
  }
  SysStatus setInterfaceMetric(std::uint32_t index, std::uint32_t metric) override {
    // The record names the link and not the metric, so setting 10 and then 20 on link 3 leaves one
    // entry.
    return recorded(RecordedChange::ofMetric(index), [&] { return network_.setInterfaceMetric(index, metric); },
                    /*keepOnFailure=*/true);
  }
  SysStatus resetInterfaceMetric(std::uint32_t index) override {
    // The reset is an argument, so it has run before undone looks at its status.
    return undone(RecordedChange::ofMetric(index), network_.resetInterfaceMetric(index));
  }
  SysStatus addAddress(std::uint32_t index, const LinkAddress& address) override {
    return recorded(RecordedChange::ofAddress(index, address), [&] { return network_.addAddress(index, address); });
  }
  SysStatus deleteAddress(std::uint32_t index, const LinkAddress& address) override {
    return undone(RecordedChange::ofAddress(index, address), network_.deleteAddress(index, address));
  }
  SysStatus addRoute(const Route& route) override {
    return recorded(RecordedChange::ofRoute(route), [&] { return network_.addRoute(route); });
  }
  SysStatus deleteRoute(const Route& route) override {
    return undone(RecordedChange::ofRoute(route), network_.deleteRoute(route));
  }
  // DNS keeps its own backup in the layer below (restoreLeftoverDns).
  SysStatus setLinkDns(std::uint32_t index, const std::vector<std::string>& servers) override {
    return network_.setLinkDns(index, servers);
  }
  SysStatus revertLinkDns(std::uint32_t index) override { return network_.revertLinkDns(index); }
  SysStatus restoreLeftoverDns() override { return network_.restoreLeftoverDns(); }

 private:
  // On record before the change; off again when the change did not happen. A metric
  // that failed to apply may still have changed some routes, so it stays recorded.
  template <typename Change>
  SysStatus recorded(const RecordedChange& record, Change change, bool keepOnFailure = false) {
    // Adding a route that is on record already may fail with EEXIST; the first add's entry must
    // then stay, or the route would not be put back. The check also keeps a repeated change from
    // being listed twice.
    const bool already = journal_.contains(record);
    if (!already) journal_.record(record);
    const SysStatus status = change();
    if (!already && madeNothing(status) && !keepOnFailure) journal_.forget(record);
    return status;
  }
  SysStatus undone(const RecordedChange& record, SysStatus status) {
    // On another error, such as EPERM, the change may still be in place and stays on record.
    if (ChangeIsGone(status)) journal_.forget(record);
    return status;
  }

  NetworkConfig& network_;
  ChangeJournal& journal_;
};

class RecordingOsServices::Devices final : public TunDevices {
 public:
  Devices(TunDevices& devices, ChangeJournal& journal) : devices_(devices), journal_(journal) {}

  SysStatus createPersistent(const std::string& name) override {
    const RecordedChange record = RecordedChange::ofDevice(name);
    journal_.forget(record);  // one record per device, however often it is taken over
    journal_.record(record);
    const SysStatus status = devices_.createPersistent(name);
    if (!status.ok()) journal_.forget(record);
    return status;
  }
  SysStatus remove(const std::string& name) override {
    const SysStatus status = devices_.remove(name);
    if (ChangeIsGone(status)) journal_.forget(RecordedChange::ofDevice(name));
    return status;
  }

 private:
  TunDevices& devices_;
  ChangeJournal& journal_;
};

// journal_ is the last member, so it is initialised last and the move leaves the parameter usable
// for the three wrappers above it. Network and Devices hold plain references to the journal and
// must not be used after it is gone.
RecordingOsServices::RecordingOsServices(OsServices& os, std::shared_ptr<ChangeJournal> journal)
    : os_(os),
      processes_(std::make_unique<Processes>(os.processes(), journal)),
      network_(std::make_unique<Network>(os.network(), *journal)),
      devices_(std::make_unique<Devices>(os.tunDevices(), *journal)),
      journal_(std::move(journal)) {}

// Defined here because unique_ptr needs the complete nested classes to delete them, and the header
// only declares them.
RecordingOsServices::~RecordingOsServices() = default;

ProcessLauncher& RecordingOsServices::processes() { return *processes_; }
NetworkConfig& RecordingOsServices::network() { return *network_; }
TunDevices& RecordingOsServices::tunDevices() { return *devices_; }

}  // namespace korvanta
