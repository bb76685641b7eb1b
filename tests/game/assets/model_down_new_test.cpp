// The model-bundle cache over a scripted server: the order and shape of the downloads, the
// version rule, the device copies, and what happens when a query, a download or a copy fails.
#include "AssetsFixture.h"

#include "engine/net/fake/FakeTransport.h"
#include "engine/storage/Files.h"
#include "engine/storage/Prefs.h"

#include <filesystem>

using namespace assets_test;
using engine::net::FakeTransport;
using game::Model_Down_New;

namespace {

// Drives the model loader with scripted answers in a simulated world, so that failures and timing
// can be set exactly. The fixture serves a complete good set at version 3; a test changes an
// answer or the device copies, starts the loader, runs frames, then compares requests, files,
// stored version, progress and popup. Tests with a table of cases build a fresh AssetWorld and
// register its answers by hand, because the fixture's serving helpers act on its own world. The
// loader's callback and bundles are static, so the latest setup is the one in force.
const std::string kServedBase = "http://assets.invalid/cdn/";

class ModelCache : public ::testing::Test {
protected:
    AssetWorld w;
    int readyCalls = 0;
    std::vector<std::pair<long, float>> slider; // (frame, value)

    void SetUp() override {
        // Tests that count in a local variable replace this callback, and readyCalls then stays at
        // 0.
        Model_Down_New::modelsReady = [this] { ++readyCalls; };
        ServeConfig(kServedBase);
        ServeVersion("3");
        for (const std::string& n : BundleNames()) ServeBundle(n, BytesOf(n));
    }

    std::string configUrl() const { return testing_support::kTestApiBase + "get_config.php"; }
    std::string versionUrl() const { return testing_support::kTestApiBase + "get_live2d_version.php?mode=get"; }
    std::string bundleUrl(const std::string& name, const std::string& folder = "assets",
                          const std::string& base = kServedBase) const {
        // Nothing is inserted between base and folder, so base must end in a slash. The name
        // "c_motion" with the defaults gives kServedBase followed by assets/live2d/c_motion.
        return base + folder + "/live2d/" + name;
    }
    void ServeConfig(const std::string& base) {
        // The nested braces build an object whose "config" is an array of one object, {"config":
        // [{"asset_url": base}]}. The version answer has the same shape under "data".
        w.t.fake.on(configUrl(), Json{{"config", {{{"asset_url", base}}}}}.dump());
    }
    void ServeVersion(const std::string& v) { w.t.fake.on(versionUrl(), Json{{"data", {{{"version", v}}}}}.dump()); }
    void ServeBundle(const std::string& name, const std::string& bytes, const std::string& folder = "assets") {
        w.t.fake.on(bundleUrl(name, folder), FakeTransport::ok(bytes));
    }
    std::filesystem::path copy(const std::string& name) { return w.t.dir.path() / "assets" / name; }
    // Makes the device look as if an earlier run had finished at the given version. With "3" the
    // loader finds a match and uses the files; with "2" it downloads the set again.
    void WriteCopies(const std::string& version, const std::string& bytesTag = "") {
        std::filesystem::create_directories(w.t.dir.path() / "assets");
        for (const std::string& n : BundleNames())
            ASSERT_TRUE(engine::storage::writeFile(copy(n), bytesTag.empty() ? BytesOf(n) : bytesTag));
        w.t.prefs.setString("live2d_ver", version);
    }
    std::string stored() { return w.t.prefs.getString("live2d_ver"); }

    void Start() {
        ASSERT_TRUE(w.loadText("Boot", ModelLoaderLayout()));
        ASSERT_TRUE(Model_Down_New::ins);
        // The slider exists only once the layout is loaded, and the listener must be in place
        // before ModelReady, or the first steps could be missed. The value arrives as text, hence
        // stof.
        w.node("Loading_progress").get<engine::scene::Slider>()->onValueChanged.listen([this](const std::string& v) {
            slider.emplace_back(w.t.world.clock().frame(), std::stof(v));
        });
        Model_Down_New::ins->ModelReady();
    }
    void RunToEnd() {
        // The condition holds at once if readyCalls is already above 0, so a test that runs the
        // loader twice must set it back to 0 in between.
        ASSERT_TRUE(w.t.world.runUntil([&] { return readyCalls > 0; }, 20)) << w.t.fake.describe();
    }

