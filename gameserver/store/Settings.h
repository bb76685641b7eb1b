// Operator settings kept in the database (prices, starting balance, model version, asset
// address, …). A key that was never set reads as its default.
#pragma once
#include "gameserver/db/Database.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace gs {

class Settings {
public:
    explicit Settings(Database& db) : m_db(db) {}

    // Every known key with its default, in a stable order.
    static const std::vector<std::pair<std::string_view, std::string_view>>& defaults();
    static bool known(std::string_view key);
    // Keys whose value must be a whole number >= 0.
    static bool numeric(std::string_view key);
    // A value the key may hold (numbers, a known time zone, an address).
    static bool valid(std::string_view key, std::string_view value);

    std::string get(std::string_view key) const;
    std::int64_t number(std::string_view key) const;
    // Stores a known key. Returns false (nothing stored) for an unknown key or a bad number.
    bool set(std::string_view key, std::string_view value);

    // The same, inside a transaction that is already open.
    static std::string get(Connection& c, std::string_view key);
    static std::int64_t number(Connection& c, std::string_view key);
    static void put(Connection& c, std::string_view key, std::string_view value);

private:
    Database& m_db;
};

} // namespace gs
