/*
 * Reads a command's whole input into one string, from standard input for an empty path or "-",
 * else from a file in binary mode, which keeps its line ends unchanged.
 */
#include "cli/cli_io.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>

namespace korvanta::cli {

std::optional<std::string> readInput(const std::string& path) {
  if (path.empty() || path == "-") {
    std::ostringstream all;
    all << std::cin.rdbuf();
    return all.str();
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::cerr << "korvanta-cli: cannot read " << path << ": " << std::strerror(errno) << "\n";
    return std::nullopt;
  }
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace korvanta::cli
