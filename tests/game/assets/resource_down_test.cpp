// The episode's resource bundles: addresses, the held / fetched decision, the slider, the
// restore branch, failures, and the two sound players.
#include "AssetsFixture.h"

#include <algorithm>

#include "engine/net/fake/FakeTransport.h"
#include "engine/scene/AudioPlayer.h"
#include "engine/scene/Widgets.h"
#include "game/assets/SoundPlayers.h"

using namespace assets_test;
using engine::net::FakeTransport;
using engine::scene::Label;
using engine::scene::Slider;
using game::Resource_Down;
using game::StoryManager;

namespace {

// Listed in the order the loader sends its requests. OnlyTheMissingBundlesAreFetched walks this
// array to build a URL list that it compares in sequence, so reordering the entries would break
// that test.
const std::string kSuffixes[] = {"-backsound", "-effectsound", "-background", "-subimg"};

// A suffix outside the first three falls through to the effect sounds, so a misspelt one is not
// reported here; it shows up later as the wrong bundle.
std::string BytesFor(const std::string& suffix) {
    if (suffix == "-background") return BackgroundBytes();
    if (suffix == "-subimg") return SubImgBytes();
    if (suffix == "-backsound") return BacksoundBytes();
    return EffectsoundBytes();
}

// Serves the four bundles of `key` from the test asset base (folder "assets").
void ServeEpisode(AssetWorld& w, const std::string& key, const std::string& folder = "assets") {
    // Each answer is tied to a full URL such as assets/m-1-3/m-1-3-subimg. Registering the same
    // URL again replaces the earlier answer, which the failure test relies on to break one bundle
    // and later repair it.
    for (const std::string& s : kSuffixes)
        w.t.fake.on(w.cdn(folder + "/" + key + "/" + key + s), FakeTransport::ok(BytesFor(s)));
}

// Puts opened bundles straight into the static dictionary under key plus suffix, as if an earlier
// visit had fetched them. Call it before loading the scene, because the choice between held and
// fetched is made when the scene starts.
void HoldEpisode(const std::string& key, std::initializer_list<std::string> suffixes) {
    for (const std::string& s : suffixes) Resource_Down::values[key + s] = Open(BytesFor(s), key + s);
}

// Returns the bundle URLs in the order they were sent. Requests to other bases are left out, so
// the tests can compare exact lists and counts.
std::vector<std::string> CdnRequests(AssetWorld& w) {
    std::vector<std::string> urls;
    for (const auto& r : w.t.fake.requestsTo(testing_support::kTestAssetBase)) urls.push_back(r.url);
    return urls;
}

// A missing popup, a hidden one, a missing title label and a different title all give false, so a
// caller expecting no popup passes in each of those cases.
bool PopupShown(AssetWorld& w, const std::string& title) {
    auto* popup = w.t.find("KeepGoingObject/popup");
    auto* label = w.t.widget<Label>("PopupTitle");
    return popup && popup->shown() && label && label->text == title;
}

} // namespace

TEST(ResourceDown, AddressesFollowTheAssetKeyAndTheTesterFlag) {
    // One row per combination of tester flag and asset key. The folder is the expected result: the
    // flag alone selects it, and the form of the key has no influence.
    struct Case {
        bool tester;
        std::string key;
        std::string folder;
    } cases[] = {
        {false, "m-1-3", "assets"},        {true, "m-1-3", "assets_test"}, {false, "prologue", "assets"},
        {true, "prologue", "assets_test"}, {false, "a-7-12", "assets"},
    };
    for (const auto& c : cases) {
        AssetWorld w;
        // Both statics have to be set before the scene loads, since the loader builds its
        // addresses from them as it starts.
        game::InitManager::isAdmin = c.tester;
        StoryManager::assetUrl = c.key;
        // Requests stay pending, so the addresses and their order can be checked before an answer
        // changes the state. They are released together further down.
        w.t.fake.holdUnanswered();
        ASSERT_TRUE(w.loadText("Story", StoryLayout()));
        w.t.world.runFrames(2);
        // An empty base address takes the asset base setting.
        EXPECT_EQ(game::InitManager::assetUrl, testing_support::kTestAssetBase);
        auto& rd = *Resource_Down::ins;
        // The key appears twice, once as a directory and once as the file name prefix. For a
        // tester with m-1-3 the background address ends in assets_test/m-1-3/m-1-3-background.
        std::string base = w.cdn(c.folder + "/" + c.key + "/" + c.key);
        EXPECT_EQ(rd.assetsFolder, c.folder);
        EXPECT_EQ(rd.BackgroundBundleURL, base + "-background") << c.key;
        EXPECT_EQ(rd.SubImgBundleURL, base + "-subimg");
        EXPECT_EQ(rd.BacksoundBundleURL, base + "-backsound");
        EXPECT_EQ(rd.EffectsoundBundleURL, base + "-effectsound");
        // Sent in this order: music, effects, background, sub-images.
        EXPECT_EQ(CdnRequests(w), (std::vector<std::string>{base + "-backsound", base + "-effectsound",
                                                            base + "-background", base + "-subimg"}));
        // The dictionary keys do not depend on the folder.
        w.t.fake.answerPending(FakeTransport::ok(BackgroundBytes()));
        // The four requests all receive background bytes, the sound ones included. That is enough
        // here because the check below looks at which keys exist and not at what the bundles
        // contain.
        w.t.world.runFrames(2);
        for (const std::string& s : kSuffixes) EXPECT_TRUE(Resource_Down::values.count(c.key + s)) << c.key + s;
    }
}

