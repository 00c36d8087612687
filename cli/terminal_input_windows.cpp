#include "cli/terminal_input.h"

#include <windows.h>
#include <io.h>

#include <cstdio>

namespace korvanta::cli {

struct TypedTextHidden::Saved {
  HANDLE console = nullptr;
  DWORD mode = 0;
};

namespace {

// The console behind standard input and its mode; false when there is none. _isatty alone
// also says yes for the NUL device, which nobody types into and has no mode to change.
bool consoleInput(HANDLE& console, DWORD& mode) {
  if (::_isatty(::_fileno(stdin)) == 0) return false;
  console = ::GetStdHandle(STD_INPUT_HANDLE);
  return console != INVALID_HANDLE_VALUE && console != nullptr && ::GetConsoleMode(console, &mode);
}

}  // namespace

bool stdinIsTerminal() {
  HANDLE console = nullptr;
  DWORD mode = 0;
  return consoleInput(console, mode);
}

TypedTextHidden::TypedTextHidden() {
  HANDLE console = nullptr;
  DWORD mode = 0;
  if (!consoleInput(console, mode)) return;
  saved_ = std::make_unique<Saved>(Saved{console, mode});
  ::SetConsoleMode(console, mode & ~static_cast<DWORD>(ENABLE_ECHO_INPUT));
}

TypedTextHidden::~TypedTextHidden() {
  if (saved_) ::SetConsoleMode(saved_->console, saved_->mode);
}

}  // namespace korvanta::cli
