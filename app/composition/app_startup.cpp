#include "app/composition/app_startup.h"

#include "app/sources/session_token_store.h"
#include "app/state/auth_notifier.h"

namespace korvanta::app {

QCoro::Task<std::unique_ptr<ProviderContainer>> startApp(korvanta::BinaryMessenger& messenger,
                                                         AppStartupOptions options) {
  // Several holders read the store synchronously when created, so it opens first.
  LocalStorage& storage = options.storage ? *options.storage : LocalStorage::instance();
  if (options.storeFile)
    storage.init(*options.storeFile);
  else
    storage.init();

  auto container =
      std::make_unique<ProviderContainer>(messenger, std::move(options.providers), storage);
  // Texts in the chosen language from the first one on, the window's and the CLI's alike.
  container->translator();
  co_await container->sessions().init();
  AuthNotifier& auth = container->auth();
  if (options.verifySessionInBackground) {
    // Its failures never reach start-up; the task keeps running on the event loop.
    [](AuthNotifier& notifier) -> QCoro::Task<void> {
      co_await notifier.verifyOnStartup();
    }(auth);
  }
  co_return container;
}

}  // namespace korvanta::app
