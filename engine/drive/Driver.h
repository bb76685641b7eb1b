// The action-script driver for headless runs and end-to-end tests: one action a line,
// run after a frame has been drawn and shown (its end); answers are JSON lines on the output.
//
//   press NAME | type NAME TEXT | slide NAME VALUE | back | touch X Y | release
//   key NAME (Enter, Space, Escape, Tab, Shift+Tab, Up, Down, Left, Right, PageUp, PageDown,
//             Home, End, F11, Alt+Enter, Menu = the right click) | wheel up|down [STEPS]
//   wait SECONDS | until NAME shown|hidden [SECONDS] | print NAME | param NAME ID
//   pref KEY | scene | shot FILE | said | quit
//
// `said` prints every utterance the speech device began, oldest first, with its voice and
// whether it was cut.
// `key` and `wheel` go through the input queue like a window's keyboard and wheel (at the
// pointer's last position); full screen is the window's own and does nothing headless.
//
// A refused action prints {"refused":…,"why":…} and the run goes on; a malformed one ends
// the run with status 2; the end of the script ends it with status 0.
#pragma once
#include "engine/core/Task.h"
#include "engine/scene/World.h"

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace engine::drive {

class Driver : public TaskOwner {
public:
    using PrefReader = std::function<std::optional<std::string>(const std::string& key)>;

    Driver(scene::World& world, std::vector<std::string> lines, std::ostream& out, PrefReader prefs);
    // Starts running the script (from the frame loop's tasks).
    void start();
    bool finished() const { return m_finished; }
    int exitStatus() const { return m_status; }

    static std::vector<std::string> splitLines(const std::string& text);

private:
    // One script line while it runs: its number, its text for messages, the words after the verb.
    struct Step {
        std::size_t lineNo;
        std::string action;
        std::string_view rest;
    };
    // What the run does after an action: the next line at once, after a frame, after real
    // seconds, once a condition holds (or its seconds are over), or it ends.
    struct After {
        enum class Kind { Next, Frame, RealSeconds, Until, End } kind = Kind::Next;
        double seconds = 0;
        std::function<bool()> holds;
        std::function<void()> timedOut;
        static After next() { return {}; }
        static After frame() { return {Kind::Frame}; }
        static After end() { return {Kind::End}; }
    };
    struct Action {
        std::string_view verb;
        After (Driver::*run)(Step&);
    };
    static const Action* findAction(std::string_view verb);

    After press(Step& step);
    After type(Step& step);
    After slide(Step& step);
    After print(Step& step);
    After param(Step& step);
    After back(Step& step);
    After key(Step& step);
    After wheel(Step& step);
    After touch(Step& step);
    After release(Step& step);
    After wait(Step& step);
    After until(Step& step);
    After pref(Step& step);
    After scene(Step& step);
    After said(Step& step);
    After shot(Step& step);
    After quit(Step& step);

    // A line that cannot run: logged, and the run ends with status 2.
    After malformed(const Step& step, const std::string& why);
    // An action that cannot be done now: reported, and the run goes on.
    After refused(const Step& step, const std::string& why);
    // The node the next word names (null when none does); the word in name.
    scene::Node* named(Step& step, std::string& name);
    // The node's widget of type W when the node is shown and the widget can be used; else
    // null, refused with the reason (what the node is not: "a slider").
    template <class W> W* usable(const Step& step, scene::Node& n, const std::string& name, const char* what);

    Task run();
    void finish(int status);
    void refuse(const std::string& action, const std::string& why);
    void emit(const std::string& jsonLine);
    std::string describe(scene::Node& node) const;

    scene::World& m_world;
    std::vector<std::string> m_lines;
    std::ostream& m_out;
    PrefReader m_prefs;
    bool m_finished = false;
    int m_status = 0;
};

} // namespace engine::drive
