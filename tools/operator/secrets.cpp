/*
 * Wraps the OpenSSL calls for random tokens, digests and password records, giving results as
 * lower-case hex that fits in JSON. hashPassword and verifyPassword share derive, so both must
 * feed it the password and salt in the same form.
 */
#include "tools/operator/secrets.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <stdexcept>
#include <vector>

namespace korvanta::operator_server {

namespace {

// Each record stores its own count, so changing this affects new records only and existing ones
// still verify.
constexpr int kIterations = 100000;
constexpr size_t kSaltBytes = 16;
constexpr size_t kHashBytes = 32;

// The high half of each byte comes first: 0x2F becomes "2f".
std::string toHex(const unsigned char* bytes, size_t size) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(size * 2);
  for (size_t i = 0; i < size; ++i) {
    out.push_back(kDigits[bytes[i] >> 4]);
    out.push_back(kDigits[bytes[i] & 0xF]);
  }
  return out;
}

// The size of out sets how many bytes are derived, so the output length is fixed by kHashBytes.
std::vector<unsigned char> derive(std::string_view password, std::string_view salt,
                                  int iterations) {
  std::vector<unsigned char> out(kHashBytes);
  if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                        reinterpret_cast<const unsigned char*>(salt.data()),
                        static_cast<int>(salt.size()), iterations, EVP_sha256(),
                        static_cast<int>(out.size()), out.data()) != 1)
    throw std::runtime_error("PBKDF2 failed");
  return out;
}

}  // namespace

// The text is twice as long as the byte count: 32 bytes give 64 characters. A generator failure
// throws instead of returning weak data.
std::string randomHex(size_t byteCount) {
  std::vector<unsigned char> bytes(byteCount);
  if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1)
    throw std::runtime_error("no random bytes available");
  return toHex(bytes.data(), bytes.size());
}

// Unsalted, because SessionTokens uses the result as a lookup key and needs the same digest each
// time.
std::string sha256Hex(std::string_view text) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest);
  return toHex(digest, sizeof digest);
}

Json hashPassword(std::string_view password) {
  const std::string salt = randomHex(kSaltBytes);
  // The salt goes in as its 32 hex characters, not the 16 raw bytes. verifyPassword does the same,
  // and changing one side would reject every stored password.
  const auto hash = derive(password, salt, kIterations);
  return Json{{"kdf", "pbkdf2-sha256"},
              {"iterations", kIterations},
              {"salt", salt},
              {"hash", toHex(hash.data(), hash.size())}};
}

bool verifyPassword(const Json& record, std::string_view password) {
  if (!record.is_object()) return false;
  const auto kdf = record.find("kdf");
  const auto iterations = record.find("iterations");
  const auto salt = record.find("salt");
  const auto hash = record.find("hash");
  // The types are checked before any get, which would throw on a damaged record.
  if (kdf == record.end() || *kdf != "pbkdf2-sha256" || iterations == record.end() ||
      !iterations->is_number_integer() || salt == record.end() || !salt->is_string() ||
      hash == record.end() || !hash->is_string())
    return false;
  const int64_t rounds = iterations->get<int64_t>();
  // The upper bound limits the work a record can demand and keeps the cast to int lossless.
  if (rounds < 1 || rounds > 10'000'000) return false;
  const auto derived = derive(password, salt->get<std::string>(), static_cast<int>(rounds));
  const std::string expected = hash->get<std::string>();
  const std::string actual = toHex(derived.data(), derived.size());
  // Lengths are compared first because CRYPTO_memcmp reads the same number of bytes from both; its
  // time does not depend on where they differ.
  return expected.size() == actual.size() &&
         CRYPTO_memcmp(expected.data(), actual.data(), actual.size()) == 0;
}

}  // namespace korvanta::operator_server
