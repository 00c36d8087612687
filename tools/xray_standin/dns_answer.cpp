/*
 * Turns a raw DNS query into a complete response without any lookup. answerDnsQuery first filters
 * out messages it should not answer, then finds the end of the first question, picks a fixed
 * address by type and class, and writes header, question and at most one record in wire order. The
 * bounds found by endOfFirstQuestion are what make the later reads and the copy of the question
 * valid.
 */
#include "tools/xray_standin/dns_answer.h"

#include "tools/xray_standin/big_endian.h"

namespace korvanta::tools {
namespace {

constexpr std::size_t kHeaderSize = 12;
constexpr std::size_t kMaxNameSize = 255;
constexpr std::uint16_t kTypeA = 1;
constexpr std::uint16_t kTypeAaaa = 28;
constexpr std::uint16_t kClassIn = 1;

constexpr std::uint16_t kFlagResponse = 0x8000;
constexpr std::uint16_t kFlagRecursionDesired = 0x0100;
constexpr std::uint16_t kFlagRecursionAvailable = 0x0080;

void appendBe16(std::vector<std::uint8_t>& out, std::uint32_t value) {
  out.push_back(static_cast<std::uint8_t>(value >> 8));
  out.push_back(static_cast<std::uint8_t>(value));
}

// The offset just past the first question (name, type, class), or nothing when the
// question is cut off or its name is not a plain sequence of labels.
std::optional<std::size_t> endOfFirstQuestion(std::span<const std::uint8_t> message) {
  // For the name "a.io" the offset goes from 12 to 14 to 17, where the zero byte ends the name;
  // adding 5 gives 22. Each step checks the bounds before reading the next length.
  std::size_t at = kHeaderSize;
  while (true) {
    if (at >= message.size()) return std::nullopt;
    const std::uint8_t length = message[at];
    if (length == 0) break;
    if ((length & 0xC0) != 0) return std::nullopt;  // compression has nothing to point to yet
    at += 1 + length;
    if (at - kHeaderSize > kMaxNameSize) return std::nullopt;
  }
  at += 1 + 4;  // root label, type, class
  if (at > message.size()) return std::nullopt;
  return at;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> answerDnsQuery(std::span<const std::uint8_t> query) {
  if (query.size() < kHeaderSize) return std::nullopt;
  const std::uint16_t flags = readBe16(query, 2);
  const unsigned opcode = (flags >> 11) & 0x0F;
  // Refusing messages with the response bit set keeps one reply from being answered with another.
  // Opcode 0 is the standard query.
  if ((flags & kFlagResponse) != 0 || opcode != 0 || readBe16(query, 4) == 0) return std::nullopt;
  const auto questionEnd = endOfFirstQuestion(query);
  if (!questionEnd) return std::nullopt;

  // Type and class are the last four bytes of the question, so they are read backwards from its
  // end.
  const std::uint16_t type = readBe16(query, *questionEnd - 4);
  const std::uint16_t qclass = readBe16(query, *questionEnd - 2);
  std::span<const std::uint8_t> address;
  if (qclass == kClassIn && type == kTypeA) address = kFixedIpv4Answer;
  if (qclass == kClassIn && type == kTypeAaaa) address = kFixedIpv6Answer;

  std::vector<std::uint8_t> response;
  response.reserve(*questionEnd + 16 + address.size());
  response.push_back(query[0]);  // the query's id
  response.push_back(query[1]);
  // The low four bits stay zero, which is NOERROR. A query with flags 0x0100 gets 0x8180.
  appendBe16(response, kFlagResponse | (flags & kFlagRecursionDesired) | kFlagRecursionAvailable);
  appendBe16(response, 1);                     // one question
  appendBe16(response, address.empty() ? 0 : 1);  // answers
  appendBe16(response, 0);                     // authority records
  appendBe16(response, 0);                     // additional records
  // Copies just the first question, matching the count of one above; further questions or
  // additional records in the query are left out.
  response.insert(response.end(), query.begin() + kHeaderSize,
                  query.begin() + static_cast<std::ptrdiff_t>(*questionEnd));
  if (!address.empty()) {
    // A compression pointer: the two top bits mark it, and 12 is the offset where the copied
    // question's name starts, giving 0xC00C.
    appendBe16(response, 0xC000 | kHeaderSize);  // the name of the question
    appendBe16(response, type);
    appendBe16(response, kClassIn);
    appendBe16(response, kFixedAnswerTtl >> 16);
    appendBe16(response, kFixedAnswerTtl & 0xFFFF);
    appendBe16(response, static_cast<std::uint32_t>(address.size()));
    response.insert(response.end(), address.begin(), address.end());
  }
  return response;
}

}  // namespace korvanta::tools
