// Save slots: list, owned count, test, story info, insert and update, per language, within
// the slots the player owns; and buying slots up to the limit.
#include "TestServer.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using gs::test::Fields;
using gs::test::TestServer;
using nlohmann::json;

namespace {

// A complete Korean record for episode 1-2, with all seven costume fields present and some of them
// empty. Slot and location are strings so that tests can send values that are not valid numbers.
Fields record(const std::string& mode, const std::string& slot, const std::string& location) {
    return {{"mode", mode},
            {"uid", "p1"},
            {"story", "main"},
            {"ch", "1"},
            {"ep", "2"},
            {"title", "옥상 위에서"},
            {"location", location},
            {"slotIndex", slot},
            {"chName", "하나"},
            {"curPlace", "옥상"},
            {"curScript", "바람이 좋다"},
            {"curBg", "roof"},
            {"curSound", "calm"},
            {"curSub", "99"},
            {"curCh", "A_2"},
            {"curClothes", "A_3"},
            {"curClothes2", "B_1"},
            {"curClothes3", ""},
            {"curClothes4", "D_8"},
            {"curClothes5", ""},
            {"curClothes6", ""},
            {"curClothes7", "G_2"}};
}

// The short form of a global record: no title and no second to seventh costume, for episode 1-1.
// The language has to stay last, since a test drops it with pop_back.
Fields globalRecord(const std::string& mode, const std::string& slot, const std::string& lang) {
    return {{"mode", mode},       {"uid", "p1"},       {"story", "main"},     {"ch", "1"},
            {"ep", "1"},          {"location", "4"},   {"slotIndex", slot},   {"chName", "Hana"},
            {"curPlace", "Room"}, {"curScript", "Hi"}, {"curBg", "room"},     {"curSound", "beat"},
            {"curSub", "cat"},    {"curCh", "A_1"},    {"curClothes", "A_2"}, {"lang", lang}};
}

} // namespace

// The steps build on each other: the update must fail while the slot is empty, the insert must
// fill it, and a second insert must not overwrite it.
TEST(SaveSlots, InsertThenUpdateThenReadBack) {
    TestServer s;
    s.signUp("p1");
    // An empty list and an empty slot answer "noData", while the slot test answers "false". None
    // of these is the "fail" of a refused request.
    EXPECT_EQ(s.getBody("/api/set_proceed.php?mode=countCheck&uid=p1"), "noData");
    EXPECT_EQ(s.getBody("/api/set_proceed.php?mode=slotIndexCheck&uid=p1&slotIndex=1"), "false");
    EXPECT_EQ(s.getBody("/api/set_proceed.php?mode=getStoryInfo&uid=p1&slotIndex=1"), "noData");

    // Each write carries its own location, 10, 11 or 12, so the value read back tells which one
    // took effect.
    EXPECT_EQ(s.postBody("/api/update_proceed.php", record("update", "1", "10")), "fail") << "nothing to update";
    EXPECT_EQ(s.postBody("/api/set_proceed.php", record("insert", "1", "10")), "ok");
    EXPECT_EQ(s.postBody("/api/set_proceed.php", record("insert", "1", "11")), "fail") << "slot holds a record";
    EXPECT_EQ(s.getBody("/api/set_proceed.php?mode=slotIndexCheck&uid=p1&slotIndex=1"), "true");
    EXPECT_EQ(s.postBody("/api/update_proceed.php", record("update", "1", "12")), "ok");

    // Using at() makes a missing key throw and fail the test, where the index operator would
    // quietly give null.
    auto info = json::parse(s.getBody("/api/set_proceed.php?mode=getStoryInfo&uid=p1&slotIndex=1")).at("data").at(0);
    // Numbers come back as strings too, so the expected location is "12" and not 12. It belongs to
    // the update, the last write accepted.
    std::pair<const char*, const char*> expected[] = {
        {"story", "main"},
        {"ch", "1"},
        {"ep", "2"},
        {"title", "옥상 위에서"},
        {"location", "12"},
        {"curBg", "roof"},
        {"curSound", "calm"},
        {"curSub", "99"},
        {"curCh", "A_2"},
        {"curPlace", "옥상"},
        {"curClothes", "A_3"},
        {"curClothes2", "B_1"},
        {"curClothes3", ""},
        {"curClothes4", "D_8"},
        {"curClothes7", "G_2"},
    };
    for (auto [key, value] : expected) EXPECT_EQ(info.at(key), value) << key;

    auto list = json::parse(s.getBody("/api/set_proceed.php?mode=countCheck&uid=p1")).at("data");
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].at("slotIndex"), "1");
    EXPECT_EQ(list[0].at("chName"), "하나");
    EXPECT_EQ(list[0].at("title"), "옥상 위에서");
    EXPECT_EQ(list[0].at("curScript"), "바람이 좋다");
    EXPECT_EQ(list[0].at("ep"), "2");
    // The time depends on the clock, so the test asks no more than that it is there.
    EXPECT_FALSE(list[0].at("save_time").get<std::string>().empty());
}

