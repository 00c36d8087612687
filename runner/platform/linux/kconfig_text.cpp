/*
 * Edits KConfig-style text in place while leaving the lines it does not touch as they were. The
 * constructor splits the text into lines, the editing methods work on that list, and text() joins
 * it again. Lines are interpreted afresh on each call through headerOf and entryOf, so no index
 * has to be kept in step with the edits. A group may appear in several sections, and lookups and
 * edits take them together.
 */
#include "runner/platform/linux/kconfig_text.h"

#include <algorithm>

namespace korvanta {

namespace {

// Strips "\r" too, so files with CRLF line ends still match headers and keys.
std::string_view trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

bool isBlank(std::string_view line) { return trim(line).empty(); }

}  // namespace

KConfigText::KConfigText(std::string_view text) {
  if (text.empty()) return;
  endsWithNewline_ = text.back() == '\n';
  // Without this, "a\n" would give a second, empty line; the flag remembers the newline for
  // text().
  if (endsWithNewline_) text.remove_suffix(1);
  std::size_t start = 0;
  for (;;) {
    const auto end = text.find('\n', start);
    lines_.emplace_back(text.substr(start, end == std::string_view::npos ? text.npos : end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
}

// Only the outer brackets go, so a nested header "[a][b]" is the group "a][b", and callers have to
// name it that way.
std::optional<std::string> KConfigText::headerOf(std::string_view line) {
  const auto trimmed = trim(line);
  if (trimmed.size() < 2 || trimmed.front() != '[' || trimmed.back() != ']') return std::nullopt;
  return std::string(trimmed.substr(1, trimmed.size() - 2));
}

std::optional<KConfigText::Entry> KConfigText::entryOf(std::string_view line) {
  const auto trimmed = trim(line);
  if (trimmed.empty() || trimmed.front() == '#' || trimmed.front() == '[') return std::nullopt;
  // Split at the first "=", so "a=b=c" is key "a" with value "b=c".
  const auto equals = trimmed.find('=');
  if (equals == std::string_view::npos) return std::nullopt;
  return Entry{std::string(trim(trimmed.substr(0, equals))),
               std::string(trim(trimmed.substr(equals + 1)))};
}

// Marks the lines under each section with this header. Header lines themselves and lines before
// the first header stay false.
std::vector<bool> KConfigText::linesIn(std::string_view group) const {
  std::vector<bool> inside(lines_.size(), false);
  bool current = false;
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    if (const auto header = headerOf(lines_[i])) {
      current = *header == group;
      continue;
    }
    inside[i] = current;
  }
  return inside;
}

std::optional<std::string> KConfigText::value(std::string_view group, std::string_view key) const {
  const auto inside = linesIn(group);
  std::optional<std::string> found;
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    if (!inside[i]) continue;
    // No early exit: when a key is repeated, the last one wins.
    if (auto entry = entryOf(lines_[i]); entry && entry->key == key) found = entry->value;
  }
  return found;
}

void KConfigText::setValue(std::string_view group, std::string_view key, std::string_view value) {
  const std::string line = std::string(key) + "=" + std::string(value);
  const auto inside = linesIn(group);
  bool replaced = false;
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    if (!inside[i]) continue;
    if (auto entry = entryOf(lines_[i]); entry && entry->key == key) {
      // Each duplicate is rewritten, so whichever one a reader picks has the new value.
      lines_[i] = line;
      replaced = true;
    }
  }
  if (replaced) return;

  // After the last entry of the group's first section, else right after its header.
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    const auto header = headerOf(lines_[i]);
    if (!header || *header != group) continue;
    std::size_t at = i + 1;
    for (std::size_t j = i + 1; j < lines_.size() && !headerOf(lines_[j]); ++j) {
      // Trailing blank lines stay behind the new entry: in "[g]", "a=1", "", "[h]" it goes to
      // index 2, before the blank line.
      if (!isBlank(lines_[j])) at = j + 1;
    }
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at), line);
    return;
  }
  if (!lines_.empty() && !isBlank(lines_.back())) lines_.emplace_back();
  lines_.push_back("[" + std::string(group) + "]");
  lines_.push_back(line);
  // A newly added group ends with a newline even if the text had none.
  endsWithNewline_ = true;
}

// Removes duplicates in all sections of the group but keeps the headers; removeGroupIfEmpty drops
// those.
void KConfigText::removeValue(std::string_view group, std::string_view key) {
  const auto inside = linesIn(group);
  std::vector<std::string> kept;
  kept.reserve(lines_.size());
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    if (inside[i]) {
      if (auto entry = entryOf(lines_[i]); entry && entry->key == key) continue;
    }
    // Moving out of lines_ is fine because `inside` is already computed and the list is replaced
    // below.
    kept.push_back(std::move(lines_[i]));
  }
  lines_ = std::move(kept);
}

// Each section of the group is judged alone. A comment counts as content and keeps its section.
void KConfigText::removeGroupIfEmpty(std::string_view group) {
  for (std::size_t i = 0; i < lines_.size();) {
    const auto header = headerOf(lines_[i]);
    if (!header || *header != group) {
      ++i;
      continue;
    }
    std::size_t end = i + 1;
    bool hasContent = false;
    for (; end < lines_.size() && !headerOf(lines_[end]); ++end) {
      if (!isBlank(lines_[end])) hasContent = true;
    }
    if (hasContent) {
      i = end;
      continue;
    }
    std::size_t begin = i;
    // A section at the end of the file also takes the blank lines that led up to it.
    if (end == lines_.size()) {
      while (begin > 0 && isBlank(lines_[begin - 1])) --begin;
    }
    lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(begin),
                 lines_.begin() + static_cast<std::ptrdiff_t>(end));
    // The next header, if there is one, has moved to this index, so it must not be skipped.
    i = begin;
  }
}

bool KConfigText::empty() const {
  return std::all_of(lines_.begin(), lines_.end(), [](const std::string& l) { return isBlank(l); });
}

// Without edits this returns the constructor's input byte for byte. With no lines left the result
// is empty, whatever the newline flag says.
std::string KConfigText::text() const {
  std::string out;
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    out += lines_[i];
    if (i + 1 < lines_.size() || endsWithNewline_) out += '\n';
  }
  return out;
}

}  // namespace korvanta
