/*
 * Plays a script of one-line actions against a running world and writes the answers as one JSON
 * object per line. start() launches the coroutine run(), which takes the lines in order and gives
 * the scene a frame after each simulated input. An action the scene cannot carry out is reported
 * by refuse() and the script goes on; a line that cannot be understood ends the run with status 2.
 * Both endings pass through finish(), which stores the status and stops the world's loop.
 */
#include "engine/drive/Driver.h"

#include "engine/core/Log.h"
#include "engine/scene/AudioPlayer.h"
#include "engine/scene/ParameterSource.h"
#include "engine/scene/Widgets.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <iostream>
#include <sstream>

namespace engine::drive {

using json = nlohmann::ordered_json;
using namespace engine::scene;

namespace {

// Splits off the first word; returns the rest with leading spaces removed.
std::string_view word(std::string_view& rest) {
    // From "press  Play now" this returns "press" and leaves "Play now". The result points into
    // the caller's text, which must outlive it.
    std::size_t start = rest.find_first_not_of(" \t");
    if (start == std::string_view::npos) {
        rest = {};
        return {};
    }
    std::size_t end = rest.find_first_of(" \t", start);
    std::string_view w = rest.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end);
    std::size_t next = rest.find_first_not_of(" \t");
    rest = next == std::string_view::npos ? std::string_view{} : rest.substr(next);
    return w;
}

// The whole text must be a number: "1.5" gives 1.5, "1.5s" gives nothing. std::stod throws on text
// without a number and on values out of range; both become an empty result.
std::optional<double> number(std::string_view s) {
    if (s.empty()) return std::nullopt;
    try {
        std::size_t used = 0;
        double v = std::stod(std::string(s), &used);
        if (used != s.size()) return std::nullopt;
        return v;
    } catch (...) {
        return std::nullopt;
    }
}

// Indent -1 keeps the object on one line, as the output format needs. Invalid UTF-8 in a name or
// text is replaced, where the default handler would throw.
std::string dump(const json& j) { return j.dump(-1, ' ', false, json::error_handler_t::replace); }

// Skips the node itself and keeps the first label in visiting order; the visit still runs to its
// end.
Label* firstLabelBelow(Node& n) {
    Label* found = nullptr;
    n.visit([&](Node& c) {
        if (!found && &c != &n) found = c.get<Label>();
    });
    return found;
}

} // namespace

Driver::Driver(World& world, std::vector<std::string> lines, std::ostream& out, PrefReader prefs)
    : m_world(world), m_lines(std::move(lines)), m_out(out), m_prefs(std::move(prefs)) {}

// Empty lines are kept so that the line numbers in error messages match the script. A '\r' left
// from a Windows line end is dropped.
std::vector<std::string> Driver::splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

void Driver::start() { startTask(run()); }

// This does not leave run(): the coroutine has to return by itself after calling it.
void Driver::finish(int status) {
    m_finished = true;
    m_status = status;
    m_world.loop().quit();
}

// Flushed line by line, so a program reading the output through a pipe gets each answer at once.
void Driver::emit(const std::string& jsonLine) {
    m_out << jsonLine << '\n';
    m_out.flush();
}

void Driver::refuse(const std::string& action, const std::string& why) {
    emit(dump(json{{"refused", action}, {"why", why}}));
}

// Every key is written for every node, with null where no component supplies a value. Later
// components override earlier ones, so the order of these blocks matters: a label on the node
// itself has the last word on the text.
std::string Driver::describe(Node& n) const {
    json j;
    j["node"] = n.name;
    j["shown"] = n.shown();
    json interactable = nullptr, text = nullptr, value = nullptr, sprite = nullptr;
    json clip = nullptr, volume = nullptr, playing = nullptr;
    if (auto* b = n.get<Button>()) {
        interactable = b->interactable;
        // A button's caption often sits on a child node, so the first label below serves when the
        // node has none.
        if (auto* l = n.get<Label>() ? n.get<Label>() : firstLabelBelow(n)) text = l->text;
    }
    if (auto* t = n.get<Toggle>()) {
        interactable = t->interactable;
        value = t->isOn();
    }
    if (auto* s = n.get<Slider>()) {
        interactable = s->interactable;
        value = s->value();
    }
    if (auto* f = n.get<InputField>()) {
        interactable = f->interactable;
        text = f->text();
    }
    if (auto* l = n.get<Label>()) text = l->text;
    if (auto* i = n.get<Image>()) {
        if (i->sprite) sprite = i->sprite->name;
        // The fill amount is only a fallback: a toggle's or slider's own value stays.
        if (value.is_null()) value = i->fillAmount;
    }
    if (auto* a = n.get<AudioPlayer>()) {
        if (a->clip) clip = a->clip->name;
        // A sound that is playing takes the place of the assigned clip's name; an empty name means
        // silence.
        std::string now = a->playingName();
        if (!now.empty()) clip = now;
        volume = a->volume();
        playing = !now.empty();
    }
    json children = json::array();
    for (auto& c : n.children()) children.push_back(c->name);
    j["interactable"] = interactable;
    j["text"] = text;
    j["value"] = value;
    j["sprite"] = sprite;
    j["clip"] = clip;
    j["volume"] = volume;
    j["playing"] = playing;
    j["children"] = children;
    return dump(j);
}

