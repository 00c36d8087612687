#include "runner/vpn/openvpn_profile_lines.h"

namespace korvanta {

namespace {

constexpr std::size_t kMaxWords = 16;
constexpr std::string_view kConnectionTag = "connection";

// OpenVPN's notion of white space: isspace() in the C locale, plus the end of the text.
bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r' || c == '\0';
}

// True when the line, after leading white space, starts with "</tag>": OpenVPN ends a
// block there and ignores the rest of the line.
bool closesBlock(std::string_view line, std::string_view tag) {
  std::size_t at = 0;
  while (at < line.size() && isBlank(line[at])) ++at;
  const std::string closing = "</" + std::string(tag) + ">";
  return line.substr(at).substr(0, closing.size()) == closing;
}

// "--up" is read as "up" (but "--" stays "--").
void dropDoubleDash(std::string& word) {
  if (word.size() >= 3 && word.compare(0, 2, "--") == 0) word.erase(0, 2);
}

// A block opens on a line whose only word looks like "<tag>".
std::optional<std::string> openedBlock(const std::vector<std::string>& words) {
  if (words.size() != 1) return std::nullopt;
  const std::string& word = words.front();
  if (word.size() < 2 || word.front() != '<' || word.back() != '>') return std::nullopt;
  return word.substr(1, word.size() - 2);
}

}  // namespace

std::optional<std::vector<std::string>> SplitProfileWords(std::string_view line) {
  enum class State { Between, Plain, DoubleQuoted, SingleQuoted };
  std::vector<std::string> words;
  std::string word;
  State state = State::Between;
  bool escaped = false;
  // OpenVPN reads the line with its line feed and then its terminating NUL; both end
  // a plain word.
  std::string text(line);
  text += '\n';
  text += '\0';
  for (const char c : text) {
    if (!escaped && c == '\\' && state != State::SingleQuoted) {
      escaped = true;
      continue;
    }
    bool stored = false;
    bool done = false;
    switch (state) {
      case State::Between:
        if (isBlank(c)) break;  // also an escaped blank
        if (c == '#' || c == ';') return words;
        if (!escaped && c == '"') {
          state = State::DoubleQuoted;
        } else if (!escaped && c == '\'') {
          state = State::SingleQuoted;
        } else {
          word += c;
          stored = true;
          state = State::Plain;
        }
        break;
      case State::Plain:
        if (!escaped && isBlank(c)) {
          done = true;
        } else if (c != '\0') {
          word += c;
          stored = true;
        }
        break;
      case State::DoubleQuoted:
        if (!escaped && c == '"') {
          done = true;
        } else if (c != '\0') {
          word += c;
          stored = true;
        }
        break;
      case State::SingleQuoted:
        if (c == '\'') {
          done = true;
        } else if (c != '\0') {
          word += c;
          stored = true;
        }
        break;
    }
    if (escaped && stored && !(c == '\\' || c == '"' || isBlank(c))) return std::nullopt;
    escaped = false;
    if (done) {
      words.push_back(std::move(word));
      word.clear();
      state = State::Between;
      if (words.size() >= kMaxWords) return words;
    }
  }
  if (state != State::Between) return std::nullopt;
  return words;
}

std::vector<ProfileLine> ReadProfileLines(std::string_view profile) {
  std::vector<ProfileLine> lines;
  std::optional<std::string> block;       // the open block at the top level
  std::optional<std::string> innerBlock;  // the open block inside <connection>

  std::size_t start = 0;
  std::size_t number = 0;
  while (start < profile.size()) {
    std::size_t end = profile.find('\n', start);
    if (end == std::string_view::npos) end = profile.size();
    ProfileLine line;
    line.text = profile.substr(start, end - start);
    line.number = ++number;
    start = end + 1;

    const bool inConnection = block && *block == kConnectionTag;
    line.inConnection = inConnection;
    // The length counts as OpenVPN reads it, the mark included.
    const bool tooLong = line.text.size() > kMaxProfileLineBytes;
    // OpenVPN skips a byte-order mark at the start of its configuration file.
    if (number == 1 && line.text.starts_with(kByteOrderMark))
      line.text.remove_prefix(kByteOrderMark.size());
    if (tooLong || line.text.find('\0') != std::string_view::npos) {
      line.kind = ProfileLine::Kind::Unreadable;
      lines.push_back(std::move(line));
      continue;
    }

    // Inside <connection> its own end comes first: OpenVPN cuts the block there before
    // it reads the block's lines as directives.
    if (block && (!inConnection || closesBlock(line.text, *block))) {
      if (closesBlock(line.text, *block)) {
        line.kind = ProfileLine::Kind::BlockClose;
        line.block = *block;
        line.inConnection = false;
        block.reset();
        innerBlock.reset();
      } else {
        line.kind = ProfileLine::Kind::BlockData;
        line.block = *block;
      }
      lines.push_back(std::move(line));
      continue;
    }
    if (innerBlock) {
      line.block = *innerBlock;
      if (closesBlock(line.text, *innerBlock)) {
        line.kind = ProfileLine::Kind::BlockClose;
        innerBlock.reset();
      } else {
        line.kind = ProfileLine::Kind::BlockData;
      }
      lines.push_back(std::move(line));
      continue;
    }

    std::optional<std::vector<std::string>> words = SplitProfileWords(line.text);
    if (!words) {
      line.kind = ProfileLine::Kind::Unreadable;
    } else if (words->empty()) {
      line.kind = ProfileLine::Kind::Blank;
    } else {
      dropDoubleDash(words->front());
      if (std::optional<std::string> tag = openedBlock(*words)) {
        line.kind = ProfileLine::Kind::BlockOpen;
        line.block = *tag;
        (inConnection ? innerBlock : block) = std::move(*tag);
      } else {
        line.kind = ProfileLine::Kind::Directive;
        line.words = std::move(*words);
      }
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

}  // namespace korvanta
