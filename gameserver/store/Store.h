// Player records and the server's rules over them: accounts, coins and paid credit, opened
// episodes, save slots, gallery, room items, attendance, partner rewards, device lists.
// Every write refuses a blocked device. Operations answer with values or false/nullopt for
// a refusal; storage failures come out as DbError.
#pragma once
#include "gameserver/core/Text.h"
#include "gameserver/db/Database.h"
#include "gameserver/store/World.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace gs {

struct Account {
    std::string uid, service, firstName, lastName, version;
    std::int64_t coin = 0;   // balance
    std::int64_t credit = 0; // coins spent and not yet redeemed by a grant
    std::int64_t slots = 0;  // save slots owned, slot 0 included
    bool hasToken = false;   // a push token is stored
};

// A save slot's record. ch and ep are kept as the client sent them.
struct Progress {
    std::int64_t slot = 0;
    std::string story, ch, ep, title;
    std::int64_t location = 0;
    std::string chName, curPlace, curScript, curBg, curSound, curSub, curCh;
    std::array<std::string, 7> curClothes; // characters A … G
    std::string saveTime;                  // set by the store
    std::string scriptHash;                // the script version location belongs to; set by the store
};

// What an edit of the world's scripts does to the saves of one episode.
struct MovedSaves {
    std::string episode; // asset key: prologue, m-1-2, …
    std::int64_t saves = 0, unchanged = 0, moved = 0, earlier = 0;
};

enum class SaveMode { Insert, Update };

class Store {
public:
    Store(Database& db, Clock clock = systemTime) : m_db(db), m_clock(std::move(clock)) {}

    // Devices.
    bool isBlocked(std::string_view uid) const;
    bool isTester(std::string_view uid) const;
    std::vector<std::string> testers() const;
    std::vector<std::string> blocked() const;
    void setTester(std::string_view uid, bool on);
    void setBlocked(std::string_view uid, bool on);

    // Accounts. The balance of a new account is the start_coins setting.
    std::optional<Account> account(std::string_view uid) const;
    std::optional<Account> signUp(std::string_view uid, std::string_view service, std::string_view first,
                                  std::string_view last, std::string_view version);
    std::optional<Account> updateVersion(std::string_view uid, std::string_view service, std::string_view version);
    // Redeems name_price from the credit.
    std::optional<Account> changeName(std::string_view uid, std::string_view service, std::string_view first,
                                      std::string_view last);
    bool setToken(std::string_view uid, std::string_view service, std::string_view token);

    // Coins. A spend moves coins to the credit, never below a zero balance.
    std::optional<std::int64_t> balance(std::string_view uid, std::string_view service) const;
    bool spend(std::string_view uid, std::string_view service, std::int64_t coins);

    // Episodes opened, per language ("ko" for Korean). Opening redeems episode_price once.
    bool isOpened(std::string_view uid, std::string_view lang, std::string_view story, std::int64_t ch,
                  std::int64_t ep) const;
    bool openEpisode(std::string_view uid, std::string_view service, std::string_view lang, std::string_view story,
                     std::int64_t ch, std::int64_t ep);

    // Save slots, per language. A slot must be one the player owns. A record written in
    // another version of its episode's script than the one served now is moved to the same
    // line of the current one (and stored so) when it is read.
    std::vector<Progress> slots(std::string_view uid, std::string_view lang) const;
    std::optional<Progress> progress(std::string_view uid, std::string_view lang, std::int64_t slot) const;
    bool saveProgress(std::string_view uid, std::string_view lang, const Progress& p, SaveMode mode);
    // Redeems slot_price; refused at max_slots.
    bool addSlot(std::string_view uid, std::string_view service);

    // Gallery: illustrations in the order they were first unlocked.
    bool unlockIllustration(std::string_view uid, std::string_view service, std::int64_t ch,
                            std::string_view illustration);
    std::vector<std::string> illustrations(std::string_view uid, std::int64_t ch) const;

    // Room items. Buying redeems the catalogue price once; the price sent must be it.
    std::optional<std::vector<std::string>> ownedItems(std::string_view uid, std::string_view category,
                                                       std::int64_t ch) const;
    bool buyItem(std::string_view uid, std::int64_t ch, std::string_view category, std::string_view item,
                 std::int64_t price);

    // Attendance of the current month: the calendar as this month shows it (month filled in),
    // days claimed, and a claim of the day that is due with that day's reward.
    Calendar calendar() const;
    std::optional<std::int64_t> claimedDays(std::string_view uid) const;
    bool claimDay(std::string_view uid, std::int64_t day, std::string_view type, std::string_view content);

    // Partner rewards, each granted once ("twitter": the social page).
    std::optional<std::vector<std::string>> rewardsReceived(std::string_view uid) const;
    bool claimReward(std::string_view uid, std::string_view item);

    // Where the saves of changed episodes (or of one episode, by asset key) would move; reads only.
    std::vector<MovedSaves> savesMoved(std::string_view episode = {}) const;

    // Operator actions.
    std::optional<std::int64_t> grantCoins(std::string_view uid, std::int64_t delta);
    bool createAccount(std::string_view uid, std::int64_t coins, std::string_view first, std::string_view last);
    bool setSlots(std::string_view uid, std::int64_t slots);

private:
    Database& m_db;
    Clock m_clock;
};

} // namespace gs
