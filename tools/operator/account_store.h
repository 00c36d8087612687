#pragma once
// The server's whole state as one JSON document, kept in a file that is rewritten
// atomically (temporary file + rename) whenever a request changed something.
//
// {"version": 1, "next_message_id": N,
//  "accounts": {"<username>": {account record}}, "tokens": {"<sha256 of token>": {...}}}
#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

namespace korvanta::operator_server {

using Json = nlohmann::ordered_json;

class AccountStore {
 public:
  explicit AccountStore(std::filesystem::path file);

  // Reads the file; a missing file gives an empty state. Throws std::runtime_error with a
  // readable message for a file that is not a state document (it is then left untouched).
  void load();
  // Writes only when something changed since the last save.
  void saveIfChanged();
  void markChanged() { changed_ = true; }

  Json* account(const std::string& username);
  Json& addAccount(const std::string& username, Json record);
  Json& accounts() { return state_["accounts"]; }
  Json& tokens() { return state_["tokens"]; }
  std::string nextMessageId();

  const std::filesystem::path& file() const { return file_; }

 private:
  std::filesystem::path file_;
  Json state_;
  bool changed_ = false;
};

}  // namespace korvanta::operator_server
