/*
 * Holds the fixed list of region keywords that place a node on a continent and give it a display
 * name, and offers it in table order, longest keyword first, or by exact lookup. The grouping code
 * lower-cases a remark, tests it against the longest-first order and uses the keyword it finds as
 * a group key. That key later comes back through the exact lookup to get its display name. The
 * spans and pointers handed out refer to static storage, so they stay valid while the program runs
 * and callers free nothing. Names are kept as Chinese source text, which the caller translates
 * when showing it.
 */
#include "app/base/nodes/region_table.h"

#include <algorithm>
#include <vector>

#include "app/base/core/user_text.h"
#include "app/base/nodes/remark_text.h"

namespace korvanta::app {
namespace {

using C = Continent;

// Row order matters, because among keywords of equal length the later row wins: "US-SG" contains
// both "us" and "sg" and goes to North America. Keywords are searched as substrings of a
// lower-cased remark, so a capital letter in one would keep it from matching, and an empty one
// would match every remark. Rows without a display name still decide the continent: without
// "britain" that word would match "br" and land in South America, and without "stockholm" that
// word would match nothing and fall back to Asia.
constexpr RegionKeyword kTable[] = {
    // Asia
    {"hk", C::asia, QT_TRANSLATE_NOOP("region", "香港")},
    {"hong kong", C::asia, QT_TRANSLATE_NOOP("region", "香港")},
    {"香港", C::asia, QT_TRANSLATE_NOOP("region", "香港")},
    {"jp", C::asia, QT_TRANSLATE_NOOP("region", "日本")},
    {"japan", C::asia, QT_TRANSLATE_NOOP("region", "日本")},
    {"日本", C::asia, QT_TRANSLATE_NOOP("region", "日本")},
    {"tokyo", C::asia, QT_TRANSLATE_NOOP("region", "日本 · 东京")},
    {"osaka", C::asia, QT_TRANSLATE_NOOP("region", "日本 · 大阪")},
    {"sg", C::asia, QT_TRANSLATE_NOOP("region", "新加坡")},
    {"singapore", C::asia, QT_TRANSLATE_NOOP("region", "新加坡")},
    {"新加坡", C::asia, QT_TRANSLATE_NOOP("region", "新加坡")},
    {"kr", C::asia, QT_TRANSLATE_NOOP("region", "韩国")},
    {"korea", C::asia, QT_TRANSLATE_NOOP("region", "韩国")},
    {"韩国", C::asia, QT_TRANSLATE_NOOP("region", "韩国")},
    {"seoul", C::asia, QT_TRANSLATE_NOOP("region", "韩国 · 首尔")},
    {"tw", C::asia, QT_TRANSLATE_NOOP("region", "台湾")},
    {"taiwan", C::asia, QT_TRANSLATE_NOOP("region", "台湾")},
    {"台湾", C::asia, QT_TRANSLATE_NOOP("region", "台湾")},
    {"taipei", C::asia, QT_TRANSLATE_NOOP("region", "台湾 · 台北")},
    {"in", C::asia, QT_TRANSLATE_NOOP("region", "印度")},
    {"india", C::asia, QT_TRANSLATE_NOOP("region", "印度")},
    {"印度", C::asia, QT_TRANSLATE_NOOP("region", "印度")},
    {"th", C::asia, QT_TRANSLATE_NOOP("region", "泰国")},
    {"thailand", C::asia, QT_TRANSLATE_NOOP("region", "泰国")},
    {"泰国", C::asia, QT_TRANSLATE_NOOP("region", "泰国")},
    {"bangkok", C::asia, QT_TRANSLATE_NOOP("region", "泰国 · 曼谷")},
    {"vn", C::asia, QT_TRANSLATE_NOOP("region", "越南")},
    {"vietnam", C::asia, QT_TRANSLATE_NOOP("region", "越南")},
    {"越南", C::asia, QT_TRANSLATE_NOOP("region", "越南")},
    {"id", C::asia, QT_TRANSLATE_NOOP("region", "印度尼西亚")},
    {"indonesia", C::asia, QT_TRANSLATE_NOOP("region", "印度尼西亚")},
    {"印尼", C::asia, QT_TRANSLATE_NOOP("region", "印度尼西亚")},
    {"ph", C::asia, QT_TRANSLATE_NOOP("region", "菲律宾")},
    {"philippines", C::asia, QT_TRANSLATE_NOOP("region", "菲律宾")},
    {"菲律宾", C::asia, QT_TRANSLATE_NOOP("region", "菲律宾")},
    {"my", C::asia, QT_TRANSLATE_NOOP("region", "马来西亚")},
    {"malaysia", C::asia, QT_TRANSLATE_NOOP("region", "马来西亚")},
    {"马来西亚", C::asia, QT_TRANSLATE_NOOP("region", "马来西亚")},
    {"ae", C::asia, QT_TRANSLATE_NOOP("region", "阿联酋")},
    {"uae", C::asia, QT_TRANSLATE_NOOP("region", "阿联酋")},
    {"阿联酋", C::asia, QT_TRANSLATE_NOOP("region", "阿联酋")},
    {"dubai", C::asia, QT_TRANSLATE_NOOP("region", "阿联酋 · 迪拜")},
    {"sa", C::asia, QT_TRANSLATE_NOOP("region", "沙特")},
    {"saudi", C::asia, QT_TRANSLATE_NOOP("region", "沙特")},
    {"沙特", C::asia, QT_TRANSLATE_NOOP("region", "沙特")},
    {"tr", C::asia, QT_TRANSLATE_NOOP("region", "土耳其")},
    {"turkey", C::asia, QT_TRANSLATE_NOOP("region", "土耳其")},
    {"土耳其", C::asia, QT_TRANSLATE_NOOP("region", "土耳其")},
    {"istanbul", C::asia, QT_TRANSLATE_NOOP("region", "土耳其 · 伊斯坦布尔")},
    {"il", C::asia, QT_TRANSLATE_NOOP("region", "以色列")},
    {"israel", C::asia, QT_TRANSLATE_NOOP("region", "以色列")},
    {"以色列", C::asia, QT_TRANSLATE_NOOP("region", "以色列")},

    // Europe
    {"uk", C::europe, QT_TRANSLATE_NOOP("region", "英国")},
    {"gb", C::europe, QT_TRANSLATE_NOOP("region", "英国")},
    {"united kingdom", C::europe, QT_TRANSLATE_NOOP("region", "英国")},
    {"england", C::europe, QT_TRANSLATE_NOOP("region", "英国")},
    {"英国", C::europe, QT_TRANSLATE_NOOP("region", "英国")},
    {"britain", C::europe, std::nullopt},
    {"stockholm", C::europe, std::nullopt},
    {"london", C::europe, QT_TRANSLATE_NOOP("region", "英国 · 伦敦")},
    {"伦敦", C::europe, QT_TRANSLATE_NOOP("region", "英国 · 伦敦")},
    {"de", C::europe, QT_TRANSLATE_NOOP("region", "德国")},
    {"germany", C::europe, QT_TRANSLATE_NOOP("region", "德国")},
    {"德国", C::europe, QT_TRANSLATE_NOOP("region", "德国")},
    {"frankfurt", C::europe, QT_TRANSLATE_NOOP("region", "德国 · 法兰克福")},
    {"fr", C::europe, QT_TRANSLATE_NOOP("region", "法国")},
    {"france", C::europe, QT_TRANSLATE_NOOP("region", "法国")},
    {"法国", C::europe, QT_TRANSLATE_NOOP("region", "法国")},
    {"paris", C::europe, QT_TRANSLATE_NOOP("region", "法国 · 巴黎")},
    {"nl", C::europe, QT_TRANSLATE_NOOP("region", "荷兰")},
    {"netherlands", C::europe, QT_TRANSLATE_NOOP("region", "荷兰")},
    {"荷兰", C::europe, QT_TRANSLATE_NOOP("region", "荷兰")},
    {"amsterdam", C::europe, QT_TRANSLATE_NOOP("region", "荷兰 · 阿姆斯特丹")},
    {"it", C::europe, QT_TRANSLATE_NOOP("region", "意大利")},
    {"italy", C::europe, QT_TRANSLATE_NOOP("region", "意大利")},
    {"意大利", C::europe, QT_TRANSLATE_NOOP("region", "意大利")},
    {"es", C::europe, QT_TRANSLATE_NOOP("region", "西班牙")},
    {"spain", C::europe, QT_TRANSLATE_NOOP("region", "西班牙")},
    {"西班牙", C::europe, QT_TRANSLATE_NOOP("region", "西班牙")},
    {"se", C::europe, QT_TRANSLATE_NOOP("region", "瑞典")},
    {"sweden", C::europe, QT_TRANSLATE_NOOP("region", "瑞典")},
    {"瑞典", C::europe, QT_TRANSLATE_NOOP("region", "瑞典")},
    {"no", C::europe, QT_TRANSLATE_NOOP("region", "挪威")},
    {"norway", C::europe, QT_TRANSLATE_NOOP("region", "挪威")},
    {"挪威", C::europe, QT_TRANSLATE_NOOP("region", "挪威")},
    {"fi", C::europe, QT_TRANSLATE_NOOP("region", "芬兰")},
    {"finland", C::europe, QT_TRANSLATE_NOOP("region", "芬兰")},
    {"芬兰", C::europe, QT_TRANSLATE_NOOP("region", "芬兰")},
    {"dk", C::europe, QT_TRANSLATE_NOOP("region", "丹麦")},
    {"denmark", C::europe, QT_TRANSLATE_NOOP("region", "丹麦")},
    {"丹麦", C::europe, QT_TRANSLATE_NOOP("region", "丹麦")},
    {"ch", C::europe, QT_TRANSLATE_NOOP("region", "瑞士")},
    {"switzerland", C::europe, QT_TRANSLATE_NOOP("region", "瑞士")},
    {"瑞士", C::europe, QT_TRANSLATE_NOOP("region", "瑞士")},
    {"at", C::europe, QT_TRANSLATE_NOOP("region", "奥地利")},
    {"austria", C::europe, QT_TRANSLATE_NOOP("region", "奥地利")},
    {"奥地利", C::europe, QT_TRANSLATE_NOOP("region", "奥地利")},
    {"ie", C::europe, QT_TRANSLATE_NOOP("region", "爱尔兰")},
    {"ireland", C::europe, QT_TRANSLATE_NOOP("region", "爱尔兰")},
    {"爱尔兰", C::europe, QT_TRANSLATE_NOOP("region", "爱尔兰")},
    {"pl", C::europe, QT_TRANSLATE_NOOP("region", "波兰")},
    {"poland", C::europe, QT_TRANSLATE_NOOP("region", "波兰")},
    {"波兰", C::europe, QT_TRANSLATE_NOOP("region", "波兰")},
    {"cz", C::europe, QT_TRANSLATE_NOOP("region", "捷克")},
    {"czech", C::europe, QT_TRANSLATE_NOOP("region", "捷克")},
    {"捷克", C::europe, QT_TRANSLATE_NOOP("region", "捷克")},
    {"ro", C::europe, QT_TRANSLATE_NOOP("region", "罗马尼亚")},
    {"romania", C::europe, QT_TRANSLATE_NOOP("region", "罗马尼亚")},
    {"罗马尼亚", C::europe, QT_TRANSLATE_NOOP("region", "罗马尼亚")},
    {"ru", C::europe, QT_TRANSLATE_NOOP("region", "俄罗斯")},
    {"russia", C::europe, QT_TRANSLATE_NOOP("region", "俄罗斯")},
    {"俄罗斯", C::europe, QT_TRANSLATE_NOOP("region", "俄罗斯")},
    {"moscow", C::europe, QT_TRANSLATE_NOOP("region", "俄罗斯 · 莫斯科")},

    // North America
    {"us", C::northAmerica, QT_TRANSLATE_NOOP("region", "美国")},
    {"usa", C::northAmerica, QT_TRANSLATE_NOOP("region", "美国")},
    {"united states", C::northAmerica, QT_TRANSLATE_NOOP("region", "美国")},
    {"america", C::northAmerica, QT_TRANSLATE_NOOP("region", "美国")},
    {"美国", C::northAmerica, QT_TRANSLATE_NOOP("region", "美国")},
    {"los angeles", C::northAmerica, QT_TRANSLATE_NOOP("region", "美国 · 洛杉矶")},
    {"san jose", C::northAmerica, QT_TRANSLATE_NOOP("region", "美国 · 圣何塞")},
    {"new york", C::northAmerica, QT_TRANSLATE_NOOP("region", "美国 · 纽约")},
    {"chicago", C::northAmerica, QT_TRANSLATE_NOOP("region", "美国 · 芝加哥")},
    {"seattle", C::northAmerica, QT_TRANSLATE_NOOP("region", "美国 · 西雅图")},
    {"dallas", C::northAmerica, QT_TRANSLATE_NOOP("region", "美国 · 达拉斯")},
    {"ca", C::northAmerica, QT_TRANSLATE_NOOP("region", "加拿大")},
    {"canada", C::northAmerica, QT_TRANSLATE_NOOP("region", "加拿大")},
    {"加拿大", C::northAmerica, QT_TRANSLATE_NOOP("region", "加拿大")},
    {"toronto", C::northAmerica, QT_TRANSLATE_NOOP("region", "加拿大 · 多伦多")},
    {"vancouver", C::northAmerica, QT_TRANSLATE_NOOP("region", "加拿大 · 温哥华")},
    {"mx", C::northAmerica, QT_TRANSLATE_NOOP("region", "墨西哥")},
    {"mexico", C::northAmerica, QT_TRANSLATE_NOOP("region", "墨西哥")},
    {"墨西哥", C::northAmerica, QT_TRANSLATE_NOOP("region", "墨西哥")},

    // South America
    {"br", C::southAmerica, QT_TRANSLATE_NOOP("region", "巴西")},
    {"brazil", C::southAmerica, QT_TRANSLATE_NOOP("region", "巴西")},
    {"巴西", C::southAmerica, QT_TRANSLATE_NOOP("region", "巴西")},
    {"sao paulo", C::southAmerica, QT_TRANSLATE_NOOP("region", "巴西 · 圣保罗")},
    {"ar", C::southAmerica, QT_TRANSLATE_NOOP("region", "阿根廷")},
    {"argentina", C::southAmerica, QT_TRANSLATE_NOOP("region", "阿根廷")},
    {"阿根廷", C::southAmerica, QT_TRANSLATE_NOOP("region", "阿根廷")},
    {"cl", C::southAmerica, QT_TRANSLATE_NOOP("region", "智利")},
    {"chile", C::southAmerica, QT_TRANSLATE_NOOP("region", "智利")},
    {"智利", C::southAmerica, QT_TRANSLATE_NOOP("region", "智利")},
    {"co", C::southAmerica, QT_TRANSLATE_NOOP("region", "哥伦比亚")},
    {"colombia", C::southAmerica, QT_TRANSLATE_NOOP("region", "哥伦比亚")},
    {"哥伦比亚", C::southAmerica, QT_TRANSLATE_NOOP("region", "哥伦比亚")},
    {"pe", C::southAmerica, QT_TRANSLATE_NOOP("region", "秘鲁")},
    {"peru", C::southAmerica, QT_TRANSLATE_NOOP("region", "秘鲁")},
    {"秘鲁", C::southAmerica, QT_TRANSLATE_NOOP("region", "秘鲁")},

    // Oceania
    {"au", C::oceania, QT_TRANSLATE_NOOP("region", "澳大利亚")},
    {"australia", C::oceania, QT_TRANSLATE_NOOP("region", "澳大利亚")},
    {"澳大利亚", C::oceania, QT_TRANSLATE_NOOP("region", "澳大利亚")},
    {"sydney", C::oceania, QT_TRANSLATE_NOOP("region", "澳大利亚 · 悉尼")},
    {"melbourne", C::oceania, QT_TRANSLATE_NOOP("region", "澳大利亚 · 墨尔本")},
    {"nz", C::oceania, QT_TRANSLATE_NOOP("region", "新西兰")},
    {"new zealand", C::oceania, QT_TRANSLATE_NOOP("region", "新西兰")},
    {"新西兰", C::oceania, QT_TRANSLATE_NOOP("region", "新西兰")},
    {"auckland", C::oceania, QT_TRANSLATE_NOOP("region", "新西兰 · 奥克兰")},

    // Africa
    {"za", C::africa, QT_TRANSLATE_NOOP("region", "南非")},
    {"south africa", C::africa, QT_TRANSLATE_NOOP("region", "南非")},
    {"南非", C::africa, QT_TRANSLATE_NOOP("region", "南非")},
    {"johannesburg", C::africa, QT_TRANSLATE_NOOP("region", "南非 · 约翰内斯堡")},
    {"eg", C::africa, QT_TRANSLATE_NOOP("region", "埃及")},
    {"egypt", C::africa, QT_TRANSLATE_NOOP("region", "埃及")},
    {"埃及", C::africa, QT_TRANSLATE_NOOP("region", "埃及")},
    {"ke", C::africa, QT_TRANSLATE_NOOP("region", "肯尼亚")},
    {"kenya", C::africa, QT_TRANSLATE_NOOP("region", "肯尼亚")},
    {"肯尼亚", C::africa, QT_TRANSLATE_NOOP("region", "肯尼亚")},
    {"ng", C::africa, QT_TRANSLATE_NOOP("region", "尼日利亚")},
    {"nigeria", C::africa, QT_TRANSLATE_NOOP("region", "尼日利亚")},
    {"尼日利亚", C::africa, QT_TRANSLATE_NOOP("region", "尼日利亚")},
    {"ma", C::africa, QT_TRANSLATE_NOOP("region", "摩洛哥")},
    {"morocco", C::africa, QT_TRANSLATE_NOOP("region", "摩洛哥")},
    {"摩洛哥", C::africa, QT_TRANSLATE_NOOP("region", "摩洛哥")},

    // Antarctica
    {"antarctica", C::antarctica, QT_TRANSLATE_NOOP("region", "南极洲")},
    {"南极", C::antarctica, QT_TRANSLATE_NOOP("region", "南极洲")},
};

}  // namespace

// Returns the Chinese source text, not the translated one: QT_TRANSLATE_NOOP only marks a literal
// for the translation tools and leaves it unchanged. The context "region" here has to be the one
// passed to translate(), or the lookup finds no entry. The pointer refers to a string literal, so
// the caller may keep it and must not free it.
const char* label(Continent continent) {
  // There is no default case, so a compiler that checks enum switches can point out a continent
  // added to the enum but not given a name here.
  switch (continent) {
    case Continent::all:
      return QT_TRANSLATE_NOOP("region", "全部");
    case Continent::asia:
      return QT_TRANSLATE_NOOP("region", "亚洲");
    case Continent::europe:
      return QT_TRANSLATE_NOOP("region", "欧洲");
    case Continent::africa:
      return QT_TRANSLATE_NOOP("region", "非洲");
    case Continent::northAmerica:
      return QT_TRANSLATE_NOOP("region", "北美洲");
    case Continent::southAmerica:
      return QT_TRANSLATE_NOOP("region", "南美洲");
    case Continent::oceania:
      return QT_TRANSLATE_NOOP("region", "大洋洲");
    case Continent::antarctica:
      return QT_TRANSLATE_NOOP("region", "南极洲");
  }
  // Reached for a value outside the enumerators, for example one cast from a bad integer. An empty
  // string keeps the result non-null for callers that pass it straight on.
  return "";
}

// The span covers the array itself, so nothing is copied. Spellings of one country are separate
// rows: "hk", "hong kong" and "香港" share a display name but remain three keywords.
std::span<const RegionKeyword> regionKeywordTable() { return kTable; }

// Sorts pointers to the rows, not the rows, so the table keeps its own order and an entry found
// here has the same address as the one findRegionKeyword returns. Longest first lets a full name
// beat a short code hidden inside it: "australia" also contains "au" and "us", but its 9
// characters are tried before their 2. A caller can therefore stop at the first keyword that the
// remark contains.
std::span<const RegionKeyword* const> regionKeywordsLongestFirst() {
  // A function-local static is built on the first call, and the language makes that safe when
  // several threads arrive together. Later calls reuse the sorted list, which matters because the
  // grouping code asks for it once per remark.
  static const std::vector<const RegionKeyword*> ordered = [] {
    std::vector<const RegionKeyword*> entries;
    // The loop variable has to stay a reference: with a copy, the stored addresses would be those
    // of a temporary that is gone after each pass.
    for (const RegionKeyword& entry : kTable) entries.push_back(&entry);
    // Length in characters, so "tokyo" (5) outranks "日本" (2 characters, 6 bytes).
    // Among equal lengths the later table entry comes first: the two-letter codes of
    // Europe sit early in the table and often appear inside words ("node" holds "no" and
    // "de"), so they yield to codes listed after them, and "Node 7" falls under "no".
    std::sort(entries.begin(), entries.end(), [](const auto* a, const auto* b) {
      // Counting bytes instead would give each of these Chinese characters a weight of three, so
      // "日本" with 6 bytes would be tried before "tokyo" with 5.
      const auto lengthA = text::characterCount(a->keyword);
      const auto lengthB = text::characterCount(b->keyword);
      // Comparing the addresses compares row positions, since both pointers lie in the same array,
      // and a higher address means a later row. No two entries compare as equal, so the result is
      // fully determined even though std::sort is not stable. In "node 7" both "no" and "de" have
      // length 2, and "no" is tried first because its row comes later.
      return lengthA != lengthB ? lengthA > lengthB : a > b;
    });
    return entries;
  }();
  // The static vector is not changed after it is built, so the returned span does not go stale.
  return ordered;
}

// Matches the whole keyword and respects case: "hk" finds a row, while "HK" and "hong" do not. It
// takes the first matching row, whereas the longest-first order meets the last of several equal
// keywords first. Keywords must therefore stay unique, or a node could get its continent from one
// row and its name from another.
const RegionKeyword* findRegionKeyword(std::string_view keyword) {
  for (const RegionKeyword& entry : kTable)
    if (entry.keyword == keyword) return &entry;
  // An expected result for group keys taken from the start of a remark. groupDisplayName then
  // falls back to showing the key in upper case.
  return nullptr;
}

}  // namespace korvanta::app
