// The start-up scene: device checks, the account or sign-up, the version update, and the
// intro movie once both the account and the model bundles are ready.
#include "engine/device/desktop/DesktopDevice.h"
#include "engine/net/fake/FakeTransport.h"
#include "game/assets/Model_Down_New.h"
#include "game/server/ServerTool.h"
#include "game/server/Settings.h"
#include "game/startup/InitManager.h"
#include "game/startup/IntroVideo.h"
#include "tests/engine/media/video/MovieFixture.h"
#include "tests/game/assets/AssetsFixture.h"
#include "tests/support/TestWorld.h"

#include <gtest/gtest.h>

using namespace engine::scene;
using engine::net::FakeRequest;
using engine::net::FakeTransport;
using engine::net::FormFields;
using game::InitManager;
using game::ServerTool;
using testing_support::kTestApiBase;
using testing_support::kTestAssetBase;
using testing_support::TestWorld;

namespace {

// Runs the start-up scene against a fake server and checks what the player sees. Each test builds
// a StartupRun, registers the answers, loads "Init", then presses widgets and runs frames until a
// panel or a flag turns up. Tests that need a late, failing or different answer register it after
// serve() and before start(). Account and models advance separately, as state1 and state2, and the
// intro movie needs both, so reaching "IntroMovie" is the usual sign that start-up succeeded.
// Names and the movie path are static, so each run sets them afresh.
std::string List(const std::string& content) { return nlohmann::json{{"data", {{{"content", content}}}}}.dump(); }
// One user row, in the shape both getuser.php and signup.php answer with. The names are joined
// last name first: first "별" and last "이" become the user name "이별".
std::string Account(const std::string& first, const std::string& last, const std::string& version) {
    // The additional pair of braces around the fields makes "data" an array holding one object.
    // Without it the list of name and value pairs would itself become the object.
    return nlohmann::json{
        {"data", {{{"first_name", first}, {"last_name", last}, {"version", version}, {"coin", "60"}}}}}
        .dump();
}
std::string Api(const std::string& rest) { return kTestApiBase + rest; }

// One run of the start-up scene against a fake server.
struct StartupRun {
    // As a member it is destroyed after the body of ~StartupRun, so the asset reset there still
    // runs with the world alive.
    TestWorld t;
    // The device's identity. The account URL, the block and tester lists and the expected forms
    // are all built from it.
    std::string uid;

    StartupRun() {
        assets_test::ResetAssetState();
        // The names are static and outlive a run. Emptied here, a name seen later must come from
        // this run's answers.
        InitManager::userName.clear();
        InitManager::firstName.clear();
        InitManager::lastName.clear();
        // A two-second movie, so the panel stays up long enough to be seen.
        movie_fixture::MovieSpec spec;
        // The movie's length follows from the number of frames. MovieEndOrATapOpensMain expects
        // more than 1.5 seconds of playing, so a much shorter clip breaks it.
        spec.frames.assign(20, movie_fixture::Rgb{40, 20, 60});
        std::string why;
        // Set before the scene loads. A test may still replace the path between building the run
        // and start(), as the "no movie file" case does.
        game::IntroVideo::moviePath = t.dir.file("intro.avi");
        // ASSERT cannot be used in a constructor because it returns from the function, so a failed
        // write is reported with its reason and the test carries on.
        EXPECT_TRUE(movie_fixture::writeMovie(game::IntroVideo::moviePath, spec, why)) << why;
        uid = ServerTool::GetUID();
    }
    ~StartupRun() {
        // Undoes the static state, so that the next test does not inherit a path into this run's
        // directory.
        assets_test::ResetAssetState();
        game::IntroVideo::moviePath.clear();
    }

