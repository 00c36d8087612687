/*
 * Reads, writes and deletes secrets through QtKeychain jobs, one job for each call. The three
 * operations set up their job, let `run` wait for its end and have `statusOf` reduce the error to
 * the three outcomes callers know. The operation's coroutine owns the job, so the job outlives the
 * wait and can still be asked for its result.
 */
#include "app/sources/credential_store.h"

#include <QCoroSignal>
#include <memory>
#include <qt6keychain/keychain.h>

namespace korvanta::app {
namespace {

// Runs `job` to its end. Some back ends finish inside start(), before anyone could await
// the signal, so the outcome is caught by a connection made beforehand.
QCoro::Task<QKeychain::Error> run(QKeychain::Job* job) {
  // The callers hold the job in a unique_ptr and read from it after it has finished; a job that
  // deleted itself would be freed twice.
  job->setAutoDelete(false);
  // Keeps QtKeychain from storing the secret unencrypted when no back end is available.
  job->setInsecureFallback(false);
  auto finished = std::make_shared<bool>(false);
  QObject::connect(job, &QKeychain::Job::finished, job, [finished] { *finished = true; });
  job->start();
  // Awaiting a signal that has already been emitted would never end.
  if (!*finished) co_await qCoro(job, &QKeychain::Job::finished);
  co_return job->error();
}

// A missing entry is kept apart from the other errors, so a refused access and a missing back end
// both read as `unavailable`.
CredentialStatus statusOf(QKeychain::Error error) {
  switch (error) {
    case QKeychain::NoError: return CredentialStatus::ok;
    case QKeychain::EntryNotFound: return CredentialStatus::notFound;
    default: return CredentialStatus::unavailable;
  }
}

}  // namespace

KeychainCredentialStore::KeychainCredentialStore(QString service) : service_(std::move(service)) {}

QCoro::Task<CredentialRead> KeychainCredentialStore::read(std::string key) {
  auto job = std::make_unique<QKeychain::ReadPasswordJob>(service_);
  job->setKey(QString::fromStdString(key));
  const CredentialStatus status = statusOf(co_await run(job.get()));
  CredentialRead result{status, {}};
  // For the other outcomes the secret stays empty.
  if (status == CredentialStatus::ok) result.secret = job->textData().toStdString();
  co_return result;
}

QCoro::Task<CredentialStatus> KeychainCredentialStore::write(std::string key, std::string secret) {
  auto job = std::make_unique<QKeychain::WritePasswordJob>(service_);
  job->setKey(QString::fromStdString(key));
  job->setTextData(QString::fromStdString(secret));
  co_return statusOf(co_await run(job.get()));
}

QCoro::Task<CredentialStatus> KeychainCredentialStore::remove(std::string key) {
  auto job = std::make_unique<QKeychain::DeletePasswordJob>(service_);
  job->setKey(QString::fromStdString(key));
  co_return statusOf(co_await run(job.get()));
}

}  // namespace korvanta::app
