// The world as the endpoints read it, and its replacement by "admin seed".
#pragma once
#include "gameserver/db/Database.h"
#include "gameserver/store/World.h"

#include <optional>

namespace gs {

class Content {
public:
    explicit Content(Database& db) : m_db(db) {}

    std::optional<Episode> episode(std::string_view story, std::int64_t ch, std::int64_t ep) const;
    std::optional<std::string> notice(std::string_view mode) const;
    // nullopt for a mode the world does not have; an empty list for one without banners.
    std::optional<std::vector<NewsItem>> news(std::string_view mode) const;
    std::vector<Language> languages() const;
    // Items of one category and character in catalogue order; test-only items when asked.
    std::vector<CatalogueItem> catalogue(std::string_view category, std::int64_t ch, bool withTest) const;
    Calendar calendar() const;
    std::vector<Partner> partners(std::string_view app, std::string_view platform) const;
    // The house banner of that unit; nullopt when it has none.
    std::optional<HouseAd> ad(std::string_view unit) const;
    // The first house banner of the world (the test unit's when it has none of its own).
    std::optional<HouseAd> firstAd() const;

    // Lookups inside an open transaction.
    static std::optional<Episode> episode(Connection& c, std::string_view story, std::int64_t ch, std::int64_t ep);
    // A script version by its hash (scriptHash), as kept since it was first seeded.
    static std::optional<std::string> version(Connection& c, std::string_view hash);
    // Keeps a script version (nothing when it is kept already).
    static void keepVersion(Connection& c, std::string_view script);
    static bool hasEpisode(Connection& c, std::string_view story, std::int64_t ch, std::int64_t ep);
    static std::optional<CatalogueItem> catalogueItem(Connection& c, std::string_view category, std::string_view item);
    static std::optional<Partner> partner(Connection& c, std::string_view app, std::string_view pkg);
    static Calendar calendar(Connection& c);

    // Replaces every world table, sets the world's settings and adds its device lists,
    // in one transaction. Player records stay, and so does every script version served
    // before, so that saves written in one can be moved to the new one.
    void replace(const World& w);

private:
    Database& m_db;
};

} // namespace gs
