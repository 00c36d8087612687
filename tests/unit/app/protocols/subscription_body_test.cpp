// Whole subscription bodies: Base64 wrapping, comments, broken lines, order.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/unit/app/protocols/share_link_test_support.h"

namespace korvanta::app {
namespace {

using test::base64;

// Four links with "?" and "~" in their remarks so that the Base64 of the list uses the
// characters where the standard and URL-safe alphabets differ.
const std::string kLinks =
    "vless://id-1@a.example:443?security=tls#A%3F%3F%3E\n"
    "trojan://pw@b.example:443#B~~~\n"
    "ss://" + base64("aes-128-gcm:pw") + "@c.example:8388#C\n"
    "hy2://pw@d.example:443#D";

// Remarks identify the servers, so comparing this list checks their number and order at once.
std::vector<std::string> remarksOf(const SubscriptionParseResult& result) {
  std::vector<std::string> remarks;
  for (const auto& server : result.servers) remarks.push_back(server.remark);
  return remarks;
}

// Only the two characters that differ are swapped; "=" stays, so alphabet and padding can be
// varied separately.
std::string urlSafe(std::string text) {
  for (char& c : text) c = c == '+' ? '-' : c == '/' ? '_' : c;
  return text;
}

std::string unpadded(std::string text) {
  while (!text.empty() && text.back() == '=') text.pop_back();
  return text;
}

// The last piece may be shorter and gets a newline too: 45 characters give three lines.
std::string withLineBreaks(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); i += 20) out += text.substr(i, 20) + "\n";
  return out;
}

