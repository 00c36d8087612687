/*
 * Checks how server nodes are sorted into continents and country groups by their remark, and how
 * they are ranked by latency. A remark's longest contained keyword decides its continent and also
 * serves as the group key; without a keyword the node counts as Asia and is grouped by its first
 * six characters. The key is later turned into a display name through the keyword table. Nodes are
 * built with just the fields these steps need.
 */
#include "app/base/nodes/server_grouping.h"

#include <gtest/gtest.h>

#include <set>

namespace korvanta::app {
namespace {

// A negative latency stands for "not measured", which is the default here.
ServerNode node(std::string id, std::string remark, int latency = -1) {
  ServerNode n;
  n.id = std::move(id);
  n.remark = std::move(remark);
  n.latencyMs = latency;
  return n;
}

// Keeps the order of the nodes, so comparing the result checks sorting as well as membership.
std::vector<std::string> idsOf(const std::vector<ServerNode>& nodes) {
  std::vector<std::string> ids;
  for (const ServerNode& n : nodes) ids.push_back(n.id);
  return ids;
}

TEST(InferContinent, LongestContainedKeywordDecides) {
  const struct {
    const char* remark;
    Continent expected;
  } cases[] = {
      {"", Continent::asia},
      {"Q7q7Q7q7", Continent::asia},            // no keyword
      {"Hong Kong 01", Continent::asia},        // "hong kong", not "ng" (africa)
      {"HKG-Tokyo", Continent::asia},
      {"Node 7", Continent::europe},            // "no" inside a word
      {"US node 1", Continent::northAmerica},   // "us" ties with "no" and "de", listed later
      {"SWEDEN-1", Continent::europe},
      {"🇺🇸 Los Angeles 02", Continent::northAmerica},
      {"South Africa", Continent::africa},      // longer than "america"
      {"圣保罗 Sao Paulo", Continent::southAmerica},
      {"南极科考站", Continent::antarctica},
      // Length counts characters: "sydney" (6) outranks "马来西亚" (4 characters, 12 bytes).
      {"马来西亚 Sydney", Continent::oceania},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.remark);
    // For "HKG-Tokyo" the five letters of "tokyo" decide. Case does not matter, as "SWEDEN-1"
    // shows.
    EXPECT_EQ(inferContinent(c.remark), c.expected);
  }
}

TEST(GroupByCountry, GroupsUnderTheMatchedKeywordOrARemarkPrefix) {
  const std::vector<ServerNode> nodes = {
      node("1", "HKG-Tokyo"),  node("2", "Hong Kong 02"), node("3", "Q7q7Q7q7"),
      node("4", "Hong Kong 01"), node("5", "火星节点一号二号"), node("6", "Frankfurt"),
      node("7", "ab"),         node("8", "🚀🚀🚀🚀🚀🚀🚀 z")};
  // "Frankfurt" is not in Asia and drops out, while the remarks without a keyword stay because
  // Asia is their default. A prefix key keeps its case ("Q7q7Q7"), a keyword key is lower-case,
  // and "ab" is shorter than six and is used whole.
  const std::vector<CountryGroup> groups = groupByCountry(nodes, Continent::asia);

  std::vector<std::string> keys;
  for (const CountryGroup& g : groups) keys.push_back(g.key);
  // Byte order of UTF-8, which is code point order: upper-case ASCII, lower-case ASCII,
  // CJK, then the 4-byte emoji.
  EXPECT_EQ(keys, (std::vector<std::string>{"Q7q7Q7", "ab", "hong kong", "tokyo",
                                            "火星节点一号", "🚀🚀🚀🚀🚀🚀"}));
  // Fatal, because the checks below index into the groups.
  ASSERT_EQ(groups.size(), 6u);
  EXPECT_EQ(idsOf(groups[2].nodes), (std::vector<std::string>{"4", "2"}));  // by remark
  EXPECT_EQ(idsOf(groups[3].nodes), (std::vector<std::string>{"1"}));
}

TEST(GroupByCountry, OnlyNodesOfTheRequestedContinent) {
  const std::vector<ServerNode> nodes = {node("1", "Node 7"), node("2", "Sweden 2"),
                                         node("3", "Tokyo"), node("4", "Sweden 1"),
                                         node("5", "britain 1")};
  const std::vector<CountryGroup> groups = groupByCountry(nodes, Continent::europe);
  ASSERT_EQ(groups.size(), 3u);
  EXPECT_EQ(groups[0].key, "britain");
  // The key is the matched keyword, not the word around it: "Node 7" is grouped under "no".
  EXPECT_EQ(groups[1].key, "no");
  EXPECT_EQ(groups[2].key, "sweden");
  EXPECT_EQ(idsOf(groups[2].nodes), (std::vector<std::string>{"4", "2"}));

  // `all` matches no node's continent, so it gives no groups rather than every group.
  EXPECT_TRUE(groupByCountry(nodes, Continent::all).empty());
  EXPECT_TRUE(groupByCountry(nodes, Continent::antarctica).empty());
}

TEST(GroupDisplayName, TableNameElseUpperCasedKey) {
  const struct {
    const char* key;
    const char* name;
  } cases[] = {{"hong kong", "香港"},   {"tokyo", "日本 · 东京"}, {"sweden", "瑞典"},
               {"britain", "BRITAIN"}, {"Q7q7Q7", "Q7Q7Q7"},    {"火星ab", "火星AB"},
               {"", ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    // "britain" is in the table but has no name there, so it is upper-cased just like an unknown
    // key. Only ASCII letters change: "火星ab" becomes "火星AB".
    EXPECT_EQ(groupDisplayName(c.key), c.name);
  }
}

TEST(RankedByLatency, MeasuredNodesFirstFastestFirst) {
  // Zero is a real measurement and the fastest one here; -1 and -7 both count as unmeasured.
  const std::vector<ServerNode> nodes = {node("a", "", 120), node("b", "", -1),
                                         node("c", "", 35),  node("d", "", -1),
                                         node("e", "", 0),   node("f", "", -7)};
  const std::vector<ServerNode> ranked = rankedByLatency(nodes);
  const std::vector<std::string> ids = idsOf(ranked);
  ASSERT_EQ(ids.size(), 6u);
  EXPECT_EQ((std::vector<std::string>(ids.begin(), ids.begin() + 3)),
            (std::vector<std::string>{"e", "c", "a"}));
  // Compared as a set, since the order among unmeasured nodes is left open.
  EXPECT_EQ((std::set<std::string>(ids.begin() + 3, ids.end())),
            (std::set<std::string>{"b", "d", "f"}));
  // Ranking works on a copy, so the caller's list keeps its order.
  EXPECT_EQ(idsOf(nodes), (std::vector<std::string>{"a", "b", "c", "d", "e", "f"}));
}

}  // namespace
}  // namespace korvanta::app