TEST(ResourceDown, HeldOrNotHeldAndResumingOrNot) {
    // Crosses two independent conditions: whether the bundles are already in the dictionary, and
    // whether the player is resuming a saved position. Only the row with both set restores in the
    // first frame, because the other resuming row still has to wait for its downloads.
    struct Case {
        bool held, resuming;
        std::size_t requests;
        std::size_t restoresAtStart; // LoadSet calls before any answer
        bool aa;                     // set for the model placer at scene start
    } cases[] = {
        {true, false, 0, 0, false},
        {true, true, 0, 1, true},
        {false, false, 4, 0, false},
        {false, true, 4, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.held ? "held" : "not held") + (c.resuming ? ", resuming" : ""));
        AssetWorld w;
        UseRecorders();
        StoryManager::isload = c.resuming;
        if (c.held) HoldEpisode("m-1-3", {"-background", "-subimg", "-backsound", "-effectsound"});
        ServeEpisode(w, "m-1-3");
        // Delaying the answers keeps the downloads unfinished during the first frame, so the
        // checks after it see the state at scene start and not the finished one.
        w.t.fake.answerAfterPolls(3);
        ASSERT_TRUE(w.loadText("Story", StoryLayout()));
        EXPECT_TRUE(w.shown("lodintUI1")); // shown from creation
        std::vector<float> slider;
        // The listener is attached after loading and before the first frame, so the list holds the
        // steps made while the scene runs.
        w.node("Loading_progress").get<Slider>()->onValueChanged.listen([&](const std::string& v) {
            slider.push_back(std::stof(v));
        });
        w.t.world.runFrames(1);
        EXPECT_EQ(RecordingStoryPlayer::calls.size(), c.restoresAtStart);
        EXPECT_EQ(game::Instantiate_Model::ins->aa, c.aa);
        // After one frame the panel is gone only when there is nothing to fetch and nothing to
        // restore. The other three rows still wait for downloads, for the restore, or for both.
        EXPECT_EQ(w.shown("lodintUI1"), !(c.held && !c.resuming));

        w.t.world.runSeconds(1);
        EXPECT_EQ(CdnRequests(w).size(), c.requests);
        if (!c.held) {
            // Each of the four bundles that arrives adds 25, so a full download passes through
            // exactly these values.
            EXPECT_EQ(slider, (std::vector<float>{25, 50, 75, 100}));
            for (const std::string& s : kSuffixes) EXPECT_TRUE(Resource_Down::values.count("m-1-3" + s)) << s;
            EXPECT_TRUE(Resource_Down::ins->backgroundbundle && Resource_Down::ins->subImgbundle &&
                        Resource_Down::ins->backsoundbundle && Resource_Down::ins->effectsoundbundle);
        }
        if (!c.resuming) {
            EXPECT_FALSE(w.shown("lodintUI1"));
            EXPECT_TRUE(RecordingStoryPlayer::calls.empty());
            continue;
        }
        // One second has already run, and the panel must still be up or the measured time would be
        // late. In the held case the restores come at about 0 and 0.5 s and the panel goes at
        // about 2 s, which leaves room for this.
        ASSERT_TRUE(w.t.world.runUntil([&] { return !w.shown("lodintUI1"); }, 5));
        double hidden = w.now();
        if (c.held) {
            // Once here, once more when the models are placed; the panel goes 1.5 s after the second.
            ASSERT_EQ(RecordingStoryPlayer::calls.size(), 2u);
            // The tolerance covers the rounding of delays to whole frames.
            EXPECT_NEAR(RecordingStoryPlayer::calls[1] - RecordingStoryPlayer::calls[0], 0.5, 0.05);
            EXPECT_FALSE(game::Instantiate_Model::ins->aa);
        } else {
            ASSERT_EQ(RecordingStoryPlayer::calls.size(), 1u);
        }
        // The last restore is the reference in both branches: the second call when the bundles
        // were held, the single call when they were fetched.
        EXPECT_NEAR(hidden - RecordingStoryPlayer::calls.back(), 1.5, 0.05);
    }
}

