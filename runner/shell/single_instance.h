#pragma once
// One window per user: the first start listens on a local socket in the user's private
// folder; a later start finds it, asks it to come to the front and exits.
#include <QLocalServer>
#include <QObject>
#include <QString>
#include <filesystem>

namespace korvanta::shell {

class SingleInstance : public QObject {
  Q_OBJECT

 public:
  // `folder` must be the user's private (0700) folder, so only this user reaches the
  // socket.
  explicit SingleInstance(const std::filesystem::path& folder, QObject* parent = nullptr);

  // True when this process is the first: it now answers later starts. False when
  // another instance runs; it has been asked to come to the front.
  bool claim();

 signals:
  void activationRequested();

 private:
  QString socketPath_;
  QLocalServer server_;
};

}  // namespace korvanta::shell
