// korvanta-helper.exe: the VPN service (dispatcher, backends, tunnel network) as a Windows
// service running as LocalSystem. The window and korvanta-cli, running as the user, reach
// it on a named pipe; it serves LocalSystem, administrators and interactive users running
// Korvanta's own programs (those beside it).
//   korvanta-helper --install | --uninstall | --console [--pipe NAME] [--core-dir DIR]
//                   [--state-dir DIR] [--probe-host HOST] [--ping-target ADDRESS]
// Without --console it expects to be started by the service control manager.
#include <windows.h>

#include <CLI/CLI.hpp>
#include <cstdio>
#include <filesystem>
#include <mutex>

#include "runner/helper/helper_paths.h"
#include "runner/helper/helper_run.h"
#include "runner/helper/windows/service_control.h"
#include "runner/platform/exe_directory.h"
#include "runner/platform/windows/win_text.h"
#include "runner/vpn/vpn_host_settings.h"

using namespace korvanta;

namespace {

// Filled by wmain before the service dispatcher starts, because serviceMain takes its settings
// from here and ignores its own arguments.
HelperOptions gOptions;
// Points at the local HelperRun of serviceMain or wmain while it serves, so the control handlers
// can stop it. It is null otherwise, and is reset before that object is destroyed.
HelperRun* gRunning = nullptr;
std::mutex gLogMutex;
std::filesystem::path gLogFile;  // as a service, where the log lines go
SERVICE_STATUS_HANDLE gStatusHandle = nullptr;

// Control handlers and the serving thread both log, so the mutex keeps their lines whole. The file
// is opened for each line in binary append mode, hence the explicit \r\n; if it cannot be opened,
// the line goes to stderr only.
void logLine(const std::string& line) {
  std::lock_guard<std::mutex> lock(gLogMutex);
  std::fprintf(stderr, "korvanta-helper: %s\n", line.c_str());
  std::fflush(stderr);
  if (gLogFile.empty()) return;
  if (FILE* file = _wfopen(gLogFile.c_str(), L"ab")) {
    std::fprintf(file, "%s\r\n", line.c_str());
    std::fclose(file);
  }
}

// Needs gStatusHandle, so serviceMain registers the control handler first. A nonzero exitCode is
// reported as service-specific: 1 becomes ERROR_SERVICE_SPECIFIC_ERROR with 1 in
// dwServiceSpecificExitCode.
void reportStatus(DWORD state, DWORD exitCode = NO_ERROR) {
  SERVICE_STATUS status{};
  status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
  status.dwCurrentState = state;
  // Stop and shutdown are accepted only while running, so the service manager sends neither during
  // the start or a stop already under way.
  status.dwControlsAccepted = state == SERVICE_RUNNING ? SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_SHUTDOWN : 0;
  status.dwWin32ExitCode = exitCode == 0 ? NO_ERROR : ERROR_SERVICE_SPECIFIC_ERROR;
  status.dwServiceSpecificExitCode = exitCode;
  // Pending states ask the service manager to allow 15000 ms for the next report; settled states
  // need no hint.
  status.dwWaitHint = state == SERVICE_RUNNING || state == SERVICE_STOPPED ? 0 : 15000;
  SetServiceStatus(gStatusHandle, &status);
}

// Reports the pending stop before asking the helper to stop, so the manager knows at once that the
// request was taken. The final SERVICE_STOPPED comes from serviceMain after run returns.
DWORD WINAPI serviceControl(DWORD control, DWORD, void*, void*) {
  if (control == SERVICE_CONTROL_STOP || control == SERVICE_CONTROL_SHUTDOWN) {
    reportStatus(SERVICE_STOP_PENDING);
    logLine(control == SERVICE_CONTROL_STOP ? "stopping on the service manager's request"
                                            : "stopping: the system shuts down");
    if (gRunning != nullptr) gRunning->stop();
    return NO_ERROR;
  }
  // Interrogation must be answered with NO_ERROR even though nothing is done; other controls are
  // declared unsupported.
  return control == SERVICE_CONTROL_INTERROGATE ? NO_ERROR : ERROR_CALL_NOT_IMPLEMENTED;
}

void WINAPI serviceMain(DWORD, wchar_t**) {
  gStatusHandle = RegisterServiceCtrlHandlerExW(kHelperServiceName, serviceControl, nullptr);
  if (gStatusHandle == nullptr) return;
  reportStatus(SERVICE_START_PENDING);
  // Set before the HelperRun exists, so everything it logs also reaches the file. In console mode
  // the path stays empty and logging goes to stderr alone.
  gLogFile = gOptions.stateDir / "helper.log";
  HelperRun helper(logLine);
  gRunning = &helper;
  reportStatus(SERVICE_RUNNING);
  const int status = helper.run(gOptions);
  gRunning = nullptr;
  logLine(status == 0 ? "stopped" : "could not start");
  // Comes last, since the process may be ended once the service manager has been told that the
  // service stopped.
  reportStatus(SERVICE_STOPPED, static_cast<DWORD>(status));
}

// Runs on a thread the system creates. Returning TRUE marks the event as handled, so the default
// handler does not end the process and run can return normally in wmain.
BOOL WINAPI consoleControl(DWORD) {
  logLine("stopping on Ctrl+C");
  if (gRunning != nullptr) gRunning->stop();
  return TRUE;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> arguments;
  // CLI11's parse of a vector takes the arguments from its back, so they are stored in reverse,
  // without the program name.
  for (int i = argc - 1; i > 0; --i) arguments.push_back(win::Narrow(argv[i]));

  CLI::App app{"Korvanta's privileged helper: runs the VPN service for the window and "
               "korvanta-cli, which connect to it on a named pipe."};
  gOptions.socketPath = kDefaultHelperSocket;
  gOptions.stateDir = kDefaultHelperStateFolder;
  gOptions.probeHost = VpnHostSettings{}.probeHost;
  gOptions.pingTarget = VpnHostSettings{}.pingTarget;
  bool install = false;
  bool uninstall = false;
  bool console = false;
  app.add_flag("--install", install, "register and start the Windows service (as an administrator)");
  app.add_flag("--uninstall", uninstall, "stop and remove the Windows service");
  app.add_flag("--console", console, "serve in this console until Ctrl+C instead of as a service");
  app.add_option("--pipe", gOptions.socketPath, "the named pipe to serve on")->capture_default_str();
  app.add_option("--core-dir", gOptions.coreDir, "the folder of the cores (default: this program's)");
  app.add_option("--state-dir", gOptions.stateDir, "configurations, logs and crash records")
      ->capture_default_str();
  app.add_option("--probe-host", gOptions.probeHost, "the host whose resolution proves DNS through the tunnel")
      ->capture_default_str();
  app.add_option("--ping-target", gOptions.pingTarget,
                 "the address whose echo replies prove that an OpenVPN tunnel carries traffic")
      ->capture_default_str();
  try {
    app.parse(arguments);
  } catch (const CLI::ParseError& e) {
    // Asking for --help also arrives here as an exception; exit prints the matching text and
    // returns the exit code, 0 for help.
    return app.exit(e);
  }
  // Only Korvanta's programs, which lie beside the helper, may use it.
  gOptions.access.programFolder = ExeDirectory();

  std::string error;
  if (install || uninstall) {
    // The service starts with the options given here beside --install.
    std::wstring serviceArguments;
    for (const CLI::Option* option : app.get_options()) {
      const std::string name = option->get_name();
      // Keeps only named options that were actually given and take a value. Flags such as
      // --install expect no value, so they do not end up in the service's own command line.
      if (option->count() == 0 || option->get_expected_min() == 0 || name.rfind("--", 0) != 0) continue;
      std::string value = option->as<std::string>();
      // Each value is wrapped in double quotes below, so a quote inside it would end the argument
      // early.
      if (value.find('"') != std::string::npos) {
        logLine(name + " may not contain a double quote");
        return 1;
      }
      // Backslashes before the closing quote are doubled, or the quote would be taken as text.
      const std::size_t lastOther = value.find_last_not_of('\\');
      value.append(lastOther == std::string::npos ? value.size() : value.size() - lastOther - 1, '\\');
      serviceArguments += win::Widen(name + " \"" + value + "\" ");
    }
    // When both flags are given, --install wins.
    const bool done = install ? InstallHelperService(serviceArguments, error) : UninstallHelperService(error);
    if (!done) logLine(error);
    else logLine(install ? "the Korvanta helper service is registered and running" : "the Korvanta helper service is removed");
    return done ? 0 : 1;
  }
  if (console) {
    HelperRun helper(logLine);
    gRunning = &helper;
    // Installed after gRunning is set, so an early Ctrl+C finds the helper to stop.
    SetConsoleCtrlHandler(consoleControl, TRUE);
    const int status = helper.run(gOptions);
    gRunning = nullptr;
    logLine(status == 0 ? "stopped" : "could not start");
    return status;
  }
  SERVICE_TABLE_ENTRYW services[] = {{const_cast<wchar_t*>(kHelperServiceName), serviceMain},
                                     {nullptr, nullptr}};
  // Blocks while the service runs: the system calls serviceMain on another thread and delivers
  // controls on this one. It fails at once when the program was started by hand, which the code
  // below tells apart to suggest the right flags.
  if (!StartServiceCtrlDispatcherW(services)) {
    const DWORD code = GetLastError();
    if (code == ERROR_FAILED_SERVICE_CONTROLLER_CONNECT)
      logLine("not started by the service control manager: run with --install to register the "
              "service, or --console to serve in this console");
    else
      logLine(win::FormatCodeError("cannot reach the service control manager", code));
    return 1;
  }
  return 0;
}
