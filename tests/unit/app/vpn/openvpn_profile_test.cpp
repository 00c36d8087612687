/*
 * Checks how an OpenVPN profile is read out of a stored outbound and what follows from having one.
 * Blank or malformed profile text counts as no profile, and that result feeds the choice between
 * the OpenVPN and Xray families. The digest tests then fix the one-line summary made from a
 * profile's text.
 */
#include "app/base/vpn/openvpn_profile.h"

#include <gtest/gtest.h>

namespace korvanta::app {
namespace {

// Takes Json instead of a string so that rows can also store a number or null under ovpnText.
Json withProfile(const Json& ovpnText) {
  return Json{{"tag", "proxy"},
              {"protocol", "openvpn"},
              {"settings", Json{{"ovpnText", ovpnText}, {"address", "vpn.example.com"}}}};
}

TEST(OpenVpnConfigText, ReturnsTheStoredProfileOnlyWhenItIsNonBlankText) {
  // An empty text stands for "no usable profile", so this one column gives the expected result of
  // both functions. Blankness is tested without altering the text: a usable profile comes back
  // with its leading newline.
  const struct {
    const char* name;
    Json outbound;
    const char* text;
  } cases[] = {
      {"profile kept untrimmed", withProfile("\nclient\ndev tun\n"), "\nclient\ndev tun\n"},
      {"white space only", withProfile(" \r\n\t "), ""},
      {"empty", withProfile(""), ""},
      {"not a string", withProfile(42), ""},
      {"null", withProfile(nullptr), ""},
      {"no ovpnText", Json{{"settings", Json{{"address", "x"}}}}, ""},
      {"settings not a map", Json{{"settings", "client"}}, ""},
      {"no settings", Json{{"tag", "proxy"}}, ""},
      {"outbound not a map", Json::array({"client"}), ""},
      {"outbound null", Json(), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(buildOpenVpnConfigText(c.outbound), c.text);
    // The conversion to std::string makes this compare contents; comparing two const char pointers
    // would compare addresses.
    EXPECT_EQ(hasUsableOpenVpnConfig(c.outbound), std::string(c.text) != "");
  }
}

// An OpenVPN node stays with OpenVPN whatever the preference and even with a blank profile. A node
// of another protocol moves there only when OpenVPN is preferred and its outbound carries a usable
// profile; either one alone leaves it on Xray.
TEST(ResolveConnectFamily, OnlyNodesWithAProfileCanMoveToOpenVpn) {
  const Json usable = withProfile("client\nremote vpn.example.com 1194\n");
  const Json empty = withProfile("   ");
  using F = VpnProtocolFamily;
  const struct {
    const char* name;
    VpnProtocol protocol;
    Json outbound;
    F preferred;
    F expected;
  } cases[] = {
      {"openvpn node with profile", VpnProtocol::openvpn, usable, F::xray, F::openvpn},
      {"openvpn node without profile", VpnProtocol::openvpn, empty, F::xray, F::openvpn},
      {"trojan node prefers openvpn", VpnProtocol::trojan, Json{{"tag", "proxy"}}, F::openvpn,
       F::xray},
      {"vless node carrying a profile, openvpn preferred", VpnProtocol::vless, usable,
       F::openvpn, F::openvpn},
      {"vless node carrying a profile, xray preferred", VpnProtocol::vless, usable, F::xray,
       F::xray},
      {"vless node with blank profile, openvpn preferred", VpnProtocol::vless, empty,
       F::openvpn, F::xray},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(resolveConnectFamily(c.protocol, c.outbound, c.preferred), c.expected);
  }
}

TEST(OpenVpnConfigDigest, BlankProfileIsReportedAsEmpty) {
  EXPECT_EQ(openVpnConfigDigest(""), "<empty ovpn>");
  EXPECT_EQ(openVpnConfigDigest(" \r\n \n\t"), "<empty ovpn>");
}

TEST(OpenVpnConfigDigest, ListsDirectivesAndCertificateBodyUpToTwelveLines) {
  // Four directives, then a <ca> block from line 5: block markers are skipped, the
  // certificate's body lines are not.
  const std::string profile =
      "client\r\n"
      "dev tun\r\n"
      "  proto udp  \r\n"
      "remote vpn.example.com 1194\r\n"
      "<ca>\r\n"
      "-----BEGIN CERTIFICATE-----\r\n"
      "MIIB1\r\n"
      "\r\n"
      "MIIB2\r\n"
      "MIIB3\r\n"
      "MIIB4\r\n"
      "MIIB5\r\n"
      "MIIB6\r\n"
      "MIIB7\r\n"
      "MIIB8\r\n"
      "-----END CERTIFICATE-----\r\n"
      "</ca>\r\n"
      "<tls-crypt>\r\n"
      "key\r\n"
      "</tls-crypt>\r\n";
  // The text has 20 lines, and the newline after the last one adds an empty piece, hence 21. The
  // blank line inside the certificate is counted but takes no place in the preview. Four
  // directives, the BEGIN line and MIIB1 to MIIB7 make twelve, so MIIB8 is cut. The tls-crypt
  // block lies beyond that cut and is still reported, so the flags come from the whole text.
  EXPECT_EQ(openVpnConfigDigest(profile),
            "21 lines | ca=true cert=false key=false tlsCrypt=true tlsAuth=false | "
            "client dev tun proto udp remote vpn.example.com 1194 "
            "-----BEGIN CERTIFICATE----- MIIB1 MIIB2 MIIB3 MIIB4 MIIB5 MIIB6 MIIB7");
}

TEST(OpenVpnConfigDigest, CountsEveryLineAndReportsEachBlock) {
  // Without a final newline the count is exactly 6. Every line is a block marker, so the preview
  // is empty and the summary ends right after its last separator and space.
  EXPECT_EQ(openVpnConfigDigest("<cert>\n</cert>\n<key>\n</key>\n<tls-auth>\n</tls-auth>"),
            "6 lines | ca=false cert=true key=true tlsCrypt=false tlsAuth=true | ");
  EXPECT_EQ(openVpnConfigDigest("client"),
            "1 lines | ca=false cert=false key=false tlsCrypt=false tlsAuth=false | client");
}

}  // namespace
}  // namespace korvanta::app
