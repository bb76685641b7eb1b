// The action-script driver on a small layout: answers, refusals and exit status.
#include "engine/drive/Driver.h"
#include "engine/scene/Controller.h"
#include "tests/support/TestWorld.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <sstream>

using namespace engine;
using namespace engine::scene;
using testing_support::TestWorld;

namespace {

// The controller that the scripts act on. Its label shows what reached it: a number after Add, the
// word "back" after a back request.
class Counter : public ControllerOf<Counter> {
public:
    // The name given here is the part after the dot in the layout's "Counter.Add".
    static void describe(Operations<Counter>& ops) { ops.add("Add", &Counter::Add); }
    // The label is looked up once and kept as a pointer. Add and back use it unchecked, so they
    // rely on created having run first.
    void created() override { text = &widget<Label>("Total"); }
    void Add() {
        ++total;
        text->text = std::to_string(total);
        // Shows the prize a second later.
        callLater(1.0, [this] { nodeNamed("Prize").setShown(true); });
    }
    // Space adds, like the button; the wheel up adds too (no scroll view to take it).
    bool key(const KeyPress& k) override {
        // False means the key was not taken, so Enter and the wheel down leave the total alone.
        if (k.key != Key::Space && k.key != Key::WheelUp) return false;
        Add();
        return true;
    }
    // Only the label changes here; the total keeps its value, and a later Add would show the count
    // again.
    bool back() override {
        text->text = "back";
        return true;
    }
    Label* text = nullptr;
    int total = 0;
};

// The nodes cover the cases the scripts need: Off is a button that can't be pressed, Prize starts
// hidden, Name takes four characters, and the two nodes called Same can be told apart only by a
// path such as B/Same.
const char* kLayout = R"({
  "nodes": [ { "name": "Root", "stretch": true, "controllers": ["Counter"], "children": [
      { "name": "Total", "label": { "text": "0" } },
      { "name": "Plus", "button": { "onClick": ["Counter.Add"] }, "children": [ { "name": "T", "label": { "text": "더하기" } } ] },
      { "name": "Off", "button": { "interactable": false } },
      { "name": "Prize", "shown": false, "image": { "sprite": "star", "fillAmount": 0.5 } },
      { "name": "Volume", "slider": { "min": 0, "max": 10 } },
      { "name": "Name", "input": { "limit": 4 } },
      { "name": "A", "children": [ { "name": "Same", "label": { "text": "in A" } } ] },
      { "name": "B", "children": [ { "name": "Same", "label": { "text": "in B" } } ] }
  ] } ] })";

struct DriveRun {
    int status;
    std::vector<nlohmann::json> lines;
    std::vector<long> frames; // the frame in which each line was written
};

// The driver flushes each answer line: the frame it was written in is taken then.
class FrameStampedOutput : public std::stringbuf {
public:
    explicit FrameStampedOutput(FrameLoop& loop) : m_loop(loop) {}
    std::vector<long> frames;

private:
    // Flushing the stream ends up here, so one flush per answer gives one frame number per line.
    // The text stays in the string buffer for reading after the run.
    int sync() override {
        frames.push_back(m_loop.clock().frame());
        return 0;
    }
    FrameLoop& m_loop;
};

