// The settings' reader of the latency test address (plain C++) against what the real
// measurement then accepts (QUrl in strict mode, an http or https scheme, a host): an
// address the settings store must never make every measurement fail.
#include <gtest/gtest.h>

#include <QUrl>
#include <string>

#include "app/base/models/connection_settings.h"

namespace korvanta::app {
namespace {

bool measurementTakes(const std::string& address) {
  const QUrl url(QString::fromStdString(address), QUrl::StrictMode);
  const QString scheme = url.scheme().toLower();
  return url.isValid() && !url.host().isEmpty() && (scheme == "http" || scheme == "https");
}

TEST(LatencyTestUrl, EveryStoredAddressIsOneTheMeasurementTakes) {
  const char* typed[] = {
      "http://www.gstatic.com/generate_204",
      "https://cp.cloudflare.com/",
      "HTTPS://Example.COM",
      "http://127.0.0.1:8080/204?probe=1&x=%2F#top",
      "http://[2001:db8::1]:65535/",
      "http://[::1]",
      "http://my_host.lan?x",
      "http://例子.测试/路径",
      "http://example.com/a;b=c,d!$&'()*+~:@/",
  };
  for (const char* address : typed) {
    SCOPED_TRACE(address);
    const connection_settings::Reading<std::string> read =
        connection_settings::readLatencyTestUrl(address);
    ASSERT_TRUE(read.value.has_value()) << read.error;
    EXPECT_TRUE(measurementTakes(*read.value));
  }
}

}  // namespace
}  // namespace korvanta::app
