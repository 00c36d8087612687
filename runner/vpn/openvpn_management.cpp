/*
 * Logs in to OpenVPN's management port and interprets the text that arrives there. OpenManagement
 * takes the steps in a fixed order (connect, prompt, password, state request), and awaitText
 * bounds each wait for a reply. The functions that read reports keep no state between calls: they
 * look only at the text they are given, and a password query or state report whose line has not
 * ended yet is passed over.
 */
#include "runner/vpn/openvpn_management.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <random>
#include <string_view>
#include <thread>
#include <vector>

namespace korvanta {

namespace {

constexpr std::string_view kPasswordPrompt = "ENTER PASSWORD:";
constexpr std::string_view kPasswordAccepted = "SUCCESS: password is correct";
constexpr std::string_view kPasswordRefused = "ERROR: bad password";
constexpr std::string_view kStateReports = "state on all\r\n";
constexpr std::string_view kPasswordQuery = ">PASSWORD:Need ";
constexpr std::string_view kReplyEnd = "\nEND\r\n";
// The prompt and the answer are short; more than this means it is no OpenVPN talking.
constexpr std::size_t kMaxGreetingBytes = 4096;

// Other stands both for the alternative text having arrived and for too much text without a match.
enum class Awaited { Found, Other, Timeout, Closed };

// Reads until the text received so far holds `wanted` (or `other`), for up to
// `timeoutMs` in all. `received` keeps everything read.
Awaited awaitText(LoopbackConnection& connection, std::string_view wanted, std::string_view other,
                  std::uint32_t timeoutMs, std::string& received) {
  using Clock = std::chrono::steady_clock;
  // One deadline covers the whole wait, so a peer that sends a few bytes at a time cannot stretch
  // it; each receive gets only the time that is left.
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  std::array<char, 512> buffer{};
  // The caller may pass in text from an earlier read. If that already holds the wanted text,
  // waiting for more data could run into the timeout.
  if (received.find(wanted) != std::string::npos) return Awaited::Found;
  // The size is checked before a read, so the text can end up somewhat over the limit: 4095 bytes
  // plus a full buffer of 512 makes 4607.
  while (received.size() < kMaxGreetingBytes) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return Awaited::Timeout;
    const OutputRead read =
        connection.receive(buffer.data(), buffer.size(), static_cast<std::uint32_t>(left));
    if (read.status == ReadStatus::Timeout) return Awaited::Timeout;
    if (read.status != ReadStatus::Data) return Awaited::Closed;
    received.append(buffer.data(), read.bytes);
    // Searches everything received, not just the new piece, because the wanted text can be split
    // between two reads.
    if (received.find(wanted) != std::string::npos) return Awaited::Found;
    if (!other.empty() && received.find(other) != std::string::npos) return Awaited::Other;
  }
  return Awaited::Other;
}

const char* describe(Awaited outcome) {
  switch (outcome) {
    case Awaited::Timeout:
      return "timed out";
    case Awaited::Closed:
      return "connection closed";
    default:
      return "unexpected reply";
  }
}

}  // namespace

// Four draws of 32 bits give eight digits each, 32 in all. Digits are taken from the low end up,
// so a draw ending in 0x1A adds "a" and then "1".
std::string MakeManagementPassword() {
  std::random_device source;  // the kernel's random source on Linux
  std::string password;
  constexpr std::string_view kHex = "0123456789abcdef";
  for (int i = 0; i < 4; ++i) {
    std::uint32_t bits = source();
    for (int nibble = 0; nibble < 8; ++nibble, bits >>= 4) password += kHex[bits & 0xF];
  }
  return password;
}

std::string ManagementPasswordFileContent(const std::string& password) { return password + "\n"; }

