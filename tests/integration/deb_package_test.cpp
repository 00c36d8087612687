// The Debian package that `cpack -G DEB` makes from this build folder, as a user would get
// it: the files it installs and how they fit together, its control fields and maintainer
// scripts, and lintian's verdict. Built into a temporary folder, never installed.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/integration/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using korvanta::test_support::CommandResult;
using korvanta::test_support::readFile;
using korvanta::test_support::runCommand;
using korvanta::test_support::TempDir;

// Builds the Debian package once for all the tests, unpacks it beside the package file and
// inspects the result with dpkg-deb, regular expressions and lintian. The suite setup fills three
// shared pointers in order: the temporary folder, the package in it and the unpacked tree. The
// tests read the package through these and compare its parts with each other, such as the service
// file with the group file, or the QML imports with the dependencies. The time limit below applies
// to each command by itself, not to the whole suite.
constexpr auto kCommandTimeout = std::chrono::minutes(5);

// A newline at the end adds no empty last entry: "a\nb\n" gives two lines and an empty text none.
// The md5sums count below depends on this.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> result;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) result.push_back(line);
  return result;
}

// The package names of a Depends-style field, without versions or alternatives' bars.
std::set<std::string> packageNames(const std::string& field) {
  std::set<std::string> names;
  // The optional second group takes the version along with the name. Without it, "libc6 (>= 2.34)"
  // would give "2.34" as a second package name. Commas and bars match nothing and so separate the
  // names.
  static const std::regex name(R"(([a-z0-9][a-z0-9.+-]+)(\s*\([^)]*\))?)");
  for (auto it = std::sregex_iterator(field.begin(), field.end(), name); it != std::sregex_iterator(); ++it)
    names.insert((*it)[1]);
  return names;
}

class DebPackageTest : public ::testing::Test {
 protected:
  // Runs once for the suite because building the package is slow. A failed ASSERT leaves just this
  // function, and the steps after it are not done.
  static void SetUpTestSuite() {
    folder_ = new TempDir("korvanta-deb-");
    // The architecture is part of the package's file name, so it is asked from dpkg instead of
    // being fixed here.
    const CommandResult arch = runCommand({"/usr/bin/dpkg", "--print-architecture"}, kCommandTimeout);
    ASSERT_TRUE(arch.succeeded()) << arch.describe();
    // Uses the packaging configuration of the build folder, but -B sends the results to the
    // temporary folder.
    const CommandResult built =
        runCommand({KORVANTA_CPACK_COMMAND, "-G", "DEB", "--config",
                    (fs::path(KORVANTA_BINARY_DIR) / "CPackConfig.cmake").string(), "-B",
                    folder_->path().string()},
                   kCommandTimeout);
    ASSERT_TRUE(built.succeeded()) << built.describe() << "\n" << built.out;
    // Gives a name such as korvanta_<version>_amd64.deb. The version macro has to be a string
    // literal, as it is joined to its neighbours at compile time, and lines() removes the newline
    // that dpkg prints.
    deb_ = new fs::path(folder_->path() /
                        ("korvanta_" KORVANTA_VERSION "_" + lines(arch.out).at(0) + ".deb"));
    ASSERT_TRUE(fs::exists(*deb_)) << "cpack made no " << *deb_ << ":\n" << built.out;
    root_ = new fs::path(folder_->path() / "root");
    // The -x option just extracts the files: it runs no maintainer scripts and registers nothing
    // with dpkg.
    const CommandResult unpacked =
        runCommand({"/usr/bin/dpkg-deb", "-x", deb_->string(), root_->string()}, kCommandTimeout);
    ASSERT_TRUE(unpacked.succeeded()) << unpacked.describe();
  }
  static void TearDownTestSuite() {
    // Deleting a null pointer does nothing, so this also works after a setup that stopped early.
    delete root_;
    delete deb_;
    delete folder_;
  }
  void SetUp() override {
    if (deb_ == nullptr || !fs::exists(*root_)) GTEST_FAIL() << "the package was not built";
  }

  // Asked for a single field, dpkg-deb prints its value without the name. The first line is
  // returned, or an empty string if nothing is printed. EXPECT is used because ASSERT cannot
  // return from a function that has a result.
  static std::string field(const std::string& name) {
    const CommandResult result = runCommand({"/usr/bin/dpkg-deb", "-f", deb_->string(), name}, kCommandTimeout);
    EXPECT_TRUE(result.succeeded()) << result.describe();
    const auto all = lines(result.out);
    return all.empty() ? std::string() : all.front();
  }