// Runs one script from start to end in a fresh world and returns the exit status, the parsed
// answers and their frames. Nothing carries over between two calls.
DriveRun runScript(const std::string& script, const std::function<void(TestWorld&)>& watch = {}) {
    TestWorld t;
    // The controller is registered before the layout is loaded, because the layout names it.
    ControllerRegistry::instance().add<Counter>("Counter");
    t.world.scenes().addLayout("Counter", kLayout);
    EXPECT_TRUE(t.load("Counter"));
    // The watcher gets the loaded world before the driver exists, so what it hooks into the loop
    // is in place from the first frame.
    if (watch) watch(t);
    FrameStampedOutput stamped(t.world.loop());
    std::ostream out(&stamped);
    t.prefs.setString("lang", "ko");
    // The lookup tells a missing key from a stored value: nullopt becomes null in the answer to a
    // pref action.
    drive::Driver d(t.world, drive::Driver::splitLines(script), out,
                    [&](const std::string& key) -> std::optional<std::string> {
                        if (!t.prefs.hasKey(key)) return std::nullopt;
                        return t.prefs.getString(key);
                    });
    d.start();
    // The loop runs until the driver ends it, so the status and the output are complete only after
    // this call.
    t.world.loop().run();
    DriveRun r{d.exitStatus(), {}, stamped.frames};
    // Every line must be a JSON document of its own; anything else makes parse throw and the test
    // fail.
    std::istringstream in(stamped.str());
    std::string line;
    while (std::getline(in, line)) r.lines.push_back(nlohmann::json::parse(line));
    return r;
}

} // namespace

TEST(Driver, PressPrintUntilAndSlide) {
    DriveRun r = runScript(
        "# a comment line\n"
        "press Plus\n"
        "press Plus   # twice\n"
        "print Total\n"
        "print Plus\n"
        "until Prize shown 3\n"
        "print Prize\n"
        "slide Volume 7.5\n"
        "print Volume\n"
        "type Name 가나다라마바\n"
        "print Name\n"
        "print B/Same\n"
        "pref lang\n"
        "pref missing\n"
        "scene\n");
    EXPECT_EQ(r.status, 0);
    // Only print, pref and scene answer: six prints, two prefs and one scene make nine lines. A
    // press, until, slide or type that succeeds writes nothing.
    ASSERT_EQ(r.lines.size(), 9u);
    EXPECT_EQ(r.lines[0]["text"], "2");
    EXPECT_EQ(r.lines[1]["text"], "더하기");
    EXPECT_EQ(r.lines[1]["interactable"], true);
    EXPECT_EQ(r.lines[1]["children"], nlohmann::json::array({"T"}));
    EXPECT_EQ(r.lines[2]["shown"], true);
    EXPECT_EQ(r.lines[2]["sprite"], "star");
    EXPECT_EQ(r.lines[2]["value"], 0.5);
    EXPECT_EQ(r.lines[2]["clip"], nullptr);
    EXPECT_EQ(r.lines[3]["value"], 7.5);
    // Six characters were typed and four are kept. The limit counts characters and not bytes, as
    // each of these takes three bytes in UTF-8.
    EXPECT_EQ(r.lines[4]["text"], "가나다라");
    EXPECT_EQ(r.lines[5]["text"], "in B");
    EXPECT_EQ(r.lines[6], (nlohmann::json{{"pref", "lang"}, {"value", "ko"}}));
    EXPECT_EQ(r.lines[7]["value"], nullptr);
    EXPECT_EQ(r.lines[8]["scene"], "Counter");
}

TEST(Driver, RefusalsAreLinesAndTheRunGoesOn) {
    DriveRun r = runScript(
        "press Nowhere\n"
        "press Off\n"
        "press Prize\n"
        "press Total\n"
        "until Prize shown 0.5\n"
        "shot /tmp/never.png\n"
        "press Plus\n"
        "print Total\n");
    EXPECT_EQ(r.status, 0);
    // Six refusals and the final print make seven lines. Prize is still hidden at the third
    // action, and the wait for it times out because nothing has pressed Plus yet.
    ASSERT_EQ(r.lines.size(), 7u);
    for (int i = 0; i < 6; ++i) {
        EXPECT_TRUE(r.lines[i].contains("refused")) << r.lines[i].dump();
        EXPECT_TRUE(r.lines[i].contains("why"));
    }
    EXPECT_EQ(r.lines[0]["refused"], "press Nowhere");
    EXPECT_EQ(r.lines[4]["why"], "timed out");
    // The one press that was possible still counted, so a refusal does not disturb later actions.
    EXPECT_EQ(r.lines[6]["text"], "1");
}

