/*
 * Exercises KConfigText on plain strings: looking up a value, setting one, and removing entries
 * and then the group they leave empty. Edits are compared with the complete resulting text, so a
 * stray change to a comment, a blank line or another group fails as well.
 */
#include "runner/platform/linux/kconfig_text.h"

#include <gtest/gtest.h>

namespace korvanta {
namespace {

TEST(KConfigTextTest, ReadsTheLastEntryOfTheGroupOnly) {
  const KConfigText text(
      "[Other]\nProxyType=9\n"
      "[Proxy Settings]\n  ProxyType = 2 \n# ProxyType=7\nempty=\n"
      "[Proxy Settings][Nested]\nProxyType=8\n"
      "[Proxy Settings]\nProxyType=1\n");
  // A group may appear more than once and its last entry wins, so 1 beats the earlier 2. The
  // commented 7 and the nested group's 8 do not count.
  EXPECT_EQ(text.value("Proxy Settings", "ProxyType"), "1");
  EXPECT_EQ(text.value("Proxy Settings", "empty"), "");
  EXPECT_EQ(text.value("Proxy Settings", "missing"), std::nullopt);
  EXPECT_EQ(text.value("Other", "ProxyType"), "9");
}

TEST(KConfigTextTest, EditsTouchOnlyTheGroupsEntries) {
  const struct {
    const char* name;
    const char* before;
    const char* after;
  } cases[] = {
      {"empty file", "", "[G]\nk=v\n"},
      {"no such group", "[A]\nk=a\n", "[A]\nk=a\n\n[G]\nk=v\n"},
      {"no final newline", "[A]\nk=a", "[A]\nk=a\n\n[G]\nk=v\n"},
      {"added after the last entry, before the blank line",
       "[G]\nx=1\n\n[B]\nk=b\n", "[G]\nx=1\nk=v\n\n[B]\nk=b\n"},
      {"every repeat rewritten", "[G]\nk=1\n[B]\nk=b\n[G]\nk=2\n",
       "[G]\nk=v\n[B]\nk=b\n[G]\nk=v\n"},
      {"comments and other keys kept", "# c\n[G]\n#k=old\nkk=1\nk=old\n",
       "# c\n[G]\n#k=old\nkk=1\nk=v\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    KConfigText text(c.before);
    text.setValue("G", "k", "v");
    EXPECT_EQ(text.text(), c.after);
  }
}

TEST(KConfigTextTest, RemovingEntriesAndAnEmptiedGroup) {
  KConfigText text("[A]\nx=1\n\n[G]\nk=1\nk=2\n\n[B]\ny=2\n\n[G]\nk=3\nother=4\n");
  text.removeValue("G", "k");
  EXPECT_EQ(text.text(), "[A]\nx=1\n\n[G]\n\n[B]\ny=2\n\n[G]\nother=4\n");
  // Removing k left the first [G] as a bare header. This call drops that header and one blank
  // line, but keeps the later [G], which still holds other.
  text.removeGroupIfEmpty("G");
  EXPECT_EQ(text.text(), "[A]\nx=1\n\n[B]\ny=2\n\n[G]\nother=4\n");
  text.removeValue("G", "other");
  text.removeGroupIfEmpty("G");
  EXPECT_EQ(text.text(), "[A]\nx=1\n\n[B]\ny=2\n");
  EXPECT_FALSE(text.empty());
}

}  // namespace
}  // namespace korvanta
