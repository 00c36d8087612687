#pragma once
// A private folder (mode 0700, from mkdtemp; on Windows a fresh folder in the user's own
// temporary folder) that is removed with everything in it when the owner goes away,
// however the test ends.
#include <stdlib.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

namespace korvanta::test_support {

class TempDir {
 public:
  explicit TempDir(std::string_view prefix = "korvanta-test-") : path_(make(prefix)) {}
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
#ifdef _WIN32
  static std::filesystem::path make(std::string_view prefix) {
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
      const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                           (std::string(prefix) + std::to_string(random()));
      if (std::filesystem::create_directory(folder)) return folder;
    }
    throw std::runtime_error("cannot make a temporary folder");
  }
#else
  static std::filesystem::path make(std::string_view prefix) {
    std::string pattern =
        (std::filesystem::temp_directory_path() / (std::string(prefix) + "XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr)
      throw std::system_error(errno, std::generic_category(), "mkdtemp " + pattern);
    return pattern;
  }
#endif

  std::filesystem::path path_;
};

inline void writeFile(const std::filesystem::path& file, std::string_view content) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << content;
  if (!out.flush()) throw std::runtime_error("cannot write " + file.string());
}

// The whole file, or "" when it cannot be read (a log that was never created).
inline std::string readFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace korvanta::test_support
