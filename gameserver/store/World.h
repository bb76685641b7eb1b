// The world: the content the server hands out (episodes with their scripts and previews,
// notices, news, languages, the room catalogue, the attendance calendar, partner apps) and
// the settings and device lists that come with it. Read from a content folder:
//   DIR/world.json                      everything but the scripts
//   DIR/scripts/KEY.txt                 an episode's script (KEY: prologue, m-1-2, a-1-1, s-1-3)
//   DIR/scripts/KEY.global.txt          its global-language script (optional)
//   DIR/scripts/KEY.test.txt            the script tester devices get (optional)
//   DIR/cdn/…                           files served as they are under /cdn/
#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace gs {

struct Episode {
    std::string story; // "prologue", "main", "another" or "side"
    int ch = 0;        // 0 in the prologue, 1..7 otherwise
    int ep = 0;        // 0 in the prologue
    std::string title, preview, script;
    std::string titleGlobal, previewGlobal, scriptGlobal; // empty: the Korean text serves
    std::string scriptTest;                               // empty: testers get the script

    // "prologue", or the story letter, character and episode: m-1-2.
    std::string assetKey() const;
    // The script a device is served: the tester edition on the tester endpoint when there is
    // one, else the global one for the global calls when there is one, else the Korean one.
    const std::string& served(bool global, bool test) const;
};

struct NewsItem {
    std::string note;    // banner picture file name under the banner address
    std::string content; // the address the banner opens
};

struct Language {
    std::string state; // language code, "ko"
    std::string img;   // button picture: a full address, or a path under the asset address
};

struct CatalogueItem {
    std::string category; // "clothes", "accessory" or "background"
    int ch = 0;           // character number; 0 for backgrounds
    std::string item;     // A_2_p, A_1_h, b_3, …
    std::int64_t price = 0;
    bool isStory = false;  // the item opens a side story
    int upgrade = 1;       // above 1 when an upgraded version exists
    bool testOnly = false; // only in the test catalogue
};

struct CalendarDay {
    int day = 0;                    // 1..7, in order
    std::string img, type, content; // type "coin": content coins are granted
};

struct Calendar {
    int month = 0; // 1..12; 0: the calendar runs every month
    std::string title;
    std::vector<CalendarDay> days;
};

struct Partner {
    std::string app, platform, pkg, link, img;
    std::int64_t reward = 0; // coins granted once per player
};

// A house banner: what the ad request of one unit answers.
struct HouseAd {
    std::string unit; // the ad unit id the client asks with
    std::string img;  // picture: a full address, or a path under the asset address
    std::string link; // the address a press opens
};

struct World {
    std::map<std::string, std::string> settings;
    std::vector<Episode> episodes;
    std::map<std::string, std::string> notices;        // mode -> text
    std::map<std::string, std::vector<NewsItem>> news; // mode -> banners (may be empty)
    std::vector<Language> languages;
    std::vector<CatalogueItem> catalogue;
    Calendar calendar;
    std::vector<Partner> partners;
    std::vector<HouseAd> ads;
    std::vector<std::string> testers, blocked;
};

// Reads and checks a content folder. Returns false with error naming the first problem.
bool loadWorld(const std::string& dir, World& world, std::string& error);

} // namespace gs
