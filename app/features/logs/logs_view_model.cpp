/*
 * Mirrors the connection manager's run log into a string list for QML: lines already logged are
 * copied on attach, later ones are appended as the signal brings them.
 */
#include "logs_view_model.h"

#include "app/composition/provider_container.h"
#include "app_context.h"

namespace korvanta::app {

LogsViewModel::LogsViewModel(QObject* parent) : ViewModel(parent) {}

void LogsViewModel::onAttached() {
  VpnManager& manager = container().vpnManager();
  for (const std::string& line : manager.runLog().lines())
    lines_.append(QString::fromStdString(line));
  connect(&manager, &VpnManager::logAppended, this, [this](const QString& line) {
    lines_.append(line);
    // The manager keeps a bounded log; so does the screen.
    const qsizetype capacity = static_cast<qsizetype>(
        container().vpnManager().runLog().capacity());
    while (lines_.size() > capacity) lines_.removeFirst();
    emit linesChanged();
  });
}

void LogsViewModel::copyAll() {
  app().copyText(lines_.join('\n'));
  app().snackBar()->show(tr(kCopiedNotice), 4000);
}

// Only this copy is emptied; the manager's log is untouched, so a screen attached later starts
// with its lines again.
void LogsViewModel::clear() {
  lines_.clear();
  emit linesChanged();
}

}  // namespace korvanta::app
