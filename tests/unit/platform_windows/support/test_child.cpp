// A child for the process launcher's tests. The first argument says what it does:
//   args ...         prints each following argument as CommandLineToArgvW reads it, one per
//                    line between brackets
//   out-err          one line on standard output, one on standard error
//   exit N           ends with exit code N
//   bulk N           prints N bytes (more than the pipe holds, for a reader to drain)
//   input            reads standard input to its end and prints how many bytes came
//   cwd              prints its working folder
//   sleep            waits until it is ended
//   spawn-sleeper    starts "sleep" through the launcher, prints its pid, then waits
#include <windows.h>
#include <shellapi.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "runner/platform/windows/process_launcher.h"
#include "runner/platform/windows/win_text.h"

namespace {

void print(HANDLE to, const std::string& text) {
  DWORD written = 0;
  WriteFile(to, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

void out(const std::string& text) { print(GetStdHandle(STD_OUTPUT_HANDLE), text); }

std::vector<std::string> arguments() {
  int count = 0;
  wchar_t** list = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> result;
  for (int i = 0; i < count; ++i) result.push_back(korvanta::win::Narrow(list[i]));
  LocalFree(list);
  return result;
}

std::string selfPath() {
  std::wstring path(32768, L'\0');
  path.resize(GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
  return korvanta::win::Narrow(path);
}

}  // namespace

int main() {
  const std::vector<std::string> args = arguments();
  if (args.size() < 2) return 100;
  const std::string& mode = args[1];
  if (mode == "args") {
    for (std::size_t i = 2; i < args.size(); ++i) out("[" + args[i] + "]\n");
    return 0;
  }
  if (mode == "out-err") {
    out("to stdout\n");
    print(GetStdHandle(STD_ERROR_HANDLE), "to stderr\n");
    return 0;
  }
  if (mode == "exit" && args.size() > 2) return std::atoi(args[2].c_str());
  if (mode == "bulk" && args.size() > 2) {
    out(std::string(static_cast<std::size_t>(std::atoll(args[2].c_str())), 'x'));
    return 0;
  }
  if (mode == "input") {
    std::size_t total = 0;
    char buffer[256];
    DWORD got = 0;
    const HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    while (in != nullptr && ReadFile(in, buffer, sizeof buffer, &got, nullptr) && got > 0) total += got;
    out("input " + std::to_string(total) + "\n");
    return 0;
  }
  if (mode == "cwd") {
    std::wstring folder(32768, L'\0');
    folder.resize(GetCurrentDirectoryW(static_cast<DWORD>(folder.size()), folder.data()));
    out(korvanta::win::Narrow(folder) + "\n");
    return 0;
  }
  if (mode == "sleep") {
    Sleep(INFINITE);
    return 0;
  }
  if (mode == "spawn-sleeper") {
    korvanta::WindowsProcessLauncher launcher;
    korvanta::SysStatus error;
    // Kept alive until this process is ended from outside.
    static std::unique_ptr<korvanta::ChildProcess> sleeper =
        launcher.spawn({selfPath(), {"sleep"}, "", false}, error);
    if (!sleeper) return 101;
    out(std::to_string(sleeper->pid()) + "\n");
    Sleep(INFINITE);
    return 0;
  }
  return 100;
}
