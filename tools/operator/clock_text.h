#pragma once
// Wall-clock milliseconds and their ISO 8601 text (UTC, millisecond precision).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace korvanta::operator_server {

int64_t nowMs();

// "2026-12-15T08:30:00.125Z"
std::string isoFromMs(int64_t epochMs);

// Accepts "YYYY-MM-DDTHH:MM:SS" with optional fraction (any number of digits) and "Z" or a
// "+HH:MM"/"-HH:MM" offset; nothing for anything else.
std::optional<int64_t> msFromIso(std::string_view text);

// Start of the next UTC day after `epochMs`, and the UTC day number (days since the epoch).
int64_t nextUtcMidnightMs(int64_t epochMs);
int64_t utcDay(int64_t epochMs);

constexpr int64_t kMsPerSecond = 1000;
constexpr int64_t kMsPerHour = 3600 * kMsPerSecond;
constexpr int64_t kMsPerDay = 24 * kMsPerHour;

}  // namespace korvanta::operator_server
