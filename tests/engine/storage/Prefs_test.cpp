// The preference store: values, types, saving, crash leftovers and damaged files.
#include "engine/storage/Prefs.h"
#include "TempFolder.h"
#include "engine/core/Log.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <set>

using namespace engine::storage;
namespace fs = std::filesystem;

namespace {

// The prefix must sit at the very start of the name (rfind with position 0 tests nothing else), so
// prefs.json and its .tmp never count. Directory order is unspecified, so callers must not rely on
// which copy comes first.
std::vector<fs::path> damagedFiles(const fs::path& dir) {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().filename().string().rfind("prefs.json.damaged-", 0) == 0) out.push_back(e.path());
    return out;
}

// ASSERT_TRUE returns only from this helper: after a failed write the failure is recorded, but the
// calling test runs on.
void put(const fs::path& file, const std::string& text) { ASSERT_TRUE(writeFile(file, text)); }

} // namespace

TEST(Prefs, StringsAndFloatsSurviveASaveAndReload) {
    TempFolder dir;
    DataFolder data(dir.path());
    // The last text holds quotes, a newline, a backslash, a tab and a closing brace: characters
    // that JSON must escape, or that a careless reader would take for the end of the object.
    const std::pair<const char*, std::string> texts[] = {
        {"lang", "ko"},
        {"empty", ""},
        {"korean", "안녕하세요"},
        {"tricky", "a \"quoted\"\nline\\ \t}"},
    };
    // 0.1f and 1/3 have no exact short decimal form, so they come back equal only if enough digits
    // are written. 3.0e38 lies just under the float limit of about 3.4e38, and 42 has no fraction
    // to mark it as a float.
    const std::pair<const char*, float> numbers[] = {
        {"backvol", 0.1f}, {"zero", 0.0f},         {"negative", -3.75f}, {"tiny", 1e-7f},
        {"huge", 3.0e38f}, {"third", 1.0f / 3.0f}, {"whole", 42.0f},
    };
    {
        // The writing store ends with this block, so what the next one returns can only have come
        // from the file.
        Prefs prefs(data);
        for (const auto& [k, v] : texts) prefs.setString(k, v);
        for (const auto& [k, v] : numbers) prefs.setFloat(k, v);
        ASSERT_TRUE(prefs.save());
    }
    Prefs again(data);
    // The default differs from every stored text, so a lost "empty" key would read "missing" and
    // not pass for the stored "".
    for (const auto& [k, v] : texts) EXPECT_EQ(again.getString(k, "missing"), v) << k;
    // Compared exactly, not within a tolerance: a round trip must not change a float at all.
    for (const auto& [k, v] : numbers) EXPECT_EQ(again.getFloat(k, -1), v) << k;
    // Filling the store from its file does not count as a change.
    EXPECT_FALSE(again.dirty());
}

TEST(Prefs, MissingKeysAndTheOtherTypeReadAsTheDefault) {
    TempFolder dir;
    DataFolder data(dir.path());
    Prefs prefs(data);
    prefs.setString("s", "text");
    prefs.setFloat("f", 0.5f);
    EXPECT_EQ(prefs.getString("nothing", "def"), "def");
    EXPECT_EQ(prefs.getString("nothing"), "");
    EXPECT_EQ(prefs.getFloat("nothing", 1.0f), 1.0f);
    // A value of the other type is treated like an absent key. Nothing is converted: "text" does
    // not become 0, and 0.5 does not become "0.5".
    EXPECT_EQ(prefs.getFloat("s", 7.0f), 7.0f);
    EXPECT_EQ(prefs.getString("f", "def"), "def");
    // value() gives a pointer that is null for an absent key, so it is checked before the
    // dereference. std::get would throw if the variant held the string type.
    ASSERT_NE(prefs.value("f"), nullptr);
    EXPECT_EQ(std::get<float>(*prefs.value("f")), 0.5f);
    EXPECT_EQ(prefs.value("nothing"), nullptr);
}