  // Static because the suite setup is static and each test runs in its own fixture object.
  static TempDir* folder_;
  static fs::path* deb_;
  static fs::path* root_;
};

TempDir* DebPackageTest::folder_ = nullptr;
fs::path* DebPackageTest::deb_ = nullptr;
fs::path* DebPackageTest::root_ = nullptr;

TEST_F(DebPackageTest, InstallsTheProgramsTheHelperServiceAndTheDesktopFiles) {
  const CommandResult listing = runCommand({"/usr/bin/dpkg-deb", "-c", deb_->string()}, kCommandTimeout);
  ASSERT_TRUE(listing.succeeded()) << listing.describe();
  // path -> whether it must be an executable
  const std::vector<std::pair<std::string, bool>> expected = {
      {"/usr/bin/Korvanta", true},
      {"/usr/bin/korvanta-cli", true},
      {"/usr/sbin/korvanta-helper", true},
      {"/usr/lib/systemd/system/korvanta-helper.service", false},
      {"/usr/lib/sysusers.d/korvanta.conf", false},
      {"/usr/share/applications/korvanta.desktop", false},
      {"/usr/share/icons/hicolor/scalable/apps/korvanta.svg", false},
      {"/usr/share/bash-completion/completions/korvanta-cli", false},
      {"/usr/share/fish/vendor_completions.d/korvanta-cli.fish", false},
      {"/usr/share/doc/korvanta/copyright", false},
      {"/usr/share/doc/korvanta/changelog.gz", false},
      {"/usr/share/man/man1/Korvanta.1.gz", false},
      {"/usr/share/man/man1/korvanta-cli.1.gz", false},
      {"/usr/share/man/man8/korvanta-helper.8.gz", false},
  };
  // Collects the paths from the listing, so that the expected files can be looked up after every
  // line has been checked.
  std::set<std::string> files;
  for (const std::string& line : lines(listing.out)) {
    const auto dot = line.find(" ./");
    // Directory entries start with 'd' in the mode column and are skipped.
    if (dot == std::string::npos || line.front() == 'd') continue;
    // Skips the blank and the dot: " ./usr/bin/Korvanta" becomes "/usr/bin/Korvanta".
    const std::string path = line.substr(dot + 2);
    files.insert(path);
    EXPECT_NE(line.find(" root/root "), std::string::npos) << line;
    EXPECT_TRUE(path.starts_with("/usr/") && !path.starts_with("/usr/local/")) << path;
    // The cores are the user's to supply; test peers and stand-ins never ship.
    const std::string name = fs::path(path).filename().string();
    EXPECT_TRUE(name.find("xray") == std::string::npos && name.find("operator") == std::string::npos &&
                name.find("standin") == std::string::npos)
        << path;
  }
  // Files beyond this list are allowed as long as they pass the checks above.
  for (const auto& [path, executable] : expected) {
    EXPECT_TRUE(files.contains(path)) << path << " missing from:\n" << listing.out;
    struct stat info {};
    // The leading slash has to go: joining a path with an absolute one discards the left side, and
    // the test would then look at /usr on the machine itself.
    ASSERT_EQ(::stat((*root_ / path.substr(1)).c_str(), &info), 0) << path;
    // The mask removes the file type but keeps the setuid, setgid and sticky bits, so a program
    // with mode 04755 would fail.
    EXPECT_EQ(info.st_mode & 07777, executable ? 0755u : 0644u) << path;
  }

  // The unit starts the helper where the package puts it, serving the group the package
  // creates.
  const std::string unit = readFile(*root_ / "usr/lib/systemd/system/korvanta-helper.service");
  std::smatch exec;
  // Captures the program's path and the group given to it. [^\n]* keeps the match on one line, so
  // --group must follow on the ExecStart line itself.
  ASSERT_TRUE(std::regex_search(unit, exec, std::regex(R"(\nExecStart=(\S+)[^\n]*--group (\S+))"))) << unit;
  EXPECT_EQ(exec[1].str(), "/usr/sbin/korvanta-helper");
  const std::string sysusers = readFile(*root_ / "usr/lib/sysusers.d/korvanta.conf");
  // A line of type "g" in a sysusers file creates a group, and the name looked for is the one just
  // taken from the unit.
  EXPECT_TRUE(std::regex_search(sysusers, std::regex("(^|\n)g " + exec[2].str() + " ")))
      << "no group " << exec[2] << " in:\n" << sysusers;
  EXPECT_NE(unit.find("\nWantedBy=multi-user.target"), std::string::npos) << unit;

  // The launcher entry starts the packaged window and names the packaged icon.
  const std::string desktop = readFile(*root_ / "usr/share/applications/korvanta.desktop");
  // The newlines on both sides require the complete line, so extra arguments after the program
  // name would fail.
  EXPECT_NE(desktop.find("\nExec=Korvanta\n"), std::string::npos) << desktop;
  EXPECT_NE(desktop.find("\nIcon=korvanta\n"), std::string::npos) << desktop;

  // The unpacked programs start on the system's libraries alone.
  for (const char* program : {"usr/bin/korvanta-cli", "usr/sbin/korvanta-helper"}) {
    // Removing LD_LIBRARY_PATH keeps libraries from a developer's own folders from hiding a
    // missing one.
    const CommandResult help = runCommand(
        {"/usr/bin/env", "-u", "LD_LIBRARY_PATH", (*root_ / program).string(), "--help"}, kCommandTimeout);
    EXPECT_TRUE(help.succeeded()) << program << ": " << help.describe();
    EXPECT_NE(help.out.find("Usage:"), std::string::npos) << help.out;
  }
}

