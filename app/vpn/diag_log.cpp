/*
 * Builds a text report by running command-line network tools one after another and appending what
 * they print. The report coroutine prepares the folder, opens the log and then awaits one section
 * at a time; each section gets from the process runner either a result or a failure text, so a
 * missing tool costs only its own section. Settings and folder are read again after suspensions,
 * so the DiagLog object must outlive a report in progress. Exceptions raised along the way end in
 * the debug output instead of reaching the awaiting code.
 */
#include "app/vpn/diag_log.h"

#include <QCoroSignal>
#include <QDebug>
#include <QProcess>
#include <algorithm>
#include <ctime>
#include <deque>
#include <fstream>
#include <memory>

#include "app/base/core/local_time.h"
#include "app/vpn/channel_call.h"

namespace korvanta::app {

namespace {

const std::string kHeavyRule(45, '=');
const std::string kLightRule(45, '-');
constexpr int kOpenVpnTailLines = 120;

// Leaves deletion to the event loop: the coroutine can resume, and drop its process, from inside
// that process's own finished signal, where a direct delete would destroy the sender while it is
// still emitting.
struct LaterDeleter {
  void operator()(QObject* object) const { object->deleteLater(); }
};

void toConsole(const std::string& line) { qInfo().noquote() << QString::fromStdString(line); }

std::string commandLine(const DiagCommand& command) {
  std::string line = command.program.toStdString();
  for (const QString& argument : command.arguments) line += " " + argument.toStdString();
  return line;
}

// Whole seconds are shortened, others stay exact: 12000 ms gives "12s", 1500 ms gives "1500ms".
std::string secondsText(std::chrono::milliseconds limit) {
  if (limit.count() % 1000 == 0) return std::to_string(limit.count() / 1000) + "s";
  return std::to_string(limit.count()) + "ms";
}

// One report being written: every line goes to the file and to the console.
class Report {
 public:
  // Append mode keeps the earlier reports in the file.
  explicit Report(const std::filesystem::path& file) : out_(file, std::ios::app) {}
  bool isOpen() const { return out_.is_open(); }

  // `consoleText` replaces the line on the console only; the file gets `text` either way.
  void line(const std::string& text, const std::optional<std::string>& consoleText = {}) {
    out_ << text << '\n';
    toConsole(consoleText.value_or(text));
  }
  void flush() { out_.flush(); }

 private:
  std::ofstream out_;
};

void writeResult(Report& report, const DiagCommandResult& result) {
  report.line("exit: " + std::to_string(result.exitCode));
  report.line(result.output);
  if (!result.errorOutput.empty()) report.line("stderr: " + result.errorOutput);
  report.line("");
  // Flushed per section, so the file already holds the finished sections while the next command is
  // awaited.
  report.flush();
}

// Header lines of a section; the console names it as a diagnostics section.
void writeSectionHead(Report& report, const std::string& title, const std::string& shown) {
  report.line("--- " + title + " ---", "--- DIAG " + title + " ---");
  report.line("$ " + shown);
}

// The newest openvpn*.log of `folder` and its last lines, or a note that there is none.
DiagCommandResult openVpnLogTail(const std::filesystem::path& folder) {
  std::error_code error;
  std::optional<std::filesystem::path> newest;
  std::filesystem::file_time_type newestTime;
  // With the error_code overload a folder that cannot be opened yields an empty range, so the
  // outcome is the "no openvpn log" note rather than an exception.
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    const std::string name = entry.path().filename().string();
    // Searching backwards from position 0 tests the prefix alone: "openvpn-2.log" passes,
    // "my-openvpn.log" does not.
    if (!entry.is_regular_file(error) || name.rfind("openvpn", 0) != 0 ||
        name.size() < 4 || name.compare(name.size() - 4, 4, ".log") != 0)
      continue;
    // When the time cannot be read it is the smallest possible value, so such a file gives way to
    // one with a readable time.
    const auto time = entry.last_write_time(error);
    if (!newest || time > newestTime) {
      newest = entry.path();
      newestTime = time;
    }
  }
  if (!newest) return {0, "no openvpn log found under " + folder.string(), ""};
  std::ifstream in(*newest, std::ios::binary);
  std::deque<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    lines.push_back(std::move(line));
    if (lines.size() > kOpenVpnTailLines) lines.pop_front();
  }
  std::string text = "== " + newest->string() + " ==";
  for (const std::string& line : lines) text += "\n" + line;
  return {0, text, ""};
}

}  // namespace

