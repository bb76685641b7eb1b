// Text helpers of the server.
#include "gameserver/core/Text.h"

#include "gameserver/core/TimeZone.h"

#include <charconv>

namespace gs {

std::time_t systemTime() { return std::time(nullptr); }

std::optional<std::int64_t> parseCount(std::string_view s, std::int64_t min, std::int64_t max) {
    // Eighteen digits reach at most 999999999999999999, which fits in 64 bits, so from_chars below
    // cannot overflow and its result needs no check. Leading zeros count towards the limit.
    if (s.empty() || s.size() > 18) return std::nullopt;
    for (char ch : s)
        if (ch < '0' || ch > '9') return std::nullopt;
    std::int64_t value = 0;
    std::from_chars(s.data(), s.data() + s.size(), value);
    if (value < min || value > max) return std::nullopt;
    return value;
}

namespace {

// Length of the UTF-8 sequence that starts at s[i], or 0 when it is not a valid one.
std::size_t sequenceLength(std::string_view s, std::size_t i) {
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char b = byte(i);
    std::size_t n;
    std::uint32_t cp;
    if (b < 0x80) return 1;
    // The lead byte gives the length and the top bits of the code point. For E2 82 AC, n is 3 and
    // cp goes from 0x2 to 0x82 to 0x20AC.
    if ((b & 0xE0) == 0xC0) n = 2, cp = b & 0x1F;
    else if ((b & 0xF0) == 0xE0) n = 3, cp = b & 0x0F;
    else if ((b & 0xF8) == 0xF0) n = 4, cp = b & 0x07;
    else return 0;
    if (i + n > s.size()) return 0;
    for (std::size_t k = 1; k < n; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (byte(i + k) & 0x3F);
    }
    // Indexed by length: the smallest code point that needs that many bytes. It rejects overlong
    // forms such as C0 80, which decodes to 0 in two bytes. UTF-16 surrogates are refused as well.
    static const std::uint32_t minimum[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < minimum[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return n;
}

} // namespace

bool isValidUtf8(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        std::size_t n = sequenceLength(s, i);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

std::size_t utf8Length(std::string_view s) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < s.size(); ++count) {
        std::size_t n = sequenceLength(s, i);
        // An invalid byte counts as one and is stepped over, so the loop ends on any input.
        i += n ? n : 1;
    }
    return count;
}

bool isPlainText(std::string_view s) {
    // The unsigned type matters: as negative chars, the bytes of multi-byte sequences would
    // compare below 0x20 and be refused.
    for (unsigned char ch : s)
        if ((ch < 0x20 && ch != '\t' && ch != '\n' && ch != '\r') || ch == 0x7F) return false;
    return isValidUtf8(s);
}

namespace {

std::string format(const std::tm& tm, const char* pattern) {
    // The longest pattern used here yields 19 characters plus the terminator; strftime returns 0
    // when the buffer is too small, which would give an empty string.
    char buffer[32];
    std::size_t n = std::strftime(buffer, sizeof buffer, pattern, &tm);
    return std::string(buffer, n);
}

} // namespace

std::string localDateTime(std::time_t t, const TimeZone& zone) { return format(zone.civil(t), "%Y-%m-%d %H:%M:%S"); }
std::string localDate(std::time_t t, const TimeZone& zone) { return format(zone.civil(t), "%Y-%m-%d"); }
std::string localMonth(std::time_t t, const TimeZone& zone) { return format(zone.civil(t), "%Y-%m"); }
int localMonthNumber(std::time_t t, const TimeZone& zone) { return zone.civil(t).tm_mon + 1; }

std::string machineDateTime(std::time_t t) {
    std::tm tm{};
    // Request threads log concurrently, so the result goes into a local tm and not into the shared
    // one of localtime.
    localtime_r(&t, &tm);
    return format(tm, "%Y-%m-%d %H:%M:%S");
}

std::string maskId(std::string_view uid) {
    return std::string(uid.substr(0, 4)) + "…(" + std::to_string(uid.size()) + ")";
}

} // namespace gs
