/*
 * Pins down the keyword table that ties place names to a continent and a display name, and the
 * lookups built on it. One test walks every row for uniqueness, ASCII lower case and a real
 * continent, and others check sample rows through the exact lookup. The longest-first view is
 * checked against the table itself, since its order settles which of several contained keywords
 * wins. The continent labels are compared as a whole, order included.
 */
#include "app/base/nodes/region_table.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "app/base/nodes/remark_text.h"

namespace korvanta::app {
namespace {

TEST(RegionKeywordTable, HoldsEachOf175KeywordsOnce) {
  const auto table = regionKeywordTable();
  EXPECT_EQ(table.size(), 175u);
  std::set<std::string_view> keywords;
  for (const RegionKeyword& entry : table) {
    EXPECT_TRUE(keywords.insert(entry.keyword).second) << "duplicate " << entry.keyword;
    // Matching lower-cases only ASCII, so keywords must already be lower-case.
    EXPECT_EQ(text::asciiLower(entry.keyword), entry.keyword);
    // `all` is a filter choice, not a place, so no row may carry it.
    EXPECT_NE(entry.continent, Continent::all) << entry.keyword;
  }
}

TEST(RegionKeywordTable, OnlyBritainAndStockholmHaveNoDisplayName) {
  std::set<std::string_view> unnamed;
  for (const RegionKeyword& entry : regionKeywordTable())
    if (!entry.displayName) unnamed.insert(entry.keyword);
  // Comparing whole sets fails both when a further row loses its name and when one of these two
  // gains one.
  EXPECT_EQ(unnamed, (std::set<std::string_view>{"britain", "stockholm"}));
  EXPECT_EQ(findRegionKeyword("britain")->continent, Continent::europe);
  EXPECT_EQ(findRegionKeyword("stockholm")->continent, Continent::europe);
}

TEST(RegionKeywordTable, SampleEntriesPerContinent) {
  const struct {
    const char* keyword;
    Continent continent;
    const char* displayName;
  } cases[] = {
      {"hong kong", Continent::asia, "香港"},
      {"印尼", Continent::asia, "印度尼西亚"},
      {"istanbul", Continent::asia, "土耳其 · 伊斯坦布尔"},
      {"伦敦", Continent::europe, "英国 · 伦敦"},
      {"moscow", Continent::europe, "俄罗斯 · 莫斯科"},
      {"san jose", Continent::northAmerica, "美国 · 圣何塞"},
      {"mx", Continent::northAmerica, "墨西哥"},
      {"sao paulo", Continent::southAmerica, "巴西 · 圣保罗"},
      {"auckland", Continent::oceania, "新西兰 · 奥克兰"},
      {"johannesburg", Continent::africa, "南非 · 约翰内斯堡"},
      {"ma", Continent::africa, "摩洛哥"},
      {"南极", Continent::antarctica, "南极洲"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keyword);
    const RegionKeyword* entry = findRegionKeyword(c.keyword);
    // Fatal, because the next two checks dereference the pointer.
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->continent, c.continent);
    EXPECT_EQ(entry->displayName, c.displayName);
  }
  // The lookup is exact and folds no case: "hong kong" is found above, "Hong Kong" is not, so
  // callers lower-case first.
  EXPECT_EQ(findRegionKeyword("Hong Kong"), nullptr);
}

TEST(RegionKeywordTable, LongestFirstOrderCountsCharactersAndPutsLaterEntriesFirstOnTies) {
  const auto ordered = regionKeywordsLongestFirst();
  ASSERT_EQ(ordered.size(), regionKeywordTable().size());
  for (std::size_t i = 1; i < ordered.size(); ++i) {
    const auto previous = text::characterCount(ordered[i - 1]->keyword);
    const auto current = text::characterCount(ordered[i]->keyword);
    ASSERT_GE(previous, current) << ordered[i - 1]->keyword << " before " << ordered[i]->keyword;
    if (previous == current) {
      // Both pointers lead into the one table, so the greater address is the later row. Of two
      // keywords with equal length, the one listed later must come first.
      EXPECT_GT(ordered[i - 1], ordered[i]) << "tie out of order";
    }
  }
  // At 14 characters, the space included, this is the longest keyword; a tie would go to a later
  // row.
  EXPECT_EQ(ordered.front()->keyword, "united kingdom");
}

TEST(Continent, LabelsAreTheFilterNames) {
  std::vector<std::string_view> labels;
  for (Continent c : kAllContinents) labels.push_back(label(c));
  EXPECT_EQ(labels, (std::vector<std::string_view>{"全部", "亚洲", "欧洲", "非洲", "北美洲",
                                                   "南美洲", "大洋洲", "南极洲"}));
}

}  // namespace
}  // namespace korvanta::app