    // The account is read with this query, while the version update posts to the bare getuser.php.
    // That difference lets the tests answer and count the two separately.
    std::string userUrl() const { return Api("getuser.php?uid=" + uid + "&service=quorvel"); }
    // A reachable server; the account answer (nullopt: "fail", no account yet).
    void serve(std::optional<std::string> account, const std::string& blocked = "a\nb",
               const std::string& testers = "c") {
        // The lists hold one identity per line. The default arguments name other devices, so a
        // plain serve() describes a device that is neither blocked nor a tester.
        t.fake.on(Api("get_script_test.php?mode=blackuser"), List(blocked));
        t.fake.on(Api("get_script_test.php?mode=testuid"), List(testers));
        // The server check asks for the bare base address, and an empty body is enough to pass it.
        t.fake.on(kTestApiBase, "");
        // The space and the newline around "fail" are deliberate: the sign-up must still open, so
        // the answer has to be recognised despite them.
        t.fake.on(userUrl(), account ? *account : std::string(" fail\n"));
    }
    // The model loader's version query and its fourteen bundles.
    void serveModels(const std::string& folder = "assets") {
        t.fake.on(Api("get_live2d_version.php?mode=get"), R"({"data":[{"version":"1"}]})");
        // Each bundle is served under the given folder only. A loader that asks in another folder
        // gets none of these answers.
        for (const std::string& n : assets_test::BundleNames())
            t.fake.on(kTestAssetBase + folder + "/live2d/" + n, FakeTransport::ok(assets_test::BytesOf(n)));
    }
    bool start() { return t.load("Init"); }
    // Dereferences the instance without a check, so call it only after start() has succeeded.
    InitManager& init() { return *InitManager::ins; }
    bool shown(const std::string& name) { return t.shown(name); }
    std::string text(const std::string& name) { return t.text(name); }
    bool until(const std::function<bool()>& c, double s = 20) { return t.world.runUntil(c, s); }
    bool untilShown(const std::string& name) {
        return until([&] { return shown(name); });
    }
    void frames(int n) { t.world.runFrames(n); }
    // Reading the account is a GET to the same script as the version update, so only the POSTs are
    // kept: the updates for getuser.php, the sent forms for signup.php.
    std::vector<FakeRequest> posts(const std::string& script) {
        std::vector<FakeRequest> out;
        for (const FakeRequest& r : t.fake.requestsTo(Api(script)))
            if (r.isPost()) out.push_back(r);
        return out;
    }
    bool interactable(const std::string& button) { return t.widget<Button>(button)->interactable; }
    // Takes the first name before the last, the reverse of how they are displayed: typeName("F",
    // "L") shows up as "LF".
    void typeName(const std::string& first, const std::string& last) {
        t.widget<InputField>("first")->setText(first);
        t.widget<InputField>("last")->setText(last);
    }
    // Both consents, page 2, the name, and the signature sent.
    void signUpAs(const std::string& first, const std::string& last) {
        // A failing ASSERT leaves only this helper, not the test that called it. The caller's next
        // check is what stops the test.
        ASSERT_TRUE(t.press("Consent1"));
        ASSERT_TRUE(t.press("Consent2"));
        ASSERT_TRUE(t.press("Submit"));
        ASSERT_TRUE(shown("SignUpBox2"));
        // The signature has to be given before Submit2, which otherwise answers with a refusal.
        ASSERT_TRUE(t.press("NickButton"));
        typeName(first, last);
        ASSERT_TRUE(t.press("NickOk"));
        ASSERT_TRUE(t.press("Submit2"));
    }
    // Title and text of the popup under KeepGoingObject, used for the network and blocked notices.
    // The sign-up pages write to popupTitleText and popupContentText instead.
    std::string sharedPopup() { return text("PopupTitle") + "/" + text("PopupText"); }
};

} // namespace

TEST(Startup, NoNetworkShowsTheNoticeAndStopsTheClock) {
    StartupRun r;
    engine::device::DesktopDevice offline({"device-test-0001", "1.0.0", true, true});
    // Has to be in place before the scene loads, since the device is what reports the missing
    // network.
    engine::device::Device::setCurrent(&offline);
    ASSERT_TRUE(r.start());
    // Counted in frames, because the clock is expected to stand still here and frames pass
    // regardless.
    r.frames(30);
    EXPECT_TRUE(r.shown("NetworkPopup"));
    EXPECT_EQ(r.t.world.clock().timeScale(), 0);
    // Only the push component's version check (it does not wait for start-up) may have asked.
    for (const auto& q : r.t.fake.requests())
        EXPECT_EQ(q.url, game::Settings::current().push_init_url) << r.t.fake.describe();
    // The offline device is a local declared after r and is destroyed first, so the current device
    // must point elsewhere before the scope ends.
    engine::device::Device::setCurrent(&r.t.device);
}