TEST(ResourceDown, OnlyTheMissingBundlesAreFetched) {
    struct Case {
        std::vector<std::string> held;
        // Held bundles count as done from the start. With one held, the slider begins its visible
        // steps at 50; with three held, the one download takes it from 75 to 100; with four held,
        // it does not move.
        std::vector<float> slider; // the values it passes after the scene starts
    } cases[] = {
        {{"-backsound"}, {50, 75, 100}},
        {{"-backsound", "-effectsound", "-subimg"}, {100}},
        {{"-backsound", "-effectsound", "-background", "-subimg"}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.held.size()) + " held");
        AssetWorld w;
        for (const std::string& suffix : c.held) HoldEpisode("m-1-3", {suffix});
        ServeEpisode(w, "m-1-3");
        ASSERT_TRUE(w.loadText("Story", StoryLayout()));
        std::vector<float> slider;
        w.node("Loading_progress").get<Slider>()->onValueChanged.listen([&](const std::string& v) {
            slider.push_back(std::stof(v));
        });
        w.t.world.runSeconds(1);
        // The expected list is what remains of the suffixes after removing the held ones, in
        // sending order, so the comparison below checks both the selection and the sequence.
        std::vector<std::string> expected;
        for (const std::string& suffix : kSuffixes)
            if (std::find(c.held.begin(), c.held.end(), suffix) == c.held.end())
                expected.push_back(w.cdn("assets/m-1-3/m-1-3" + suffix));
        EXPECT_EQ(CdnRequests(w), expected);
        EXPECT_EQ(slider, c.slider);
        EXPECT_FALSE(w.shown("lodintUI1"));
        // Held and fetched bundles end up under the same kind of key, so after loading the
        // dictionary is complete whichever way a bundle came in.
        for (const std::string& suffix : kSuffixes)
            EXPECT_EQ(Resource_Down::values.count("m-1-3" + suffix), 1u) << suffix;
        EXPECT_TRUE(Resource_Down::ins->backgroundbundle);
    }
    // Another episode's bundles do not count.
    AssetWorld w;
    HoldEpisode("m-1-3", {"-backsound", "-effectsound", "-background", "-subimg"});
    StoryManager::assetUrl = "m-1-4";
    ServeEpisode(w, "m-1-4");
    ASSERT_TRUE(w.loadText("Story", StoryLayout()));
    w.t.world.runSeconds(1);
    EXPECT_EQ(CdnRequests(w).size(), 4u);
    // Four entries were put in for m-1-3 and four fetched for m-1-4. A total of eight shows that
    // the new episode's bundles are added beside the old ones and do not replace them.
    EXPECT_EQ(Resource_Down::values.size(), 8u);
}

