// Backend choice by address, and the small helpers every backend shares.
#include "gameserver/db/Database.h"

#include "gameserver/db/PostgresDatabase.h"
#include "gameserver/db/SqliteDatabase.h"

#include <charconv>

namespace gs {

// The whole text must be a number: "12a", a NULL read as "" and a value beyond 64 bits all give 0.
// A row or column out of range throws from at().
std::int64_t Result::integer(std::size_t row, std::size_t col) const {
    const std::string& s = text(row, col);
    std::int64_t value = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    return ec == std::errc() && end == s.data() + s.size() ? value : 0;
}

std::string withoutPassword(const std::string& address) {
    std::string out = address;
    // postgres://user:password@host/…
    auto scheme = out.find("://");
    if (scheme != std::string::npos) {
        auto start = scheme + 3;
        auto at = out.find('@', start);
        auto slash = out.find('/', start);
        if (at != std::string::npos && (slash == std::string::npos || at < slash)) {
            auto colon = out.find(':', start);
            if (colon != std::string::npos && colon < at) out.replace(colon + 1, at - colon - 1, "***");
        }
    }
    // …?password=…&…
    for (std::size_t pos = 0; (pos = out.find("password=", pos)) != std::string::npos;) {
        if (pos > 0 && out[pos - 1] != '?' && out[pos - 1] != '&') {
            pos += 9;
            continue;
        }
        auto end = out.find('&', pos);
        out.replace(pos + 9, (end == std::string::npos ? out.size() : end) - pos - 9, "***");
        pos += 12;
    }
    return out;
}

std::unique_ptr<Database> openDatabase(const std::string& target, const OpenOptions& options, std::string& error) {
    if (target.starts_with("postgres://") || target.starts_with("postgresql://"))
        return PostgresDatabase::open(target, options, error);
    return SqliteDatabase::open(target, options, error);
}

} // namespace gs
