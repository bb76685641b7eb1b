// The forced-update check, the push token handed to the server, and the banner
// advertisement of the main screen.
#include "engine/net/fake/FakeTransport.h"
#include "game/server/ServerTool.h"
#include "game/server/Settings.h"
#include "game/settings/BannerAdManager.h"
#include "game/settings/PushManager.h"
#include "game/startup/InitManager.h"
#include "tests/support/TestWorld.h"

#include <gtest/gtest.h>

using namespace engine;
using namespace engine::scene;
using engine::net::FakeRequest;
using engine::net::FakeTransport;
using game::PushManager;
using testing_support::kTestApiBase;
using testing_support::TestWorld;

namespace {

// Plays the game's start-up and main screen against a fake transport and a headless device. The
// start-up tests register answers first, then load the "Init" scene and run frames until the
// version check or the token request has happened. The version answer decides whether the game
// freezes behind a popup; a token stays in PushManager::pendingToken until the server accepts it.
// The banner tests load a one-node scene of their own and look at the banner the controller made.
std::string pushInit() { return game::Settings::current().push_init_url; }

const std::string kTokenUrl = kTestApiBase + "getuser.php?mode=setToken";

// Start-up's own requests stay in flight; the push-init answer lets every version run.
void ServeCurrentVersion(TestWorld& t, const std::string& token) {
    // Set before the scene is loaded, so that start-up finds the token waiting.
    t.push.token = token;
    t.fake.holdUnanswered();
    t.fake.on(pushInit(), R"({"update": "0.1", "A_app": ""})");
}

// A node that does not exist counts as not shown, so a false result alone does not prove that the
// node is there.
bool shown(TestWorld& t, const char* name) {
    Node* n = t.find(name);
    return n && n->shown();
}

} // namespace

