// The shell completion files against the CLI's own help: every command and option the
// CLI has is offered, and nothing is offered that the CLI does not have.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/integration/support/child_process.h"

namespace {

using korvanta::test_support::runCommand;

const std::string kCli = std::string(KORVANTA_BINARY_DIR) + "/cli/korvanta-cli";
const std::string kCompletions = std::string(KORVANTA_TEST_DATA_DIR) + "/../cli/completions/";

// A file that cannot be opened gives an empty string, not an error; the test checks for that
// before it compares anything.
std::string readFile(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

struct Help {
  std::vector<std::string> commands;  // listed under "Subcommands:"
  std::set<std::string> options;      // long options, without the dashes
};

// Runs the tool with the given command path and --help, then reads the indented lines under each
// heading. For {"subscription"} it runs "korvanta-cli subscription --help".
Help helpOf(std::vector<std::string> path) {
  std::vector<std::string> argv{kCli};
  argv.insert(argv.end(), path.begin(), path.end());
  argv.push_back("--help");
  const auto result = runCommand(argv, std::chrono::seconds(20));
  EXPECT_TRUE(result.succeeded()) << result.describe();
  Help help;
  std::istringstream lines(result.out);
  std::string line;
  bool inCommands = false;
  const std::regex longOption("--([a-z][a-z0-9-]*)");
  while (std::getline(lines, line)) {
    // A line without indentation is a heading or a blank and ends the section before it; rfind at
    // position 0 is a test for the prefix.
    if (line.empty() || line[0] != ' ') {
      inCommands = line.rfind("Subcommands:", 0) == 0;
      continue;
    }
    std::istringstream words(line);
    std::string first;
    words >> first;
    if (inCommands) {
      help.commands.push_back(first);
    } else if (first.rfind('-', 0) == 0) {
      // Only the first word is searched, so an option mentioned in a description is not taken for
      // one of this command. A word like "-h,--help" gives "help".
      for (std::sregex_iterator it(first.begin(), first.end(), longOption), end; it != end; ++it)
        help.options.insert((*it)[1]);
    }
  }
  return help;
}

// Every command path with its options, from the top.
void collect(const std::vector<std::string>& path, std::vector<std::string>& commands,
             std::set<std::string>& options) {
  const Help help = helpOf(path);
  options.insert(help.options.begin(), help.options.end());
  for (const std::string& command : help.commands) {
    // Bare names are stored, not paths: "subscription" and its "list" become two entries. The
    // recursion ends at a command whose help lists no subcommands.
    commands.push_back(command);
    std::vector<std::string> deeper = path;
    deeper.push_back(command);
    collect(deeper, commands, options);
  }
}

bool hasWord(const std::string& text, const std::string& word) {
  // The hyphen counts as part of a word, so "list" is not found inside "list-all". The word goes
  // into the pattern unescaped and must hold no regex characters.
  return std::regex_search(text, std::regex("(^|[^a-z0-9-])" + word + "($|[^a-z0-9-])"));
}

TEST(CliCompletion, FilesOfferExactlyWhatTheCliHas) {
  std::vector<std::string> commands;
  std::set<std::string> options;
  collect({}, commands, options);
  // Without this, help text in a changed layout would give empty lists, and the loops below would
  // pass without checking anything.
  ASSERT_GT(commands.size(), 10u) << "the help could not be read";
  options.erase("help");  // offered as -h/--help by every file, not per command

  struct Shell {
    const char* file;
    std::string optionForm;  // how a long option is written in the file
  };
  // The two files spell the same option differently: "--name" for bash, "-l name" for fish.
  for (const Shell& shell : {Shell{"korvanta-cli.bash", "--"}, Shell{"korvanta-cli.fish", "-l "}}) {
    SCOPED_TRACE(shell.file);
    const std::string text = readFile(kCompletions + shell.file);
    ASSERT_FALSE(text.empty());
    if (shell.optionForm == "--") {
      // With -n bash parses the script without running it, so a syntax error shows up here and not
      // in a user's shell.
      const auto syntax = runCommand({"/bin/bash", "-n", kCompletions + shell.file},
                                     std::chrono::seconds(20));
      EXPECT_TRUE(syntax.succeeded()) << syntax.describe() << syntax.err;
    }
    for (const std::string& command : commands)
      EXPECT_TRUE(hasWord(text, command)) << "command not offered: " << command;
    for (const std::string& option : options)
      EXPECT_NE(text.find(shell.optionForm + option), std::string::npos)
          << "option not offered: --" << option;

    // Nothing the CLI lacks.
    const std::regex offered(shell.optionForm == "--" ? "--([a-z][a-z0-9-]*)"
                                                      : "-l ([a-z][a-z0-9-]*)");
    // The opposite direction: options are read out of the file and looked up in the help. "help"
    // was erased from the set above, so it has to be allowed by name.
    for (std::sregex_iterator it(text.begin(), text.end(), offered), end; it != end; ++it) {
      const std::string option = (*it)[1];
      EXPECT_TRUE(option == "help" || options.count(option)) << "offered but unknown: --" << option;
    }
  }
}

}  // namespace

