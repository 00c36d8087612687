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

// Hands the app a view of a store that outlives it, as the OS credential store outlives
// one run of the app.
class CredentialStoreView : public CredentialStore {
 public:
  explicit CredentialStoreView(CredentialStore& store) : store_(store) {}
  QCoro::Task<CredentialRead> read(std::string key) override {
    return store_.read(std::move(key));
  }
  QCoro::Task<CredentialStatus> write(std::string key, std::string secret) override {
    return store_.write(std::move(key), std::move(secret));
  }
  QCoro::Task<CredentialStatus> remove(std::string key) override {
    return store_.remove(std::move(key));
  }

 private:
  CredentialStore& store_;
};

}  // namespace korvanta::app::test_support
