#include "app/base/core/text_args.h"

#include <gtest/gtest.h>

namespace korvanta::app {
namespace {

TEST(FillArgs, ReplacesNumberedPlacesInAnyOrder) {
  const struct {
    const char* pattern;
    std::initializer_list<std::string_view> args;
    const char* filled;
  } cases[] = {
      {"状态: %1", {"已连接"}, "状态: 已连接"},
      {"%2 before %1", {"a", "b"}, "b before a"},
      {"%1%1", {"x"}, "xx"},
      {"no places", {"x"}, "no places"},
      {"", {}, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(fillArgs(c.pattern, c.args), c.filled) << c.pattern;
}

TEST(FillArgs, LeavesOtherPercentSignsAndArgsAsWritten) {
  // A place with no arg, a bare "%" and a trailing "%" stay; an arg holding "%2" is not
  // filled again.
  EXPECT_EQ(fillArgs("%1 / %2 / 50% / %", {"%2"}), "%2 / %2 / 50% / %");
  EXPECT_EQ(fillArgs("%0 %a", {"x"}), "%0 %a");
}

}  // namespace
}  // namespace korvanta::app
