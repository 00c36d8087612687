#pragma once
// A credential store in memory that can be told to stop answering.
#include <QCoroTask>
#include <map>
#include <string>

#include "app/sources/credential_store.h"

namespace korvanta::app::test_support {

class MemoryCredentialStore : public CredentialStore {
 public:
  bool available = true;
  std::map<std::string, std::string> entries;

  QCoro::Task<CredentialRead> read(std::string key) override {
    if (!available) co_return CredentialRead{CredentialStatus::unavailable, {}};
    const auto found = entries.find(key);
    if (found == entries.end()) co_return CredentialRead{CredentialStatus::notFound, {}};
    co_return CredentialRead{CredentialStatus::ok, found->second};
  }
  QCoro::Task<CredentialStatus> write(std::string key, std::string secret) override {
    if (!available) co_return CredentialStatus::unavailable;
    entries[key] = secret;
    co_return CredentialStatus::ok;
  }
  QCoro::Task<CredentialStatus> remove(std::string key) override {
    if (!available) co_return CredentialStatus::unavailable;
    co_return entries.erase(key) ? CredentialStatus::ok : CredentialStatus::notFound;
  }
};

}  // namespace korvanta::app::test_support
