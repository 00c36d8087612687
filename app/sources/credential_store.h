#pragma once
// The operating system's credential store (Secret Service, Keychain, Credential Manager),
// reached through QtKeychain. Callers see three outcomes: done, no such entry, or no
// credential store answering (none installed, locked, refused); they decide what to do
// about the last one.
#include <QCoroTask>
#include <QString>
#include <string>

namespace korvanta::app {

enum class CredentialStatus { ok, notFound, unavailable };

struct CredentialRead {
  CredentialStatus status = CredentialStatus::unavailable;
  std::string secret;  // set when `status` is ok
};

class CredentialStore {
 public:
  virtual ~CredentialStore() = default;
  virtual QCoro::Task<CredentialRead> read(std::string key) = 0;
  virtual QCoro::Task<CredentialStatus> write(std::string key, std::string secret) = 0;
  // notFound when there was nothing to delete.
  virtual QCoro::Task<CredentialStatus> remove(std::string key) = 0;
};

// Entries of one service name in the platform store. Never falls back to plain-text
// storage of its own: when no store answers, the caller hears `unavailable`.
class KeychainCredentialStore : public CredentialStore {
 public:
  explicit KeychainCredentialStore(QString service = QStringLiteral("Korvanta"));

  QCoro::Task<CredentialRead> read(std::string key) override;
  QCoro::Task<CredentialStatus> write(std::string key, std::string secret) override;
  QCoro::Task<CredentialStatus> remove(std::string key) override;

 private:
  QString service_;
};

}  // namespace korvanta::app