    std::vector<std::string> BundleRequests() {
        std::vector<std::string> names;
        // The names come out in the order the requests were made, with repeats kept, so comparing
        // with BundleNames() checks order and single fetching together.
        for (const auto& r : w.t.fake.requests())
            if (r.url.find("/live2d/") != std::string::npos) names.push_back(r.url.substr(r.url.rfind('/') + 1));
        return names;
    }
    bool AllLoaded() {
        for (const std::string& n : BundleNames())
            if (!*Model_Down_New::BundleField(n)) return false;
        return true;
    }
    bool PopupShown(const std::string& text) {
        auto* popup = w.t.find("KeepGoingObject/popup");
        auto* label = w.t.widget<engine::scene::Label>("PopupText");
        return popup && popup->shown() && label && label->text == text;
    }
};

} // namespace

TEST_F(ModelCache, FirstRunDownloadsEveryBundleAFewAtATime) {
    // Holding an answer back for three polls keeps transfers open long enough to overlap, so the
    // limit on parallel downloads can be observed.
    w.t.fake.answerAfterPolls(3);
    Start();
    // A few downloads side by side, started in table order; the version is stored only once
    // every bundle is saved.
    bool versionSeenEarly = false;
    std::size_t most = 0;
    // The frame cap ends the loop if the loader never finishes; the check of readyCalls below then
    // fails instead of the test hanging.
    while (readyCalls == 0 && w.t.world.clock().frame() < 2000) {
        w.t.world.runFrames(1);
        std::size_t inFlight = 0;
        // Only bundle transfers still waiting for an answer count here; the configuration and
        // version queries are left out.
        for (const auto& r : w.t.fake.requests())
            if (r.state == engine::net::FakeRequest::State::Pending && r.url.find("/live2d/") != std::string::npos)
                ++inFlight;
        most = std::max(most, inFlight);
        // The stored version is sampled only while a bundle is in flight, since it may rightly
        // become "3" after the last one is saved.
        if (inFlight) versionSeenEarly = versionSeenEarly || stored() == "3";
    }
    EXPECT_EQ(readyCalls, 1);
    // Equality checks both sides: the limit is never passed in a sampled frame, and it is really
    // reached.
    EXPECT_EQ(most, std::size_t(Model_Down_New::kParallelDownloads));
    EXPECT_FALSE(versionSeenEarly);
    EXPECT_EQ(stored(), "3");
    EXPECT_EQ(BundleRequests(), BundleNames());
    for (const std::string& n : BundleNames()) {
        EXPECT_EQ(engine::storage::readFile(copy(n)), BytesOf(n)) << n;
        EXPECT_EQ(*Model_Down_New::ins->UrlField(n), bundleUrl(n));
    }
    EXPECT_TRUE(AllLoaded());
    EXPECT_EQ(game::InitManager::assetUrl, kServedBase);
    // This check is fatal so that back() below is not called on an empty vector. Fourteen steps of
    // 7 end at 98.
    ASSERT_EQ(slider.size(), 14u);
    EXPECT_EQ(slider.back().second, 98);
    EXPECT_FALSE(w.shown("LoadingUI"));
}

TEST_F(ModelCache, SameVersionLoadsTheCopiesInOneFrame) {
    WriteCopies("3");
    Start();
    RunToEnd();
    EXPECT_TRUE(BundleRequests().empty());
    EXPECT_TRUE(AllLoaded());
    ASSERT_EQ(slider.size(), 14u);
    for (std::size_t i = 0; i < slider.size(); ++i) {
        // The first step, i = 0, gives 7 and the last, i = 13, gives 98. The next check holds them
        // all to the frame of the first.
        EXPECT_EQ(slider[i].second, float(7 * (i + 1)));
        EXPECT_EQ(slider[i].first, slider[0].first);
    }
    EXPECT_EQ(w.t.fake.count(testing_support::kTestApiBase), 2u); // configuration and version only
}