TEST(Driver, UntilAnUnknownNameIsRefusedEitherWay) {
    // A name that doesn't exist is not taken as hidden; otherwise a misspelt name would satisfy
    // the first wait at once.
    DriveRun r = runScript(
        "until Nowhere hidden 0.2\n"
        "until Nowhere shown 0.2\n"
        "until Prize hidden 0.2\n"
        "print Total\n");
    EXPECT_EQ(r.status, 0);
    // The third wait succeeds silently, which leaves two refusals and one print.
    ASSERT_EQ(r.lines.size(), 3u);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(r.lines[i]["why"], "no node named Nowhere") << r.lines[i].dump();
        EXPECT_TRUE(r.lines[i].contains("refused"));
    }
    EXPECT_EQ(r.lines[2]["node"], "Total"); // a hidden node that exists holds at once
}

TEST(Driver, KeysAndTheWheelGoThroughTheInputQueue) {
    DriveRun r = runScript(
        "key Space\n"
        "key Enter\n" // not taken: nothing
        "wheel up 2\n"
        "wheel down\n"
        "print Total\n"
        "key Escape\n"
        "print Total\n");
    EXPECT_EQ(r.status, 0);
    ASSERT_EQ(r.lines.size(), 2u);
    // Space adds one and "wheel up 2" adds one, so the amount does not turn into two key presses.
    EXPECT_EQ(r.lines[0]["text"], "2");
    // Escape reaches the controller through back() and not through key(), which would have refused
    // it.
    EXPECT_EQ(r.lines[1]["text"], "back");
}

TEST(Driver, MalformedActionEndsWithStatusTwo) {
    // A script that can't be understood is different from an action that is refused: the run ends
    // with status 2 and no answer. In the first script the valid print after the bad word must not
    // answer either.
    for (const char* script :
         {"jump Plus\nprint Total\n", "press\n", "slide Volume loud\n", "wait soon\n", "until Prize visible\n",
          "touch 0.5\n", "key\n", "key Banana\n", "wheel\n", "wheel sideways\n", "wheel up -1\n"}) {
        DriveRun r = runScript(script);
        EXPECT_EQ(r.status, 2) << script;
        EXPECT_TRUE(r.lines.empty()) << script;
    }
}

TEST(Driver, QuitEndsEarly) {
    DriveRun r = runScript("quit\nprint Total\n");
    EXPECT_EQ(r.status, 0);
    // The print after quit is never carried out, and ending this way still counts as success.
    EXPECT_TRUE(r.lines.empty());
}

// An answer describes the frame just drawn: the first one from the frame that was shown
// first, and a condition that a frame made true is seen in that frame, not the next.
TEST(Driver, AnswersComeInTheFrameThatShowedWhatTheyDescribe) {
    // -1 means not drawn yet. The hook stores only the first frame for each, and both variables
    // outlive the run that writes to them.
    long firstDrawn = -1, prizeDrawn = -1;
    DriveRun r = runScript(
        "print Total\n"
        "press Plus\n"
        "until Prize shown 3\n"
        "print Prize\n",
        [&](TestWorld& t) {
            t.world.loop().on(Phase::Render, [&] {
                long frame = t.world.loop().clock().frame();
                if (firstDrawn < 0) firstDrawn = frame;
                if (prizeDrawn < 0 && t.world.scenes().find("Prize")->shown()) prizeDrawn = frame;
            });
        });
    EXPECT_EQ(r.status, 0);
    ASSERT_EQ(r.frames.size(), 2u);
    EXPECT_EQ(r.lines[1]["shown"], true);
    EXPECT_EQ(r.frames[0], firstDrawn);
    // Prize appears one second after the press, so its frame must be a later one. Without this
    // check, the equality below could hold for a wait that never waited.
    EXPECT_GT(prizeDrawn, firstDrawn);
    // The wait and the print after it both finish in the frame that first drew Prize.
    EXPECT_EQ(r.frames[1], prizeDrawn);
}