// A new player owns three slots numbered from 0, so 2 is the highest that can be written.
TEST(SaveSlots, OnlyOwnedSlotsCanBeWritten) {
    TestServer s;
    s.signUp("p1");
    // Slot 0 and location 0 are both valid, so zero must not be taken for a missing value.
    EXPECT_EQ(s.postBody("/api/set_proceed.php", record("insert", "0", "0")), "ok");
    EXPECT_EQ(s.postBody("/api/set_proceed.php", record("insert", "2", "5")), "ok");
    EXPECT_EQ(s.postBody("/api/set_proceed.php", record("insert", "3", "5")), "fail") << "three slots: 0, 1, 2";
    EXPECT_EQ(s.postBody("/api/set_proceed.php", record("insert", "20", "5")), "fail");
    auto list = json::parse(s.getBody("/api/set_proceed.php?mode=countCheck&uid=p1")).at("data");
    ASSERT_EQ(list.size(), 2u);
    // The list holds used slots in order of their number and leaves gaps out: with slot 1 empty,
    // the second entry is slot 2. A position in the list is therefore not a slot number.
    EXPECT_EQ(list[0].at("slotIndex"), "0");
    EXPECT_EQ(list[1].at("slotIndex"), "2");
}

TEST(SaveSlots, RecordRefusalsForBadFields) {
    // One server serves all the cases. This works because each refused insert leaves slot 1 empty;
    // if one were accepted, the later ones would fail for the occupied slot and not for their bad
    // field.
    TestServer s;
    s.signUp("p1");
    struct Case {
        const char* what;
        std::string field, value; // value "-": the field is left out
    } cases[] = {
        {"no uid", "uid", "-"},
        {"unknown player", "uid", "nobody"},
        {"no title", "title", "-"},
        {"location not a number", "location", "ten"},
        {"negative slot", "slotIndex", "-1"},
        {"unknown story kind", "story", "bonus"},
        {"no seventh costume", "curClothes7", "-"},
        {"control character", "curScript", std::string("a\x01b")},
    };
    for (const auto& c : cases) {
        // Starts from a record that would be accepted, so the single changed field is the reason
        // for the refusal.
        Fields f = record("insert", "1", "3");
        for (auto it = f.begin(); it != f.end(); ++it)
            if (it->first == c.field) {
                // Erasing invalidates the iterator, so the loop has to end right after it.
                if (c.value == "-") f.erase(it);
                else it->second = c.value;
                break;
            }
        EXPECT_EQ(s.postBody("/api/set_proceed.php", f), "fail") << c.what;
    }
    // Refusal must also mean that nothing was stored, not even a partial record.
    EXPECT_EQ(s.getBody("/api/set_proceed.php?mode=countCheck&uid=p1"), "noData");
}

