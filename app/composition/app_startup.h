#pragma once
// The app module's start-up, shared by the window and the command-line tool: open the
// local store, create the provider container, read the stored session (its token may live
// in the credential store) and re-validate it against the operator without waiting.
#include <QCoroTask>
#include <filesystem>
#include <memory>
#include <optional>

#include "app/composition/provider_container.h"

namespace korvanta::app {

struct AppStartupOptions {
  // Empty: the default store file (KORVANTA_HOME, else the XDG data folder).
  std::optional<std::filesystem::path> storeFile;
  // The store to open and use; null: the process-wide one, which opens only once.
  LocalStorage* storage = nullptr;
  ProviderSettings providers;
  // Off for one-shot commands that must not race a background verification.
  bool verifySessionInBackground = true;
};

// Throws StorageException (or the store's own error) when the local store cannot be
// opened; nothing else runs then. The container becomes the global one.
QCoro::Task<std::unique_ptr<ProviderContainer>> startApp(korvanta::BinaryMessenger& messenger,
                                                         AppStartupOptions options = {});

}  // namespace korvanta::app
