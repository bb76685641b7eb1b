// Backend choice by address, and the small helpers every backend shares.
#include "gameserver/db/Database.h"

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

std::unique_ptr<Database> openDatabase(const std::string& target, const OpenOptions& options,
                                       std::string& error) {
    if (target.starts_with("postgres://") || target.starts_with("postgresql://")) {
        // Only the scheme is quoted, since the rest of the address may hold a password.
        error = "this build of quorvel-server has no PostgreSQL backend (" + target.substr(0, target.find(':')) +
                " addresses need one); use a database file";
        return nullptr;
    }
    // Anything else is taken as a file path.
    return SqliteDatabase::open(target, options, error);
}

}  // namespace gs