// Korean records and those of each global language are separate sets: slot 1 filled for "jp" is
// still empty for "en" and for Korean.
TEST(SaveSlots, GlobalRecordsAreKeptPerLanguage) {
    TestServer s;
    s.signUp("p1");
    EXPECT_EQ(s.postBody("/api/set_proceed.php", globalRecord("insert_global", "1", "jp")), "ok");
    EXPECT_EQ(s.getBody("/api/set_proceed.php?mode=slotIndexCheck_global&uid=p1&slotIndex=1&lang=jp"), "true");
    EXPECT_EQ(s.getBody("/api/set_proceed.php?mode=slotIndexCheck_global&uid=p1&slotIndex=1&lang=en"), "false");
    EXPECT_EQ(s.getBody("/api/set_proceed.php?mode=slotIndexCheck&uid=p1&slotIndex=1"), "false");
    EXPECT_EQ(s.getBody("/api/set_proceed.php?mode=countCheck_global&uid=p1&lang=en"), "noData");

    auto info = json::parse(s.getBody("/api/set_proceed.php?mode=getStoryInfo_global&uid=p1&slotIndex=1&lang=jp"))
                    .at("data")[0];
    EXPECT_EQ(info.at("title"), "한밤의 연습실") << "the title comes from the episode";
    EXPECT_EQ(info.at("location"), "4");
    EXPECT_EQ(info.at("curClothes"), "A_2");
    // A costume that was not sent reads back as an empty string, so the key is present all the
    // same.
    EXPECT_EQ(info.at("curClothes2"), "");
    EXPECT_EQ(s.postBody("/api/update_proceed.php", globalRecord("update_global", "1", "jp")), "ok");
    // As with Korean records, an update needs a record in the slot, and slot 2 has none.
    EXPECT_EQ(s.postBody("/api/update_proceed.php", globalRecord("update_global", "2", "jp")), "fail");
    // Slot 2 is free for "jp", so the refusal comes from the missing language and not from an
    // occupied slot.
    auto noLang = globalRecord("insert_global", "2", "jp");
    noLang.pop_back();
    EXPECT_EQ(s.postBody("/api/set_proceed.php", noLang), "fail");
}

// The whole Korean record, then "lang": what the client sends for a global save.
Fields fullGlobalRecord(const std::string& mode, const std::string& title, const std::string& clothes2) {
    Fields f = record(mode, "1", "6");
    f.front().second = mode;
    // The pairs are bound by reference, so the assignments change the record itself.
    for (auto& [name, value] : f) {
        if (name == "title") value = title;
        if (name == "curClothes2") value = clothes2;
    }
    f.emplace_back("lang", "jp");
    return f;
}