TEST_F(DebPackageTest, ControlFieldsNameTheRuntimeAndTheScriptsAreSound) {
  EXPECT_EQ(field("Package"), "korvanta");
  EXPECT_EQ(field("Version"), KORVANTA_VERSION);

  const std::set<std::string> depends = packageNames(field("Depends"));
  // Libraries found by dpkg-shlibdeps, and what the window loads by name: QML modules,
  // the SVG image plugin, the icon font.
  for (const char* package :
       {"libqt6core6", "libqt6gui6", "libqt6widgets6", "libqt6network6", "libqt6qml6", "libqt6quick6",
        "libqcoro6core0", "libqcoro6network0", "libqt6keychain1", "libnl-route-3-200", "libsystemd0",
        "qml6-module-qtquick-controls", "qml6-module-qtquick-layouts", "qml6-module-qtquick-templates",
        "qml6-module-qtquick-window", "qml6-module-qtqml-workerscript", "qml6-module-qt-labs-folderlistmodel",
        "libqt6svg6",
        "fonts-material-design-icons-iconfont"})
    EXPECT_TRUE(depends.contains(package)) << package << " not in Depends: " << field("Depends");
  // Every QML module the window's pages import that a Debian package provides.
  std::set<std::string> modules;
  // The second group is the module name. Imports of files or folders start with a quote and do not
  // match, and a version or alias after the name is left out.
  static const std::regex importLine(R"((^|\n)import\s+([A-Za-z][A-Za-z0-9_.]*))");
  for (const auto& entry : fs::recursive_directory_iterator(fs::path(KORVANTA_TEST_DATA_DIR) / "../app")) {
    if (entry.path().extension() != ".qml") continue;
    const std::string text = readFile(entry.path());
    for (auto it = std::sregex_iterator(text.begin(), text.end(), importLine); it != std::sregex_iterator(); ++it)
      if ((*it)[2] != "Korvanta") modules.insert((*it)[2]);
  }
  // Without this check, a wrong source folder would leave the loop below with nothing to test.
  ASSERT_TRUE(modules.contains("QtQuick.Controls")) << "no QML imports found under app/";
  std::size_t packaged = 0;
  for (const std::string& module : modules) {
    // QtQuick and QtQml themselves are inside their libraries and have no qmldir file.
    const std::string qmldir = "*/qt6/qml/" + std::regex_replace(module, std::regex("\\."), "/") + "/qmldir";
    const CommandResult owner = runCommand({"/usr/bin/dpkg", "-S", qmldir}, kCommandTimeout);
    if (!owner.succeeded()) continue;
    // The output starts like "package:amd64: /path", so the name ends at the first colon.
    const std::string package = owner.out.substr(0, owner.out.find_first_of(":"));
    EXPECT_TRUE(depends.contains(package)) << "the window imports " << module << " from " << package;
    ++packaged;
  }
  // Modules without an owning package are skipped above, so at least one must have been found for
  // the loop to prove anything.
  EXPECT_GT(packaged, 0u);
  // The package can be installed without OpenVPN, which is recommended and not required.
  EXPECT_FALSE(depends.contains("openvpn"));
  EXPECT_TRUE(packageNames(field("Recommends")).contains("openvpn")) << field("Recommends");

  // The control files go inside the unpacked tree, which is why the file count further down has to
  // leave this folder out.
  const fs::path control = *root_ / "DEBIAN";
  const CommandResult extracted =
      runCommand({"/usr/bin/dpkg-deb", "-e", deb_->string(), control.string()}, kCommandTimeout);
  ASSERT_TRUE(extracted.succeeded()) << extracted.describe();
  for (const char* script : {"postinst", "prerm", "postrm"}) {
    const fs::path path = control / script;
    ASSERT_TRUE(fs::exists(path)) << script;
    EXPECT_EQ(fs::status(path).permissions(), fs::perms(0755)) << script;
    // With -n the shell reads the script and reports syntax errors but runs none of it.
    const CommandResult syntax = runCommand({"/bin/sh", "-n", path.string()}, kCommandTimeout);
    EXPECT_TRUE(syntax.succeeded()) << script << ": " << syntax.describe();
    // Every unit a script handles is one the package ships.
    const std::string text = readFile(path);
    // Finds unit names written in single quotes; a name in another form is not checked.
    static const std::regex unitName(R"('([a-z0-9-]+\.service)')");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), unitName); it != std::sregex_iterator(); ++it)
      EXPECT_TRUE(fs::exists(*root_ / "usr/lib/systemd/system" / (*it)[1].str())) << script << ": " << (*it)[1];
  }
  // The group is created from the sysusers file the package ships.
  std::smatch sysusers;
  const std::string postinst = readFile(control / "postinst");
  ASSERT_TRUE(std::regex_search(postinst, sysusers, std::regex(R"(systemd-sysusers [^\n]*?(\S+\.conf))")))
      << postinst;
  EXPECT_TRUE(fs::exists(*root_ / "usr/lib/sysusers.d" / sysusers[1].str())) << sysusers[1];

  // md5sums lists every file, and each as it was unpacked.
  std::size_t files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(*root_))
    if (entry.is_regular_file() && !entry.path().string().starts_with(control.string())) ++files;
  // The count is needed besides the checksums: md5sum checks the files that are listed and says
  // nothing about a file missing from the list.
  EXPECT_EQ(lines(readFile(control / "md5sums")).size(), files);
  // The word "sh" after the script fills $0, so the tree is $1 and the list $2, and paths with
  // blanks need no further quoting. The cd is needed because the listed paths are relative to the
  // package root.
  const CommandResult sums = runCommand(
      {"/bin/sh", "-c", "cd \"$1\" && md5sum --check --quiet \"$2\"", "sh", root_->string(), (control / "md5sums").string()},
      kCommandTimeout);
  EXPECT_TRUE(sums.succeeded()) << sums.describe() << sums.out;
}

TEST_F(DebPackageTest, LintianFindsNoErrors) {
  ASSERT_TRUE(fs::exists("/usr/bin/lintian")) << "lintian is not installed (scripts/setup.sh installs it)";
  const CommandResult lintian =
      runCommand({"/usr/bin/lintian", "--info", deb_->string()}, kCommandTimeout);
  // Checked first, since the output of a run that was cut off could lack its error lines.
  ASSERT_FALSE(lintian.timedOut);
  std::vector<std::string> errors;
  // Error tags start with "E: "; warnings and the explanations that --info adds have other letters
  // and are not collected.
  for (const std::string& line : lines(lintian.out))
    if (line.starts_with("E: ")) errors.push_back(line);
  EXPECT_TRUE(errors.empty()) << lintian.out << lintian.err;
  // Lintian exits non-zero on an error tag, and also when it could not check the package.
  EXPECT_TRUE(lintian.succeeded()) << lintian.describe() << "\n" << lintian.out;
}

}  // namespace
