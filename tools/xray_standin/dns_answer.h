#pragma once
// The answers of the core's DNS hijack, reduced to fixed addresses: every A question gets
// one address, every AAAA question another, every other question an empty answer.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace korvanta::tools {

inline constexpr std::array<std::uint8_t, 4> kFixedIpv4Answer{198, 18, 0, 1};
inline constexpr std::array<std::uint8_t, 16> kFixedIpv6Answer{0xfc, 0, 0, 0, 0, 0, 0, 0,
                                                               0,    0, 0, 0, 0, 0, 0, 1};
inline constexpr std::uint32_t kFixedAnswerTtl = 60;

// The response to a standard DNS query (its first question, answered with NOERROR), or
// nothing for a message that is no well-formed standard query.
std::optional<std::vector<std::uint8_t>> answerDnsQuery(std::span<const std::uint8_t> query);

}  // namespace korvanta::tools