TEST(ResourceDown, AFailedDownloadAddsNothingAndTheEpisodeGoesOn) {
    // Covers both kinds of failure and each of the four bundles. Only a missing background raises
    // the error popup, whether the request failed or the data was damaged; the other bundles are
    // reported by the note alone.
    struct Case {
        std::string suffix;
        bool damaged; // a 200 answer that is not a bundle, instead of a failed request
        bool popup;
        std::string named;
    } cases[] = {
        {"-backsound", false, false, "배경음악"}, {"-effectsound", true, false, "효과음"},
        {"-background", false, true, "배경"},     {"-background", true, true, "배경"},
        {"-subimg", false, false, "이미지"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.suffix + (c.damaged ? " damaged" : " failed"));
        AssetWorld w;
        ServeEpisode(w, "m-1-3");
        std::string url = w.cdn("assets/m-1-3/m-1-3" + c.suffix);
        // This must come after ServeEpisode, because the later registration for the URL is the one
        // that counts.
        if (c.damaged) w.t.fake.on(url, FakeTransport::ok("fail"));
        else w.t.fake.on(url, FakeTransport::status(404));
        ASSERT_TRUE(w.loadText("Story", StoryLayout()));
        std::vector<float> slider;
        w.node("Loading_progress").get<Slider>()->onValueChanged.listen([&](const std::string& v) {
            slider.push_back(std::stof(v));
        });
        w.t.world.runSeconds(0.5);
        // A failed bundle does not move the slider, so it stops at 75 although loading is over.
        // The closing of the panel therefore cannot depend on reaching 100.
        EXPECT_EQ(slider, (std::vector<float>{25, 50, 75}));
        EXPECT_EQ(Resource_Down::values.count("m-1-3" + c.suffix), 0u);
        // No empty entry is left behind for the failed bundle. An entry would make the next visit
        // treat it as held and skip the download.
        EXPECT_EQ(Resource_Down::values.size(), 3u);
        EXPECT_EQ(PopupShown(w, "error"), c.popup);
        // The panel does not stay up: the note says what is missing and the episode plays.
        EXPECT_FALSE(w.shown("lodintUI1"));
        EXPECT_TRUE(w.shown("resourceNote"));
        EXPECT_EQ(w.t.widget<Label>("resourceNoteText")->text, "불러오지 못한 리소스: " + c.named);
        w.t.world.runSeconds(Resource_Down::kNoteSeconds);
        EXPECT_FALSE(w.shown("resourceNote"));

        // Entering the episode again uses what arrived and asks for the missing one alone.
        ServeEpisode(w, "m-1-3");
        // Drops the first visit's four requests from the record, so the list below shows the
        // second visit alone. The dictionary is left as it is, and the three bundles that arrived
        // are reused.
        w.t.fake.clearRequests();
        ASSERT_TRUE(w.loadText("Story", StoryLayout()));
        w.t.world.runSeconds(0.5);
        EXPECT_EQ(CdnRequests(w), (std::vector<std::string>{url}));
        EXPECT_EQ(Resource_Down::values.count("m-1-3" + c.suffix), 1u);
        EXPECT_FALSE(w.shown("lodintUI1"));
        EXPECT_FALSE(w.shown("resourceNote"));
    }
}

TEST(ResourceDown, ASceneWithoutAnEpisodeFetchesNothing) {
    AssetWorld w;
    // An empty asset key means no episode is chosen. The loader must then send nothing and still
    // close the loading panel, or the scene would stay covered.
    StoryManager::assetUrl.clear();
    ASSERT_TRUE(w.loadText("Story", StoryLayout()));
    w.t.world.runSeconds(1);
    EXPECT_TRUE(CdnRequests(w).empty());
    EXPECT_FALSE(w.shown("lodintUI1"));
}

TEST(ResourceDown, TheRealStorySceneCarriesTheLoaders) {
    AssetWorld w;
    ServeEpisode(w, "m-1-3");
    // Loads the scene by its name instead of using the short layout text of the other tests, so it
    // checks that the real layout has the loaders and the panels wired in.
    ASSERT_TRUE(w.t.load("Story"));
    EXPECT_TRUE(w.shown("lodintUI1"));
    EXPECT_TRUE(w.shown("resourceLoading"));
    w.t.world.runSeconds(1);
    EXPECT_EQ(CdnRequests(w).size(), 4u);
    EXPECT_FALSE(w.shown("lodintUI1"));
    EXPECT_FALSE(w.shown("resourceLoading"));
    // Stops the test here if a controller is missing, since the lines below dereference these
    // pointers.
    ASSERT_TRUE(game::Backsound_Load::ins && game::Effectsound_Load::ins && game::Instantiate_Model::ins);
    EXPECT_TRUE(game::Backsound_Load::ins->backsound->loop);
    EXPECT_FALSE(game::Effectsound_Load::ins->effectsound->loop);
    // The stage models go into the stage's model container.
    EXPECT_EQ(game::Instantiate_Model::ins->ModelPos->parent()->name, "ModelBox");
}

// ---- sound players ----

class SoundPlayers : public ::testing::Test {
protected:
    AssetWorld w;
    // The sound bundles go in before the scene loads, and one frame then lets the controllers
    // start. The tests can use the players right away without waiting for a download.
    void SetUp() override {
        HoldEpisode("m-1-3", {"-backsound", "-effectsound"});
        ASSERT_TRUE(w.loadText("Story", StoryLayout()));
        w.t.world.runFrames(1);
    }
    game::Backsound_Load& music() { return *game::Backsound_Load::ins; }
    game::Effectsound_Load& effects() { return *game::Effectsound_Load::ins; }
    // Lists the voices sounding at this moment, in contrast to plays(), which keeps a record of
    // each start even after the sound has ended.
    std::vector<std::string> playing() {
        std::vector<std::string> names;
        for (const auto& v : w.t.audio.voices()) names.push_back(v.clip->name);
        return names;
    }
};

