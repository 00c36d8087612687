#include "app/base/models/subscription_url_mask.h"

#include <gtest/gtest.h>

#include <string>

namespace korvanta::app {
namespace {

TEST(SubscriptionUrlMask, KeepsWhereItPointsAndHidesWhatLooksLikeASecret) {
  const struct {
    std::string url;
    std::string shown;
  } cases[] = {
      // Nothing secret: shown as stored.
      {"https://example.com/sub.txt", "https://example.com/sub.txt"},
      {"http://127.0.0.1:8080/api/v1/client/subscribe", "http://127.0.0.1:8080/api/v1/client/subscribe"},
      {"https://raw.githubusercontent.com/user/repo/main/nodes", "https://raw.githubusercontent.com/user/repo/main/nodes"},
      {"HTTPS://Example.com", "HTTPS://Example.com"},
      {"  https://example.com/?flag=1  ", "https://example.com/?flag=1"},
      // Credential-named parameters, as configurations are masked.
      {"https://panel.example/api/v1/client/subscribe?token=abc123",
       "https://panel.example/api/v1/client/subscribe?token=***"},
      {"https://panel.example/sub?target=clash&key=xyz&flag=1",
       "https://panel.example/sub?target=clash&key=***&flag=1"},
      {"https://panel.example/sub?Password=p&Auth=q", "https://panel.example/sub?Password=***&Auth=***"},
      // Values and path segments that look like secrets, whatever they are called.
      {"https://panel.example/link/Ab12Cd34Ef56Gh78?sub=3", "https://panel.example/link/***?sub=3"},
      {"http://127.0.0.1:8080/sub/0123456789abcdef0123456789abcdef", "http://127.0.0.1:8080/sub/***"},
      {"https://panel.example/s/abcdefghijklmnopqrstuvwxyzABCDEF/clash", "https://panel.example/s/***/clash"},
      {"https://panel.example/sub?s=9f8e7d6c5b4a39281706", "https://panel.example/sub?s=***"},
      {"https://panel.example/check/generate_204", "https://panel.example/check/generate_204"},
      // User name and password before the host; the fragment goes.
      {"https://user:pa55@panel.example/sub", "https://***@panel.example/sub"},
      {"https://panel.example/sub#token=abc", "https://panel.example/sub"},
      // Share links held inline, or anything that is no web address: all of it.
      {"vless://11111111-2222-3333-4444-555555555555@host:443#a", "***"},
      {"ss://YWVzLTI1Ni1nY206cGFzcw@1.2.3.4:8388\ntrojan://secret@host:443", "***"},
      {"", "***"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(maskSubscriptionUrl(c.url), c.shown);
  }
}

}  // namespace
}  // namespace korvanta::app
