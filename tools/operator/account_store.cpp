/*
 * Holds all accounts and tokens in one JSON document in memory and moves it between there and a
 * file. load() must come first and replaces the whole state; after that callers edit records
 * through the pointers and references handed out here. Such edits are invisible to the store, so
 * they reach the disk only if markChanged() or a method that sets the flag itself is called before
 * saveIfChanged().
 */
#include "tools/operator/account_store.h"

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace korvanta::operator_server {

namespace {

Json emptyState() {
  return Json{{"version", 1},
              {"next_message_id", 1},
              {"accounts", Json::object()},
              {"tokens", Json::object()}};
}

// Each contains() test has to precede its lookup, because operator[] on a const object must not be
// given a missing key. The fields inside an account are not checked here, so a wrong type there
// surfaces as an exception when a handler reads it.
void checkShape(const Json& state) {
  if (!state.is_object()) throw std::runtime_error("the top level is not an object");
  if (!state.contains("accounts") || !state["accounts"].is_object())
    throw std::runtime_error("\"accounts\" is missing or not an object");
  if (!state.contains("tokens") || !state["tokens"].is_object())
    throw std::runtime_error("\"tokens\" is missing or not an object");
  if (!state.contains("next_message_id") || !state["next_message_id"].is_number_integer())
    throw std::runtime_error("\"next_message_id\" is missing or not an integer");
  for (const auto& [name, record] : state["accounts"].items())
    if (!record.is_object()) throw std::runtime_error("account \"" + name + "\" is not an object");
  for (const auto& [digest, record] : state["tokens"].items())
    if (!record.is_object() || !record.contains("username") || !record["username"].is_string() ||
        !record.contains("expires_at_ms") || !record["expires_at_ms"].is_number_integer())
      throw std::runtime_error("a token record is malformed");
}

}  // namespace

AccountStore::AccountStore(std::filesystem::path file)
    : file_(std::move(file)), state_(emptyState()) {}

void AccountStore::load() {
  std::ifstream in(file_, std::ios::binary);
  if (!in) {
    // A file that exists but cannot be opened must not pass for a missing one, or the next save
    // would replace it with an empty state.
    if (std::filesystem::exists(file_))
      throw std::runtime_error("cannot read " + file_.string());
    state_ = emptyState();
    // Marked as changed so that the first save creates the file.
    changed_ = true;
    return;
  }
  std::ostringstream text;
  text << in.rdbuf();
  // Parse errors come back as a discarded value instead of an exception. An empty file ends up
  // here as well and is refused, not taken for a fresh state.
  Json parsed = Json::parse(text.str(), nullptr, /*allow_exceptions=*/false);
  if (parsed.is_discarded())
    throw std::runtime_error(file_.string() + " is not valid JSON");
  try {
    checkShape(parsed);
  } catch (const std::runtime_error& error) {
    throw std::runtime_error(file_.string() + ": " + error.what());
  }
  // Assigned only after every check has passed, so a failed load leaves the state in memory as it
  // was.
  state_ = std::move(parsed);
  changed_ = false;
}

void AccountStore::saveIfChanged() {
  if (!changed_) return;
  // The temporary file sits next to the real one, which keeps the rename within one directory.
  const std::filesystem::path temp = file_.string() + ".tmp";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out << state_.dump(2) << '\n';
    // Flushed before the test so that late write errors show up in the stream state; the block
    // then closes the file ahead of the rename.
    out.flush();
    if (!out) throw std::runtime_error("cannot write " + temp.string());
  }
  // Flush to disk before the rename so a crash leaves the old or the new file, never half.
  if (FILE* handle = std::fopen(temp.c_str(), "rb")) {
    ::fsync(::fileno(handle));
    std::fclose(handle);
  }
  std::error_code error;
  std::filesystem::rename(temp, file_, error);
  if (error) throw std::runtime_error("cannot replace " + file_.string() + ": " + error.message());
  // Reached only after the rename succeeded. When an earlier step throws, the flag stays set and
  // the next call tries again.
  changed_ = false;
}

// The pointer leads into the live state and is null for an unknown name. Adding another account
// can move the records, as ordered_json keeps them in a vector, so don't hold it across
// addAccount().
Json* AccountStore::account(const std::string& username) {
  auto& all = accounts();
  const auto found = all.find(username);
  return found == all.end() ? nullptr : &*found;
}

// Overwrites a record of the same name without asking, so callers check account() first.
Json& AccountStore::addAccount(const std::string& username, Json record) {
  changed_ = true;
  accounts()[username] = std::move(record);
  return accounts()[username];
}

// The counter is saved with the state, so numbering goes on after a restart: an empty state gives
// "msg-1", then "msg-2".
std::string AccountStore::nextMessageId() {
  const int64_t id = state_["next_message_id"].get<int64_t>();
  state_["next_message_id"] = id + 1;
  changed_ = true;
  return "msg-" + std::to_string(id);
}

}  // namespace korvanta::operator_server
