#pragma once
// Password hashing (PBKDF2-HMAC-SHA256 with a per-account random salt), random tokens and
// the digest under which tokens are stored.
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace korvanta::operator_server {

using Json = nlohmann::ordered_json;

// `byteCount` random bytes from the OpenSSL generator, as lower-case hex.
std::string randomHex(size_t byteCount);

std::string sha256Hex(std::string_view text);

// {"kdf": "pbkdf2-sha256", "iterations": N, "salt": hex, "hash": hex}
Json hashPassword(std::string_view password);

// False for a wrong password and for a record that is not of the form above.
bool verifyPassword(const Json& record, std::string_view password);

}  // namespace korvanta::operator_server