Task Driver::run() {
    // Let the first scene start before the first action.
    co_await nextFrame();
    SceneManager& scenes = m_world.scenes();
    for (std::size_t lineNo = 0; lineNo < m_lines.size(); ++lineNo) {
        std::string line = m_lines[lineNo];
        // Everything from the first '#' is dropped, wherever it stands, so no argument can contain
        // one. This must come before the views into the line are made.
        if (auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
        std::string_view rest = line;
        std::string_view verb = word(rest);
        if (verb.empty()) continue;
        std::string action(line.substr(line.find_first_not_of(" \t")));
        while (!action.empty() && (action.back() == ' ' || action.back() == '\t')) action.pop_back();
        // Goes to the log and the error stream, not to the JSON output. It ends the run but not
        // the coroutine, so each use is followed by co_return.
        auto malformed = [&](const std::string& why) {
            logError("drive line " + std::to_string(lineNo + 1) + ": " + why + ": " + action);
            std::cerr << "drive: line " << lineNo + 1 << ": " << why << ": " << action << '\n';
            finish(2);
        };

        // These verbs share the node name as first word. Their syntax is checked before the node
        // is looked up, so a broken line ends the run even when the node is missing.
        if (verb == "press" || verb == "print" || verb == "type" || verb == "slide" || verb == "param") {
            std::string name(word(rest));
            if (name.empty()) {
                malformed("a node name is missing");
                co_return;
            }
            std::string argument(rest);
            if ((verb == "slide" || verb == "param") && argument.empty()) {
                malformed("an argument is missing");
                co_return;
            }
            std::optional<double> slideTo;
            if (verb == "slide" && !(slideTo = number(argument))) {
                malformed("the value is not a number");
                co_return;
            }
            // Looked up afresh for each line, since the scene may have changed during the frames
            // in between.
            Node* n = scenes.find(name);
            if (!n) {
                refuse(action, "no node named " + name);
                continue;
            }
            // print and param only read, so they work on hidden nodes too; the branches after them
            // require a shown one.
            if (verb == "print") {
                emit(describe(*n));
            } else if (verb == "param") {
                ParameterSource* p = n->get<ParameterSource>();
                std::optional<float> v = p ? p->parameterValue(argument) : std::nullopt;
                if (!p) refuse(action, name + " is not a model");
                else if (!v) refuse(action, "no parameter " + argument);
                else emit(dump(json{{"node", name}, {"param", argument}, {"value", *v}}));
            } else if (!n->shown()) {
                refuse(action, name + " is hidden");
            } else if (verb == "press") {
                // The first component found decides, so a node with both a button and a toggle is
                // clicked, not switched.
                if (auto* b = n->get<Button>()) {
                    if (!b->interactable) refuse(action, name + " is not interactable");
                    else b->click();
                } else if (auto* t = n->get<Toggle>()) {
                    if (!t->interactable) refuse(action, name + " is not interactable");
                    else t->setIsOn(!t->isOn());
                } else if (auto* f = n->get<InputField>()) {
                    if (!f->interactable) refuse(action, name + " is not interactable");
                    else f->focused = true;
                } else if (!n->get<Slider>()) {
                    // A slider accepts a press without any change, so the script is not refused
                    // there.
                    refuse(action, name + " is not pressable");
                }
            } else if (verb == "type") {
                // The field need not be focused first, and a line without text sets it to an empty
                // string.
                auto* f = n->get<InputField>();
                if (!f) refuse(action, name + " is not an input field");
                else if (!f->interactable) refuse(action, name + " is not interactable");
                else {
                    f->setText(argument);
                    // Listeners get the text read back from the field, which need not equal what
                    // was typed.
                    f->onEndEdit.fire(f->text());
                }
            } else if (verb == "slide") {
                auto* s = n->get<Slider>();
                if (!s) refuse(action, name + " is not a slider");
                else if (!s->interactable) refuse(action, name + " is not interactable");
                else {
                    // The value is set before the release fires, so a listener on the release
                    // finds the new one.
                    s->setValue(float(*slideTo));
                    s->onPointerUp.fire();
                }
            }
            // A tap, a typed text or a slide is one frame of input: let the scene react.
            if (verb == "press" || verb == "type" || verb == "slide") co_await nextFrame();
        } else if (verb == "back") {
            m_world.input().push({InputEvent::Kind::Back});
            co_await nextFrame();
        } else if (verb == "touch") {
            // The two declarators are evaluated left to right, so X takes the first word and Y the
            // second.
            auto x = number(word(rest)), y = number(word(rest));
            if (!x || !y) {
                malformed("touch needs X Y between 0 and 1");
                co_return;
            }
            // Positions are fractions of the view: in a view of 1920 by 1080, "touch 0.5 0.25"
            // presses at (960, 270). The pointer stays down until a release line, also across
            // waits.
            Vec2 view = scenes.view();
            m_world.input().push({InputEvent::Kind::PointerDown, Vec2{float(*x) * view.x, float(*y) * view.y}});
            co_await nextFrame();
        } else if (verb == "release") {
            // Lets go wherever the pointer is now, so release takes no position.
            m_world.input().push({InputEvent::Kind::PointerUp, m_world.input().pointerPosition()});
            co_await nextFrame();
        } else if (verb == "wait") {
            auto s = number(word(rest));
            if (!s || *s < 0) {
                malformed("wait needs seconds");
                co_return;
            }
            co_await waitRealSeconds(*s);
        } else if (verb == "until") {
            std::string name(word(rest));
            std::string state(word(rest));
            std::string_view limitText = word(rest);
            // Without a number the limit is 10 seconds; one that cannot be read is malformed and
            // does not fall back to 10.
            auto limit = limitText.empty() ? std::optional<double>(10.0) : number(limitText);
            if (name.empty() || (state != "shown" && state != "hidden") || !limit) {
                malformed("until needs NAME shown|hidden [SECONDS]");
                co_return;
            }
            bool wantShown = state == "shown";
            // A node that was there and went (its scene ended) counts as hidden; a name that
            // never named a node holds neither way.
            bool seen = false;
            // Each call also updates seen, so a node that appears and goes between two frames'
            // checks is missed.
            auto holds = [&] {
                Node* n = scenes.find(name);
                seen = seen || n;
                return wantShown ? (n && n->shown()) : (n ? !n->shown() : seen);
            };
            // The state is tested before the time, so one that already holds costs no frame, and a
            // limit of 0 still gets its check.
            double end = m_world.clock().realTime() + *limit;
            while (!holds() && m_world.clock().realTime() < end) co_await nextFrame();
            if (!holds()) refuse(action, scenes.find(name) ? "timed out" : "no node named " + name);
        } else if (verb == "pref") {
            std::string key(word(rest));
            if (key.empty()) {
                malformed("pref needs a key");
                co_return;
            }
            // An unknown key and a driver without a reader both print null.
            auto v = m_prefs ? m_prefs(key) : std::nullopt;
            emit(dump(json{{"pref", key}, {"value", v ? json(*v) : json(nullptr)}}));
        } else if (verb == "scene") {
            emit(dump(json{{"scene", scenes.sceneName()}}));
        } else if (verb == "shot") {
            // Takes the rest of the line, so the file name may contain spaces.
            std::string file(rest);
            if (file.empty()) {
                malformed("shot needs a file");
                co_return;
            }
            std::string why;
            if (!m_world.renderer()) refuse(action, "no renderer");
            else if (!m_world.renderer()->screenshot(scenes, file, why)) refuse(action, why);
        } else if (verb == "quit") {
            // The remaining lines are not run.
            finish(0);
            co_return;
        } else {
            malformed("unknown action");
            co_return;
        }
    }
    // Refused actions do not count against the status: a script that reaches its end gives 0, and
    // only the JSON lines tell of them.
    finish(0);
}

} // namespace engine::drive
