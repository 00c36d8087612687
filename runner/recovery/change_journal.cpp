/*
 * Keeps the list of changes not yet put back in memory and mirrors it to a file of JSON lines,
 * rewriting the whole file whenever the list changes. toJson and fromJson must agree on keys and
 * shapes, since Read rebuilds from disk what writeLocked wrote there. Equality between changes
 * decides which entry leaves the list, so a change has to be built with the same values when it is
 * recorded and when it is forgotten. One mutex guards the list and the file write together; Read
 * is static and takes no lock.
 */
#include "runner/recovery/change_journal.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <sstream>

#include "runner/net/tun_network.h"

namespace korvanta {

namespace {

using Json = nlohmann::ordered_json;

// A journal is a few lines; anything much larger is not one.
constexpr std::uintmax_t kMaxJournalBytes = 1 << 20;

int familyNumber(IpFamily family) { return family == IpFamily::V4 ? 4 : 6; }

// The single outer key names the kind and is what fromJson looks for, so a metric on link 3
// becomes {"metric":{"link":3}}. A key renamed here alone would make the entries unreadable.
Json toJson(const RecordedChange& change) {
  switch (change.kind) {
    case RecordedChange::Kind::Process:
      return {{"process",
               {{"pid", change.process.pid},
                {"exe", change.process.executable},
                {"start", change.process.startTime}}}};
    case RecordedChange::Kind::Route: {
      Json route = {{"family", familyNumber(change.route.family)},
                    {"to", formatIp(change.route.destination)},
                    {"prefix", change.route.prefixLength},
                    {"link", change.route.interfaceIndex},
                    {"metric", change.route.metric}};
      if (change.route.gateway) route["via"] = formatIp(*change.route.gateway);
      if (change.route.unreachable) route["unreachable"] = true;
      return {{"route", route}};
    }
    case RecordedChange::Kind::Address:
      return {{"address",
               {{"link", change.interfaceIndex},
                {"address", formatIp(change.address.address)},
                {"prefix", change.address.prefixLength}}}};
    case RecordedChange::Kind::Metric:
      // The metric's value isn't stored: undoing resets the link's metric and needs only its
      // index.
      return {{"metric", {{"link", change.interfaceIndex}}}};
    case RecordedChange::Kind::Device:
      return {{"device", change.device}};
  }
  return Json::object();
}

// at throws when the key is missing and get when it isn't a string; a text that is no address is
// turned into an exception too, so the caller has one way of failing to handle.
IpAddress addressAt(const Json& object, const char* key) {
  const std::optional<IpAddress> address = ParseIpAddress(object.at(key).get<std::string>());
  if (!address) throw std::invalid_argument(std::string("bad address in ") + key);
  return *address;
}

// Throws (nlohmann's type errors, or std::invalid_argument) on a line of the wrong shape.
RecordedChange fromJson(const Json& line) {
  if (const auto found = line.find("process"); found != line.end()) {
    return RecordedChange::ofProcess({found->at("pid").get<int>(), found->at("exe").get<std::string>(),
                                      found->at("start").get<std::uint64_t>()});
  }
  if (const auto found = line.find("route"); found != line.end()) {
    Route route;
    const int family = found->at("family").get<int>();
    // Without this check the next line would read a 5 as V6.
    if (family != 4 && family != 6) throw std::invalid_argument("bad family");
    route.family = family == 4 ? IpFamily::V4 : IpFamily::V6;
    route.destination = addressAt(*found, "to");
    route.prefixLength = found->at("prefix").get<int>();
    route.interfaceIndex = found->at("link").get<std::uint32_t>();
    route.metric = found->at("metric").get<std::uint32_t>();
    if (found->contains("via")) route.gateway = addressAt(*found, "via");
    route.unreachable = found->value("unreachable", false);
    return RecordedChange::ofRoute(route);
  }
  if (const auto found = line.find("address"); found != line.end()) {
    return RecordedChange::ofAddress(found->at("link").get<std::uint32_t>(),
                                     {addressAt(*found, "address"), found->at("prefix").get<int>()});
  }
  if (const auto found = line.find("metric"); found != line.end())
    return RecordedChange::ofMetric(found->at("link").get<std::uint32_t>());
  if (const auto found = line.find("device"); found != line.end())
    return RecordedChange::ofDevice(found->get<std::string>());
  // Also reached by valid JSON that is no object, such as [], because find then returns end.
  throw std::invalid_argument("unknown change");
}

}  // namespace

// Like the other factories, sets the kind and just the fields that kind uses; the rest keep their
// defaults and are neither compared nor written.
RecordedChange RecordedChange::ofProcess(ProcessIdentity process) {
  RecordedChange change;
  change.kind = Kind::Process;
  change.process = std::move(process);
  return change;
}

RecordedChange RecordedChange::ofRoute(const Route& route) {
  RecordedChange change;
  change.kind = Kind::Route;
  change.route = route;
  return change;
}

RecordedChange RecordedChange::ofAddress(std::uint32_t index, const LinkAddress& address) {
  RecordedChange change;
  change.kind = Kind::Address;
  change.interfaceIndex = index;
  change.address = address;
  return change;
}

RecordedChange RecordedChange::ofMetric(std::uint32_t index) {
  RecordedChange change;
  change.kind = Kind::Metric;
  change.interfaceIndex = index;
  return change;
}

RecordedChange RecordedChange::ofDevice(std::string name) {
  RecordedChange change;
  change.kind = Kind::Device;
  change.device = std::move(name);
  return change;
}

std::string RecordedChange::describe() const {
  switch (kind) {
    case Kind::Process:
      return "process " + std::to_string(process.pid) + " (" + process.executable + ")";
    case Kind::Route:
      return std::string(route.unreachable ? "unreachable route " : "route ") + formatIp(route.destination) + "/" + std::to_string(route.prefixLength) +
             (route.gateway ? " via " + formatIp(*route.gateway) : std::string()) + " on link " +
             std::to_string(route.interfaceIndex);
    case Kind::Address:
      return "address " + formatIp(address.address) + "/" + std::to_string(address.prefixLength) +
             " on link " + std::to_string(interfaceIndex);
    case Kind::Metric:
      return "metric of link " + std::to_string(interfaceIndex);
    case Kind::Device:
      return "device " + device;
  }
  return "change";
}

// Compares the fields the kind uses and ignores the rest. forget and contains search with this, so
// a route must match in whatever Route's own equality covers, while two metric changes on one link
// are equal.
bool operator==(const RecordedChange& a, const RecordedChange& b) {
  if (a.kind != b.kind) return false;
  switch (a.kind) {
    case RecordedChange::Kind::Process:
      return a.process == b.process;
    case RecordedChange::Kind::Route:
      return a.route == b.route;
    case RecordedChange::Kind::Address:
      return a.interfaceIndex == b.interfaceIndex && a.address.address == b.address.address &&
             a.address.prefixLength == b.address.prefixLength;
    case RecordedChange::Kind::Metric:
      return a.interfaceIndex == b.interfaceIndex;
    case RecordedChange::Kind::Device:
      return a.device == b.device;
  }
  return false;
}

// The codes say that the process, route, link or address is not there. Others, such as EPERM or
// EBUSY, give false, and the change then counts as still in place.
bool ChangeIsGone(const SysStatus& undone) {
  return undone.ok() || undone.code == ESRCH || undone.code == ENOENT || undone.code == ENODEV ||
         undone.code == EADDRNOTAVAIL || undone.code == ENXIO;
}

ChangeJournal::ChangeJournal(FileStore& files, std::filesystem::path file)
    : files_(files), file_(std::move(file)) {}

// Doesn't look for an equal entry: recording a change twice stores it twice, and each forget takes
// out one.
bool ChangeJournal::record(const RecordedChange& change) {
  std::lock_guard lock(mutex_);
  changes_.push_back(change);
  return writeLocked();
}

void ChangeJournal::forget(const RecordedChange& change) {
  std::lock_guard lock(mutex_);
  const auto found = std::find(changes_.begin(), changes_.end(), change);
  if (found == changes_.end()) return;
  changes_.erase(found);
  writeLocked();
}

bool ChangeJournal::contains(const RecordedChange& change) const {
  std::lock_guard lock(mutex_);
  return std::find(changes_.begin(), changes_.end(), change) != changes_.end();
}

std::vector<RecordedChange> ChangeJournal::changes() const {
  std::lock_guard lock(mutex_);
  return changes_;
}

// The caller must hold mutex_, which isn't recursive.
bool ChangeJournal::writeLocked() const {
  if (changes_.empty()) {
    files_.remove(file_);
    // Success is the file being absent, so one that was never written counts too.
    // CleanUpUnownedLeftovers takes a present file as the sign of leftovers.
    return !files_.exists(file_);
  }
  std::string text;
  // dump without an indent stays on one line and escapes line breaks inside strings; Read relies
  // on one entry per line.
  for (const RecordedChange& change : changes_) text += toJson(change).dump() + "\n";
  // Everything recorded here (cores, routes, addresses, devices) ends with a reboot, so
  // the journal need not outlive one either.
  return files_.writeRunFile(file_, text).ok();
}

std::vector<RecordedChange> ChangeJournal::Read(FileStore& files, const std::filesystem::path& file,
                                                std::vector<std::string>* problems) {
  std::vector<RecordedChange> changes;
  const FileContent content = files.read(file, kMaxJournalBytes);
  if (content.outcome == FileContent::Outcome::NotAFile) {
    if (problems) problems->push_back(file.string() + " is not a journal file");
    return changes;
  }
  // Missing: nothing was recorded. Unreadable: nothing can be done about it here.
  if (content.outcome != FileContent::Outcome::Read) return changes;
  std::istringstream in(content.bytes);
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    if (line.empty()) continue;
    try {
      // Parse errors, wrong types and fromJson's own throws all derive from std::exception, so a
      // cut-off last line costs that entry and no other.
      changes.push_back(fromJson(Json::parse(line)));
    } catch (const std::exception& e) {
      if (problems) problems->push_back("line " + std::to_string(number) + ": " + e.what());
    }
  }
  return changes;
}

}  // namespace korvanta