TEST(Prefs, AKeyTakesTheTypeOfItsLastSet) {
    TempFolder dir;
    DataFolder data(dir.path());
    {
        Prefs prefs(data);
        prefs.setString("k", "x");
        // A key has one value, not one per type: this set drops the text "x", so getString falls
        // back to its default.
        prefs.setFloat("k", 2.0f);
        EXPECT_EQ(prefs.getString("k", "def"), "def");
        EXPECT_EQ(prefs.getFloat("k"), 2.0f);
        prefs.setString("j", "0.5"); // text that looks like a number stays text
        ASSERT_TRUE(prefs.save());
    }
    {
        Prefs prefs(data);
        // The types survive the file too: k comes back as a number, while j comes back as text and
        // still reads as the default through getFloat.
        EXPECT_EQ(prefs.getFloat("k"), 2.0f);
        EXPECT_EQ(prefs.getString("j"), "0.5");
        EXPECT_EQ(prefs.getFloat("j", -1), -1);
        prefs.setString("k", "back to text");
        ASSERT_TRUE(prefs.save());
    }
    EXPECT_EQ(Prefs(data).getString("k"), "back to text");
}

TEST(Prefs, DeleteAndHasKey) {
    TempFolder dir;
    DataFolder data(dir.path());
    {
        Prefs prefs(data);
        prefs.setString("a", "1");
        prefs.setFloat("b", 1);
        EXPECT_TRUE(prefs.hasKey("a"));
        EXPECT_TRUE(prefs.hasKey("b"));
        EXPECT_FALSE(prefs.hasKey("c"));
        // Saved first, so that the dirty flag seen below can come only from the deletion.
        ASSERT_TRUE(prefs.save());
        prefs.deleteKey("a");
        EXPECT_FALSE(prefs.hasKey("a"));
        EXPECT_TRUE(prefs.dirty());
        ASSERT_TRUE(prefs.saveIfDirty());
        // Deleting an absent key changes nothing, so it must not cause a write.
        prefs.deleteKey("never there");
        EXPECT_FALSE(prefs.dirty());
    }
    // A fresh store shows that the deletion reached the file and left b alone.
    Prefs prefs(data);
    EXPECT_FALSE(prefs.hasKey("a"));
    EXPECT_TRUE(prefs.hasKey("b"));
}

TEST(Prefs, ChangesMarkItDirtyAndSaveIfDirtyWritesOnlyThen) {
    TempFolder dir;
    DataFolder data(dir.path());
    Prefs prefs(data);
    EXPECT_FALSE(prefs.dirty());
    // True here means that nothing is left unsaved, not that a file was written.
    EXPECT_TRUE(prefs.saveIfDirty());
    EXPECT_FALSE(fs::exists(prefs.file())) << "nothing to save, nothing written";

    prefs.setFloat("v", 0.5f);
    EXPECT_TRUE(prefs.dirty());
    ASSERT_TRUE(prefs.saveIfDirty());
    EXPECT_FALSE(prefs.dirty());
    EXPECT_EQ(Prefs(data).getFloat("v"), 0.5f);

    // The file is removed behind the store's back, so that an unneeded write would show up as the
    // file coming back.
    fs::remove(prefs.file());
    prefs.setFloat("v", 0.5f); // the same value again is no change
    EXPECT_FALSE(prefs.dirty());
    EXPECT_TRUE(prefs.saveIfDirty());
    EXPECT_FALSE(fs::exists(prefs.file()));
}

TEST(Prefs, NumbersJsonCannotHoldAreRefused) {
    TempFolder dir;
    DataFolder data(dir.path());
    Prefs prefs(data);
    prefs.setFloat("v", 1);
    // This save clears the dirty flag, so the last check can tell whether the refused values set
    // it again.
    ASSERT_TRUE(prefs.save());
    // A refused value leaves the key as it was: v keeps 1, and w, which had no value, is not
    // created.
    prefs.setFloat("v", std::numeric_limits<float>::quiet_NaN());
    prefs.setFloat("w", std::numeric_limits<float>::infinity());
    EXPECT_EQ(prefs.getFloat("v"), 1.0f);
    EXPECT_FALSE(prefs.hasKey("w"));
    EXPECT_FALSE(prefs.dirty());
}

