/*
 * Checks that SameDeviceName ignores letter case in adapter names, outside ASCII as well, while
 * one extra character, even a trailing space, still makes two names different and two empty names
 * count as the same.
 */
#include "runner/platform/device_name.h"

#include <gtest/gtest.h>

namespace korvanta {
namespace {

TEST(WindowsDeviceNameTest, AdapterNamesCompareIgnoringCase) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  };
  const Case cases[] = {
      {"Korvanta", "korvanta", true},
      {"KORVANTA TUNNEL", "korvanta tunnel", true},
      {"\xC3\x84THERNET", "\xC3\xA4thernet", true},  // Ä and ä: beyond ASCII too
      {"korvanta", "korvanta2", false},
      {"korvanta", "korvanta ", false},
      {"", "", true},
  };
  for (const Case& c : cases) EXPECT_EQ(SameDeviceName(c.a, c.b), c.same) << c.a << " / " << c.b;
}

}  // namespace
}  // namespace korvanta