// `folder_` is copied out of `settings_`, not out of the moved-from parameter; this needs
// `settings_` to stay declared before `folder_`.
DiagLog::DiagLog(DiagLogSettings settings)
    : settings_(std::move(settings)),
      folder_(settings_.folder) {}

std::string DiagLog::prepareFolder() const {
  if (settings_.prepareFolder) return settings_.prepareFolder(folder_);
  std::error_code error;
  // A folder that already exists is no error here, so repeated reports pass.
  std::filesystem::create_directories(folder_, error);
  return error ? "cannot create " + folder_.string() + ": " + error.message() : std::string();
}

std::string DiagLog::stamp(DateTime time) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
  const std::tm local = localTimeOf(seconds);
  // The format yields 19 characters for a four-digit year, plus the terminating null.
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return text;
}

std::vector<DiagCommand> DiagLog::commandsAfterRoutes(const std::string& family) const {
  const DiagTools& t = settings_.tools;
  const QString probeUrl = QString::fromStdString(settings_.probeUrl);
  const QString traceUrl = QString::fromStdString(settings_.traceUrl);
  const QString probeHost = QString::fromStdString(settings_.probeHost);
  // Any family other than "openvpn", including the empty string used when none was given, looks
  // for the xray process.
  const QString core = family == "openvpn" ? QStringLiteral("openvpn") : QStringLiteral("xray");
  return {
      {"ip -6 route", t.ip, {"-6", "route"}},
      // Policy routing and firewall rules can send traffic around the tunnel's routes.
      {"ip rule", t.ip, {"rule"}},
      {"ip -6 rule", t.ip, {"-6", "rule"}},
      {"nft list ruleset", t.nft, {"list", "ruleset"}},
      {"resolvectl status", t.resolvectl, {"status"}},
      {"ss -tnp", t.ss, {"-tnp"}},
      {"curl " + settings_.probeUrl + " (via tunnel)",
       t.curl,
       {"-sS", "--max-time", "8", "-o", "/dev/null", "-w",
        "HTTP=%{http_code} time=%{time_total} remote=%{remote_ip}\\n", probeUrl}},
      {"curl " + settings_.traceUrl + " (no DNS, just IP)", t.curl, {"-sS", "--max-time", "8", traceUrl}},
      {"getent hosts " + settings_.probeHost, t.getent, {"hosts", probeHost}},
      {"ps -C " + core.toStdString(), t.ps, {"-C", core, "-o", "pid,ppid,etime,args"}},
  };
}

// Fills either `result` or `failure`, never both; a non-zero exit still counts as a result.
// `command` is taken by value so that it lives in the coroutine's frame across the wait.
QCoro::Task<DiagLog::Run> DiagLog::run(DiagCommand command, std::chrono::milliseconds limit) {
  Run run;
  std::unique_ptr<QProcess, LaterDeleter> process(new QProcess());
  process->setProgram(command.program);
  process->setArguments(command.arguments);
  process->setStandardInputFile(QProcess::nullDevice());  // never interactive
  // Starting is a fork and exec: quick, and a missing program fails at once.
  process->start(QIODevice::ReadOnly);
  // This wait blocks the calling thread, unlike the one for the end. The limit counts afresh for
  // each, so 12 s allows up to 24 s in total.
  if (!process->waitForStarted(static_cast<int>(limit.count()))) {
    run.failure = process->errorString().toStdString();
    co_return run;
  }
  // A short command may already have ended during the start wait. Its finished signal would then
  // be past, and awaiting it would last the whole limit.
  bool finished = process->state() == QProcess::NotRunning;
  if (!finished) {
    const auto signalled = co_await qCoro(process.get(), &QProcess::finished, limit);
    // The state is asked again in case the process ended just as the wait ran out.
    finished = signalled.has_value() || process->state() == QProcess::NotRunning;
  }
  if (!finished) {
    // A tool that hangs would otherwise outlive the report.
    process->kill();
    // A time-out is recorded as a result with exit code 124, so the section shows an exit line;
    // output gathered until then is not included.
    run.result = DiagCommandResult{kTimedOutExitCode, "<timed out after " + secondsText(limit) + ">", ""};
    co_return run;
  }
  // A process ended by a signal has no meaningful exit code, so it is reported as a failure with
  // the error text.
  if (process->exitStatus() == QProcess::CrashExit) {
    run.failure = process->errorString().toStdString();
    co_return run;
  }
  run.result = DiagCommandResult{process->exitCode(),
                                 process->readAllStandardOutput().toStdString(),
                                 process->readAllStandardError().toStdString()};
  co_return run;
}