TEST(Prefs, CrashLeftoversNeverWinOverTheLastSavedFile) {
    struct Case {
        const char* what;
        bool goodFile;
        const char* tmp;      // what a crashed save left behind (null: nothing)
        const char* expected; // "k", or null for an empty store
    };
    const Case cases[] = {
        {"half-written temporary beside a good file", true, "{\"k\": \"ne", "old"},
        {"complete temporary never renamed", true, "{\"k\": \"new\"}", "old"},
        {"empty temporary", true, "", "old"},
        {"temporary only, first save crashed", false, "{\"k\": \"new\"}", nullptr},
        {"no leftovers", true, nullptr, "old"},
    };
    for (const auto& c : cases) {
        TempFolder dir;
        DataFolder data(dir.path());
        fs::path file = dir.path() / "prefs.json";
        // The 3 is written as a JSON integer, and getFloat must still return it as 3.0f.
        if (c.goodFile) put(file, "{\"k\": \"old\", \"n\": 3}");
        if (c.tmp) {
            // Written directly under the temporary's name, as an interrupted save would leave it.
            // An empty text still creates the file, which is a different case from null.
            std::FILE* f = std::fopen((file.string() + ".tmp").c_str(), "wb");
            ASSERT_TRUE(f);
            std::fputs(c.tmp, f);
            std::fclose(f);
        }
        // The error count is shared by the whole process, so only the difference across the load
        // means anything.
        int errorsBefore = engine::Log::errorCount();
        Prefs prefs(data);
        // A leftover temporary is an ordinary event: it is deleted without an error and without a
        // damaged copy, even when its JSON is complete.
        EXPECT_EQ(engine::Log::errorCount(), errorsBefore) << c.what;
        EXPECT_FALSE(fs::exists(file.string() + ".tmp")) << c.what;
        EXPECT_TRUE(damagedFiles(dir.path()).empty()) << c.what;
        if (c.expected) {
            EXPECT_EQ(prefs.getString("k"), c.expected) << c.what;
            EXPECT_EQ(prefs.getFloat("n"), 3.0f) << c.what;
        } else {
            EXPECT_FALSE(prefs.hasKey("k")) << c.what;
        }
        // The cleaned-up folder must still accept a normal save, which needs the same temporary
        // name to be free.
        prefs.setString("k", "after");
        ASSERT_TRUE(prefs.save()) << c.what;
        EXPECT_EQ(Prefs(data).getString("k"), "after") << c.what;
    }
}

TEST(Prefs, ADamagedFileIsSetAsideAndTheStoreStartsEmpty) {
    // One bad member condemns the whole file: in "boolean member" the valid lang is dropped too.
    // 1e300 is valid JSON and fits a double, but not a float. The binary text gives its length
    // because it starts with a zero byte, where a plain C string would end.
    const std::pair<const char*, std::string> cases[] = {
        {"cut short", "{\"lang\": \"ko\", \"backvol\": 0."},
        {"not json", "lang=ko"},
        {"empty", ""},
        {"binary", std::string("\0\xff\x13\x37", 4)},
        {"array", "[\"ko\", 1]"},
        {"bare string", "\"ko\""},
        {"boolean member", "{\"lang\": \"ko\", \"x\": true}"},
        {"null member", "{\"x\": null}"},
        {"object member", "{\"x\": {\"y\": 1}}"},
        {"array member", "{\"x\": [1]}"},
        {"number beyond float", "{\"x\": 1e300}"},
    };
    for (const auto& [what, text] : cases) {
        TempFolder dir;
        DataFolder data(dir.path());
        fs::path file = dir.path() / "prefs.json";
        put(file, text);
        int errorsBefore = engine::Log::errorCount();
        Prefs prefs(data);
        // Exactly one error per damaged file, however many things are wrong in it.
        EXPECT_EQ(engine::Log::errorCount(), errorsBefore + 1) << what;
        EXPECT_FALSE(prefs.hasKey("lang")) << what;
        EXPECT_FALSE(prefs.hasKey("x")) << what;
        EXPECT_FALSE(fs::exists(file)) << what;
        auto aside = damagedFiles(dir.path());
        ASSERT_EQ(aside.size(), 1u) << what;
        // The copy is compared byte for byte, so whatever can be rescued by hand is still there.
        EXPECT_EQ(readFile(aside[0]), text) << what << ": kept as it was";

        prefs.setString("lang", "en");
        ASSERT_TRUE(prefs.save()) << what;
        Prefs again(data);
        EXPECT_EQ(again.getString("lang"), "en") << what;
        // Still one copy: neither the save nor the second load sets aside a good file or removes
        // the earlier copy.
        EXPECT_EQ(damagedFiles(dir.path()).size(), 1u) << what;
    }
}

