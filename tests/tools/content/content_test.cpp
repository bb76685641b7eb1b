// The demo content as the game and the server will see it: scripts under the game's own
// line parser, every named asset in the bundle the game opens for it, the model and motion
// bundles through the model runtime, and the addresses the game builds.
#include "Built.h"

#include "engine/bundle/Bundle.h"
#include "engine/media/Image.h"
#include "engine/media/audio/Audio.h"
#include "engine/model2d/BundleAssets.h"
#include "engine/model2d/Model.h"
#include "game/story/player/ScriptLine.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <cstdlib>
#include <fstream>
#include <map>
#include <regex>
#include <set>

namespace {

namespace fs = std::filesystem;
using content_test::built;
using content_test::readFile;
using game::LineKind;
using nlohmann::json;

// Builds the key that names an episode's script, its asset folder and its jump target. Main
// chapter 2, episode 1 gives "m-2-1"; the prologue has no numbers and returns before ch and ep are
// read, as at() throws on a missing member.
std::string keyOf(const json& e) {
    const std::string story = e.at("story");
    if (story == "prologue") return "prologue";
    // Every story other than "main" and "another" gets "s", so a new kind of story would share its
    // keys with the side stories.
    const std::string l = story == "main" ? "m" : story == "another" ? "a" : "s";
    return l + "-" + std::to_string(e.at("ch").get<int>()) + "-" + std::to_string(e.at("ep").get<int>());
}

// One script file split into lines. The variants of an episode share the key and differ in file;
// chapter is kept as text.
struct Script {
    std::string key, file, chapter, story;
    std::vector<std::string> lines;
};

// Reads up to three files for each episode: the plain script, then ".global", then ".test". Absent
// ones are skipped here without a failure; WritesTheServersContentFolder is the test that insists
// on the plain one.
std::vector<Script> scripts(const content_test::Built& b) {
    std::vector<Script> out;
    for (const json& e : b.world.at("episodes")) {
        for (const char* suffix : {"", ".global", ".test"}) {
            fs::path p = b.out / "scripts" / (keyOf(e) + suffix + ".txt");
            if (!fs::exists(p)) continue;
            // An episode without "ch" gets chapter "0", the value by which
            // ParseUnderTheGameGrammar refuses illustrations.
            Script s{keyOf(e), p.filename().string(), std::to_string(e.value("ch", 0)), e.at("story"), {}};
            s.lines = game::SplitScript(readFile(p));
            out.push_back(std::move(s));
        }
    }
    return out;
}

// These endings are appended to the episode key, so "m-1-2" with "-subimg" gives the file
// m-1-2-subimg.
const std::vector<std::string> kKinds = {"-background", "-subimg", "-backsound", "-effectsound"};

// A bundle that does not open records a failure with the reason and returns null; the test goes
// on, so callers must check the pointer before using it.
std::shared_ptr<engine::bundle::Bundle> openBundle(const fs::path& p) {
    std::string error;
    auto b = engine::bundle::Bundle::fromFile(p.string(), &error);
    EXPECT_TRUE(b) << p << ": " << error;
    return b;
}

// ---- Layout ----------------------------------------------------------------------------

TEST(ContentBuild, WritesTheServersContentFolder) {
    const auto* b = built();
    ASSERT_NE(b, nullptr);
    const json& w = b->world;
    EXPECT_FALSE(w.at("settings").at("model_version").get<std::string>().empty());
    for (const char* member : {"episodes", "notices", "news", "languages", "catalogue", "calendar", "partners"})
        EXPECT_TRUE(w.contains(member)) << member;
    std::set<std::string> keys;
    for (const json& e : w.at("episodes")) {
        keys.insert(keyOf(e));
        EXPECT_TRUE(fs::exists(b->out / "scripts" / (keyOf(e) + ".txt"))) << keyOf(e);
        EXPECT_FALSE(e.at("title").get<std::string>().empty());
        EXPECT_FALSE(e.at("preview").get<std::string>().empty());
    }
    // The prologue, main 1–3 for A, B and C, another for A and a side story for A.
    for (const char* k :
         {"prologue", "m-1-1", "m-1-2", "m-1-3", "m-2-1", "m-2-2", "m-2-3", "m-3-1", "m-3-2", "m-3-3", "a-1-1"})
        EXPECT_TRUE(keys.count(k)) << k;
    bool side = false;
    // The number of the side story is left open: any key that starts with "s-1-" will do. With
    // position 0, rfind can match only at the start of the key.
    for (const std::string& k : keys) side = side || k.rfind("s-1-", 0) == 0;
    EXPECT_TRUE(side);
    EXPECT_EQ(w.at("languages").size(), 2u);
    EXPECT_LE(w.at("calendar").at("days").size(), 7u);
    EXPECT_EQ(w.at("calendar").at("days").size(), 7u);
}

TEST(ContentBuild, EveryPrologueAnswerLeadsToAnEpisode) {
    const auto* b = built();
    ASSERT_NE(b, nullptr);
    std::set<std::string> keys;
    for (const json& e : b->world.at("episodes")) keys.insert(keyOf(e));
    auto lines = game::SplitScript(readFile(b->out / "scripts" / "prologue.txt"));
    int answers = 0;
    // The comparison adds 1 for an answer line and 0 for any other.
    for (const auto& l : lines) answers += game::ParseLine(l).kind == LineKind::Answer;
    ASSERT_EQ(answers, 6);
    // Answer k chooses character k + 1, whose first main episode is offered next.
    for (int ch = 1; ch <= 6; ++ch) EXPECT_TRUE(keys.count("m-" + std::to_string(ch) + "-1")) << ch;
}

// ---- Scripts ---------------------------------------------------------------------------

TEST(ContentScripts, ParseUnderTheGameGrammar) {
    const auto* b = built();
    ASSERT_NE(b, nullptr);
    std::set<std::string> keys;
    for (const json& e : b->world.at("episodes")) keys.insert(keyOf(e));
    // Whole-argument patterns: character takes "99" or a form such as "B_3", costume takes only
    // the second form, and jump takes "m-2-1" or "a-1-1" but no side story or prologue.
    const std::regex character("^(99|[A-G]_[1-4])$"), costume("^[A-G]_[1-4]$"), jump("^[ma]-[1-7]-[0-9]+$");
    for (const Script& s : scripts(*b)) {
        SCOPED_TRACE(s.file);
        // State of the question being read. It is kept per file, so a question cannot begin in one
        // script and end in another.
        bool open = false;
        int answers = 0;
        for (std::size_t i = 0; i < s.lines.size(); ++i) {
            SCOPED_TRACE("line " + std::to_string(i + 1) + ": " + s.lines[i]);
            const std::string& line = s.lines[i];
            EXPECT_EQ(line.find('\r'), std::string::npos);
            auto p = game::ParseLine(line);
            EXPECT_FALSE(p.malformed);
            const std::string arg(p.argument);
            // A word ending in "@" at the start of a line must be one of the commands.
            if (p.kind == LineKind::Narration) {
                EXPECT_FALSE(std::regex_search(line, std::regex("^[^\\s\\[\\]@]{1,8}@")));
            }
            switch (p.kind) {
            case LineKind::Character: EXPECT_TRUE(std::regex_match(arg, character)); break;
            case LineKind::Costume: EXPECT_TRUE(std::regex_match(arg, costume)); break;
            case LineKind::StoryJump:
                EXPECT_TRUE(std::regex_match(arg, jump));
                EXPECT_TRUE(keys.count(arg)) << "jump target " << arg;
                break;
            // A question may not open inside another. Opening one restarts the count, so for a
            // question with three answers the QuestionEnd case sees 3, and an answer after that
            // end fails because open is false again.
            case LineKind::Question:
                EXPECT_FALSE(open);
                open = true;
                answers = 0;
                break;
            case LineKind::Answer:
                EXPECT_TRUE(open);
                EXPECT_FALSE(arg.empty());
                ++answers;
                break;
            case LineKind::QuestionEnd:
                EXPECT_TRUE(open);
                // Between two and six answers are allowed. UseEveryLineKindAndCommand asks for
                // each of these counts at least once, so the two ranges have to change together.
                EXPECT_GE(answers, 2);
                EXPECT_LE(answers, 6);
                open = false;
                break;
            case LineKind::Illustration:
                EXPECT_NE(s.chapter, "0") << "illustrations are registered per character";
                break;
            case LineKind::Place:
            case LineKind::Ending:
            case LineKind::Background:
            case LineKind::Supporting:
            case LineKind::Picture:
            case LineKind::Effect:
            // For these kinds only the presence of an argument is checked. Whether an asset of
            // that name exists is left to EveryNamedAssetIsInTheBundleTheGameOpens.
            case LineKind::Music: EXPECT_FALSE(arg.empty()); break;
            default: break;
            }
        }
        EXPECT_FALSE(open) << "question not closed";
        // No empty tap after the last line.
        EXPECT_FALSE(readFile(b->out / "scripts" / s.file).ends_with("\n"));
    }
}

// Gathers what all scripts use in one pass and asserts afterwards. One use in any script is enough
// for a feature, except for illustrations, which every main episode listed in the map must have.
TEST(ContentScripts, UseEveryLineKindAndCommand) {
    const auto* b = built();
    ASSERT_NE(b, nullptr);
    std::set<LineKind> kinds;
    std::set<std::string> prefixes;
    std::set<int> answerCounts;
    bool empty = false, narrationWithBracket = false, fullName = false, lastName = false, baseOutfit = false;
    std::map<std::string, bool> illustrated; // main episodes → has an illustration
    for (const Script& s : scripts(*b)) {
        // The ".global" files add no entry of their own. emplace leaves an existing entry alone,
        // so a ".test" file read after the plain one cannot turn a true back to false.
        if (s.story == "main" && s.file.find(".global") == std::string::npos) illustrated.emplace(s.key, false);
        int answers = 0;
        for (const std::string& line : s.lines) {
            auto p = game::ParseLine(line);
            kinds.insert(p.kind);
            // Matched on the raw text, so each of the four spellings has to occur, whatever kind
            // the parser gives it.
            for (const char* pre : {"효과음@", "사운드@", "조연@", "이미지@"})
                if (line.rfind(pre, 0) == 0) prefixes.insert(pre);
            if (p.kind == LineKind::Answer) ++answers;
            // Stores the count for the question that just ended and starts again: four answers put
            // 4 in the set, and the next question counts from 0.
            if (p.kind == LineKind::QuestionEnd) answerCounts.insert(answers), answers = 0;
            if (p.kind == LineKind::Narration && line.empty()) empty = true;
            if (p.kind == LineKind::Narration && line.find(']') != std::string::npos) narrationWithBracket = true;
            if (line.find("김티티") != std::string::npos) fullName = true;
            // The full name contains the shorter one, so a line counts here only when the full
            // name is not in it.
            if (line.find("티티") != std::string::npos && line.find("김티티") == std::string::npos) lastName = true;
            // Accepts arguments such as "A_1": one letter followed by "_1". The size is tested
            // first because substr(1) throws on an empty argument.
            if (p.kind == LineKind::Costume && p.argument.size() == 3 && p.argument.substr(1) == "_1")
                baseOutfit = true;
            // The lookup by key also lets an illustration in a ".global" file count for its
            // episode, while keys outside the main story are passed over.
            if (p.kind == LineKind::Illustration && illustrated.count(s.key)) illustrated[s.key] = true;
        }
    }
    for (LineKind k : {LineKind::Player, LineKind::Speaker, LineKind::Character, LineKind::Place, LineKind::Background,
                       LineKind::Supporting, LineKind::Picture, LineKind::Effect, LineKind::Music, LineKind::Question,
                       LineKind::Answer, LineKind::QuestionEnd, LineKind::Illustration, LineKind::Arrest,
                       LineKind::Costume, LineKind::StoryJump, LineKind::Ending, LineKind::Narration})
        EXPECT_TRUE(kinds.count(k)) << "line kind " << int(k) << " is never used";
    EXPECT_EQ(prefixes.size(), 4u);
    for (int n = 2; n <= 6; ++n) EXPECT_TRUE(answerCounts.count(n)) << "no question with " << n << " answers";
    EXPECT_TRUE(empty);
    EXPECT_TRUE(narrationWithBracket);
    EXPECT_TRUE(fullName);
    EXPECT_TRUE(lastName);
    EXPECT_TRUE(baseOutfit);
    for (const auto& [key, has] : illustrated) EXPECT_TRUE(has) << key << " has no illustration";
}

// ---- Episode bundles -------------------------------------------------------------------

TEST(ContentBundles, EveryNamedAssetIsInTheBundleTheGameOpens) {
    const auto* b = built();
    ASSERT_NE(b, nullptr);
    // Variants share a key, so the plain, ".global" and ".test" scripts of an episode are all
    // checked against the same four bundles.
    std::map<std::string, std::vector<Script>> byKey;
    for (Script& s : scripts(*b)) byKey[s.key].push_back(std::move(s));
    for (const auto& [key, list] : byKey) {
        SCOPED_TRACE(key);
        // Address rule: base + "assets/" + K + "/" + K + kind; testers use "assets_test".
        std::map<std::string, std::shared_ptr<engine::bundle::Bundle>> bundles;
        for (const std::string& kind : kKinds) {
            // The file must exist in both folders, but only the one under "assets" is opened and
            // searched below.
            for (const char* folder : {"assets", "assets_test"})
                EXPECT_TRUE(fs::is_regular_file(b->out / "cdn" / folder / key / (key + kind))) << folder << kind;
            bundles[kind] = openBundle(b->out / "cdn" / "assets" / key / (key + kind));
            // Stops the test at a bundle that did not open, since the lookups below use these
            // pointers unchecked.
            ASSERT_TRUE(bundles[kind]);
            EXPECT_GT(bundles[kind]->entryCount(), 0u) << "the story scene waits for four filled bundles";
        }
        for (const Script& s : list)
            for (const std::string& line : s.lines) {
                auto p = game::ParseLine(line);
                const std::string arg(p.argument);
                switch (p.kind) {
                // An illustration is looked up among the backgrounds and has to have the same
                // upright 720 × 1280 size. Its separate files under illust/ are checked in the
                // pictures test.
                case LineKind::Background:
                case LineKind::Illustration: {
                    auto pic = bundles["-background"]->picture(arg);
                    ASSERT_TRUE(pic) << arg;
                    EXPECT_EQ(pic->width, 720);
                    EXPECT_EQ(pic->height, 1280);
                    break;
                }
                case LineKind::Supporting:
                case LineKind::Picture: EXPECT_TRUE(bundles["-subimg"]->picture(arg)) << arg; break;
                // The limits keep the two kinds of sound apart: music has to last more than 10
                // seconds, an effect more than 0.2 and less than 4.
                case LineKind::Music: {
                    auto clip = bundles["-backsound"]->audio(arg);
                    ASSERT_TRUE(clip) << arg;
                    EXPECT_GT(clip->lengthSeconds, 10.0) << arg;
                    break;
                }
                case LineKind::Effect: {
                    auto clip = bundles["-effectsound"]->audio(arg);
                    ASSERT_TRUE(clip) << arg;
                    EXPECT_GT(clip->lengthSeconds, 0.2) << arg;
                    EXPECT_LT(clip->lengthSeconds, 4.0) << arg;
                    break;
                }
                default: break;
                }
            }
    }
}

// ---- Models ----------------------------------------------------------------------------

TEST(ContentModels, LoadWithTheItemParametersAndAnimate) {
    const auto* b = built();
    ASSERT_NE(b, nullptr);
    for (char c = 'a'; c <= 'g'; ++c) {
        // The bundle file is named in lower case and the template inside it in upper case: for
        // 'c', 'c' - 'a' is 2, and 'A' + 2 gives "C".
        const std::string name(1, c), L(1, char(c - 'a' + 'A'));
        SCOPED_TRACE(L);
        auto bundle = openBundle(b->out / "cdn" / "assets" / "live2d" / name);
        ASSERT_TRUE(bundle);
        std::string error;
        auto t = engine::model2d::loadTemplate(*bundle, L, &error);
        ASSERT_TRUE(t) << error;
        EXPECT_EQ(t->name(), L);
        // Each ending is joined to the model letter, so for model B the first one is looked up as
        // "B_1_p". An index below 0 fails the check.
        for (const char* id : {"_1_p", "_2_p", "_3_p", "_4_p", "_1_h", "_2_h", "_1_f", "_2_f"})
            EXPECT_GE(t->paramIndex(L + id), 0) << id;
        EXPECT_FALSE(t->blink().parameters.empty());
        EXPECT_FALSE(t->breath().empty());
        EXPECT_FALSE(t->lookAt().terms.empty());
        EXPECT_FALSE(t->physics().empty());
        // A part may have no picture at all, but one that names a picture must have its sprite
        // loaded.
        for (const auto& p : t->parts()) EXPECT_TRUE(p.picture.empty() || p.sprite) << p.id;

        engine::model2d::Model m(t, 5);
        bool blinked = false;
        std::size_t baseItems = 0;
        // Runs 480 frames of 1/60 second, which is eight seconds. baseItems is overwritten in each
        // frame and ends as the count of the last one.
        for (int f = 0; f < 60 * 8; ++f) {
            m.update(1.0f / 60);
            // Once set, blinked stays true, so a single frame with the eye less than half open is
            // enough.
            blinked = blinked || *m.findParameter("ParamEyeLOpen") < 0.5f;
            baseItems = m.buildDrawList().size();
        }
        EXPECT_TRUE(blinked) << "no blink in eight seconds";
        // Wearing outfit 3 swaps the base outfit's pictures for its own.
        auto partsShown = [&](float base, float third) {
            // The update comes before the two parameters are set, so nothing it writes can replace
            // them before the draw list is built.
            m.update(1.0f / 60);
            m.setParameter(L + "_1_p", base);
            m.setParameter(L + "_3_p", third);
            std::set<std::string> ids;
            // Draw items refer to parts by index; the ids are collected because the checks below
            // name the parts.
            for (const auto& item : m.buildDrawList()) ids.insert(t->parts()[item.part].id);
            return ids;
        };
        // The two parameters work in opposite directions. With both at 0 outfit1_torso is drawn
        // and outfit3_torso is not; with both at 1 it is the other way round, so 1 in "_1_p" takes
        // the base outfit away.
        auto plain = partsShown(0, 0), dressed = partsShown(1, 1);
        EXPECT_TRUE(plain.count("outfit1_torso"));
        EXPECT_FALSE(plain.count("outfit3_torso"));
        EXPECT_TRUE(dressed.count("outfit3_torso"));
        EXPECT_FALSE(dressed.count("outfit1_torso"));
        EXPECT_GT(baseItems, 20u);
    }
}

TEST(ContentModels, MotionBundlesHoldTheFourClipsAndTheyMove) {
    const auto* b = built();
    ASSERT_NE(b, nullptr);
    // One motion clip, the parameter it should move, the time in seconds at which that parameter
    // is read, and the bound for it.
    struct Case {
        const char* clip;
        const char* parameter;
        float time, atLeast;
    };
    const Case cases[] = {
        {"2", "ParamArmLA", 1.5f, 90}, {"3", "ParamAngleY", 0.28f, -30}, {"4", "ParamBodyY", 0.62f, 60}};
    for (char c = 'a'; c <= 'g'; ++c) {
        const std::string L(1, char(c - 'a' + 'A'));
        SCOPED_TRACE(L);
        auto mb = openBundle(b->out / "cdn" / "assets" / "live2d" / (std::string(1, c) + "_motion"));
        ASSERT_TRUE(mb);
        engine::model2d::MotionLibrary lib(mb);
        // Compares the complete list, so an extra clip, a missing one or a different order fails.
        EXPECT_EQ(lib.clipNames(), (std::vector<std::string>{"1", "2", "3", "4"}));
        auto t =
            engine::model2d::loadTemplate(*openBundle(b->out / "cdn" / "assets" / "live2d" / std::string(1, c)), L);
        ASSERT_TRUE(t);
        ASSERT_TRUE(lib.clip("1"));
        EXPECT_TRUE(lib.clip("1")->loop);
        for (const Case& k : cases) {
            SCOPED_TRACE(k.clip);
            auto clip = lib.clip(k.clip);
            ASSERT_TRUE(clip);
            // Each clip gets a new model, so nothing of the previous clip is left in the
            // parameters.
            engine::model2d::Model m(t, 1);
            // Look-at is turned off to keep it out of the value measured below.
            m.setLookAtEnabled(false);
            ASSERT_TRUE(m.motions().play(clip, 2, true));
            // Steps in 1/60 second until the time is reached: 0.28 takes 17 updates, since 16/60
            // is about 0.267 and still below it.
            for (float tt = 0; tt < k.time; tt += 1.0f / 60) m.update(1.0f / 60);
            const float v = *m.findParameter(k.parameter);
            // A negative bound only selects the downward check, which is against -3. The other
            // bounds are compared as they stand, so clip 2 must bring its parameter above 90.
            if (k.atLeast < 0) EXPECT_LT(v, -3) << k.parameter; // the nod goes down
            else EXPECT_GT(v, k.atLeast) << k.parameter;
        }
    }
}

// ---- Room, gallery, rewards ------------------------------------------------------------

TEST(ContentPictures, EveryAddressThePicturesAreFetchedFromExists) {
    const auto* b = built();
    ASSERT_NE(b, nullptr);
    const fs::path cdn = b->out / "cdn";
    // An ASSERT in here leaves only the lambda, so one bad picture does not keep the later ones
    // from being checked. A width or height of 0 means that any size will do.
    auto picture = [&](const fs::path& p, int w, int h) {
        SCOPED_TRACE(p.string());
        ASSERT_TRUE(fs::exists(p));
        std::string error;
        auto tex = engine::media::decodeImage(readFile(p), p.stem().string(), &error);
        ASSERT_TRUE(tex) << error;
        if (w) {
            EXPECT_EQ(tex->width, w);
        }
        if (h) {
            EXPECT_EQ(tex->height, h);
        }
    };
    for (const json& item : b->world.at("catalogue")) {
        const std::string id = item.at("item");
        picture(cdn / "myquorvel" / (id + ".png"), 200, 200);
        // b_0 is left out because its full-size picture is not expected under bg/; it is looked
        // for among the sprites at the end of this test.
        if (item.at("category") == "background" && id != "b_0")
            picture(cdn / "myquorvel" / "bg" / (id + ".png"), 720, 1280);
        if (item.value("story", false)) {
            // The side story of an outfit is its second id part.
            const int ep = std::stoi(id.substr(2, id.find('_', 2) - 2));
            bool found = false;
            for (const json& e : b->world.at("episodes"))
                found = found || (e.at("story") == "side" && e.at("ch") == item.at("ch") && e.at("ep") == ep);
            EXPECT_TRUE(found) << id;
        }
    }
    // A set, because the variants of an episode may name the same illustration more than once.
    std::set<std::string> illustrations;
    for (const Script& s : scripts(*b))
        for (const auto& line : s.lines)
            if (auto p = game::ParseLine(line); p.kind == LineKind::Illustration)
                illustrations.insert(std::string(p.argument));
    EXPECT_GE(illustrations.size(), 9u);
    for (const std::string& id : illustrations) {
        // Every illustration needs two files, a wide one and an upright one, under the same id.
        picture(cdn / "illust" / (id + ".png"), 1280, 720);
        picture(cdn / "illust" / "portrait" / (id + ".png"), 720, 1280);
    }
    for (const json& d : b->world.at("calendar").at("days"))
        picture(cdn / "attendance" / d.at("img").get<std::string>(), 0, 0);
    // news is an object whose values are lists; the key is not needed for the address.
    for (const auto& [mode, list] : b->world.at("news").items())
        for (const json& n : list) picture(cdn / "banner" / n.at("note").get<std::string>(), 0, 0);
    for (const json& p : b->world.at("partners")) picture(cdn / "freecoin" / p.at("img").get<std::string>(), 0, 0);
    for (const json& l : b->world.at("languages")) picture(cdn / l.at("img").get<std::string>(), 0, 0);
    for (char c = 'A'; c <= 'G'; ++c) picture(b->out / "sprites" / (std::string("portrait_") + c + ".png"), 256, 256);
    picture(b->out / "sprites" / "b_0.png", 720, 1280);
}

// ---- The builder's own rules -------------------------------------------------------------

int runBuilder(const fs::path& out, const fs::path& log) {
    // Runs the built tool through the shell with both its output streams sent to the log. The
    // result is the raw value of std::system, not an exit code, so callers only compare it with 0.
    const fs::path builder = fs::path(QUORVEL_BINARY_DIR) / "tools" / "quorvel-content";
    const std::string cmd = "'" + builder.string() + "' '" + (fs::path(QUORVEL_SOURCE_DIR) / "content").string() +
                            "' '" + out.string() + "' >'" + log.string() + "' 2>&1";
    return std::system(cmd.c_str());
}

TEST(ContentBuild, LeavesAnUpToDateOutputAlone) {
    const auto* b = built();
    ASSERT_NE(b, nullptr);
    // The lock file stands beside the output folder. Holding it keeps any process that takes the
    // same lock from rebuilding between the two time readings.
    const fs::path lockFile = b->out.parent_path() / "lock";
    int lock = ::open(lockFile.c_str(), O_CREAT | O_RDWR, 0644);
    ASSERT_GE(lock, 0);
    ::flock(lock, LOCK_EX);
    // From here to the unlock only EXPECT is used, so a failed check does not return with the lock
    // still held.
    const auto before = fs::last_write_time(b->out / "world.json");
    const fs::path log = b->out.parent_path() / "again.log";
    EXPECT_EQ(runBuilder(b->out, log), 0);
    EXPECT_NE(readFile(log).find("up to date"), std::string::npos) << readFile(log);
    EXPECT_EQ(fs::last_write_time(b->out / "world.json"), before);
    ::flock(lock, LOCK_UN);
    ::close(lock);
}

TEST(ContentBuild, RefusesAFolderItDidNotMake) {
    // The process id in the name keeps test processes running at the same time out of each other's
    // folder.
    const fs::path dir = fs::temp_directory_path() / ("content-foreign-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    // The unnamed stream is closed at the end of this statement, so the file is complete before
    // the builder starts.
    std::ofstream(dir / "keep.txt") << "someone else's file";
    // The log goes beside the folder, so that keep.txt is the only thing the builder finds inside.
    EXPECT_NE(runBuilder(dir, dir.string() + ".log"), 0);
    EXPECT_TRUE(fs::exists(dir / "keep.txt"));
    EXPECT_NE(readFile(dir.string() + ".log").find("holds other files"), std::string::npos);
    fs::remove_all(dir);
    fs::remove(dir.string() + ".log");
}

// ---- The reference server takes the world ------------------------------------------------

TEST(ContentBuild, TheReferenceServerSeedsItsWorldFromIt) {
    const auto* b = built();
    ASSERT_NE(b, nullptr);
    const fs::path server = fs::path(QUORVEL_BINARY_DIR) / "gameserver" / "quorvel-server";
    // The server is a separate target that may not have been built; the test is then skipped
    // rather than failed.
    if (!fs::exists(server)) GTEST_SKIP() << "no quorvel-server built in this build folder";
    const fs::path db = fs::temp_directory_path() / ("content-seed-" + std::to_string(::getpid()) + ".db");
    const std::string cmd = "'" + server.string() + "' admin --db '" + db.string() + "' seed --content '" +
                            b->out.string() + "' >/dev/null 2>&1";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    // SQLite can leave "-wal" and "-shm" files next to a database. fs::remove returns false for a
    // file that is not there, so absent ones do no harm.
    for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(db.string() + suffix);
}

} // namespace
