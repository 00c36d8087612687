/*
 * Switches terminal echo off through termios while an object lives, keeping the earlier settings
 * for its destructor.
 */
#include "cli/terminal_input.h"

#include <termios.h>
#include <unistd.h>

namespace korvanta::cli {

struct TypedTextHidden::Saved {
  termios settings{};
};

bool stdinIsTerminal() { return ::isatty(STDIN_FILENO) == 1; }

TypedTextHidden::TypedTextHidden() {
  if (!stdinIsTerminal()) return;
  saved_ = std::make_unique<Saved>();
  ::tcgetattr(STDIN_FILENO, &saved_->settings);
  termios quiet = saved_->settings;
  quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
}

TypedTextHidden::~TypedTextHidden() {
  // A null saved_ means there was no terminal to change; TCSAFLUSH also discards unread input.
  if (saved_) ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_->settings);
}

}  // namespace korvanta::cli
