#pragma once
// Standard input when a person types into it: whether it is a terminal (a console on
// Windows), and hiding what is typed there, for a password. One file per system.
#include <memory>

namespace korvanta::cli {

bool stdinIsTerminal();

// The terminal stops showing typed characters until this goes away, then shows them again
// as it did before. Does nothing when standard input is no terminal.
class TypedTextHidden {
 public:
  TypedTextHidden();
  ~TypedTextHidden();
  TypedTextHidden(const TypedTextHidden&) = delete;
  TypedTextHidden& operator=(const TypedTextHidden&) = delete;

 private:
  struct Saved;  // the terminal's settings from before
  std::unique_ptr<Saved> saved_;
};

}  // namespace korvanta::cli