TEST(SubscriptionBody, ReadsBase64WrappedListsInEveryAlphabetAndPadding) {
  const std::string standard = base64(kLinks);
  // Without "+" or "/" urlSafe() would change nothing and its rows would repeat the standard ones;
  // the next check does the same for unpadded().
  ASSERT_NE(standard.find_first_of("+/"), std::string::npos) << "fixture must use + or /";
  ASSERT_EQ(standard.back(), '=') << "fixture must need fill";
  const std::vector<std::string> all = {"A?\?>", "B~~~", "C", "D"};

  // (size + 19) / 20 rounds up to the number of 20-character pieces. Each piece is an unknown line
  // and counts as skipped, because Base64 broken over lines is not unwrapped. Blank lines and
  // comments are not counted.
  const struct {
    const char* name;
    std::string body;
    std::vector<std::string> remarks;
    int skipped;
  } cases[] = {
      {"plain text", kLinks, all, 0},
      {"standard, padded", standard, all, 0},
      {"standard, unpadded", unpadded(standard), all, 0},
      {"url-safe, padded", urlSafe(standard), all, 0},
      {"url-safe, unpadded, surrounded by blanks and a BOM",
       "\xEF\xBB\xBF \r\n" + unpadded(urlSafe(standard)) + "\r\n\t", all, 0},
      {"Base64 broken over lines is plain text of unknown lines",
       withLineBreaks(standard), {}, static_cast<int>((standard.size() + 19) / 20)},
      {"Base64 of text without a link or line break stays plain text",
       "aGVsbG8=", {}, 1},
      {"empty", "", {}, 0},
      {"only blanks and comments", " \n# a\n\r\n   #b\n", {}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const SubscriptionParseResult result = ProtocolParser::parseSubscriptionCounted(c.body);
    EXPECT_EQ(remarksOf(result), c.remarks);
    EXPECT_EQ(result.skipped, c.skipped);
  }
}

TEST(SubscriptionBody, SkipsAndCountsBadLinesKeepingOrder) {
  const std::string body =
      "# provider comment\r\n"
      "vless://id@first.example:1#1\r\n"
      "\r\n"
      "   \r\n"
      "  # indented comment\n"
      "socks5://unknown.example:1080\n"          // unknown scheme: counted
      "vless://no-at.example:443#x\n"            // VLESS without "@": counted
      "vmess://" + base64(R"({"add":"v","port":"1","id":"u"})") + "\n"  // string port
      "trojan://pw@second.example:2#2\r\n"
      "ss://!!!\n"                               // counted
      "openvpn://" + base64("remote third.example 1194\n") + "#3\n"
      "vless://id@fourth.example:4#4%zz\n"       // bad escape: counted
      "vmess://" + base64(R"({"add":"fifth.example","port":5,"id":"u","ps":"5"})");
  const SubscriptionParseResult result = ProtocolParser::parseSubscriptionCounted(body);
  // Remark 4 is missing because of its bad escape. With the socks5 line, the VLESS line without
  // "@", the VMess string port and the undecodable ss line that makes five skipped; comments and
  // blank lines add nothing.
  EXPECT_EQ(remarksOf(result), (std::vector<std::string>{"1", "2", "3", "5"}));
  EXPECT_EQ(result.skipped, 5);

  const std::vector<ParsedServer> plainList = ProtocolParser::parseSubscription(body);
  // The loop below indexes both lists with the same i, so a difference in length must stop the
  // test here.
  ASSERT_EQ(plainList.size(), result.servers.size());
  for (std::size_t i = 0; i < plainList.size(); ++i)
    EXPECT_EQ(plainList[i].outbound, result.servers[i].outbound);
}

// The reasons add up to 5 of the 7 skipped lines: the socks5 line and the Trojan link without a
// port have none. Equal texts are merged across schemes, so http from a VLESS and a VMess link
// counts 2.
TEST(SubscriptionBody, NamesWhyLinksWereSkippedWithTheirCounts) {
  const std::string body =
      "vless://id@a.example:443?type=http&path=%2Fh&security=tls#h\n"
      "ss://" + base64("aes-256-gcm:pw") + "@b.example:8388?plugin=obfs-local%3Bobfs%3Dtls#o\n"
      "vless://id@c.example:443?type=xhttp&path=%2Fx&security=tls#kept\n"
      "socks5://unknown.example:1080\n"  // counted, no reason
      "vmess://" + base64(R"({"add":"d.example","port":443,"id":"u","net":"http"})") + "\n"
      "ss://!!!\n"
      "ss://" + base64("aes-256-gcm:pw") + "@e.example:8388/?plugin=obfs-local#o2\n"
      "trojan://pw@f.example\n";  // no port: counted, no reason
  // The body is wrapped in Base64 here, so counts and reasons are checked behind the unwrapping
  // step.
  const SubscriptionParseResult result =
      ProtocolParser::parseSubscriptionCounted(link_encoding::encodeBase64(body));
  EXPECT_EQ(remarksOf(result), (std::vector<std::string>{"kept"}));
  EXPECT_EQ(result.skipped, 7);
  std::vector<std::pair<std::string, int>> reasons;
  for (const SkipReason& r : result.reasons) reasons.emplace_back(r.reason, r.count);
  EXPECT_EQ(reasons, (std::vector<std::pair<std::string, int>>{
                         {"不支持的传输方式 http（当前 Xray 内核已移除）", 2},
                         {"不支持的 Shadowsocks 插件 obfs-local（Xray 内核无法承载）", 2},
                         {"SS URI 格式错误", 1}}));

  // A body that names a different plugin on every line keeps a bounded list.
  std::string plugins;
  for (int i = 0; i < 40; ++i)
    plugins += "ss://" + base64("m:p") + "@s.example:1?plugin=p" + std::to_string(i) + "\n";
  const SubscriptionParseResult many = ProtocolParser::parseSubscriptionCounted(plugins);
  EXPECT_EQ(many.skipped, 40);
  // The list stops at 16 entries while the skipped count goes on to 40. The earliest reasons stay,
  // so the last entry is p15, from the sixteenth line.
  ASSERT_EQ(many.reasons.size(), 16u);
  EXPECT_EQ(many.reasons.back().reason, "不支持的 Shadowsocks 插件 p15（Xray 内核无法承载）");
}

TEST(SubscriptionBody, HostileBodiesAreConfinedToTheirLines) {
  using namespace std::string_literals;
  // Well-formed JSON, but with arrays 20000 deep where a host string belongs.
  const std::string deepHost =
      R"({"add":"v","port":1,"id":"u","net":"ws","host":)" + std::string(20000, '[') +
      std::string(20000, ']') + "}";
  std::string deepExtra;
  // 200000 levels make over a million characters; code that recursed once per level could exhaust
  // the stack, which no catch block would stop.
  for (int i = 0; i < 200000; ++i) deepExtra += R"({"a":)";
  deepExtra += "1" + std::string(200000, '}');
  const struct {
    // Holding a std::string with the s suffix keeps the embedded NUL bytes; a plain literal would
    // end at the first one. That link still parses, since a port that is not a number falls back
    // to the default.
    std::string body;
    std::size_t parsed;
    int skipped;
  } cases[] = {
      {"vless://\0@\0:\0"s, 1, 0},
      {"\xFF\nvmess://\xFF\xFE", 0, 2},
      {"vmess://" + base64(deepHost), 0, 1},
      {"vless://id@v.example:1?type=xhttp&extra=" + link_encoding::percentEncode(deepExtra), 0, 1},
      {"openvpn://" + base64(std::string(5000, '<')), 0, 1},
      {"ss://" + base64("@"), 0, 1},
      {"hy2://@:", 1, 0},
  };
  for (const auto& c : cases) {
    // Printing a whole body could put more than a megabyte into the failure output.
    SCOPED_TRACE(c.body.substr(0, 40));
    SubscriptionParseResult result;
    ASSERT_NO_THROW(result = ProtocolParser::parseSubscriptionCounted(c.body));
    EXPECT_EQ(result.servers.size(), c.parsed);
    EXPECT_EQ(result.skipped, c.skipped);
  }
}

// Bytes that are not UTF-8 cost their own line only, whether they stand in the line or
// come out of an escape or a Base64 payload; the rest of the body is kept.
TEST(SubscriptionBody, TextThatIsNotUtf8SkipsOnlyItsLine) {
  // Percent-encoded into the good link's remark, this must come back byte for byte.
  const std::string markup = "<b>粗体</b><img src=http://127.0.0.1:9/x>";
  const struct {
    const char* name;
    std::string badLine;
  } cases[] = {
      {"raw byte in the host", "trojan://pw@bad\xFFhost.example:443#bad"},
      {"escaped byte in the remark", "trojan://pw@ok.example:443#bad%FF"},
      {"escaped byte in a parameter", "vless://id@ok.example:443?type=ws&path=%2F%FF#bad"},
      {"byte in a Base64 payload", "vmess://" + base64("{\"add\":\"v\xFE\",\"port\":1,\"id\":\"u\",\"ps\":\"bad\"}")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The bad line stands first, so the good one is reached only if parsing goes on after the
    // failure.
    const std::string body = c.badLine + "\ntrojan://pw@good.example:443#" + link_encoding::percentEncode(markup) + "\n";
    const SubscriptionParseResult result = ProtocolParser::parseSubscriptionCounted(body);
    EXPECT_EQ(result.skipped, 1);
    // servers[0] is read next, so the entry has to exist.
    ASSERT_EQ(result.servers.size(), 1u);
    EXPECT_EQ(result.servers[0].address, "good.example");
    EXPECT_EQ(result.servers[0].remark, markup);  // kept as text, never interpreted
    // Parsed alone, the same line throws; parseSubscriptionCounted turns that into a skipped line.
    EXPECT_ANY_THROW(ProtocolParser::parseSingle(c.badLine));
  }
}

}  // namespace
}  // namespace korvanta::app