TEST(Prefs, DamageTwiceInOneSecondKeepsBothCopies) {
    TempFolder dir;
    DataFolder data(dir.path());
    put(dir.path() / "prefs.json", "first damage");
    // Constructing the store is what moves the damaged file away, so the next put creates a new
    // prefs.json. Both moves normally fall within the same second, so a name made from the time
    // alone would clash.
    Prefs one(data);
    put(dir.path() / "prefs.json", "second damage");
    Prefs two(data);
    auto aside = damagedFiles(dir.path());
    ASSERT_EQ(aside.size(), 2u);
    // A set, because the directory may list the two copies in either order.
    std::set<std::string> contents{*readFile(aside[0]), *readFile(aside[1])};
    EXPECT_EQ(contents, (std::set<std::string>{"first damage", "second damage"}));
}

TEST(Prefs, TextThatIsNotUtf8StillSavesALoadableFile) {
    TempFolder dir;
    DataFolder data(dir.path());
    Prefs prefs(data);
    // The literal is split because a hex escape takes every hex digit that follows: "\xffb" would
    // be read as one oversized escape.
    prefs.setString("bad",
                    "a\xff"
                    "b");
    prefs.setString("good", "ok");
    ASSERT_TRUE(prefs.save());
    Prefs again(data);
    EXPECT_EQ(again.getString("good"), "ok");
    // The invalid byte comes back as the three UTF-8 bytes of U+FFFD, the replacement character,
    // and its neighbours a and b are kept.
    EXPECT_EQ(again.getString("bad"),
              "a\xef\xbf\xbd"
              "b");
}

TEST(Prefs, AFailedSaveStaysDirty) {
    TempFolder dir;
    // A regular file in the folder's place makes every write below it fail, whatever rights the
    // test runs with.
    put(dir.path() / "occupied", "a file where the folder should be");
    DataFolder data(dir.path() / "occupied");
    Prefs prefs(data);
    prefs.setString("k", "v");
    EXPECT_FALSE(prefs.save());
    EXPECT_TRUE(prefs.dirty());
    EXPECT_FALSE(prefs.saveIfDirty());
}

// A full disk: the store does not write (and log) again every frame; it tries again on the
// next change or once the wait has passed.
TEST(Prefs, AfterAFailedWriteItWaitsForAChangeOrTheRetryTime) {
    TempFolder dir;
    put(dir.path() / "occupied", "a file where the folder should be");
    DataFolder data(dir.path() / "occupied");
    Prefs prefs(data);
    double now = 100;
    // The lambda reads now by reference, so time stands still until the test moves it.
    prefs.setClock([&] { return now; });
    const std::string log = (dir.path() / "device.log").string();
    ASSERT_TRUE(engine::Log::open(log));
    prefs.setString("k", "v");
    // Only the first of these calls may try to write; the other 59 return false without touching
    // the disk.
    for (int frame = 0; frame < 60; ++frame) EXPECT_FALSE(prefs.saveIfDirty());
    // Counts the "cannot" lines logged so far. The log is closed so that the file can be read in
    // full, then opened again; earlier lines stay, so the totals add up from call to call.
    auto attempts = [&] {
        engine::Log::close();
        std::ifstream in(log);
        int n = 0;
        for (std::string line; std::getline(in, line);) n += line.find("cannot") != std::string::npos;
        engine::Log::open(log);
        return n;
    };
    // One attempt may log several lines, so later totals are checked as multiples of this one. If
    // every frame tried and logged one line, this would be 60 and the next total 62, not 120.
    const int once = attempts();
    EXPECT_GE(once, 1);
    prefs.setString("k", "w"); // a change: tried again at once
    EXPECT_FALSE(prefs.saveIfDirty());
    EXPECT_FALSE(prefs.saveIfDirty());
    const int twice = attempts();
    EXPECT_EQ(twice, 2 * once);
    // Waiting exactly kRetrySeconds is enough; the limit itself counts as passed.
    now += Prefs::kRetrySeconds; // or after the wait
    EXPECT_FALSE(prefs.saveIfDirty());
    EXPECT_EQ(attempts(), 3 * once);
    engine::Log::close();
    EXPECT_TRUE(prefs.dirty()); // nothing is lost: it is still to be written
}
