// Small text helpers of the server: decimal parsing, UTF-8 checks, local time stamps,
// identity masking for logs.
#pragma once
#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace gs {

// The time source of the server (tests set their own).
using Clock = std::function<std::time_t()>;
std::time_t systemTime();

// Digits only (no sign, no spaces), at most 18 of them, within [min, max].
std::optional<std::int64_t> parseCount(std::string_view s, std::int64_t min, std::int64_t max);

bool isValidUtf8(std::string_view s);
// Number of code points of valid UTF-8 text.
std::size_t utf8Length(std::string_view s);
// Valid UTF-8 without control characters other than tab, line feed and carriage return.
bool isPlainText(std::string_view s);

class TimeZone;

// Civil time stamps in a zone: "2026-12-23 10:04:35", "2026-12-23", "2026-12"; and the month 1..12.
std::string localDateTime(std::time_t t, const TimeZone& zone);
std::string localDate(std::time_t t, const TimeZone& zone);
std::string localMonth(std::time_t t, const TimeZone& zone);
int localMonthNumber(std::time_t t, const TimeZone& zone);
// The machine's own time, for log lines.
std::string machineDateTime(std::time_t t);

// What a log may show of a device identity: its first 4 characters and its length.
std::string maskId(std::string_view uid);

} // namespace gs