// With one dot at most on both sides the versions are decimals: 1.10 equals 1.1 and is below 1.9,
// and 1.50 equals 1.5. With more dots on either side they are compared part by part: 1.2.10 is
// above 1.2.9, and missing parts count as 0, so 1.2 equals 1.2.0. Empty parts, spaces, signs and
// letters give no order at all.
TEST(PushVersions, CompareAsDecimalsOrPartByPart) {
    struct Case {
        const char* app;
        const char* required;
        std::optional<int> order;
    };
    const Case cases[] = {
        {"1.4", "1.5", -1},  {"1.5", "1.5", 0},   {"1.6", "1.5", 1},    {"1.50", "1.5", 0},
        {"1.10", "1.9", -1}, {"2", "1.5", 1},     {"0.1.0", "1.0", -1}, {"1.2.10", "1.2.9", 1},
        {"1.2", "1.2.0", 0}, {"0.1.0", "0", 1},   {"abc", "1.0", {}},   {"1.4", "", {}},
        {"1..2", "1.0", {}}, {"1.4", " 1.5", {}}, {"-1", "1.0", {}},    {"1.4", "1.5b", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PushManager::CompareVersions(c.app, c.required), c.order) << c.app << " vs " << c.required;
}

TEST(PushManager, OlderAppIsFrozenBehindTheUpdatePopup) {
    struct Case {
        const char* what;
        const char* app;
        net::HttpResponse answer;
        bool frozen;
    };
    // Only a readable version above the app's own freezes the game. An equal version, an
    // unreadable one, a failed request and a body that is no JSON all let the player go on, so a
    // server fault does not lock players out.
    const Case cases[] = {
        {"1.4 / 1.5", "1.4", FakeTransport::ok(R"({"update": "1.5", "A_app": "https://store.invalid/app"})"), true},
        {"1.4 / 1.5 as a number", "1.4", FakeTransport::ok(R"({"update": 1.5, "A_app": "https://store.invalid/app"})"),
         true},
        {"1.5 / 1.5", "1.5", FakeTransport::ok(R"({"update": "1.5", "A_app": "https://store.invalid/app"})"), false},
        {"0.1.0 / 1.0", "0.1.0", FakeTransport::ok(R"({"update": "1.0", "A_app": "https://store.invalid/app"})"), true},
        {"not a version", "1.4", FakeTransport::ok(R"({"update": "abc", "A_app": "https://store.invalid/app"})"),
         false},
        {"push init failing", "1.4", FakeTransport::status(500, "fail"), false},
        {"not JSON", "1.4", FakeTransport::ok("<html>"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestWorld t;
        // The app version has to be in place before the scene loads, because start-up compares it
        // with the answer.
        game::ServerTool::Init(c.app, kTestApiBase);
        t.fake.holdUnanswered(); // start-up's own requests stay in flight
        t.fake.on(pushInit(), c.answer);
        ASSERT_TRUE(t.load("Init"));
        ASSERT_NE(game::InitManager::ins, nullptr);
        t.world.runFrames(5);
        ASSERT_EQ(t.fake.count(pushInit()), 1u);
        EXPECT_EQ(shown(t, "UpdatePopup"), c.frozen);
        // Time scale 0 stops the game's clock behind the popup; otherwise it keeps running at 1.
        EXPECT_EQ(t.world.clock().timeScale(), c.frozen ? 0 : 1);
        // Stopping start-up's tasks cancels the transfers they waited for.
        std::size_t waiting = 0, cancelled = 0;
        for (const FakeRequest& q : t.fake.requests()) {
            // The version request itself has been answered, so it is left out of the count of
            // transfers still open.
            if (q.url == pushInit()) continue;
            ++waiting;
            if (q.state == FakeRequest::State::Cancelled) ++cancelled;
        }
        // Without this, the next check would also pass with no request open at all, 0 against 0.
        EXPECT_GT(waiting, 0u);
        // Freezing must cancel each open transfer; letting the player in must cancel none of them.
        EXPECT_EQ(cancelled, c.frozen ? waiting : 0u);
    }
}

TEST(PushManager, UpdateButtonOpensTheStoreAndQuits) {
    struct Case {
        const char* what;
        const char* store;
        bool quits;
    };
    // Quitting is tied to the store really being opened. If the address is refused or empty, the
    // game stays up and the popup has to tell the player where to go.
    const Case cases[] = {
        {"a store address", "https://store.invalid/app?id=quorvel", true},
        {"an address the browser must not get", "javascript:alert(1)", false},
        {"no address", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestWorld t;
        game::ServerTool::Init("1.4", kTestApiBase);
        t.fake.holdUnanswered();
        // The address is pasted into the JSON without escaping, so a case must not contain quotes
        // or backslashes.
        t.fake.on(pushInit(), std::string(R"({"update": "1.5", "A_app": ")") + c.store + "\"}");
        ASSERT_TRUE(t.load("Init"));
        ASSERT_TRUE(t.world.runUntil([&] { return shown(t, "UpdatePopup"); }, 2));
        ASSERT_TRUE(t.press("UpdateBtn"));
        EXPECT_EQ(t.device.quitRequested(), c.quits);
        if (c.quits) {
            ASSERT_EQ(t.device.openedUrls().size(), 1u);
            EXPECT_EQ(t.device.openedUrls()[0], c.store);
        } else {
            EXPECT_TRUE(t.device.openedUrls().empty());
            EXPECT_NE(t.widget<Label>("UpdatePopupText")->text, "") << "the player is told where to go";
            // A refused address is shown word for word; for an empty one, any text will do.
            if (*c.store) EXPECT_EQ(t.widget<Label>("UpdatePopupText")->text, c.store);
        }
    }
}

TEST(PushManager, TokenGoesToTheServerOnceTheAccountExists) {
    TestWorld t;
    ServeCurrentVersion(t, "tok+en&1/x=");
    const std::string& tokenUrl = kTokenUrl;
    t.fake.onPrefix(tokenUrl, " fail\n"); // no account yet
    ASSERT_TRUE(t.load("Init"));
    // Waits for the token to be pending as well as for the request, so the checks below see a
    // token that was kept after the refusal.
    ASSERT_TRUE(t.world.runUntil([&] { return t.fake.count(tokenUrl) == 1 && !PushManager::pendingToken.empty(); }, 2));
    // A copy, since the list of requests goes on growing while the test runs.
    const FakeRequest first = t.fake.requestsTo(tokenUrl)[0];
    // The token holds characters with a meaning in a query: + becomes %2B, & %26, / %2F and = %3D.
    // Sent raw, the & would cut the token short.
    EXPECT_EQ(first.url,
              tokenUrl + "&service=quorvel&uid=" + game::ServerTool::GetUID() + "&token=tok%2Ben%261%2Fx%3D");
    EXPECT_EQ(first.query("token"), "tok+en&1/x=");
    EXPECT_EQ(PushManager::pendingToken, "tok+en&1/x=");
    EXPECT_EQ(t.push.dependencyChecks, 1);

    t.fake.onPrefix(tokenUrl, "ok");
    // This call is what sends the kept token again; the accepting answer then clears it.
    PushManager::AccountReady(); // start-up found or created the account
    ASSERT_TRUE(t.world.runUntil([&] { return PushManager::pendingToken.empty(); }, 2));
    EXPECT_EQ(t.fake.count(tokenUrl), 2u);

    // A new token of a known player goes at once; nothing is sent again afterwards.
    t.push.sendToken("second");
    t.world.runFrames(3);
    EXPECT_EQ(t.fake.count(tokenUrl), 3u);
    EXPECT_EQ(t.fake.last().query("token"), "second");
    // Nothing is pending any more, so a further call must not send a request.
    PushManager::AccountReady();
    t.world.runFrames(3);
    EXPECT_EQ(t.fake.count(tokenUrl), 3u);
}

// The account appears while the first request is still open, and that request then comes back
// refused. No second AccountReady follows, so the manager has to remember the call and send the
// token again by itself.
TEST(PushManager, AccountFoundWhileTheFirstTokenIsOnItsWay) {
    TestWorld t;
    ServeCurrentVersion(t, "early");
    const std::string& tokenUrl = kTokenUrl;
    t.fake.hold(tokenUrl);
    ASSERT_TRUE(t.load("Init"));
    ASSERT_TRUE(t.world.runUntil([&] { return t.fake.count(tokenUrl) == 1; }, 2));
    PushManager::AccountReady();
    // Registered before the held request is answered, so the repeat finds its "ok" ready, while
    // the first one gets "fail" by hand.
    t.fake.onPrefix(tokenUrl, "ok");
    EXPECT_EQ(t.fake.answerPending(tokenUrl, FakeTransport::ok("fail")), 1);
    ASSERT_TRUE(t.world.runUntil([&] { return t.fake.count(tokenUrl) == 2 && PushManager::pendingToken.empty(); }, 2))
        << t.fake.describe();
}

TEST(PushManager, MissingDependenciesAreAnError) {
    auto errorsWith = [](device::PushDependency dependency) {
        TestWorld t;
        t.push.dependency = dependency;
        t.fake.holdUnanswered();
        // The error count runs on across worlds, so only the difference belongs to this load.
        int errors = Log::errorCount();
        EXPECT_TRUE(t.load("Init"));
        t.world.runFrames(2);
        return Log::errorCount() - errors;
    };
    // Start-up may log errors of its own; comparing with a run where the dependencies are
    // available leaves exactly the one added error.
    EXPECT_EQ(errorsWith(device::PushDependency::UpdateRequired), errorsWith(device::PushDependency::Available) + 1);
}

namespace {

class BannerTest : public ::testing::Test {
protected:
    TestWorld t;
    // The switch goes into the controller's field as JSON text, since this is how a scene sets it.
    // The frame after loading gives the controller time to create its banner.
    bool load(bool isTest) {
        std::string layout = R"({"nodes": [{"name": "Screen", "children": [{"name": "BannerAdManager",
            "controllers": [{"class": "BannerAdManager", "fields": {"isTest": )" +
                             std::string(isTest ? "true" : "false") + "}}]}]}]}";
        bool ok = t.world.scenes().loadFromText("Main", layout);
        t.world.runFrames(1);
        return ok;
    }
    // The newest banner, or null when there is none. Loading a scene replaces the banner, so ask
    // again instead of keeping the pointer.
    device::HeadlessBanner* banner() { return t.ads.banners.empty() ? nullptr : t.ads.banners.back(); }
};

} // namespace

TEST_F(BannerTest, UnitFollowsTheTestSwitch) {
    // Both rounds use the same world, so the second also shows that loading a scene removes the
    // banner of the one before.
    for (bool isTest : {false, true}) {
        ASSERT_TRUE(load(isTest));
        ASSERT_EQ(t.ads.banners.size(), 1u) << "the scene's old banner went with it";
        EXPECT_EQ(t.ads.appId, game::Settings::current().ad_app_id);
        EXPECT_EQ(banner()->unitId,
                  isTest ? game::Settings::current().test_banner_unit_id : game::Settings::current().banner_unit_id);
        EXPECT_EQ(banner()->size.width, 0) << "full width";
        EXPECT_EQ(banner()->size.height, 50);
        EXPECT_EQ(banner()->place, device::BannerPlace::Bottom);
        EXPECT_EQ(banner()->loads, 1);
        EXPECT_TRUE(banner()->visible());
    }
    // Set before the load, because the controller requests its ad while the scene starts.
    t.ads.failLoads = "no fill";
    ASSERT_TRUE(load(false));
    EXPECT_FALSE(banner()->visible()) << "a failed load shows none";
}

TEST_F(BannerTest, HiddenWithItsController) {
    ASSERT_TRUE(load(false));
    Node* screen = t.find("Screen");
    // The whole screen is hidden, not the controller's own node, so the banner has to follow a
    // hidden parent too.
    screen->setShown(false);
    t.world.runFrames(1);
    EXPECT_FALSE(banner()->visible());
    EXPECT_FALSE(banner()->press()) << "nothing to press while hidden";
    screen->setShown(true);
    t.world.runFrames(1);
    EXPECT_TRUE(banner()->visible()) << "back with the controller";

    // Two separate conditions decide whether the banner is seen: its controller is shown, and
    // nobody has called HideBanner. Showing the screen again restores the first only, so
    // ShowBanner is needed to bring the banner back.
    game::BannerAdManager::ins->HideBanner();
    screen->setShown(false);
    t.world.runFrames(1);
    screen->setShown(true);
    t.world.runFrames(1);
    EXPECT_FALSE(banner()->visible()) << "hidden on purpose stays hidden";
    game::BannerAdManager::ins->ShowBanner();
    EXPECT_TRUE(banner()->visible());
}
