// The desktop's house banner: the request, the banner node over the scene, a press that
// opens the link, and a unit without a banner.
#include "engine/device/desktop/DesktopBannerAds.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/Widgets.h"
#include "tests/support/MediaFixtures.h"
#include "tests/support/TestWorld.h"

#include <gtest/gtest.h>

using namespace engine;
using namespace engine::device;
using engine::net::FakeTransport;
using testing_support::TestWorld;

namespace {

// Drives the desktop banner against a fake transport and records its callbacks as text, in order.
// The fixture loads a scene for the banner to sit over and registers the picture; each test then
// answers the ad request, creates a view, attaches an Events and runs the world until a first
// event arrives. What follows is checked on the scene node, the recorded events and the addresses
// the device opened.
struct Events {
    std::vector<std::string> seen;
    // The callbacks keep a pointer to this object, so it has to outlive the view's last event; the
    // tests declare it before the view.
    void attach(BannerView& b) {
        b.onLoaded = [this] { seen.push_back("loaded"); };
        b.onFailed = [this](const std::string& m) { seen.push_back("failed: " + m); };
        b.onOpening = [this] { seen.push_back("opening"); };
        b.onClosed = [this] { seen.push_back("closed"); };
        b.onLeaving = [this] { seen.push_back("leaving"); };
    }
};

class BannerTest : public ::testing::Test {
protected:
    TestWorld t;
    DesktopBannerAds ads{"http://ads.invalid/ads/"};
    Events events;
    void SetUp() override {
        ASSERT_TRUE(t.world.scenes().loadFromText("S", R"({"nodes": [{"name": "Screen", "stretch": true}]})"));
        // The space and the ampersand are there on purpose: unescaped, the ampersand would end the
        // app parameter in the request.
        ads.initialize("app id&1");
        t.fake.on("http://ads.invalid/cdn/banner/house_banner.png", testing_support::FlatPng(720, 100, 200));
    }
    // Looked up afresh on each call, since the node comes and goes with the view; null when there
    // is no banner.
    scene::Node* banner() { return t.find(DesktopBannerAds::kNodeName); }
};

} // namespace

TEST_F(BannerTest, LoadedBannerSitsAtTheBottomAndOpensItsLink) {
    t.fake.onPrefix(
        "http://ads.invalid/ads/banner?",
        R"({"img": "http://ads.invalid/cdn/banner/house_banner.png", "link": "http://ads.invalid/cdn/news/stage.html"})");
    auto view = ads.createBanner("unit+1", BannerSize::fullWidth(50), BannerPlace::Bottom);
    events.attach(*view);
    view->load();
    ASSERT_TRUE(t.world.runUntil([&] { return !events.seen.empty(); }));
    EXPECT_EQ(events.seen, (std::vector<std::string>{"loaded"}));
    // Both ids are percent-encoded: the space becomes %20, the ampersand %26 and the plus %2B.
    EXPECT_EQ(t.fake.requests()[0].url, "http://ads.invalid/ads/banner?app=app%20id%261&unit=unit%2B1");

    scene::Node* node = banner();
    ASSERT_NE(node, nullptr);
    EXPECT_TRUE(node->shown());
    EXPECT_EQ(node->get<scene::Image>()->spriteName(), "house_banner");
    // The screen is 720 wide for 360 units, so a unit is 2 and 50 units are 100 high. The top edge
    // then lies at 1180 of 1280.
    scene::Rect r = node->worldRect();
    EXPECT_FLOAT_EQ(r.width, 720);
    EXPECT_FLOAT_EQ(r.height, 100) << "50 units of a 360-unit-wide phone";
    EXPECT_FLOAT_EQ(r.y + r.height, 1280) << "at the bottom";

    view->hide();
    EXPECT_FALSE(t.press(DesktopBannerAds::kNodeName)) << "a hidden banner takes no press";
    view->show();
    ASSERT_TRUE(t.press(DesktopBannerAds::kNodeName));
    // One press gives opening, leaving and closed in that order; hiding, showing and the press on
    // the hidden banner add nothing.
    EXPECT_EQ(events.seen, (std::vector<std::string>{"loaded", "opening", "leaving", "closed"}));
    ASSERT_FALSE(t.device.openedUrls().empty());
    EXPECT_EQ(t.device.openedUrls().back(), "http://ads.invalid/cdn/news/stage.html");

    view.reset();
    // The node is looked for only after a frame has run.
    t.world.runFrames(1);
    EXPECT_EQ(banner(), nullptr) << "the banner leaves with its view";
}

TEST_F(BannerTest, NoBannerForTheUnitShowsNone) {
    struct Case {
        const char* what;
        net::HttpResponse answer;
    };
    // Each case stops at another step: a body that is no banner description, an error status, a
    // picture address that is not a web one, and a picture that cannot be fetched.
    const Case cases[] = {
        {"fail", FakeTransport::ok("fail")},
        {"server error", FakeTransport::status(500, "fail")},
        {"picture that is no web address", FakeTransport::ok(R"({"img": "file:///etc/passwd", "link": ""})")},
        {"picture missing", FakeTransport::ok(R"({"img": "http://ads.invalid/cdn/banner/none.png", "link": ""})")},
    };
    t.fake.on("http://ads.invalid/cdn/banner/none.png", FakeTransport::status(404));
    for (const Case& c : cases) {
        t.fake.onPrefix("http://ads.invalid/ads/banner?", c.answer);
        Events e;
        auto view = ads.createBanner("unit", BannerSize::fullWidth(50), BannerPlace::Bottom);
        e.attach(*view);
        view->load();
        ASSERT_TRUE(t.world.runUntil([&] { return !e.seen.empty(); })) << c.what;
        // A failure is reported once, with no loaded event before it.
        ASSERT_EQ(e.seen.size(), 1u) << c.what;
        EXPECT_TRUE(e.seen[0].starts_with("failed: ")) << c.what << ": " << e.seen[0];
        EXPECT_EQ(banner(), nullptr) << c.what;
    }
}
