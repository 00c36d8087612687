#include "app/base/models/pasted_sources.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvanta::app {
namespace {

TEST(PastedSources, SortsLinesIntoAddressesAndOneInlineSubscription) {
  const struct {
    const char* what;
    std::vector<std::string> texts;
    std::vector<std::string> addresses;
    std::string inlineLinks;
    int ignored;
  } cases[] = {
      {"one address", {"  https://panel.example/sub?token=x \n"}, {"https://panel.example/sub?token=x"}, "", 0},
      {"scheme in any case", {"HTTP://Panel.example/s"}, {"HTTP://Panel.example/s"}, "", 0},
      {"links in CRLF and CR lines",
       {"vless://u@h:443#a\r\ntrojan://p@h:443#b\rss://YWVz@h:8388#c"},
       {},
       "vless://u@h:443#a\ntrojan://p@h:443#b\nss://YWVz@h:8388#c",
       0},
      {"links from several codes join, duplicates once",
       {"vless://u@h:443#a", "hysteria2://p@h:443#d", "vless://u@h:443#a"},
       {},
       "vless://u@h:443#a\nhysteria2://p@h:443#d",
       0},
      {"mixed, with prose ignored",
       {"节点如下:\nhttps://a.example/sub\n\nvmess://eyJhZGQiOiJoIn0=\nhttps://a.example/sub"},
       {"https://a.example/sub"},
       "vmess://eyJhZGQiOiJoIn0=",
       1},
      {"nothing usable",
       {"hello world", "https://", "http://has space/x", "://x", "1ab://host", "mailto:someone"},
       {},
       "",
       6},
      {"blank and empty", {"", " \n\t\n"}, {}, "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const PastedSources read = readPastedSources(c.texts);
    EXPECT_EQ(read.addresses, c.addresses);
    EXPECT_EQ(read.inlineLinks, c.inlineLinks);
    EXPECT_EQ(read.ignoredLines, c.ignored);
    EXPECT_EQ(read.empty(), c.addresses.empty() && c.inlineLinks.empty());
  }
}

}  // namespace
}  // namespace korvanta::app