TEST_F(SoundPlayers, MusicLoopsAndTheNextTrackReplacesIt) {
    music().PlayBacksound("bgm1");
    ASSERT_EQ(w.t.audio.plays().size(), 1u);
    EXPECT_EQ(w.t.audio.plays()[0].clip, "bgm1");
    EXPECT_TRUE(w.t.audio.plays()[0].loop);
    // A clip without looping would have ended by now, so a voice that is still there proves the
    // loop.
    w.t.world.runSeconds(3); // longer than the clip
    EXPECT_EQ(playing(), (std::vector<std::string>{"bgm1"}));
    music().PlayBacksound("bgm2");
    // A single name in the list shows that bgm1 was stopped and not merely joined by bgm2.
    EXPECT_EQ(playing(), (std::vector<std::string>{"bgm2"}));
    EXPECT_EQ(Resource_Down::ins->backsoundbundle, Resource_Down::values["m-1-3-backsound"]);
}

TEST_F(SoundPlayers, ANewEffectCutsTheOneStillPlayingAndEnds) {
    effects().Playeffectsound("door");
    // Short enough that door is still sounding, so the next call really has something to cut off.
    w.t.world.runSeconds(0.3);
    EXPECT_EQ(playing(), (std::vector<std::string>{"door"}));
    effects().Playeffectsound("bell");
    EXPECT_EQ(playing(), (std::vector<std::string>{"bell"}));
    EXPECT_EQ(effects().effectsound->clip->name, "bell");
    EXPECT_FALSE(w.t.audio.plays()[0].loop);
    w.t.world.runSeconds(1.5);
    EXPECT_TRUE(playing().empty());
}

TEST_F(SoundPlayers, MissingBundleOrClipChangesNothing) {
    music().PlayBacksound("bgm1");
    // The bundle is held but has no clip of this name. The call must leave the running music and
    // the source's current clip as they are, not stop first and then fail.
    music().PlayBacksound("nosuch");
    effects().Playeffectsound("nosuch");
    EXPECT_EQ(playing(), (std::vector<std::string>{"bgm1"}));
    EXPECT_EQ(music().backsound->clip->name, "bgm1");

    // The key changes without a scene reload. The players look the bundle up by the current key at
    // each call, so they find none, start nothing and leave the bundle pointer empty while bgm1
    // plays on.
    StoryManager::assetUrl = "m-2-1"; // an episode with no sound bundles
    music().PlayBacksound("bgm2");
    effects().Playeffectsound("door");
    EXPECT_EQ(playing(), (std::vector<std::string>{"bgm1"}));
    // Only the first bgm1 call started a sound; none of the four failed calls was recorded as a
    // play.
    EXPECT_EQ(w.t.audio.plays().size(), 1u);
    EXPECT_FALSE(Resource_Down::ins->backsoundbundle);
}

TEST_F(SoundPlayers, VolumesFollowTheSettingsInTheNextFrame) {
    // Set before playing, so the first checks cover the volume a sound starts with. The steps
    // below cover changes made while it is sounding.
    game::SettingManager::BackVolume = 0.6f;
    game::SettingManager::EffectVolume = 0.4f;
    music().PlayBacksound("bgm1");
    effects().Playeffectsound("door");
    ASSERT_EQ(w.t.audio.plays().size(), 2u);
    EXPECT_FLOAT_EQ(w.t.audio.plays()[0].volume, 0.6f);
    EXPECT_FLOAT_EQ(w.t.audio.plays()[1].volume, 0.4f);

    struct Step {
        float back, effect;
    } steps[] = {{0.2f, 0.9f}, {0, 0}, {1, 0.5f}};
    // Each step needs just one frame, so both clips are still playing at the end. The step with
    // both volumes at zero also shows that a silent voice stays alive and can be turned up again.
    for (const auto& s : steps) {
        game::SettingManager::BackVolume = s.back;
        game::SettingManager::EffectVolume = s.effect;
        w.t.world.runFrames(1);
        ASSERT_EQ(w.t.audio.voices().size(), 2u);
        EXPECT_FLOAT_EQ(w.t.audio.voices()[0].volume, s.back);
        EXPECT_FLOAT_EQ(w.t.audio.voices()[1].volume, s.effect);
        EXPECT_FLOAT_EQ(music().backsound->volume(), s.back);
    }
}
