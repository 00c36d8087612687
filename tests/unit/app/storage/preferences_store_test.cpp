/*
 * Checks the preferences store from both ends: through its own get and contains, which must show a
 * change at once, and through the JSON file, which is parsed on its own once flush or the
 * destructor has pushed the changes out. Cases that need a damaged, leftover or blocked file put
 * it on disk before they construct the store, because loading, moving a bad file aside and
 * cleaning up are all expected by the time the constructor returns. Each test works in its own
 * TempDir, so none sees another's files.
 */
#include "app/base/storage/preferences_store.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/base/core/json.h"
#include "tests/support/temp_dir.h"

namespace korvanta::app {
namespace {

namespace fs = std::filesystem;
using test_support::readFile;
using test_support::TempDir;
using test_support::writeFile;

// The store file as a plain JSON document, as another program would read it.
Json fileContent(const fs::path& file) { return Json::parse(test_support::readFile(file)); }

TEST(PreferencesStoreTest, WritesAreVisibleAtOnceAndOnDiskAfterFlush) {
  TempDir dir;
  const fs::path file = dir / "preferences.json";
  PreferencesStore store(file);

  // The value is itself JSON text, but the store treats it as an opaque string: on disk it must be
  // an escaped string, not a nested object.
  store.set("settings", R"({"themeMode":"dark"})");
  store.set("theme_mode", "暗色");
  EXPECT_EQ(store.get("settings"), R"({"themeMode":"dark"})");
  EXPECT_EQ(store.get("theme_mode"), "暗色");

  store.flush();
  EXPECT_EQ(fileContent(file), (Json{{"settings", R"({"themeMode":"dark"})"}, {"theme_mode", "暗色"}}));

  store.remove("settings");
  EXPECT_FALSE(store.get("settings").has_value());
  EXPECT_FALSE(store.contains("settings"));
  store.flush();
  EXPECT_EQ(fileContent(file), (Json{{"theme_mode", "暗色"}}));
}

TEST(PreferencesStoreTest, NormalExitKeepsEveryWriteForTheNextRun) {
  // Everything the file format has to escape, next to text it must pass through.
  const std::string kEscapes = std::string("{\"a\":\"b\\\\c\"}\n\r\t\b\f\x01\x1f\x7f ") + '\0' + "节点 😀/";
  TempDir dir;
  const fs::path file = dir / "preferences.json";
  {
    PreferencesStore store(file);
    // Many quick writes are coalesced; the last value of each key must win.
    for (int i = 0; i < 300; ++i) store.set("counter", std::to_string(i));
    // A set followed at once by a remove must end as absent, even if both fall into one write.
    store.set("gone", "x");
    store.remove("gone");
    // The text has a NUL in its middle, so a store that handled values as C strings would cut it
    // short there.
    store.set("escapes", kEscapes);
  }  // no flush: the destructor waits for the writer

  PreferencesStore reopened(file);
  EXPECT_EQ(reopened.get("counter"), "299");
  EXPECT_EQ(reopened.get("escapes"), kEscapes);
  EXPECT_FALSE(reopened.contains("gone"));
}

TEST(PreferencesStoreTest, MissingFileIsAnEmptyStoreAndCreatesTheFolders) {
  TempDir dir;
  const fs::path file = dir / "data" / "korvanta" / "preferences.json";
  PreferencesStore store(file);
  // A missing file is a normal first run and not damage, so nothing may be moved aside.
  EXPECT_FALSE(store.get("servers").has_value());
  EXPECT_FALSE(fs::exists(PreferencesStore::corruptPathFor(file)));

  store.set("servers", "[]");
  store.flush();
  EXPECT_EQ(fileContent(file), (Json{{"servers", "[]"}}));
  // Who may read them is each system's own: preferences_store_{linux,windows}_test.cpp.
}

// A user's folder name is often not ASCII (C:\Users\张伟 on Windows); the temporary file,
// the move aside and the clean-up must all find the same names.
TEST(PreferencesStoreTest, FolderAndFileNamesBeyondAsciiWork) {
  TempDir dir;
  const fs::path folder = dir.path() / fs::path(u8"数据 目录");
  const fs::path file = folder / fs::path(u8"偏好.json");
  {
    PreferencesStore store(file);
    store.set("theme_mode", "dark");
    store.flush();
  }
  EXPECT_EQ(fileContent(file), (Json{{"theme_mode", "dark"}}));
  // Appending with += extends the file name itself; the / operator would make a path below the
  // file instead.
  fs::path leftover = file;
  leftover += ".tmp.x1";
  writeFile(leftover, "{");
  writeFile(PreferencesStore::corruptPathFor(file), "an older damaged store");
  {
    PreferencesStore store(file);
    EXPECT_EQ(store.get("theme_mode"), "dark");
  }
  EXPECT_FALSE(fs::exists(leftover));
  // The store above is closed by now, so no writer can replace this text before the next one loads
  // it.
  writeFile(file, "not JSON");
  PreferencesStore store(file);
  EXPECT_FALSE(store.contains("theme_mode"));
  EXPECT_EQ(readFile(PreferencesStore::corruptPathFor(file)), "not JSON");
  // Only the moved file may remain: the leftover was removed on the earlier open, and opening a
  // damaged store writes no new file until something is set.
  std::vector<fs::path> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
  EXPECT_EQ(names, std::vector<fs::path>{fs::path(u8"偏好.json.corrupt")});
}

// Damage is all or nothing: one bad entry or a cut-off end makes the whole file go aside, and no
// readable part is salvaged. The moved copy must match the damaged text byte for byte, and the
// store must stay usable afterwards.
TEST(PreferencesStoreTest, DamagedFileIsMovedAsideAndTheStoreStartsEmpty) {
  const std::string valid = R"({"servers":"[]","settings":"{\"mtu\":1400}"})";
  struct Case {
    const char* name;
    std::string text;
  };
  // The first case keeps 22 of the 44 characters and ends inside the key "settings", after a
  // complete "servers" pair; that pair must still not be loaded. The "mtu" case likewise has a
  // good "servers" entry beside the number that spoils the file.
  const std::vector<Case> cases = {
      {"cut off in the middle", valid.substr(0, valid.size() / 2)},
      {"not JSON", "servers=[]"},
      {"empty file", ""},
      {"array instead of object", R"(["servers","[]"])"},
      {"non-string value", R"({"servers":"[]","mtu":1400})"},
      {"nested object value", R"({"settings":{"mtu":1400}})"},
      {"invalid UTF-8", "{\"servers\":\"\xff\"}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const fs::path file = dir / "preferences.json";
    const fs::path aside = PreferencesStore::corruptPathFor(file);
    test_support::writeFile(file, c.text);
    test_support::writeFile(aside, "an older damaged store");

    PreferencesStore store(file);
    EXPECT_FALSE(store.contains("servers"));
    EXPECT_FALSE(store.contains("settings"));
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(test_support::readFile(aside), c.text);  // replaces the older copy

    store.set("servers", "[1]");
    store.flush();
    EXPECT_EQ(fileContent(file), (Json{{"servers", "[1]"}}));
  }
}

TEST(PreferencesStoreTest, LeftoverTemporaryFilesAreIgnoredAndRemoved) {
  TempDir dir;
  const fs::path file = dir / "preferences.json";
  test_support::writeFile(file, R"({"servers":"[]"})");
  // The clean-up goes by the store's file name followed by ".tmp." and some suffix; the ".bak"
  // neighbour below shares only the first part and must survive.
  const fs::path leftover = dir / "preferences.json.tmp.Ab12Cd";
  test_support::writeFile(leftover, R"({"servers":"[{"cut)");
  const fs::path unrelated = dir / "preferences.json.bak";
  test_support::writeFile(unrelated, "keep me");

  PreferencesStore store(file);
  EXPECT_EQ(store.get("servers"), "[]");
  EXPECT_FALSE(fs::exists(leftover));
  EXPECT_TRUE(fs::exists(unrelated));
  EXPECT_FALSE(fs::exists(PreferencesStore::corruptPathFor(file)));
}

// A plain file stands where the parent folder belongs, so the folder cannot be created and the
// write fails. Neither the constructor nor set may throw for that; only flush tells.
TEST(PreferencesStoreTest, FlushReportsAFailedWriteAndRetriesLater) {
  TempDir dir;
  const fs::path blocker = dir / "korvanta";
  test_support::writeFile(blocker, "a file where the folder should be");
  const fs::path file = blocker / "preferences.json";

  PreferencesStore store(file);
  store.set("theme_mode", "dark");
  EXPECT_EQ(store.get("theme_mode"), "dark");  // memory keeps the value
  EXPECT_THROW(store.flush(), PreferencesWriteError);

  fs::remove(blocker);
  store.flush();  // the same change, written once the folder can be created
  EXPECT_EQ(fileContent(file), (Json{{"theme_mode", "dark"}}));
}

TEST(PreferencesStoreTest, RejectsTextThatIsNotUtf8AndKeepsWorking) {
  struct Case {
    const char* name;
    std::string text;
    bool accepted;
  };
  // The rejected texts cover the ways bytes can look like UTF-8 without being it: C0 AF spells "/"
  // in two bytes instead of one, ED A0 80 would be U+D800, F4 90 80 80 would be U+110000, and E4
  // B8 lacks the third byte its lead byte announces.
  const std::vector<Case> cases = {
      {"Chinese", "节点 香港", true},
      {"four-byte emoji", "\xF0\x9F\x98\x80", true},
      {"lone continuation byte", "\x80", false},
      {"overlong slash", "\xC0\xAF", false},
      {"UTF-16 surrogate", "\xED\xA0\x80", false},
      {"above U+10FFFF", "\xF4\x90\x80\x80", false},
      {"cut-off sequence", "\xE4\xB8", false},
  };
  TempDir dir;
  const fs::path file = dir / "preferences.json";
  PreferencesStore store(file);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each round starts from a known value, so a rejected set can be seen to leave the old one
    // untouched.
    store.set("remark", "before");
    if (c.accepted) {
      store.set("remark", c.text);
      EXPECT_EQ(store.get("remark"), c.text);
    } else {
      EXPECT_THROW(store.set("remark", c.text), std::invalid_argument);
      // Keys end up in the same JSON file as values, so they are held to the same rule.
      EXPECT_THROW(store.set(c.text, "value"), std::invalid_argument);
      EXPECT_EQ(store.get("remark"), "before");
    }
    store.flush();  // a rejected value must not poison later writes
    EXPECT_EQ(fileContent(file)["remark"], store.get("remark").value());
  }
}

}  // namespace
}  // namespace korvanta::app
