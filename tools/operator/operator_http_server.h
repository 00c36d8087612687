#pragma once
// The HTTP side: turns Qt's requests into Request, applies the test controls (a delay is a
// timer, so other requests are answered meanwhile), dispatches, saves changed state, answers.
#include <QAbstractHttpServer>

#include "tools/operator/router.h"
#include "tools/operator/service_context.h"
#include "tools/operator/test_controls.h"

namespace korvanta::operator_server {

class OperatorHttpServer : public QAbstractHttpServer {
 public:
  OperatorHttpServer(Router& router, AccountStore& store, TestControls controls);

 protected:
  bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
  void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

 private:
  Reply answer(const Request& request);

  Router& router_;
  AccountStore& store_;
  TestControls controls_;
};

}  // namespace korvanta::operator_server