QCoro::Task<void> DiagLog::runAfterConnect(std::string node, std::string outcome,
                                           std::optional<std::string> family) {
  try {
    if (const std::string failure = prepareFolder(); !failure.empty()) {
      qDebug().noquote() << "diagnostic threw:" << QString::fromStdString(failure);
      co_return;
    }
    const std::filesystem::path file = filePath();
    Report report(file);
    if (!report.isOpen()) {
      qDebug().noquote() << "diagnostic threw: cannot open" << QString::fromStdString(file.string());
      co_return;
    }
    std::string head = "[" + stamp(std::chrono::system_clock::now()) +
                       "] POST-CONNECT DIAG  outcome=" + outcome + "  node=" + node;
    if (family) head += "  family=" + *family;
    report.line(kHeavyRule);
    report.line(head);
    report.line("logfile: " + file.string());
    report.line(kLightRule);

    // Gives true only for exit code 0; a failed start, a time-out and a non-zero exit all give
    // false. The coroutine reaches its captures through the closure object, so `section` must
    // remain a named local that outlives each awaited call.
    const auto section = [&](const DiagCommand& command) -> QCoro::Task<bool> {
      writeSectionHead(report, command.title, commandLine(command));
      const Run run = co_await DiagLog::run(command, settings_.commandLimit);
      if (!run.result) {
        report.line("threw: " + run.failure);
        report.line("");
        report.flush();
        co_return false;
      }
      writeResult(report, *run.result);
      co_return run.result->exitCode == 0;
    };

    const DiagTools& t = settings_.tools;
    const DiagCommand addresses{"ip addr", t.ip, QStringList{QStringLiteral("addr")}};
    const DiagCommand routes{"ip route", t.ip, QStringList{QStringLiteral("route")}};
    const DiagCommand resolvConf{"cat " + settings_.resolvConf, t.cat,
                                 QStringList{QString::fromStdString(settings_.resolvConf)}};
    const std::vector<DiagCommand> rest = commandsAfterRoutes(family.value_or(""));

    co_await section(addresses);
    co_await section(routes);
    // The route table once more, kept whole in its own file.
    const Run again = co_await DiagLog::run(routes, settings_.commandLimit);
    // Truncation leaves only the latest table in this file. If the command could not be run, the
    // previous file stays as it was.
    if (again.result) {
      std::ofstream out(routesFilePath(), std::ios::trunc);
      out << "--- ip route exit=" << again.result->exitCode << " ---\n"
          << again.result->output << "\n\nstderr:\n" << again.result->errorOutput;
    }
    for (const DiagCommand& command : rest) {
      const bool ok = co_await section(command);
      // The comparison uses the configured program, so it still matches when resolvectl is given
      // with a folder. The resolver file then follows directly after the failed section.
      if (command.program == t.resolvectl && !ok) co_await section(resolvConf);
    }
    // An absent family compares unequal to the text, so the tail is skipped for it.
    if (family == "openvpn") {
      writeSectionHead(report, "openvpn.log (tail)",
                       "tail -n " + std::to_string(kOpenVpnTailLines) + " " +
                           (folder_ / "openvpn*.log").string() + " (newest)");
      // The tail is read in this process; the `tail` command line above is only a label and is not
      // run.
      writeResult(report, openVpnLogTail(folder_));
    }
    report.line(kHeavyRule);
    report.line("");
    report.flush();
    qDebug().noquote() << "wrote" << QString::fromStdString(file.string());
  } catch (...) {
    qDebug().noquote() << "diagnostic threw:"
                       << QString::fromStdString(describeException(std::current_exception()));
  }
}

}  // namespace korvanta::app
