#pragma once
// The state holder through which screens change the user settings. Every change publishes
// the new state first and writes it afterwards, so listeners see the change even when the
// write then fails (the exception still reaches the caller).
#include <QObject>
#include <string>

#include "app/base/models/app_settings.h"
#include "app/base/storage/local_storage.h"

namespace korvanta::app {

class SettingsNotifier : public QObject {
  Q_OBJECT

 public:
  // Starts from the settings stored in `storage`, which must outlive the notifier.
  explicit SettingsNotifier(LocalStorage& storage, QObject* parent = nullptr);

  const AppSettings& state() const { return state_; }

  // Replaces the whole record (the settings screen's switches, backend family and
  // connection settings).
  void update(const AppSettings& settings);
  void setTheme(const std::string& mode);
  void selectServer(const std::string& id);

 signals:
  void stateChanged();

 private:
  void publish(AppSettings settings);

  LocalStorage& storage_;
  AppSettings state_;
};

}  // namespace korvanta::app
