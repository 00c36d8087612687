#include "app/base/nodes/region_table.h"

#include <algorithm>
#include <vector>

#include "app/base/nodes/remark_text.h"

namespace korvanta::app {
namespace {

using C = Continent;

constexpr RegionKeyword kTable[] = {
    // Asia
    {"hk", C::asia, "香港"}, {"hong kong", C::asia, "香港"}, {"香港", C::asia, "香港"},
    {"jp", C::asia, "日本"}, {"japan", C::asia, "日本"}, {"日本", C::asia, "日本"},
    {"tokyo", C::asia, "日本 · 东京"},
    {"osaka", C::asia, "日本 · 大阪"},
    {"sg", C::asia, "新加坡"}, {"singapore", C::asia, "新加坡"}, {"新加坡", C::asia, "新加坡"},
    {"kr", C::asia, "韩国"}, {"korea", C::asia, "韩国"}, {"韩国", C::asia, "韩国"},
    {"seoul", C::asia, "韩国 · 首尔"},
    {"tw", C::asia, "台湾"}, {"taiwan", C::asia, "台湾"}, {"台湾", C::asia, "台湾"},
    {"taipei", C::asia, "台湾 · 台北"},
    {"in", C::asia, "印度"}, {"india", C::asia, "印度"}, {"印度", C::asia, "印度"},
    {"th", C::asia, "泰国"}, {"thailand", C::asia, "泰国"}, {"泰国", C::asia, "泰国"},
    {"bangkok", C::asia, "泰国 · 曼谷"},
    {"vn", C::asia, "越南"}, {"vietnam", C::asia, "越南"}, {"越南", C::asia, "越南"},
    {"id", C::asia, "印度尼西亚"}, {"indonesia", C::asia, "印度尼西亚"},
    {"印尼", C::asia, "印度尼西亚"},
    {"ph", C::asia, "菲律宾"}, {"philippines", C::asia, "菲律宾"}, {"菲律宾", C::asia, "菲律宾"},
    {"my", C::asia, "马来西亚"}, {"malaysia", C::asia, "马来西亚"},
    {"马来西亚", C::asia, "马来西亚"},
    {"ae", C::asia, "阿联酋"}, {"uae", C::asia, "阿联酋"}, {"阿联酋", C::asia, "阿联酋"},
    {"dubai", C::asia, "阿联酋 · 迪拜"},
    {"sa", C::asia, "沙特"}, {"saudi", C::asia, "沙特"}, {"沙特", C::asia, "沙特"},
    {"tr", C::asia, "土耳其"}, {"turkey", C::asia, "土耳其"}, {"土耳其", C::asia, "土耳其"},
    {"istanbul", C::asia, "土耳其 · 伊斯坦布尔"},
    {"il", C::asia, "以色列"}, {"israel", C::asia, "以色列"}, {"以色列", C::asia, "以色列"},

    // Europe
    {"uk", C::europe, "英国"}, {"gb", C::europe, "英国"}, {"united kingdom", C::europe, "英国"},
    {"england", C::europe, "英国"}, {"英国", C::europe, "英国"},
    {"britain", C::europe, std::nullopt}, {"stockholm", C::europe, std::nullopt},
    {"london", C::europe, "英国 · 伦敦"}, {"伦敦", C::europe, "英国 · 伦敦"},
    {"de", C::europe, "德国"}, {"germany", C::europe, "德国"}, {"德国", C::europe, "德国"},
    {"frankfurt", C::europe, "德国 · 法兰克福"},
    {"fr", C::europe, "法国"}, {"france", C::europe, "法国"}, {"法国", C::europe, "法国"},
    {"paris", C::europe, "法国 · 巴黎"},
    {"nl", C::europe, "荷兰"}, {"netherlands", C::europe, "荷兰"}, {"荷兰", C::europe, "荷兰"},
    {"amsterdam", C::europe, "荷兰 · 阿姆斯特丹"},
    {"it", C::europe, "意大利"}, {"italy", C::europe, "意大利"}, {"意大利", C::europe, "意大利"},
    {"es", C::europe, "西班牙"}, {"spain", C::europe, "西班牙"}, {"西班牙", C::europe, "西班牙"},
    {"se", C::europe, "瑞典"}, {"sweden", C::europe, "瑞典"}, {"瑞典", C::europe, "瑞典"},
    {"no", C::europe, "挪威"}, {"norway", C::europe, "挪威"}, {"挪威", C::europe, "挪威"},
    {"fi", C::europe, "芬兰"}, {"finland", C::europe, "芬兰"}, {"芬兰", C::europe, "芬兰"},
    {"dk", C::europe, "丹麦"}, {"denmark", C::europe, "丹麦"}, {"丹麦", C::europe, "丹麦"},
    {"ch", C::europe, "瑞士"}, {"switzerland", C::europe, "瑞士"}, {"瑞士", C::europe, "瑞士"},
    {"at", C::europe, "奥地利"}, {"austria", C::europe, "奥地利"}, {"奥地利", C::europe, "奥地利"},
    {"ie", C::europe, "爱尔兰"}, {"ireland", C::europe, "爱尔兰"}, {"爱尔兰", C::europe, "爱尔兰"},
    {"pl", C::europe, "波兰"}, {"poland", C::europe, "波兰"}, {"波兰", C::europe, "波兰"},
    {"cz", C::europe, "捷克"}, {"czech", C::europe, "捷克"}, {"捷克", C::europe, "捷克"},
    {"ro", C::europe, "罗马尼亚"}, {"romania", C::europe, "罗马尼亚"},
    {"罗马尼亚", C::europe, "罗马尼亚"},
    {"ru", C::europe, "俄罗斯"}, {"russia", C::europe, "俄罗斯"}, {"俄罗斯", C::europe, "俄罗斯"},
    {"moscow", C::europe, "俄罗斯 · 莫斯科"},

    // North America
    {"us", C::northAmerica, "美国"}, {"usa", C::northAmerica, "美国"},
    {"united states", C::northAmerica, "美国"}, {"america", C::northAmerica, "美国"},
    {"美国", C::northAmerica, "美国"},
    {"los angeles", C::northAmerica, "美国 · 洛杉矶"},
    {"san jose", C::northAmerica, "美国 · 圣何塞"},
    {"new york", C::northAmerica, "美国 · 纽约"},
    {"chicago", C::northAmerica, "美国 · 芝加哥"},
    {"seattle", C::northAmerica, "美国 · 西雅图"},
    {"dallas", C::northAmerica, "美国 · 达拉斯"},
    {"ca", C::northAmerica, "加拿大"}, {"canada", C::northAmerica, "加拿大"},
    {"加拿大", C::northAmerica, "加拿大"},
    {"toronto", C::northAmerica, "加拿大 · 多伦多"},
    {"vancouver", C::northAmerica, "加拿大 · 温哥华"},
    {"mx", C::northAmerica, "墨西哥"}, {"mexico", C::northAmerica, "墨西哥"},
    {"墨西哥", C::northAmerica, "墨西哥"},

    // South America
    {"br", C::southAmerica, "巴西"}, {"brazil", C::southAmerica, "巴西"},
    {"巴西", C::southAmerica, "巴西"},
    {"sao paulo", C::southAmerica, "巴西 · 圣保罗"},
    {"ar", C::southAmerica, "阿根廷"}, {"argentina", C::southAmerica, "阿根廷"},
    {"阿根廷", C::southAmerica, "阿根廷"},
    {"cl", C::southAmerica, "智利"}, {"chile", C::southAmerica, "智利"},
    {"智利", C::southAmerica, "智利"},
    {"co", C::southAmerica, "哥伦比亚"}, {"colombia", C::southAmerica, "哥伦比亚"},
    {"哥伦比亚", C::southAmerica, "哥伦比亚"},
    {"pe", C::southAmerica, "秘鲁"}, {"peru", C::southAmerica, "秘鲁"},
    {"秘鲁", C::southAmerica, "秘鲁"},

    // Oceania
    {"au", C::oceania, "澳大利亚"}, {"australia", C::oceania, "澳大利亚"},
    {"澳大利亚", C::oceania, "澳大利亚"},
    {"sydney", C::oceania, "澳大利亚 · 悉尼"},
    {"melbourne", C::oceania, "澳大利亚 · 墨尔本"},
    {"nz", C::oceania, "新西兰"}, {"new zealand", C::oceania, "新西兰"},
    {"新西兰", C::oceania, "新西兰"},
    {"auckland", C::oceania, "新西兰 · 奥克兰"},

    // Africa
    {"za", C::africa, "南非"}, {"south africa", C::africa, "南非"}, {"南非", C::africa, "南非"},
    {"johannesburg", C::africa, "南非 · 约翰内斯堡"},
    {"eg", C::africa, "埃及"}, {"egypt", C::africa, "埃及"}, {"埃及", C::africa, "埃及"},
    {"ke", C::africa, "肯尼亚"}, {"kenya", C::africa, "肯尼亚"}, {"肯尼亚", C::africa, "肯尼亚"},
    {"ng", C::africa, "尼日利亚"}, {"nigeria", C::africa, "尼日利亚"},
    {"尼日利亚", C::africa, "尼日利亚"},
    {"ma", C::africa, "摩洛哥"}, {"morocco", C::africa, "摩洛哥"}, {"摩洛哥", C::africa, "摩洛哥"},

    // Antarctica
    {"antarctica", C::antarctica, "南极洲"}, {"南极", C::antarctica, "南极洲"},
};

}  // namespace

std::string_view label(Continent continent) {
  switch (continent) {
    case Continent::all: return "全部";
    case Continent::asia: return "亚洲";
    case Continent::europe: return "欧洲";
    case Continent::africa: return "非洲";
    case Continent::northAmerica: return "北美洲";
    case Continent::southAmerica: return "南美洲";
    case Continent::oceania: return "大洋洲";
    case Continent::antarctica: return "南极洲";
  }
  return "";
}

std::span<const RegionKeyword> regionKeywordTable() { return kTable; }

std::span<const RegionKeyword* const> regionKeywordsLongestFirst() {
  static const std::vector<const RegionKeyword*> ordered = [] {
    std::vector<const RegionKeyword*> entries;
    for (const RegionKeyword& entry : kTable) entries.push_back(&entry);
    // Length in characters, so "tokyo" (5) outranks "日本" (2 characters, 6 bytes).
    // Among equal lengths the later table entry comes first: the two-letter codes of
    // Europe sit early in the table and often appear inside words ("node" holds "no" and
    // "de"), so they yield to codes listed after them, and "Node 7" falls under "no".
    std::sort(entries.begin(), entries.end(), [](const auto* a, const auto* b) {
      const auto lengthA = text::characterCount(a->keyword);
      const auto lengthB = text::characterCount(b->keyword);
      return lengthA != lengthB ? lengthA > lengthB : a > b;
    });
    return entries;
  }();
  return ordered;
}

const RegionKeyword* findRegionKeyword(std::string_view keyword) {
  for (const RegionKeyword& entry : kTable)
    if (entry.keyword == keyword) return &entry;
  return nullptr;
}

}  // namespace korvanta::app