TEST(Startup, OrdinaryAndTesterDevicesLoadTheirModelsAndReachTheMovie) {
    struct Case {
        const char* name;
        bool tester;
    } cases[] = {{"ordinary", false}, {"tester", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartupRun r;
        // The tester's identity sits between two other lines, so it has to be found as one line of
        // the list and not as the whole content.
        r.serve(Account("하늘", "김", "1.0.0"), "someone\nelse", c.tester ? "x\n" + r.uid + "\ny" : "x\ny");
        // Only the folder that fits the device is served. Had the loader picked the other one, the
        // bundles would be missing and the movie would not be reached.
        r.serveModels(c.tester ? "assets_test" : "assets");
        ASSERT_TRUE(r.start());
        EXPECT_TRUE(r.shown("loading"));
        ASSERT_TRUE(r.untilShown("IntroMovie")) << r.t.fake.describe();
        EXPECT_EQ(InitManager::isAdmin, c.tester);
        EXPECT_EQ(InitManager::userName, "김하늘");
        EXPECT_EQ(InitManager::firstName, "하늘");
        EXPECT_EQ(InitManager::lastName, "김");
        EXPECT_TRUE(game::Model_Down_New::g_motion_bundle);
        EXPECT_FALSE(r.shown("loading"));
        EXPECT_FALSE(r.shown("SignUpBox"));
        EXPECT_TRUE(r.posts("getuser.php").empty()); // same version: no update
        EXPECT_TRUE(game::IntroVideo::ins->m_VideoPlayer->isPlaying());
    }
}

TEST(Startup, MovieEndOrATapOpensMain) {
    struct Case {
        const char* name;
        bool tap;
        std::string movie; // empty: the fixture's movie; else a path that does not exist
    } cases[] = {{"to its end", false, ""}, {"tapped", true, ""}, {"no movie file", false, "/nonexistent/intro.ogv"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartupRun r;
        if (!c.movie.empty()) game::IntroVideo::moviePath = c.movie;
        r.serve(Account("하늘", "김", "1.0.0"));
        r.serveModels();
        ASSERT_TRUE(r.start());
        auto inMain = [&] { return r.t.world.scenes().sceneName() == "Main"; };
        // Without a file there is no playing movie to watch for, so this case only waits for the
        // main scene.
        if (!c.movie.empty()) {
            ASSERT_TRUE(r.until(inMain));
            continue;
        }
        ASSERT_TRUE(r.untilShown("IntroMovie"));
        // World time, not real time, so the length measured below does not depend on how fast the
        // machine is.
        double shownAt = r.t.world.clock().time();
        if (c.tap) {
            ASSERT_TRUE(r.t.press("IntroMovie"));
            // One frame is far less than the two-second movie, so arriving in Main can only be the
            // work of the tap.
            r.frames(1);
            EXPECT_TRUE(inMain());
            continue;
        }
        ASSERT_TRUE(r.until(inMain));
        // The limit lies below two seconds because the panel may be noticed a little after the
        // movie has begun.
        EXPECT_GT(r.t.world.clock().time() - shownAt, 1.5); // the two seconds played out
    }
}

TEST(Startup, BlockedDeviceStopsStartUp) {
    struct Case {
        const char* name;
        bool testerAnswersFirst;
        std::string blocked; // %s: the device's identity
        // With carriage returns, splitting "a\r\n%s\r\nb" at the newlines leaves the identity
        // followed by "\r". That line does not equal the identity, so start-up is expected to go
        // on to the movie.
        bool isBlocked;
    } cases[] = {
        {"listed", false, "a\n%s\nb", true},
        {"listed, tester answer first", true, "%s", true},
        {"listed with a carriage return", false, "a\r\n%s\r\nb", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartupRun r;
        std::string blocked = c.blocked;
        // Every case contains "%s" exactly once. A case without it would make find return npos and
        // replace throw.
        blocked.replace(blocked.find("%s"), 2, r.uid);
        r.serve(Account("하늘", "김", "1.0.0"), blocked);
        r.serveModels();
        // Holds the block list back for 30 polls, so the tester answer arrives first and the
        // models can begin loading before the device is known to be blocked.
        if (c.testerAnswersFirst) r.t.fake.on(Api("get_script_test.php?mode=blackuser"), List(blocked)).afterPolls(30);
        ASSERT_TRUE(r.start());
        if (!c.isBlocked) {
            ASSERT_TRUE(r.untilShown("IntroMovie"));
            continue;
        }
        ASSERT_TRUE(r.until([&] { return r.init().Blocked(); }));
        EXPECT_EQ(r.sharedPopup(), "이용 불가/이용이 불가한 계정입니다.\n 문의 바랍니다.");
        // With the tester answer first the models still load; either way the account is
        // never asked for and the movie never starts.
        if (c.testerAnswersFirst) ASSERT_TRUE(r.until([&] { return r.init().state2; }));
        // The checks below are about things that must not happen, so a late request or movie gets
        // sixty frames in which to show itself.
        r.frames(60);
        EXPECT_FALSE(r.init().state1);
        EXPECT_FALSE(r.shown("IntroMovie"));
        for (const FakeRequest& q : r.t.fake.requests()) {
            EXPECT_NE(q.url, kTestApiBase); // no server check
            EXPECT_NE(q.url, r.userUrl());
        }
        EXPECT_TRUE(r.shown("KeepGoingObject/popup"));
    }
}

TEST(Startup, StoredVersionDecidesTheUpdate) {
    struct Case {
        const char* stored;
        // Versions are compared as text for equality, not by order. The app is "1.0.0", so the
        // newer "1.0.1" and even "1.0.0 " with a trailing space both lead to an update.
        bool update;
    } cases[] = {{"1.0.0", false}, {"0.9.9", true}, {"1.0.1", true}, {"1.0.0 ", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        StartupRun r;
        r.serve(Account("하늘", "김", c.stored));
        r.serveModels();
        // Answers the update with another name than the stored account, which shows whose answer
        // was used last.
        r.t.fake.onMatch([](const FakeRequest& q) { return q.isPost() && q.url == Api("getuser.php"); },
                         Account("별", "이", "1.0.0"));
        ASSERT_TRUE(r.start());
        ASSERT_TRUE(r.untilShown("IntroMovie"));
        auto updates = r.posts("getuser.php");
        // Fatal on purpose: updates[0] below must not be read from an empty list.
        ASSERT_EQ(updates.size(), c.update ? 1u : 0u);
        if (!c.update) {
            EXPECT_EQ(InitManager::userName, "김하늘");
            continue;
        }
        FormFields expected{{"uid", r.uid}, {"mode", "updateVersion"}, {"service", "quorvel"}, {"version", "1.0.0"}};
        // The whole form is compared, so an added field fails the test just as a missing one does.
        EXPECT_EQ(updates[0].form, expected);
        EXPECT_EQ(InitManager::userName, "이별"); // the names come from the update's answer
    }
}

TEST(Startup, SignUpPagesRefuseUntilEverythingIsGiven) {
    StartupRun r;
    r.serve(std::nullopt);
    r.serveModels();
    ASSERT_TRUE(r.start());
    ASSERT_TRUE(r.untilShown("SignUpBox"));
    EXPECT_FALSE(r.shown("loading"));
    EXPECT_FALSE(r.shown("SignUpBox2"));
    const std::string refusal = "회원가입/";
    // Read afresh at each call, since the same popup shows a different refusal at every step.
    auto popup = [&] { return r.text("popupTitleText") + "/" + r.text("popupContentText"); };

    // One consent is not enough.
    ASSERT_TRUE(r.t.press("Consent1"));
    ASSERT_TRUE(r.t.press("Submit"));
    EXPECT_TRUE(r.shown("Popup"));
    EXPECT_EQ(popup(), refusal + "체크박스에 동의를 해주셔야합니다.");
    EXPECT_FALSE(r.shown("SignUpBox2"));
    ASSERT_TRUE(r.t.press("PopupClose"));
    // Unticked again, then both.
    ASSERT_TRUE(r.t.press("Consent1"));
    // Pressing a consent again clears it. Now Consent1 is off and Consent2 on, so each box has
    // been the missing one once.
    ASSERT_TRUE(r.t.press("Consent2"));
    ASSERT_TRUE(r.t.press("Submit"));
    EXPECT_FALSE(r.shown("SignUpBox2"));
    ASSERT_TRUE(r.t.press("PopupClose"));
    ASSERT_TRUE(r.t.press("Consent1"));
    ASSERT_TRUE(r.t.press("Submit"));
    EXPECT_TRUE(r.shown("SignUpBox2"));

    // No signature yet.
    ASSERT_TRUE(r.t.press("Submit2"));
    EXPECT_EQ(popup(), refusal + "서명란에 서명을 해주셔야합니다.");
    ASSERT_TRUE(r.t.press("PopupClose"));

    // Either name empty keeps the name popup open.
    struct Names {
        const char* first;
        const char* last;
    } incomplete[] = {{"", "김"}, {"하늘", ""}, {"", ""}};
    ASSERT_TRUE(r.t.press("NickButton"));
    for (const Names& n : incomplete) {
        // The name popup stays open through all three rounds, so each round overwrites the text of
        // the one before.
        r.typeName(n.first, n.last);
        ASSERT_TRUE(r.t.press("NickOk"));
        EXPECT_EQ(popup(), refusal + "성과 이름 모두 입력해주세요.") << n.first << "|" << n.last;
        EXPECT_TRUE(r.shown("NickPopup"));
        ASSERT_TRUE(r.t.press("PopupClose"));
    }
    // Cancel, then a full name: the signature shows the last name, then the first.
    ASSERT_TRUE(r.t.press("NickCancel"));
    EXPECT_FALSE(r.shown("NickPopup"));
    // None of the refusals, nor the cancel, may have sent a sign-up.
    EXPECT_TRUE(r.posts("signup.php").empty());
    ASSERT_TRUE(r.t.press("NickButton"));
    r.typeName("F", "L");
    ASSERT_TRUE(r.t.press("NickOk"));
    EXPECT_FALSE(r.shown("NickPopup"));
    EXPECT_EQ(r.text("getName"), "LF");
}

TEST(Startup, SignUpSendsTheFormAndStartsThePlayer) {
    StartupRun r;
    r.serve(std::nullopt);
    r.serveModels();
    r.t.fake.onMatch([](const FakeRequest& q) { return q.url == Api("signup.php"); }, Account("F", "L", "1.0.0"));
    ASSERT_TRUE(r.start());
    ASSERT_TRUE(r.untilShown("SignUpBox"));
    r.signUpAs("F", "L");
    // Read straight after the press, before waiting for the answer. The disabled button keeps a
    // second press from sending the form twice.
    EXPECT_FALSE(r.interactable("Submit2")); // while the request runs
    ASSERT_TRUE(r.untilShown("IntroMovie"));
    auto sent = r.posts("signup.php");
    ASSERT_EQ(sent.size(), 1u);
    FormFields expected{{"uid", r.uid},      {"service", "quorvel"}, {"coin", "60"},
                        {"first_name", "F"}, {"last_name", "L"},     {"version", "1.0.0"}};
    EXPECT_EQ(sent[0].form, expected);
    EXPECT_EQ(InitManager::userName, "LF");
    // Submit is on the first page and Submit2 on the second; both must be usable again once the
    // answer has been handled.
    EXPECT_TRUE(r.interactable("Submit"));
    EXPECT_TRUE(r.interactable("Submit2"));
}

TEST(Startup, FailedSignUpCanBeSentAgain) {
    struct Case {
        const char* name;
        // The answer to the first attempt. One case is refused in the body of a successful reply,
        // the other fails by its HTTP status.
        engine::net::HttpResponse first;
    } cases[] = {{"refused", FakeTransport::ok("fail\n")}, {"failed", FakeTransport::status(500)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartupRun r;
        r.serve(std::nullopt);
        r.serveModels();
        int calls = 0;
        // The first request gets the case's failure and later ones a valid account, so the number
        // of calls tells how often the form was sent.
        r.t.fake.onMatch(
            [](const FakeRequest& q) { return q.url == Api("signup.php"); },
            [&](const FakeRequest&) { return ++calls == 1 ? c.first : FakeTransport::ok(Account("F", "L", "1.0.0")); });
        ASSERT_TRUE(r.start());
        ASSERT_TRUE(r.untilShown("SignUpBox"));
        r.signUpAs("F", "L");
        ASSERT_TRUE(r.untilShown("Popup"));
        EXPECT_EQ(r.text("popupTitleText"), "회원가입");
        EXPECT_TRUE(r.interactable("Submit"));
        EXPECT_TRUE(r.interactable("Submit2"));
        EXPECT_TRUE(r.shown("SignUpBox2"));
        // The account half stays open after a failure, which keeps the movie from starting even if
        // the models are ready.
        EXPECT_FALSE(r.init().state1);
        ASSERT_TRUE(r.t.press("PopupClose"));
        // Only this button is pressed again. The consents and the signature must have survived the
        // failure, since nothing enters them a second time.
        ASSERT_TRUE(r.t.press("Submit2"));
        ASSERT_TRUE(r.untilShown("IntroMovie"));
        EXPECT_EQ(calls, 2);
        EXPECT_EQ(InitManager::userName, "LF");
    }
}

TEST(Startup, MovieWaitsForTheAccountAndTheModelsInEitherOrder) {
    struct Case {
        const char* name;
        bool modelsFirst;
    } cases[] = {{"account first", false}, {"models first", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartupRun r;
        r.serve(Account("하늘", "김", "1.0.0"));
        r.serveModels();
        // The slower of the two is held back.
        if (c.modelsFirst) r.t.fake.on(r.userUrl(), Account("하늘", "김", "1.0.0")).afterPolls(120);
        else r.t.fake.on(Api("get_live2d_version.php?mode=get"), R"({"data":[{"version":"1"}]})").afterPolls(120);
        ASSERT_TRUE(r.start());
        if (c.modelsFirst) {
            ASSERT_TRUE(r.until([&] { return r.init().state2; }));
            EXPECT_FALSE(r.init().state1);
        } else {
            ASSERT_TRUE(r.until([&] { return r.init().state1; }));
            EXPECT_FALSE(r.init().state2);
        }
        // One flag alone must not start the movie. This is read as soon as the first half is done,
        // before the delayed answer is in.
        EXPECT_FALSE(r.shown("IntroMovie"));
        ASSERT_TRUE(r.untilShown("IntroMovie"));
        EXPECT_TRUE(r.init().state1 && r.init().state2);
    }
}

TEST(Startup, FailedStepsOfferARetry) {
    struct Case {
        const char* name;
        // Empty for the account, whose URL contains the device's identity and can only be built
        // once the run exists.
        std::string url;
    } cases[] = {
        {"block list", Api("get_script_test.php?mode=blackuser")},
        {"tester list", Api("get_script_test.php?mode=testuid")},
        {"server check", kTestApiBase},
        {"account", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartupRun r;
        r.serve(Account("하늘", "김", "1.0.0"));
        r.serveModels();
        std::string url = c.url.empty() ? r.userUrl() : c.url;
        int calls = 0;
        r.t.fake.on(url, [&](const FakeRequest&) {
            // The second answer must suit the step under test: a user row for the account, an
            // empty body for the server check, and for either list the one line "a", which leaves
            // the device neither blocked nor a tester.
            return ++calls == 1 ? FakeTransport::transportError("refused")
                                : FakeTransport::ok(url == r.userUrl() ? Account("하늘", "김", "1.0.0")
                                                                       : (url == kTestApiBase ? "" : List("a")));
        });
        ASSERT_TRUE(r.start());
        ASSERT_TRUE(r.untilShown("KeepGoingObject/popup"));
        EXPECT_EQ(r.sharedPopup(), "네트워크/네트워크가 원할하지 않습니다.");
        // Gives start-up time to move on by itself. It must wait for the button.
        r.frames(30);
        EXPECT_FALSE(r.shown("IntroMovie"));
        ASSERT_TRUE(r.t.press("OkBtn"));
        ASSERT_TRUE(r.untilShown("IntroMovie"));
        // One failure and one repeat of the same request; the retry does not ask for it more than
        // once.
        EXPECT_EQ(calls, 2);
    }
}

TEST(Startup, RefusedVersionUpdateOffersARetry) {
    StartupRun r;
    // Any version other than "1.0.0" makes start-up send the update that this test refuses.
    r.serve(Account("하늘", "김", "0.1"));
    r.serveModels();
    int calls = 0;
    r.t.fake.onMatch(
        [](const FakeRequest& q) { return q.isPost() && q.url == Api("getuser.php"); },
        [&](const FakeRequest&) { return FakeTransport::ok(++calls == 1 ? "fail" : Account("하늘", "김", "1.0.0")); });
    ASSERT_TRUE(r.start());
    ASSERT_TRUE(r.untilShown("KeepGoingObject/popup"));
    ASSERT_TRUE(r.t.press("OkBtn"));
    ASSERT_TRUE(r.untilShown("IntroMovie"));
    EXPECT_EQ(calls, 2);
}
