#pragma once

// Edits the entries of one group in the text of a KDE configuration file (kioslaverc)
// while leaving every other line exactly as it was. Values are taken and given in
// their stored (escaped) form, so what is read can be written back unchanged.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvanta {

class KConfigText {
 public:
  explicit KConfigText(std::string_view text);

  // The entry's value in `group` (the last one when the key repeats).
  std::optional<std::string> value(std::string_view group, std::string_view key) const;
  // Rewrites every line of the entry in `group`, or adds one (and the group) when missing.
  void setValue(std::string_view group, std::string_view key, std::string_view value);
  void removeValue(std::string_view group, std::string_view key);
  // Drops the group's header when no entry is left under it, with the blank lines that
  // separated it, so a group this code added leaves no trace once emptied again.
  void removeGroupIfEmpty(std::string_view group);
  bool empty() const;

  std::string text() const;

 private:
  struct Entry {
    std::string key;
    std::string value;
  };
  // The entry a line holds, when it is one (not a header, comment or blank line).
  static std::optional<Entry> entryOf(std::string_view line);
  static std::optional<std::string> headerOf(std::string_view line);
  // For each line, whether it lies inside one of `group`'s sections (headers excluded).
  std::vector<bool> linesIn(std::string_view group) const;

  std::vector<std::string> lines_;
  bool endsWithNewline_ = true;
};

}  // namespace korvanta
