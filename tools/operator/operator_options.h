#pragma once
// Command-line settings of korvanta-operator.
#include <cstdint>
#include <string>

#include "tools/operator/test_controls.h"

class QCoreApplication;

namespace korvanta::operator_server {

struct OperatorOptions {
  uint16_t port = 8080;
  std::string dataFile = "korvanta-operator-state.json";  // relative to the current folder
  std::string nodesFile;
  int64_t tokenTtlSeconds = 7 * 24 * 3600;
  int64_t prizeWindowSeconds = 30;
  std::string demoPassword = "korvanta-demo";
  TestControls controls;
};

// Parses the application's arguments; prints the reason and exits with status 2 on a bad
// option (and with 0 after --help).
OperatorOptions parseOptions(const QCoreApplication& app);

}  // namespace korvanta::operator_server
