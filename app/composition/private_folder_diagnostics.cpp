/*
 * Captures the probe's host and URL in a starter that, on every call, builds a fresh DiagLog and
 * launches its report without waiting for it to finish.
 */
#include "app/composition/private_folder_diagnostics.h"

#include <memory>
#include <utility>

#include "app/vpn/diag_log.h"
#include "runner/platform/private_folder.h"

namespace korvanta::app {
namespace {

// Takes everything by value: the coroutine frame then owns the log and the texts, which must
// outlast the starter's call and the references it was given.
QCoro::Task<void> runDiagnostics(std::shared_ptr<DiagLog> diag, std::string node,
                                 std::string outcome, std::optional<std::string> family) {
  co_await diag->runAfterConnect(std::move(node), std::move(outcome), std::move(family));
}

}  // namespace

DiagnosticsStarter privateFolderDiagnostics(const TunnelProbeSettings& probe) {
  return [host = probe.host, url = probe.url](const std::string& node, const std::string& outcome,
                                              const std::optional<std::string>& family) {
    DiagLogSettings diag;
    diag.probeHost = host;
    diag.probeUrl = url;
    diag.folder = DefaultPrivateFolder();
    // The hook answers with an empty string on success, otherwise with the failure's message.
    diag.prepareFolder = [](const std::filesystem::path& folder) {
      const SysStatus status = EnsurePrivateFolder(folder);
      return status.ok() ? std::string() : status.message;
    };
    runDiagnostics(std::make_shared<DiagLog>(std::move(diag)), node, outcome, family);
  };
}

}  // namespace korvanta::app
