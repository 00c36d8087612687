// The record of what the VPN service changed, and the clean-up a later start does from
// it, on the in-memory OS layer.
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>

#include "runner/recovery/change_journal.h"
#include "runner/recovery/crash_safe_os.h"
#include "runner/recovery/recording_os_services.h"
#include "tests/unit/host/vpn/vpn_test_support.h"

namespace korvanta {
namespace {

using vpn_test::InMemoryOs;

const std::filesystem::path kFolder = vpn_test::kInMemoryRoot / "state";

const IpAddress kGateway = IpAddress::v4(192, 168, 1, 1);

// A route to one single host, as the /32 prefix says; family and metric keep Route's defaults.
// Calls with the same link give equal routes, so tests can add, delete and compare with fresh
// copies.
Route serverRoute(std::uint32_t link) {
  Route route;
  route.destination = IpAddress::v4(203, 0, 113, 7);
  route.prefixLength = 32;
  route.gateway = kGateway;
  route.interfaceIndex = link;
  return route;
}

// Another view of `base`, with its own network when one is given.
struct BorrowedOs final : OsServices {
  InMemoryOs& base;
  NetworkConfig& net;
  // Both members are references, so the machine and its network must outlive the view. Destroying
  // the view leaves them untouched, which lets the tests give one away in a unique_ptr.
  explicit BorrowedOs(InMemoryOs& b) : base(b), net(b.netConfig) {}
  // Only network() is swapped; the other services still act on the state of the shared machine.
  BorrowedOs(InMemoryOs& b, NetworkConfig& n) : base(b), net(n) {}
  ProcessLauncher& processes() override { return base.processes(); }
  NetworkConfig& network() override { return net; }
  ProxySettings& proxy() override { return base.proxy(); }
  NameResolver& resolver() override { return base.resolver(); }
  TunDevices& tunDevices() override { return base.tunDevices(); }
  EchoCheck& echo() override { return base.echo(); }
  FileStore& files() override { return base.files(); }
};

// A machine with one uplink and the service's state folder, as the service finds it.
struct Machine {
  InMemoryOs os;
  std::uint32_t uplink = 0;
  Machine() {
    // The address comes with the link, so routes through kGateway are accepted without further
    // setup.
    uplink = os.netConfig.createLink({0, "eth0", "", true, true, {{IpAddress::v4(192, 168, 1, 20), 24}}});
    os.launcher.setScript({});  // children run until ended
    os.fileStore.addFolder(kFolder);
  }
};

TEST(ChangeJournalTest, EveryKindOfChangeReadsBackAsRecorded) {
  FakeFileStore files;
  files.addFolder(kFolder);
  Route v6;
  v6.family = IpFamily::V6;
  // Sets the first four bytes and leaves the other twelve zero, which together with the prefix
  // below makes 2001:db8::/64.
  v6.destination = IpAddress::v6({0x20, 0x01, 0x0d, 0xb8});
  v6.prefixLength = 64;
  v6.interfaceIndex = 9;
  v6.metric = 50;
  Route refused;
  refused.family = IpFamily::V6;
  refused.destination = IpAddress::v6({});
  // This route has no gateway or link index, so the journal has to keep the flag itself; without
  // it an ordinary route would read back.
  refused.unreachable = true;
  const std::vector<RecordedChange> changes = {
      RecordedChange::ofProcess({4242, "/usr/sbin/openvpn", 123456789}),
      RecordedChange::ofRoute(serverRoute(2)),
      RecordedChange::ofRoute(v6),
      RecordedChange::ofRoute(refused),
      RecordedChange::ofAddress(7, {IpAddress::v4(172, 19, 0, 1), 30}),
      RecordedChange::ofMetric(7),
      RecordedChange::ofDevice("Korvanta"),
  };
  ChangeJournal journal(files, kFolder / "changes.journal");
  for (const RecordedChange& change : changes) ASSERT_TRUE(journal.record(change));
  EXPECT_TRUE(files.isPrivate(journal.file()));
  std::vector<std::string> problems;
  // Reads the file anew instead of asking the journal object, so the comparison covers what was
  // written, including its order.
  EXPECT_EQ(ChangeJournal::Read(files, journal.file(), &problems), changes);
  EXPECT_TRUE(problems.empty());

  for (const RecordedChange& change : changes) journal.forget(change);
  EXPECT_FALSE(files.exists(journal.file())) << "an empty journal leaves no file";
}

TEST(ChangeJournalTest, DamagedLinesAreSkippedAndNamed) {
  FakeFileStore files;
  const auto file = kFolder / "changes.journal";
  // Only the first line is usable. The other four each add one problem: an address that does not
  // parse, a pid given as a string, an unknown kind and a line without its end. A bad line must
  // not cost the good one before it.
  files.addFile(file,
                "{\"device\":\"Korvanta\"}\n"
                "{\"route\":{\"family\":4,\"to\":\"not an address\",\"prefix\":32,\"link\":2,\"metric\":0}}\n"
                "{\"process\":{\"pid\":\"12\"}}\n"
                "{\"unknown\":1}\n"
                "{\"device\":\"Korv");  // cut off mid-write
  std::vector<std::string> problems;
  EXPECT_EQ(ChangeJournal::Read(files, file, &problems), std::vector{RecordedChange::ofDevice("Korvanta")});
  EXPECT_EQ(problems.size(), 4u);
  // A file that does not exist reads as an empty journal, and the list of problems may be left
  // out.
  EXPECT_TRUE(ChangeJournal::Read(files, kFolder / "missing").empty());
}

TEST(ChangeJournalTest, WhatIsNoJournalFileIsNamedAndNotRead) {
  const struct {
    const char* name;
    std::function<void(FakeFileStore&, const std::filesystem::path&)> arrange;
  } cases[] = {
      {"a folder", [](FakeFileStore& files, const auto& path) { files.addFolder(path); }},
      {"too large",
       [](FakeFileStore& files, const auto& path) {
         // The first line alone would be a valid change. With 22 bytes for it and 1048576 newlines
         // after it, the empty result shows that the file is turned down as a whole because of its
         // size.
         files.addFile(path, "{\"device\":\"Korvanta\"}\n" + std::string(1 << 20, '\n'));
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeFileStore files;
    const auto file = kFolder / "changes.journal";
    c.arrange(files, file);
    std::vector<std::string> problems;
    EXPECT_TRUE(ChangeJournal::Read(files, file, &problems).empty());
    // One problem names the path, in place of one for each line.
    EXPECT_EQ(problems, std::vector<std::string>{file.string() + " is not a journal file"});
  }
}

// The journal must hold a change before the change is made: a spy looks at the file at
// the moment the route goes in.
class SpyNetwork : public FakeNetworkConfig {
 public:
  // Must be the store the journal writes to, or the spy would look at a different file.
  explicit SpyNetwork(FileStore& files) : files_(files) {}
  std::filesystem::path journal;
  // Overwritten by each addRoute call, so it shows the file as it was at the latest one.
  std::vector<RecordedChange> onDiskAtAdd;
  SysStatus addRoute(const Route& route) override {
    // Has to come before the call to the base class; read afterwards, the file could not show
    // which of the two happened first.
    onDiskAtAdd = ChangeJournal::Read(files_, journal);
    return FakeNetworkConfig::addRoute(route);
  }

 private:
  FileStore& files_;
};

TEST(RecordingOsServicesTest, ARouteIsOnRecordBeforeItIsAddedAndLeavesWhenDeleted) {
  Machine machine;
  SpyNetwork spy(machine.os.fileStore);
  // The spy is a network of its own and knows nothing of the machine's uplink, so it needs a link
  // too, and the routes below must use this index.
  const std::uint32_t uplink = spy.createLink({0, "eth0", "", true, true, {{IpAddress::v4(192, 168, 1, 20), 24}}});
  spy.journal = kFolder / "changes.journal";
  BorrowedOs real(machine.os, spy);
  // Shared so that the test can look at the changes while the recorder goes on using the same
  // journal.
  auto journal = std::make_shared<ChangeJournal>(machine.os.fileStore, spy.journal);
  RecordingOsServices recording(real, journal);

  ASSERT_TRUE(recording.network().addRoute(serverRoute(uplink)).ok());
  EXPECT_EQ(spy.onDiskAtAdd, std::vector{RecordedChange::ofRoute(serverRoute(uplink))});
  // The entry must go along with the route, or a later clean-up would try to delete something that
  // is no longer there.
  ASSERT_TRUE(recording.network().deleteRoute(serverRoute(uplink)).ok());
  EXPECT_TRUE(journal->changes().empty());
}

TEST(RecordingOsServicesTest, WhatWasThereBeforeOrFailedIsNotTheServicesToPutBack) {
  Machine machine;
  // Goes straight into the fake network, past the recorder, so to the recorder the route was
  // already there.
  machine.os.netConfig.insertRoute(serverRoute(machine.uplink));  // the user's own route
  auto journal = std::make_shared<ChangeJournal>(machine.os.fileStore, kFolder / "changes.journal");
  RecordingOsServices recording(machine.os, journal);

  // If this refused add stayed on record, the next clean-up would delete a route that the user had
  // set up.
  EXPECT_EQ(recording.network().addRoute(serverRoute(machine.uplink)).code, EEXIST);
  Route unreachable = serverRoute(machine.uplink);
  unreachable.gateway = IpAddress::v4(10, 9, 9, 9);  // not on the link
  EXPECT_FALSE(recording.network().addRoute(unreachable).ok());
  machine.os.tun.failNextCreate(SysStatus::fromErrno(EPERM));
  EXPECT_FALSE(recording.tunDevices().createPersistent("Korvanta").ok());
  // One check covers the three refusals above: a leftover entry from the existing route, the bad
  // gateway or the failed device would show here.
  EXPECT_TRUE(journal->changes().empty());
}

TEST(RecordingOsServicesTest, ACoreIsRecordedWhileItRunsAndAQueryNever) {
  Machine machine;
  auto journal = std::make_shared<ChangeJournal>(machine.os.fileStore, kFolder / "changes.journal");
  RecordingOsServices recording(machine.os, journal);
  SysStatus error;

  ProcessSpec query{"/opt/xray", {"api", "statsquery"}, ""};
  // This flag keeps the process out of the journal, not the program's path: the core below runs
  // the same executable and is recorded.
  query.shortLived = true;
  auto stats = recording.processes().spawn(query, error);
  ASSERT_TRUE(stats);
  EXPECT_TRUE(journal->changes().empty());

  auto core = recording.processes().spawn({"/opt/xray", {"run"}, ""}, error);
  ASSERT_TRUE(core);
  ASSERT_EQ(journal->changes().size(), 1u);
  EXPECT_EQ(journal->changes()[0].process.pid, core->pid());
  EXPECT_EQ(journal->changes()[0].process.executable, "/opt/xray");
  // With 0 the call returns at once, and false means the child still runs. Such a look must not
  // drop the entry, or a crash afterwards would leave the core without a record.
  EXPECT_FALSE(core->waitForExit(0));
  EXPECT_EQ(journal->changes().size(), 1u) << "still running";
  // Ending the child is enough to clear the entry; no further waitForExit is needed.
  core->terminate(100);
  EXPECT_TRUE(journal->changes().empty());
}

// A service that ends without putting anything back, as one killed does: its lock goes
// with it, its journal stays.
void runAndDie(Machine& machine, const std::filesystem::path& folder,
               std::unique_ptr<ChildProcess>& core) {
  // Lives only until this function returns, which is when the folder's lock is given up. Nothing
  // below is undone before that.
  CrashSafeOs service(machine.os, folder, {});
  OsServices& os = service.os();
  SysStatus error;
  // Handed to the caller, so the child's handle outlives the service and the tests can see whether
  // a later start ends it.
  core = os.processes().spawn({"/opt/openvpn", {"--config", "x"}, ""}, error);
  // A failed ASSERT leaves only this function, not the test that called it, which is why the
  // callers check core again.
  ASSERT_TRUE(core);
  ASSERT_TRUE(os.tunDevices().createPersistent("Korvanta").ok());
  // The address needs the index of the link, and the link exists only once the device has been
  // created, so these steps cannot change places.
  const std::uint32_t tun = machine.os.netConfig.findLink("Korvanta")->index;
  ASSERT_TRUE(os.network().addAddress(tun, {IpAddress::v4(10, 8, 0, 2), 24}).ok());
  // Unlike the address, this changes a link that was there before the service, so removing the
  // device does not undo it and it must be put back on its own.
  ASSERT_TRUE(os.network().setInterfaceMetric(machine.uplink, 5).ok());
  ASSERT_TRUE(os.network().addRoute(serverRoute(machine.uplink)).ok());
}

TEST(CrashSafeOsTest, TheNextStartPutsBackWhatAKilledRunLeft) {
  Machine machine;
  // Taken before the run, so the later comparison finds routes left behind as well as routes
  // removed by mistake.
  const auto routesBefore = machine.os.netConfig.routes(IpFamily::V4);
  std::unique_ptr<ChildProcess> core;
  runAndDie(machine, kFolder, core);
  ASSERT_TRUE(core);
  ASSERT_FALSE(core->waitForExit(0));

  std::vector<std::string> log;
  // The clean-up happens inside the constructor, so its results can be checked as soon as it
  // returns.
  CrashSafeOs next(machine.os, kFolder, [&](const std::string& line) { log.push_back(line); });
  EXPECT_TRUE(core->waitForExit(0)) << "the orphaned core still runs";
  EXPECT_FALSE(machine.os.tun.exists("Korvanta"));
  EXPECT_EQ(machine.os.netConfig.routes(IpFamily::V4), routesBefore);
  // The metric goes back to not being configured at all, rather than to 0 or to the 5 set by the
  // run.
  EXPECT_EQ(machine.os.netConfig.configuredMetric(machine.uplink), std::nullopt);
  EXPECT_FALSE(machine.os.fileStore.exists(kFolder / kChangeJournalFileName));
  EXPECT_NE(std::find(log.begin(), log.end(), "put back device Korvanta"), log.end());
  // The new run starts with no changes of its own; those it has just put back must not be carried
  // over.
  EXPECT_TRUE(next.journal().changes().empty());
}

TEST(CrashSafeOsTest, APidNowUsedByAnotherProcessIsLeftAlone) {
  Machine machine;
  std::unique_ptr<ChildProcess> core;
  runAndDie(machine, kFolder, core);
  ASSERT_TRUE(core);
  // The same pid, started at another time: not the core that was recorded.
  auto changes = ChangeJournal::Read(machine.os.fileStore, kFolder / kChangeJournalFileName);
  // The test depends on the old entries being replaced in the file: one with the true start time
  // would still match the core and get it ended.
  ChangeJournal rewritten(machine.os.fileStore, kFolder / kChangeJournalFileName);
  for (RecordedChange change : changes) {
    // Pid and executable stay the same, so the start time alone has to tell the two processes
    // apart, and a difference of 1 is enough.
    if (change.kind == RecordedChange::Kind::Process) change.process.startTime += 1;
    rewritten.record(change);
  }

  CrashSafeOs next(machine.os, kFolder, {});
  EXPECT_FALSE(core->waitForExit(0));
  EXPECT_FALSE(machine.os.tun.exists("Korvanta")) << "the rest is still put back";
}

TEST(CrashSafeOsTest, ALiveOwnerKeepsTheFolder) {
  Machine machine;
  // Stays alive to the end of the test and so holds the folder throughout.
  CrashSafeOs owner(machine.os, kFolder, {});
  SysStatus error;
  auto core = owner.os().processes().spawn({"/opt/xray", {"run"}, ""}, error);
  ASSERT_TRUE(core);

  // A second service on the same folder is turned away with an exception, before it can treat the
  // owner's journal as leftovers.
  EXPECT_THROW(CrashSafeOs(machine.os, kFolder, {}), std::runtime_error);
  // The clean-up takes a function that makes its OS layer. A view is handed over, since the
  // machine itself must outlive the call for the checks that follow.
  const auto borrow = [&] { return std::unique_ptr<OsServices>(std::make_unique<BorrowedOs>(machine.os)); };
  // Here an owned folder is no error: the call reports false and leaves the owner's changes alone.
  EXPECT_FALSE(CleanUpUnownedLeftovers(machine.os.fileStore, kFolder, borrow, {}));
  EXPECT_FALSE(core->waitForExit(0)) << "another process's core was ended";
}

TEST(CrashSafeOsTest, AProcessThatDoesNotRunTheServiceCleansUpOnlyWhatWasLeft) {
  Machine machine;
  const auto borrow = [&] { return std::unique_ptr<OsServices>(std::make_unique<BorrowedOs>(machine.os)); };
  // False also stands for a free folder without a journal, so the result tells whether something
  // was cleaned up, not why nothing was.
  EXPECT_FALSE(CleanUpUnownedLeftovers(machine.os.fileStore, kFolder, borrow, {})) << "nothing recorded";

  std::unique_ptr<ChildProcess> core;
  runAndDie(machine, kFolder, core);
  ASSERT_TRUE(core);
  // The dead run has given up its lock, so the same call that returned false above now finds the
  // folder free and a journal to work through.
  EXPECT_TRUE(CleanUpUnownedLeftovers(machine.os.fileStore, kFolder, borrow, {}));
  EXPECT_TRUE(core->waitForExit(0));
  EXPECT_FALSE(machine.os.tun.exists("Korvanta"));
  EXPECT_FALSE(machine.os.fileStore.exists(kFolder / kChangeJournalFileName));
}

}  // namespace
}  // namespace korvanta