TEST(SaveSlots, GlobalRecordsKeepTheTitleAndCostumesSent) {
    TestServer s;
    s.signUp("p1");
    // Asks the server again on each call, so every check sees what is stored at that moment.
    auto info = [&] {
        return json::parse(s.getBody("/api/set_proceed.php?mode=getStoryInfo_global&uid=p1&slotIndex=1&lang=jp"))
            .at("data")
            .at(0);
    };
    ASSERT_EQ(s.postBody("/api/set_proceed.php", fullGlobalRecord("insert_global", "屋上で", "B_1")), "ok");
    auto inserted = info();
    // The title sent wins over the Korean title of the episode, which is used when none is sent.
    EXPECT_EQ(inserted.at("title"), "屋上で");
    std::pair<const char*, const char*> costumes[] = {{"curClothes", "A_3"},
                                                      {"curClothes2", "B_1"},
                                                      {"curClothes3", ""},
                                                      {"curClothes4", "D_8"},
                                                      {"curClothes7", "G_2"}};
    for (auto [key, value] : costumes) EXPECT_EQ(inserted.at(key), value) << key;
    auto list = json::parse(s.getBody("/api/set_proceed.php?mode=countCheck_global&uid=p1&lang=jp")).at("data");
    ASSERT_EQ(list.size(), 1u);
    // The slot list has to show the same title as the story info, since both describe one record.
    EXPECT_EQ(list[0].at("title"), "屋上で");

    ASSERT_EQ(s.postBody("/api/update_proceed.php", fullGlobalRecord("update_global", "夜の練習室", "B_4")), "ok");
    auto updated = info();
    EXPECT_EQ(updated.at("title"), "夜の練習室");
    EXPECT_EQ(updated.at("curClothes2"), "B_4");
    EXPECT_EQ(updated.at("location"), "6");

    // An update from a client that sends neither: as such a record has always been stored.
    ASSERT_EQ(s.postBody("/api/update_proceed.php", globalRecord("update_global", "1", "jp")), "ok");
    // The short record replaces the whole of the earlier one: "B_4" and "G_2" become empty instead
    // of being kept. The title falls back to that of episode 1-1, the one this record names, where
    // the full record named 1-2.
    auto bare = info();
    EXPECT_EQ(bare.at("title"), "한밤의 연습실");
    EXPECT_EQ(bare.at("curClothes2"), "");
    EXPECT_EQ(bare.at("curClothes7"), "");

    // What is sent is checked like any other text.
    EXPECT_EQ(s.postBody("/api/update_proceed.php", fullGlobalRecord("update_global", std::string("a\x01b"), "B_1")),
              "fail");
    // A costume of 201 characters is too long, even with a title that is fine.
    EXPECT_EQ(s.postBody("/api/update_proceed.php", fullGlobalRecord("update_global", "t", std::string(201, 'x'))),
              "fail");
    // Both refused updates carried another title, so the unchanged one shows that neither was
    // written in part.
    EXPECT_EQ(info().at("title"), "한밤의 연습실");
    // The Korean slot of the same number stays empty.
    EXPECT_EQ(s.getBody("/api/set_proceed.php?mode=getStoryInfo&uid=p1&slotIndex=1"), "noData");
}

TEST(SaveSlots, BoughtSlotsStopAtSixteen) {
    TestServer s;
    // Fourteen payments of 12 coins, 168 in all, are made below, so the balance never becomes the
    // reason for a refusal.
    s.signUp("p1", 1000);
    // Starts at the three slots a new player has and buys thirteen. Each round first turns 12
    // coins into credit and then spends that credit on the slot, so the two requests have to come
    // in this order.
    for (int owned = 3; owned < 16; ++owned) {
        ASSERT_EQ(s.postBody("/api/update_coin.php",
                             {{"mode", "consume_coin"}, {"uid", "p1"}, {"service", "quorvel"}, {"coin", "12"}}),
                  "ok");
        ASSERT_EQ(s.getBody("/api/update_coin.php?mode=set_slot&uid=p1&service=quorvel"), "ok") << owned;
    }
    EXPECT_EQ(s.getBody("/api/set_proceed.php?mode=userSlotCheck&uid=p1"), "16");
    ASSERT_EQ(s.postBody("/api/update_coin.php",
                         {{"mode", "consume_coin"}, {"uid", "p1"}, {"service", "quorvel"}, {"coin", "12"}}),
              "ok");
    EXPECT_EQ(s.getBody("/api/update_coin.php?mode=set_slot&uid=p1&service=quorvel"), "fail");
    // The credit is exactly the last payment, which also shows that the thirteen earlier payments
    // were used up by their slots.
    EXPECT_EQ(s.credit("p1"), 12) << "the refused slot keeps its credit";
    // Sixteen slots are numbered 0 to 15, so 15 is the last one that can be written.
    EXPECT_EQ(s.postBody("/api/set_proceed.php", record("insert", "15", "1")), "ok");
    EXPECT_EQ(s.getBody("/api/set_proceed.php?mode=userSlotCheck&uid=nobody"), "fail");
}
