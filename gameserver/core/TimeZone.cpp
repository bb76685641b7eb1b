// Reads the zone files (TZif) the system's zone database holds: the transition times and the
// offset each one starts. Instants after the last transition keep its offset, which is exact
// for zones without daylight saving time (the default "Asia/Seoul" among them) and for the
// years the file spells out.
#include "gameserver/core/TimeZone.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>

namespace gs {

namespace {

std::int64_t bigEndian(const std::string& s, std::size_t at, std::size_t bytes) {
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < bytes; ++i) v = (v << 8) | static_cast<unsigned char>(s[at + i]);
    if (bytes == 4) return static_cast<std::int32_t>(static_cast<std::uint32_t>(v));
    return static_cast<std::int64_t>(v);
}

// A zone name as the database spells them: "Area/City", letters, digits, "_", "-", "+".
bool isZoneName(std::string_view name) {
    if (name.empty() || name.size() > 64 || name.front() == '/' || name.find("..") != std::string_view::npos)
        return false;
    return std::all_of(name.begin(), name.end(), [](char ch) {
        return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '/' ||
               ch == '_' || ch == '-' || ch == '+';
    });
}

} // namespace

std::shared_ptr<const TimeZone> TimeZone::load(const std::string& name) {
    const char* dir = std::getenv("TZDIR");
    std::ifstream in(std::string(dir && *dir ? dir : "/usr/share/zoneinfo") + "/" + name, std::ios::binary);
    std::string data((std::istreambuf_iterator<char>(in)), {});
    auto zone = std::shared_ptr<TimeZone>(new TimeZone());
    zone->m_name = name;
    if (data.size() < 44 || data.compare(0, 4, "TZif") != 0) {
        if (name == "UTC") return zone; // known without a file
        return nullptr;
    }
    // Version 2 and later repeat the data with 64-bit times after the first block: use that.
    std::size_t at = 0, timeBytes = 4;
    auto counts = [&](std::size_t header, std::int64_t c[6]) {
        for (int i = 0; i < 6; ++i) c[i] = bigEndian(data, header + 20 + 4 * static_cast<std::size_t>(i), 4);
    };
    std::int64_t c[6];
    counts(0, c);
    auto blockSize = [&](std::size_t tb) {
        return static_cast<std::size_t>(c[3] * static_cast<std::int64_t>(tb) + c[3] + c[4] * 6 + c[5] +
                                        c[2] * static_cast<std::int64_t>(tb + 4) + c[1] + c[0]);
    };
    if (data[4] >= '2') {
        std::size_t second = 44 + blockSize(4);
        if (second + 44 > data.size()) return nullptr;
        at = second;
        timeBytes = 8;
        counts(at, c);
    }
    std::size_t base = at + 44;
    if (base + blockSize(timeBytes) > data.size() || c[4] <= 0) return nullptr;
    std::int64_t timecnt = c[3], typecnt = c[4];
    std::size_t indices = base + static_cast<std::size_t>(timecnt) * timeBytes;
    std::size_t types = indices + static_cast<std::size_t>(timecnt);
    auto typeOffset = [&](std::int64_t t) {
        return static_cast<long>(bigEndian(data, types + 6 * static_cast<std::size_t>(t), 4));
    };
    // Before the first transition: the first standard-time type.
    zone->m_initial = typeOffset(0);
    for (std::int64_t t = 0; t < typecnt; ++t)
        if (data[types + 6 * static_cast<std::size_t>(t) + 4] == 0) {
            zone->m_initial = typeOffset(t);
            break;
        }
    for (std::int64_t i = 0; i < timecnt; ++i) {
        auto type = static_cast<unsigned char>(data[indices + static_cast<std::size_t>(i)]);
        if (type >= typecnt) return nullptr;
        zone->m_transitions.push_back(
            {static_cast<std::time_t>(bigEndian(data, base + static_cast<std::size_t>(i) * timeBytes, timeBytes)),
             typeOffset(type)});
    }
    return zone;
}

std::shared_ptr<const TimeZone> TimeZone::find(std::string_view name) {
    if (!isZoneName(name)) return nullptr;
    static std::mutex mutex;
    static std::map<std::string, std::shared_ptr<const TimeZone>, std::less<>> cache;
    std::lock_guard lock(mutex);
    if (auto it = cache.find(name); it != cache.end()) return it->second;
    auto zone = load(std::string(name));
    cache.emplace(std::string(name), zone);
    return zone;
}

const TimeZone& TimeZone::utc() {
    static const TimeZone zone = [] {
        TimeZone z;
        z.m_name = "UTC";
        return z;
    }();
    return zone;
}

long TimeZone::offsetAt(std::time_t t) const {
    auto it = std::upper_bound(m_transitions.begin(), m_transitions.end(), t,
                               [](std::time_t v, const Transition& tr) { return v < tr.at; });
    if (it == m_transitions.begin()) return m_initial;
    return std::prev(it)->offset;
}

std::tm TimeZone::civil(std::time_t t) const {
    std::time_t shifted = t + offsetAt(t);
    std::tm tm{};
    gmtime_r(&shifted, &tm);
    return tm;
}

} // namespace gs
