#pragma once
// A throwaway certificate authority and a server certificate it signs for 127.0.0.1 (IP
// SAN) and "localhost", made with the openssl command line when the test runs, so no key
// material lives in the repository.
#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/integration/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace korvanta::test_support {

struct TestCertificates {
  std::filesystem::path caCert;      // PEM; what clients trust
  std::filesystem::path serverCert;  // PEM, signed by the CA
  std::filesystem::path serverKey;   // PEM, unencrypted
};

// Writes the files into `dir`; throws std::runtime_error with openssl's output on failure.
inline TestCertificates makeTestCertificates(const std::filesystem::path& dir,
                                             const std::filesystem::path& openssl) {
  const TestCertificates certs{dir / "ca.crt", dir / "server.crt", dir / "server.key"};
  const auto caKey = dir / "ca.key";
  const auto request = dir / "server.csr";
  const auto extensions = dir / "server.ext";
  writeFile(extensions,
            "subjectAltName = IP:127.0.0.1, DNS:localhost\n"
            "basicConstraints = critical, CA:FALSE\n"
            "keyUsage = critical, digitalSignature\n"
            "extendedKeyUsage = serverAuth\n");

  const std::string tool = openssl.string();
  const std::vector<std::vector<std::string>> steps = {
      {tool, "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
       "-nodes", "-keyout", caKey.string(), "-out", certs.caCert.string(), "-days", "2",
       "-subj", "/CN=Korvanta Test CA", "-addext", "basicConstraints=critical,CA:TRUE",
       "-addext", "keyUsage=critical,keyCertSign,cRLSign"},
      {tool, "req", "-new", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
       "-nodes", "-keyout", certs.serverKey.string(), "-out", request.string(), "-subj",
       "/CN=localhost"},
      {tool, "x509", "-req", "-in", request.string(), "-CA", certs.caCert.string(), "-CAkey",
       caKey.string(), "-set_serial", "4096", "-days", "2", "-extfile", extensions.string(),
       "-out", certs.serverCert.string()},
  };
  for (const auto& step : steps) {
    const CommandResult result = runCommand(step, std::chrono::seconds(30));
    if (!result.succeeded())
      throw std::runtime_error("openssl " + step[1] + " failed: " + result.describe() +
                               result.out);
  }
  return certs;
}

}  // namespace korvanta::test_support
