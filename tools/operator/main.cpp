// korvanta-operator: the operator API on 127.0.0.1 for development and integration tests.
#include <QCoreApplication>
#include <QHostAddress>

#include <cstdio>
#include <filesystem>

#include "tools/operator/account_store.h"
#include "tools/operator/auth_routes.h"
#include "tools/operator/demo_account.h"
#include "tools/operator/operator_http_server.h"
#include "tools/operator/operator_options.h"

using namespace korvanta::operator_server;

// Sets everything up in order of dependence: the state first, then tokens and context built on it,
// then the routes, then the server. Requests are handled only once exec() runs the event loop.
int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName("korvanta-operator");
  const OperatorOptions options = parseOptions(app);

  AccountStore store(options.dataFile);
  // A state file that cannot be read or does not fit ends the program here, before anything could
  // overwrite it.
  try {
    store.load();
    ensureDemoAccount(store, options.demoPassword);
    store.saveIfChanged();
  } catch (const std::exception& error) {
    std::fprintf(stderr, "korvanta-operator: %s\n", error.what());
    return 1;
  }

  // The options count in seconds, the services in milliseconds.
  SessionTokens tokens(store, options.tokenTtlSeconds * 1000);
  ServiceContext context{store, tokens, ServiceSettings{}};
  context.settings.nodesFile = options.nodesFile;
  context.settings.prizeWindowMs = options.prizeWindowSeconds * 1000;
  Router router;
  addAuthRoutes(router, context);
  addSubscriptionRoutes(router, context);
  addInboxRoutes(router, context);
  addPrizeRoutes(router, context);
  addReferralRoutes(router, context);

  OperatorHttpServer server(router, store, options.controls);
  const quint16 port = server.listen(QHostAddress::LocalHost, options.port);
  if (port == 0) {
    std::fprintf(stderr, "korvanta-operator: cannot listen on 127.0.0.1:%u\n",
                 static_cast<unsigned>(options.port));
    return 1;
  }
  // Known only after listening, so it is filled in late. The handlers still see it, because they
  // hold a reference to this context and no request runs before exec().
  context.settings.publicBaseUrl = "http://127.0.0.1:" + std::to_string(port);
  std::printf("korvanta-operator listening on %s\n", context.settings.publicBaseUrl.c_str());
  std::printf("demo account: %s / %s\n", kDemoUsername, options.demoPassword.c_str());
  std::printf("state file: %s\n", std::filesystem::absolute(options.dataFile).c_str());
  // Output to a pipe is buffered, so a process waiting for these lines would not get them without
  // the flush.
  std::fflush(stdout);
  return app.exec();
}