std::unique_ptr<LoopbackConnection> OpenManagement(std::uint16_t port, const std::string& password,
                                                   const OpenVpnTimings& timings,
                                                   std::string& failure, std::string& afterLogin,
                                                   const std::function<bool()>& abandon) {
  std::unique_ptr<LoopbackConnection> connection;
  SysStatus error;
  for (int attempt = 1; attempt <= timings.managementConnectAttempts; ++attempt) {
    connection = ConnectLoopback(port, error);
    // `abandon` is asked only after a failed attempt, so a connection that was made is used
    // regardless. Giving up this way leaves the pointer null and is reported like running out of
    // attempts.
    if (connection || (abandon && abandon())) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(timings.managementRetryMs));
  }
  if (!connection) {
    failure = kManagementUnreachable;
    return nullptr;
  }

  std::string greeting;
  const Awaited prompt =
      awaitText(*connection, kPasswordPrompt, {}, timings.managementGreetingMs, greeting);
  if (prompt != Awaited::Found) {
    failure = std::string("no password prompt (") + describe(prompt) + ")";
    return nullptr;
  }
  if (!connection->send(password + "\n").ok()) {
    failure = "sending the password failed";
    return nullptr;
  }
  std::string answerText;
  // Waiting for the refusal as well lets a wrong password fail at once instead of after the full
  // timeout.
  const Awaited answer = awaitText(*connection, kPasswordAccepted, kPasswordRefused,
                                   timings.managementGreetingMs, answerText);
  if (answer != Awaited::Found) {
    failure = answer == Awaited::Other
                  ? std::string("password refused")
                  : std::string("no answer to the password (") + describe(answer) + ")";
    return nullptr;
  }
  if (!connection->send(kStateReports).ok()) {
    failure = "asking for state notifications failed";
    return nullptr;
  }
  // OpenVPN answers commands in order, so once the answer to "state on all" is whole,
  // every notification it had waiting for a client (a password query) has arrived too.
  afterLogin = answerText.substr(answerText.find(kPasswordAccepted) + kPasswordAccepted.size());
  // Appends to what arrived together with the acceptance. The outcome is not checked: if the end
  // of the answer does not come in time, the connection is still returned with the text received
  // so far.
  awaitText(*connection, kReplyEnd, {}, timings.managementGreetingMs, afterLogin);
  return connection;
}

std::string PasswordQuery(std::string_view text) {
  // Only the first query in the text is looked at.
  const std::size_t at = text.find(kPasswordQuery);
  if (at == std::string_view::npos) return {};
  const std::size_t from = at + kPasswordQuery.size();
  const std::size_t end = text.find_first_of("\r\n", from);
  if (end == std::string_view::npos) return {};  // not whole yet
  return std::string(text.substr(from, end - from));
}

// Goes through the complete lines and lets a later report replace an earlier one. For example,
// "5,CONNECTED,SUCCESS,a,b,1194" followed by a line feed gives "b", with or without the
// notification prefix.
std::string ReportedServerAddress(std::string_view text) {
  constexpr std::string_view kStateNotification = ">STATE:";
  constexpr std::size_t kServerField = 4;
  std::string server;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) break;  // a line not whole yet
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line.starts_with(kStateNotification)) line.remove_prefix(kStateNotification.size());

    std::vector<std::string_view> fields;
    for (std::size_t from = 0;;) {
      const std::size_t comma = line.find(',', from);
      // On the last field `comma` is npos, and substr limits the huge count to the end of the
      // line. The field is stored before the loop ends, so even an empty line yields one field and
      // fields[0] exists.
      fields.push_back(line.substr(from, comma - from));
      if (comma == std::string_view::npos) break;
      from = comma + 1;
    }
    // Requiring a purely numeric first field rules out other notifications, whose lines begin with
    // ">" and a name.
    const auto digits = [](std::string_view field) {
      return !field.empty() && field.find_first_not_of("0123456789") == std::string_view::npos;
    };
    const auto stateName = [](std::string_view field) {
      return !field.empty() &&
             field.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ_") == std::string_view::npos;
    };
    // OpenVPN writes the address there; anything with spaces or control bytes is no report.
    const auto word = [](std::string_view field) {
      return !field.empty() && std::all_of(field.begin(), field.end(),
                                           [](char c) { return c > ' ' && c < 0x7f; });
    };
    // The size test comes first because it guards the indexing after it. A report with an empty
    // address fails the last test and leaves the address found earlier in place.
    if (fields.size() > kServerField && digits(fields[0]) && stateName(fields[1]) &&
        word(fields[kServerField]))
      server = fields[kServerField];
  }
  return server;
}

// The readings are independent of each other, so one piece of text can yield a connected state, a
// query, an address and counters together.
ManagementReport ReadManagementReport(std::string_view text) {
  constexpr std::string_view kConnectedMark = "CONNECTED";
  ManagementReport report;
  report.connected = text.size() > 8 && text.find(kConnectedMark) != std::string_view::npos;
  report.passwordQuery = PasswordQuery(text);
  report.server = ReportedServerAddress(text);
  report.counters = ReadStatusCounters(text);
  return report;
}

std::string UnansweredPasswordText(const std::string& query) {
  return "openvpn asks for the profile's " + query +
         ", which Korvanta cannot supply; use a profile that needs none";
}

}  // namespace korvanta