TEST_F(ModelCache, VersionRules) {
    // A matching version with copies present means no download for an ordinary device. A tester
    // downloads the whole set whatever is stored, and the stored version stays as it was: "2"
    // remains "2", and an unset one remains unset.
    struct Case {
        std::string stored; // "" = never downloaded
        bool copies;        // device copies present
        bool tester;
        std::vector<std::string> downloaded;
        std::string storedAfter;
        std::string folder;
    } cases[] = {
        {"", false, false, BundleNames(), "3", "assets"},
        {"2", true, false, BundleNames(), "3", "assets"},
        {"3", true, false, {}, "3", "assets"},
        {"3", true, true, BundleNames(), "3", "assets_test"},
        {"", false, true, BundleNames(), "", "assets_test"},
        {"2", true, true, BundleNames(), "2", "assets_test"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("stored '" + c.stored + "'" + (c.tester ? ", tester" : ""));
        AssetWorld one;
        int ready = 0;
        Model_Down_New::modelsReady = [&] { ++ready; };
        // Set for both kinds of case, so a tester row does not carry over into the next one.
        game::InitManager::isAdmin = c.tester;
        one.t.fake.on(configUrl(), Json{{"config", {{{"asset_url", kServedBase}}}}}.dump());
        one.t.fake.on(versionUrl(), Json{{"data", {{{"version", "3"}}}}}.dump());
        // Bundles are served from the expected folder alone, so a request to the other folder
        // finds no prepared answer.
        for (const std::string& n : BundleNames()) one.t.fake.on(bundleUrl(n, c.folder), FakeTransport::ok(BytesOf(n)));
        if (c.copies) {
            std::filesystem::create_directories(one.t.dir.path() / "assets");
            // Text such as "old a" differs from the served bundle, so the comparison at the end of
            // the case proves that the download replaced the file.
            for (const std::string& n : BundleNames())
                ASSERT_TRUE(engine::storage::writeFile(one.t.dir.path() / "assets" / n, "old " + n));
        }
        if (!c.stored.empty()) one.t.prefs.setString("live2d_ver", c.stored);
        if (c.copies && c.stored == "3") { // a matching version needs readable copies
            for (const std::string& n : BundleNames())
                ASSERT_TRUE(engine::storage::writeFile(one.t.dir.path() / "assets" / n, BytesOf(n)));
        }
        ASSERT_TRUE(one.loadText("Boot", ModelLoaderLayout()));
        Model_Down_New::ins->ModelReady();
        ASSERT_TRUE(one.t.world.runUntil([&] { return ready > 0; }, 20));
        std::vector<std::string> got;
        for (const auto& r : one.t.fake.requests())
            if (r.url.find("/live2d/") != std::string::npos) {
                got.push_back(r.url.substr(r.url.rfind('/') + 1));
                // The whole address is compared, because the last segment alone would not tell
                // assets from assets_test.
                EXPECT_EQ(r.url, bundleUrl(got.back(), c.folder));
            }
        EXPECT_EQ(got, c.downloaded);
        EXPECT_EQ(one.t.prefs.getString("live2d_ver"), c.storedAfter);
        // Tester bundles go under the same local names.
        for (const std::string& n : BundleNames())
            EXPECT_EQ(engine::storage::readFile(one.t.dir.path() / "assets" / n), BytesOf(n)) << n;
    }
}

TEST_F(ModelCache, ADeletedCopyIsTheOnlyDownload) {
    WriteCopies("3");
    // The version still matches after the removal, so what is tested is the check for a missing
    // file, not the version rule.
    std::filesystem::remove(copy("d_motion"));
    Start();
    RunToEnd();
    EXPECT_EQ(BundleRequests(), (std::vector<std::string>{"d_motion"}));
    EXPECT_EQ(engine::storage::readFile(copy("d_motion")), BytesOf("d_motion"));
    EXPECT_TRUE(AllLoaded());
}

TEST_F(ModelCache, ConfigurationFailureUsesTheAssetBaseSetting) {
    // Four ways to get no usable address: an error status, a body that is not JSON, an empty list,
    // and an entry whose address is empty. They must all lead to the same fallback.
    std::vector<engine::net::FakeAnswer> answers{FakeTransport::status(500), FakeTransport::ok("fail"),
                                                 FakeTransport::ok(R"({"config": []})"),
                                                 FakeTransport::ok(R"({"config": [{"asset_url": ""}]})")};
    for (const auto& a : answers) {
        AssetWorld one;
        int ready = 0;
        Model_Down_New::modelsReady = [&] { ++ready; };
        one.t.fake.on(configUrl(), a);
        one.t.fake.on(versionUrl(), Json{{"data", {{{"version", "3"}}}}}.dump());
        // The bundles are served under the fallback base only, so the loads succeed only if the
        // loader switched to it.
        for (const std::string& n : BundleNames())
            one.t.fake.on(bundleUrl(n, "assets", testing_support::kTestAssetBase), FakeTransport::ok(BytesOf(n)));
        ASSERT_TRUE(one.loadText("Boot", ModelLoaderLayout()));
        Model_Down_New::ins->ModelReady();
        ASSERT_TRUE(one.t.world.runUntil([&] { return ready > 0; }, 20));
        EXPECT_EQ(game::InitManager::assetUrl, testing_support::kTestAssetBase);
        EXPECT_EQ(Model_Down_New::ins->A_Url, testing_support::kTestAssetBase + "assets/live2d/a");
        EXPECT_EQ(Model_Down_New::ins->G_Motion_Url, testing_support::kTestAssetBase + "assets/live2d/g_motion");
        // Counting by the base matches the start of longer addresses, so this is the total of
        // bundle requests: one for each of the fourteen.
        EXPECT_EQ(one.t.fake.count(testing_support::kTestAssetBase), 14u);
    }
}

TEST_F(ModelCache, AFailedVersionQueryStillLeadsOn) {
    struct Case {
        std::string stored;
        std::vector<std::string> downloaded;
    } cases[] = {
        {"3", {}},           // the copies of the last download serve
        {"", BundleNames()}, // nothing on the device: download, version left unknown
    };
    for (const auto& c : cases) {
        AssetWorld one;
        int ready = 0;
        Model_Down_New::modelsReady = [&] { ++ready; };
        one.t.fake.on(configUrl(), Json{{"config", {{{"asset_url", kServedBase}}}}}.dump());
        // With no served version to compare, the loader goes by what is on the device. The popup
        // is expected in both cases, even though the bundles load.
        one.t.fake.on(versionUrl(), FakeTransport::status(503));
        for (const std::string& n : BundleNames()) one.t.fake.on(bundleUrl(n), FakeTransport::ok(BytesOf(n)));
        if (!c.stored.empty()) {
            std::filesystem::create_directories(one.t.dir.path() / "assets");
            for (const std::string& n : BundleNames())
                ASSERT_TRUE(engine::storage::writeFile(one.t.dir.path() / "assets" / n, BytesOf(n)));
            one.t.prefs.setString("live2d_ver", c.stored);
        }
        ASSERT_TRUE(one.loadText("Boot", ModelLoaderLayout()));
        Model_Down_New::ins->ModelReady();
        ASSERT_TRUE(one.t.world.runUntil([&] { return ready > 0; }, 20));
        auto* popup = one.t.find("KeepGoingObject/popup");
        EXPECT_TRUE(popup && popup->shown());
        EXPECT_EQ(one.t.fake.count(kServedBase), c.downloaded.size());
        // After a full download the version stays unset, because the query never said which
        // version the bundles belong to. A later run can therefore still see that it has to
        // update.
        EXPECT_EQ(one.t.prefs.getString("live2d_ver"), c.stored);
        EXPECT_TRUE(AllLoaded());
    }
}

TEST_F(ModelCache, AFailedDownloadIsSkippedReportedAndRepairedNextRun) {
    WriteCopies("2"); // an older version on the device
    // This answer must take the place of the good one SetUp registered for the same address.
    w.t.fake.on(bundleUrl("c_motion"), FakeTransport::status(404));
    Start();
    RunToEnd();
    EXPECT_EQ(readyCalls, 1);
    EXPECT_TRUE(PopupShown("네트워크가 원할하지 않습니다."));
    EXPECT_EQ(BundleRequests(), BundleNames()); // the others still came, in order
    EXPECT_FALSE(Model_Down_New::c_motion_bundle);
    EXPECT_FALSE(std::filesystem::exists(copy("c_motion"))); // the old copy is not taken for the new version
    // Thirteen of fourteen bundles loaded, and 13 x 7 = 91: a skipped bundle does not move the
    // bar.
    EXPECT_EQ(slider.back().second, 91);
    EXPECT_FALSE(w.shown("LoadingUI"));
    // The update is not complete: the old version stays recorded.
    EXPECT_EQ(stored(), "2");

    // The next run takes the update up again and records it once every bundle is saved.
    Model_Down_New::ForgetAll();
    // Without this the requests of the first run would still be in the list, and the comparison
    // with BundleNames() below would fail.
    w.t.fake.clearRequests();
    ServeBundle("c_motion", BytesOf("c_motion"));
    // RunToEnd waits for a count above 0, so a count left from the first run would end the second
    // before it began.
    readyCalls = 0;
    slider.clear();
    Start();
    RunToEnd();
    EXPECT_EQ(BundleRequests(), BundleNames());
    EXPECT_TRUE(AllLoaded());
    EXPECT_EQ(stored(), "3");
}

// Cut short during the update (the transfers of "c" and after never answer, then the run
// ends): no version is recorded, so the next run downloads the whole set again instead of
// mixing new bundles with old ones.
TEST_F(ModelCache, AnInterruptedUpdateIsTakenUpAgain) {
    {
        AssetWorld one;
        one.t.fake.on(configUrl(), Json{{"config", {{{"asset_url", kServedBase}}}}}.dump());
        one.t.fake.on(versionUrl(), Json{{"data", {{{"version", "3"}}}}}.dump());
        for (const std::string& n : BundleNames()) one.t.fake.on(bundleUrl(n), FakeTransport::ok(BytesOf(n)));
        // This transfer stays open, so the set can never be complete in this world.
        one.t.fake.hold(bundleUrl("c"));
        std::filesystem::create_directories(one.t.dir.path() / "assets");
        for (const std::string& n : BundleNames())
            ASSERT_TRUE(engine::storage::writeFile(one.t.dir.path() / "assets" / n, BytesOf(n)));
        one.t.prefs.setString("live2d_ver", "2");
        ASSERT_TRUE(one.loadText("Boot", ModelLoaderLayout()));
        Model_Down_New::ins->ModelReady();
        one.t.world.runFrames(120); // the held transfer holds the virtual clock: count frames
        // A request for "g_motion" shows that the stuck transfer did not block the downloads
        // queued after it.
        EXPECT_GE(one.t.fake.count(bundleUrl("g_motion")), 1u); // the others went on beside it
        EXPECT_EQ(one.t.prefs.getString("live2d_ver"), "2");
        // The world is destroyed at the end of this block with the transfer still open, which
        // stands for the game being closed in the middle of an update.
        EXPECT_FALSE(Model_Down_New::ins->Ready());
    }
}

TEST_F(ModelCache, AnUnwritableCopyServesThisRunAndIsNotKept) {
    WriteCopies("2");
    // A folder where the copy of "d" would go: the write fails.
    std::filesystem::remove(copy("d"));
    // The folder holds an entry, so it can be neither overwritten as a file nor removed as an
    // empty folder.
    std::filesystem::create_directories(copy("d") / "in-the-way");
    Start();
    RunToEnd();
    EXPECT_TRUE(AllLoaded()); // the downloaded bytes serve this run
    EXPECT_EQ(BundleRequests(), BundleNames());
    EXPECT_EQ(stored(), "2"); // not every bundle is on the device: the version is not taken
}

// A bundle that opens but lacks its model template or its idle clip is unloadable like a
// damaged one: downloaded again, and reported when the fresh one lacks it too.
TEST_F(ModelCache, ABundleWithoutItsModelOrClipIsFetchedAgain) {
    // The device copies of these cases do open as archives, or are good bundles for another
    // letter, so a check that the file can be opened would not catch them.
    struct Case {
        std::string name;
        std::string onDevice;
    } cases[] = {
        {"b", Pack({{"pics/body.png", Png(20, 40)}})},          // no B.model.json
        {"b", Pack({{"B.model.json", "[1, 2"}})},               // a template that does not parse
        {"b", ModelBytes('C')},                                 // another letter's template
        {"b_motion", Pack({{"2.motion.json", MotionJson(1)}})}, // no idle clip
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AssetWorld one;
        int ready = 0;
        Model_Down_New::modelsReady = [&] { ++ready; };
        one.t.fake.on(configUrl(), Json{{"config", {{{"asset_url", kServedBase}}}}}.dump());
        one.t.fake.on(versionUrl(), Json{{"data", {{{"version", "3"}}}}}.dump());
        for (const std::string& n : BundleNames()) one.t.fake.on(bundleUrl(n), FakeTransport::ok(BytesOf(n)));
        std::filesystem::create_directories(one.t.dir.path() / "assets");
        for (const std::string& n : BundleNames())
            ASSERT_TRUE(
                engine::storage::writeFile(one.t.dir.path() / "assets" / n, n == c.name ? c.onDevice : BytesOf(n)));
        // The stored version matches, so the contents of the one bad copy are the sole reason for
        // a download.
        one.t.prefs.setString("live2d_ver", "3");
        ASSERT_TRUE(one.loadText("Boot", ModelLoaderLayout()));
        Model_Down_New::ins->ModelReady();
        ASSERT_TRUE(one.t.world.runUntil([&] { return ready > 0; }, 20));
        // Compares whole addresses, because count() also matches longer ones: counting "b" would
        // take in "b_motion".
        auto exactly = [&](AssetWorld& x) {
            std::size_t n = 0;
            for (const auto& r : x.t.fake.requests()) n += r.url == bundleUrl(c.name);
            return n;
        };
        EXPECT_EQ(exactly(one), 1u);
        EXPECT_TRUE(*Model_Down_New::BundleField(c.name));
        EXPECT_EQ(engine::storage::readFile(one.t.dir.path() / "assets" / c.name), BytesOf(c.name));

        // Served without it as well: tried once more, then left out and reported.
        AssetWorld two;
        // The callback captures ready by reference, and the first world has already raised it to
        // 1. Without the reset the wait below would end at once.
        ready = 0;
        Model_Down_New::modelsReady = [&] { ++ready; };
        two.t.fake.on(configUrl(), Json{{"config", {{{"asset_url", kServedBase}}}}}.dump());
        two.t.fake.on(versionUrl(), Json{{"data", {{{"version", "3"}}}}}.dump());
        for (const std::string& n : BundleNames())
            two.t.fake.on(bundleUrl(n), FakeTransport::ok(n == c.name ? c.onDevice : BytesOf(n)));
        ASSERT_TRUE(two.loadText("Boot", ModelLoaderLayout()));
        Model_Down_New::ins->ModelReady();
        ASSERT_TRUE(two.t.world.runUntil([&] { return ready > 0; }, 20));
        // The new world has no copies, so the first request is the ordinary download and the
        // second is the single retry.
        EXPECT_EQ(exactly(two), 2u);
        EXPECT_FALSE(*Model_Down_New::BundleField(c.name));
        // One bundle is missing from the set, so the version must not be recorded, although the
        // other thirteen were saved.
        EXPECT_EQ(two.t.prefs.getString("live2d_ver"), "");
    }
}

TEST_F(ModelCache, AnUnreadableCopyIsFetchedAtMostTwice) {
    struct Case {
        std::string served; // what the server gives for "e"
        int downloads;
        bool loaded;
    } cases[] = {
        {"", 1, true},           // the served bundle is good: one download repairs it
        {"not a zip", 2, false}, // still unreadable: one more, then reported
    };
    for (const auto& c : cases) {
        AssetWorld one;
        int ready = 0;
        Model_Down_New::modelsReady = [&] { ++ready; };
        one.t.fake.on(configUrl(), Json{{"config", {{{"asset_url", kServedBase}}}}}.dump());
        one.t.fake.on(versionUrl(), Json{{"data", {{{"version", "3"}}}}}.dump());
        for (const std::string& n : BundleNames()) one.t.fake.on(bundleUrl(n), FakeTransport::ok(BytesOf(n)));
        // When served is empty, the good answer registered above stays in force, which is the case
        // a download can repair.
        if (!c.served.empty()) one.t.fake.on(bundleUrl("e"), FakeTransport::ok(c.served));
        std::filesystem::create_directories(one.t.dir.path() / "assets");
        for (const std::string& n : BundleNames())
            ASSERT_TRUE(
                engine::storage::writeFile(one.t.dir.path() / "assets" / n, n == "e" ? "truncated" : BytesOf(n)));
        one.t.prefs.setString("live2d_ver", "3");
        ASSERT_TRUE(one.loadText("Boot", ModelLoaderLayout()));
        Model_Down_New::ins->ModelReady();
        ASSERT_TRUE(one.t.world.runUntil([&] { return ready > 0; }, 20));
        // Running on after the end gives a late extra download or a second ready call the chance
        // to show up in the checks below.
        one.t.world.runSeconds(1);
        EXPECT_EQ(ready, 1);
        // The count would also take in "e_motion", but its device copy is good and it is not
        // requested, so the number is that of "e" alone.
        EXPECT_EQ(one.t.fake.count(bundleUrl("e")), std::size_t(c.downloads));
        EXPECT_EQ(bool(Model_Down_New::e_bundle), c.loaded);
        auto* text = one.t.widget<engine::scene::Label>("PopupText");
        // Both sides are compared as truth values: the popup with this text must be there when the
        // bundle failed to load, and must not be there when it loaded.
        EXPECT_EQ(text && one.t.find("KeepGoingObject/popup")->shown() &&
                      text->text == "캐릭터 데이터를 불러오지 못했습니다.",
                  !c.loaded);
    }
}

TEST(ModelBundles, LettersAndTemplates) {
    AssetWorld w;
    // Fills the static bundle fields directly, with no loader run and no requests, so that the
    // lookups can be tested by themselves.
    LoadAllModelBundles();
    EXPECT_EQ(Model_Down_New::ModelBundleOf("C"), Model_Down_New::c_bundle);
    EXPECT_EQ(Model_Down_New::MotionBundleOf("g"), Model_Down_New::g_motion_bundle);
    // The sets end at "g", and a name must be a single letter, so "H" and "AB" both give an empty
    // result rather than a near match.
    EXPECT_FALSE(Model_Down_New::ModelBundleOf("H"));
    EXPECT_FALSE(Model_Down_New::ModelBundleOf("AB"));
    EXPECT_FALSE(Model_Down_New::BundleField("h_motion"));
    auto t = Model_Down_New::TemplateOf("B");
    ASSERT_TRUE(t);
    // An index of 0 or more means the template was parsed far enough to know the parameter by
    // name.
    EXPECT_GE(t->paramIndex("B_3_p"), 0);
    EXPECT_EQ(Model_Down_New::TemplateOf("B"), t); // parsed once
    // The template of the earlier bundle is already kept at this point. Replacing the bundle must
    // drop it, or TemplateOf would go on giving the old one.
    Model_Down_New::b_bundle = Open(Pack({{"B.model.json", "{ broken"}}), "b");
    EXPECT_FALSE(Model_Down_New::TemplateOf("B"));
    // A failed parse must not stick either: once a good bundle is in the field again, the template
    // is available again.
    Model_Down_New::b_bundle = Open(ModelBytes('B'), "b");
    EXPECT_TRUE(Model_Down_New::TemplateOf("B"));
}
