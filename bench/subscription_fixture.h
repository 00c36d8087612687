/*
 * Builds benchmark input from nothing but an index and a count, so two benchmarks given the same
 * count work on identical text. makeShareLink turns one index into one link, and
 * makeSubscriptionBody joins links with newlines and encodes the whole, which leaves the payloads
 * of the vmess, ss and openvpn links encoded twice.
 */
#pragma once
// A realistic subscription body for benchmarks: share links of all six schemes in turn,
// the whole body Base64-wrapped as operators serve it.
#include <string>

#include "app/base/core/json.h"
#include "app/base/protocols/link_encoding.h"

namespace korvanta::bench {

inline std::string makeShareLink(int i) {
  using app::link_encoding::encodeBase64;
  // The index goes into the host, the credentials and the name, so no two links match. For i = 8,
  // 8 % 6 = 2 gives a trojan link to node8.example.net.
  const std::string n = std::to_string(i);
  const std::string host = "node" + n + ".example.net";
  switch (i % 6) {
    case 0:
      // Adding i to a twelve-digit base keeps the last UUID group at twelve digits: i = 6 gives
      // 100000000006.
      return "vless://6f1c3a52-8f0e-4c4e-9a43-" + std::to_string(100000000000 + i) + "@" + host +
             ":443?type=ws&security=tls&path=%2Fws&host=" + host + "&sni=" + host +
             "#%E9%A6%99%E6%B8%AF%20HK%20" + n;
    case 1: {
      app::Json vmess = {{"v", "2"},   {"ps", "Japan Tokyo " + n},
                         {"add", host}, {"port", 443},
                         {"id", "3c8f1e2a-5b7d-4f90-8a6c-" + std::to_string(100000000000 + i)},
                         {"aid", 0},    {"scy", "auto"},
                         {"net", "ws"}, {"type", "none"},
                         {"host", host}, {"path", "/vm"},
                         {"tls", "tls"}, {"sni", host}};
      return "vmess://" + encodeBase64(vmess.dump());
    }
    case 2:
      // %40 is an escaped "@", which keeps the password's own "@" apart from the one before the
      // host.
      return "trojan://p%40ss-" + n + "@" + host + ":443?sni=" + host + "#US%20Los%20Angeles%20" + n;
    case 3:
      return "ss://" + encodeBase64("chacha20-ietf-poly1305:secret-" + n) + "@" + host +
             ":8388#Germany%20Frankfurt%20" + n;
    case 4:
      return "hy2://pass-" + n + "@" + host + ":8443?sni=" + host + "#Netherlands%20" + n;
    // Takes remainder 5. The profile spans several lines, so it is encoded before it joins a body
    // that separates links by newlines.
    default: {
      const std::string profile = "client\ndev tun\nproto udp\nremote " + host +
                                  " 1194\nresolv-retry infinite\nnobind\ncipher AES-256-GCM\n"
                                  "auth SHA256\n<ca>\n-----BEGIN CERTIFICATE-----\n"
                                  "MIIBszCCAVmgAwIBAgIUBenchmarkOnlyCertificateBody0wCgYIKoZIzj0E\n"
                                  "-----END CERTIFICATE-----\n</ca>\n";
      return "openvpn://" + encodeBase64(profile) + "#Australia%20Sydney%20" + n;
    }
  }
}

// With 10,000 lines, 10,000 = 6 * 1666 + 4, so the first four schemes get 1667 links and the other
// two 1666.
inline std::string makeSubscriptionBody(int lines) {
  std::string plain;
  for (int i = 0; i < lines; ++i) plain += makeShareLink(i) + "\n";
  return app::link_encoding::encodeBase64(plain);
}

}  // namespace korvanta::bench
