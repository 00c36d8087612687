#pragma once
// Continents and the region keywords that place a node in one by its remark.
#include <array>
#include <optional>
#include <span>
#include <string_view>

namespace korvanta::app {

// `all` is a filter value; inference never yields it.
enum class Continent { all, asia, europe, africa, northAmerica, southAmerica, oceania, antarctica };

inline constexpr std::array<Continent, 8> kAllContinents = {
    Continent::all,          Continent::asia,         Continent::europe,  Continent::africa,
    Continent::northAmerica, Continent::southAmerica, Continent::oceania, Continent::antarctica};

// The Chinese name shown on the continent filter, as marked for translation: shown
// through translate("region", label(continent)).
const char* label(Continent continent);

struct RegionKeyword {
  std::string_view keyword;  // lower-case ASCII or Chinese
  Continent continent;
  // Country, or "country · city"; none for a few keywords, which then show upper-cased.
  // Marked for translation in the "region" context.
  std::optional<std::string_view> displayName;
};

// Every keyword once, grouped by continent.
std::span<const RegionKeyword> regionKeywordTable();

// The table ordered longest keyword first (length in characters, not bytes); among
// keywords of equal length the later table entry comes first. Computed once.
std::span<const RegionKeyword* const> regionKeywordsLongestFirst();

// The table entry of `keyword`, or nullptr.
const RegionKeyword* findRegionKeyword(std::string_view keyword);

}  // namespace korvanta::app
