// Settings and their defaults. "calendar_month" and "calendar_title" belong to the world
// that "admin seed" loads; the others are the operator's.
#include "gameserver/store/Settings.h"

#include "gameserver/core/Text.h"
#include "gameserver/core/TimeZone.h"

#include <algorithm>

namespace gs {

const std::vector<std::pair<std::string_view, std::string_view>>& Settings::defaults() {
    static const std::vector<std::pair<std::string_view, std::string_view>> list = {
        {"service", "quorvel"},                        // the only service code this server answers
        {"start_coins", "60"},                         // balance of a new account
        {"start_slots", "3"},                          // save slots of a new account, slot 0 included
        {"max_slots", "16"},                           // save slots a player can own at most
        {"episode_price", "3"},                        // credit an opened episode takes
        {"name_price", "12"},                          // credit a name change takes
        {"slot_price", "12"},                          // credit an added save slot takes
        {"twitter_reward", "10"},                      // coins for following the social page
        {"attendance_daily", "1"},                     // 1: at most one attendance claim per calendar day
        {"model_version", "1"},                        // version of the character model bundles
        {"asset_url", ""},                             // base of every content address; empty: this server's /cdn/
        {"push_min_version", "0"},                     // lowest app version that may run
        {"push_store_url", ""},                        // where the update notice sends the player
        {"ad_test_unit", "quorvel-local-test-banner"}, // the ad unit that always has a banner
        {"time_zone", "Asia/Seoul"}, // zone whose days and months the attendance and time stamps follow
        {"name_max_chars", "20"},    // longest first or last name, in characters (told to the client)
        {"public_base", ""},         // base of the addresses handed out; empty: where the request came in
        {"calendar_month", "0"},     // month of the attendance calendar; 0: every month
        {"calendar_title", ""},      // title of the attendance calendar
    };
    return list;
}

bool Settings::known(std::string_view key) {
    const auto& d = defaults();
    return std::any_of(d.begin(), d.end(), [&](const auto& kv) { return kv.first == key; });
}

bool Settings::numeric(std::string_view key) {
    static const std::string_view keys[] = {"start_coins",    "start_slots",   "max_slots",      "episode_price",
                                            "name_price",     "slot_price",    "twitter_reward", "attendance_daily",
                                            "calendar_month", "name_max_chars"};
    return std::find(std::begin(keys), std::end(keys), key) != std::end(keys);
}

std::string Settings::get(Connection& c, std::string_view key) {
    auto r = c.exec("SELECT value FROM settings WHERE key = ?", {key});
    if (!r.empty()) return r.text(0, 0);
    for (const auto& [k, v] : defaults())
        if (k == key) return std::string(v);
    return {};
}

std::int64_t Settings::number(Connection& c, std::string_view key) {
    return parseCount(get(c, key), 0, 1'000'000'000'000).value_or(0);
}

void Settings::put(Connection& c, std::string_view key, std::string_view value) {
    c.exec("INSERT INTO settings (key, value) VALUES (?, ?) ON CONFLICT (key) DO UPDATE SET value = excluded.value",
           {key, value});
}

std::string Settings::get(std::string_view key) const {
    std::string value;
    m_db.read([&](Connection& c) { value = get(c, key); });
    return value;
}

std::int64_t Settings::number(std::string_view key) const {
    std::int64_t value = 0;
    m_db.read([&](Connection& c) { value = number(c, key); });
    return value;
}

bool Settings::valid(std::string_view key, std::string_view value) {
    if (!known(key)) return false;
    if (numeric(key) && !parseCount(value, 0, 1'000'000'000'000)) return false;
    if (!isPlainText(value)) return false;
    if (key == "time_zone") return TimeZone::find(value) != nullptr;
    if (key == "name_max_chars") return parseCount(value, 1, 200).has_value();
    if (key == "public_base")
        return value.empty() || ((value.starts_with("http://") || value.starts_with("https://")) &&
                                 value.find_first_of(" \t\r\n") == std::string_view::npos);
    return true;
}

bool Settings::set(std::string_view key, std::string_view value) {
    if (!valid(key, value)) return false;
    m_db.write([&](Connection& c) { put(c, key, value); });
    return true;
}

} // namespace gs
