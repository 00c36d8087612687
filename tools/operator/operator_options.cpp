/*
 * Turns the process arguments into an OperatorOptions value or ends the process. Numeric options
 * go through integerOption, which enforces a range, and the fault and delay rules go through the
 * test controls' own parsers. Bad input from either path ends in fail, so a caller that gets a
 * value back need not check those ranges again.
 */
#include "tools/operator/operator_options.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace korvanta::operator_server {

namespace {

// Being noreturn, it can stand as a plain statement after a check. std::exit does not unwind the
// stack, so local objects of the callers are not destroyed.
[[noreturn]] void fail(const std::string& message) {
  std::fprintf(stderr, "korvanta-operator: %s\n", message.c_str());
  std::exit(2);
}

// An absent option yields the fallback without a range check. Text that is no whole number, or
// overflows 64 bits, clears ok; 65536 for a port parses but exceeds the maximum, and both cases
// end in fail.
int64_t integerOption(const QCommandLineParser& parser, const QString& name, int64_t fallback,
                      int64_t minimum, int64_t maximum) {
  if (!parser.isSet(name)) return fallback;
  bool ok = false;
  const qlonglong value = parser.value(name).toLongLong(&ok);
  if (!ok || value < minimum || value > maximum)
    fail("--" + name.toStdString() + " must be a number from " + std::to_string(minimum) +
         " to " + std::to_string(maximum));
  return value;
}

}  // namespace

OperatorOptions parseOptions(const QCoreApplication& app) {
  QCommandLineParser parser;
  parser.setApplicationDescription("Development operator API server for Korvanta (loopback only).");
  parser.addHelpOption();
  parser.addOptions({
      {"port", "Port on 127.0.0.1 (0 picks a free one).", "N", "8080"},
      {"data", "State file (JSON).", "FILE", "korvanta-operator-state.json"},
      {"nodes", "Share links served by /sub/<secret>, one per line.", "FILE"},
      {"token-ttl", "Session token lifetime in seconds.", "SECONDS", "604800"},
      {"prize-window-seconds", "Time to confirm a daily prize draw.", "SECONDS", "30"},
      {"demo-password", "Password of the demo account.", "PASSWORD", "korvanta-demo"},
      {"fail", "Answer METHOD PATH with STATUS (and BODY). Repeatable.", "METHOD PATH=STATUS[:BODY]"},
      {"delay", "Answer METHOD PATH after MS milliseconds. Repeatable.", "METHOD PATH=MS"},
  });
  // parse only reports an error, leaving the message and status 2 to fail. It does not act on
  // --help either, hence the separate check after it.
  if (!parser.parse(app.arguments())) fail(parser.errorText().toStdString());
  if (parser.isSet("help")) parser.showHelp(0);
  if (!parser.positionalArguments().isEmpty())
    fail("unexpected argument " + parser.positionalArguments().first().toStdString());

  OperatorOptions options;
  // The range check makes the narrowing cast lossless.
  options.port = static_cast<uint16_t>(integerOption(parser, "port", 8080, 0, 65535));
  options.dataFile = parser.value("data").toStdString();
  // An absent option gets its default name from the parser, so only an explicit empty value ends
  // here.
  if (options.dataFile.empty()) fail("--data must not be empty");
  options.nodesFile = parser.value("nodes").toStdString();
  // The fallback is the struct's own default; the 604800 in the option table is not read here, so
  // the two must be kept equal by hand.
  options.tokenTtlSeconds = integerOption(parser, "token-ttl", options.tokenTtlSeconds, 1,
                                          int64_t{10} * 365 * 24 * 3600);
  options.prizeWindowSeconds =
      integerOption(parser, "prize-window-seconds", options.prizeWindowSeconds, 1, 24 * 3600);
  options.demoPassword = parser.value("demo-password").toStdString();
  if (options.demoPassword.empty()) fail("--demo-password must not be empty");
  // Rules are stored in command-line order, and the first malformed one ends the process.
  try {
    for (const QString& rule : parser.values("fail"))
      options.controls.failures.push_back(parseFailRule(rule.toStdString()));
    for (const QString& rule : parser.values("delay"))
      options.controls.delays.push_back(parseDelayRule(rule.toStdString()));
  } catch (const std::invalid_argument& error) {
    fail(error.what());
  }
  return options;
}

}  // namespace korvanta::operator_server
