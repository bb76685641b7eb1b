#include "engine/drive/Driver.h"

#include "engine/core/Log.h"
#include "engine/scene/AudioPlayer.h"
#include "engine/scene/ParameterSource.h"
#include "engine/scene/Widgets.h"
#include "engine/speech/Speech.h"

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

// ---- the actions ---------------------------------------------------------------------------

const Driver::Action* Driver::findAction(std::string_view verb) {
    // One row an action, as the script names it.
    static const Action actions[] = {
        {"press", &Driver::press}, {"type", &Driver::type},       {"slide", &Driver::slide}, {"print", &Driver::print},
        {"param", &Driver::param}, {"back", &Driver::back},       {"key", &Driver::key},     {"wheel", &Driver::wheel},
        {"touch", &Driver::touch}, {"release", &Driver::release}, {"wait", &Driver::wait},   {"until", &Driver::until},
        {"pref", &Driver::pref},   {"scene", &Driver::scene},     {"shot", &Driver::shot},   {"said", &Driver::said},
        {"quit", &Driver::quit},
    };
    for (const Action& a : actions)
        if (a.verb == verb) return &a;
    return nullptr;
}

Driver::After Driver::malformed(const Step& step, const std::string& why) {
    logError("drive line " + std::to_string(step.lineNo + 1) + ": " + why + ": " + step.action);
    std::cerr << "drive: line " << step.lineNo + 1 << ": " << why << ": " << step.action << '\n';
    finish(2);
    return After::end();
}

Node* Driver::named(Step& step, std::string& name) {
    name = std::string(word(step.rest));
    return name.empty() ? nullptr : m_world.scenes().find(name);
}

template <class W> W* Driver::usable(const Step& step, Node& n, const std::string& name, const char* what) {
    W* w = n.get<W>();
    if (!n.shown()) refuse(step.action, name + " is hidden");
    else if (!w) refuse(step.action, name + " is not " + what);
    else if (!w->interactable) refuse(step.action, name + " is not interactable");
    else return w;
    return nullptr;
}

// A tap, a typed text or a slide is one frame of input: the scene reacts before the next action.
Driver::After Driver::press(Step& step) {
    std::string name;
    Node* n = named(step, name);
    if (name.empty()) return malformed(step, "a node name is missing");
    if (!n) return refused(step, "no node named " + name);
    if (!n->shown()) {
        refuse(step.action, name + " is hidden");
    } else if (auto* b = n->get<Button>()) {
        if (!b->interactable) refuse(step.action, name + " is not interactable");
        else b->click();
    } else if (auto* t = n->get<Toggle>()) {
        if (!t->interactable) refuse(step.action, name + " is not interactable");
        else t->setIsOn(!t->isOn());
    } else if (auto* f = n->get<InputField>()) {
        if (!f->interactable) refuse(step.action, name + " is not interactable");
        else f->focused = true;
    } else if (!n->get<Slider>()) {
        refuse(step.action, name + " is not pressable");
    }
    return After::frame();
}

Driver::After Driver::type(Step& step) {
    std::string name;
    Node* n = named(step, name);
    if (name.empty()) return malformed(step, "a node name is missing");
    if (!n) return refused(step, "no node named " + name);
    if (auto* f = usable<InputField>(step, *n, name, "an input field")) {
        f->setText(std::string(step.rest));
        f->onEndEdit.fire(f->text());
    }
    return After::frame();
}

Driver::After Driver::slide(Step& step) {
    std::string name(word(step.rest));
    if (name.empty()) return malformed(step, "a node name is missing");
    if (step.rest.empty()) return malformed(step, "an argument is missing");
    std::optional<double> to = number(step.rest);
    if (!to) return malformed(step, "the value is not a number");
    Node* n = m_world.scenes().find(name);
    if (!n) return refused(step, "no node named " + name);
    if (auto* s = usable<Slider>(step, *n, name, "a slider")) {
        s->setValue(float(*to));
        s->onPointerUp.fire();
    }
    return After::frame();
}

Driver::After Driver::print(Step& step) {
    std::string name;
    Node* n = named(step, name);
    if (name.empty()) return malformed(step, "a node name is missing");
    if (!n) return refused(step, "no node named " + name);
    emit(describe(*n));
    return After::next();
}

Driver::After Driver::param(Step& step) {
    std::string name(word(step.rest));
    if (name.empty()) return malformed(step, "a node name is missing");
    std::string id(step.rest);
    if (id.empty()) return malformed(step, "an argument is missing");
    Node* n = m_world.scenes().find(name);
    if (!n) return refused(step, "no node named " + name);
    ParameterSource* p = n->get<ParameterSource>();
    std::optional<float> v = p ? p->parameterValue(id) : std::nullopt;
    if (!p) refuse(step.action, name + " is not a model");
    else if (!v) refuse(step.action, "no parameter " + id);
    else emit(dump(json{{"node", name}, {"param", id}, {"value", *v}}));
    return After::next();
}

Driver::After Driver::back(Step&) {
    m_world.input().push({InputEvent::Kind::Back});
    return After::frame();
}

Driver::After Driver::key(Step& step) {
    std::string name(word(step.rest));
    auto k = parseKeyPress(name);
    if (!k) return malformed(step, "unknown key " + name);
    m_world.input().pushKey(*k);
    return After::frame();
}

Driver::After Driver::wheel(Step& step) {
    std::string way(word(step.rest));
    std::string_view stepsText = word(step.rest);
    auto steps = stepsText.empty() ? std::optional<double>(1) : number(stepsText);
    if ((way != "up" && way != "down") || !steps || *steps <= 0) return malformed(step, "wheel needs up|down [STEPS]");
    m_world.input().pushWheel(float(way == "up" ? -*steps : *steps));
    return After::frame();
}

Driver::After Driver::touch(Step& step) {
    auto x = number(word(step.rest)), y = number(word(step.rest));
    if (!x || !y) return malformed(step, "touch needs X Y between 0 and 1");
    Vec2 view = m_world.scenes().view();
    m_world.input().push({InputEvent::Kind::PointerDown, Vec2{float(*x) * view.x, float(*y) * view.y}});
    return After::frame();
}

Driver::After Driver::release(Step&) {
    m_world.input().push({InputEvent::Kind::PointerUp, m_world.input().pointerPosition()});
    return After::frame();
}

Driver::After Driver::wait(Step& step) {
    auto s = number(word(step.rest));
    if (!s || *s < 0) return malformed(step, "wait needs seconds");
    After after;
    after.kind = After::Kind::RealSeconds;
    after.seconds = *s;
    return after;
}

Driver::After Driver::until(Step& step) {
    std::string name(word(step.rest));
    std::string state(word(step.rest));
    std::string_view limitText = word(step.rest);
    auto limit = limitText.empty() ? std::optional<double>(10.0) : number(limitText);
    if (name.empty() || (state != "shown" && state != "hidden") || !limit)
        return malformed(step, "until needs NAME shown|hidden [SECONDS]");
    bool wantShown = state == "shown";
    SceneManager& scenes = m_world.scenes();
    After after;
    after.kind = After::Kind::Until;
    after.seconds = *limit;
    // A node that was there and went (its scene ended) counts as hidden; a name that never
    // named a node holds neither way.
    after.holds = [&scenes, name, wantShown, seen = false]() mutable {
        Node* n = scenes.find(name);
        seen = seen || n;
        return wantShown ? (n && n->shown()) : (n ? !n->shown() : seen);
    };
    after.timedOut = [this, &scenes, name, action = step.action] {
        refuse(action, scenes.find(name) ? "timed out" : "no node named " + name);
    };
    return after;
}

Driver::After Driver::pref(Step& step) {
    std::string key(word(step.rest));
    if (key.empty()) return malformed(step, "pref needs a key");
    auto v = m_prefs ? m_prefs(key) : std::nullopt;
    emit(dump(json{{"pref", key}, {"value", v ? json(*v) : json(nullptr)}}));
    return After::next();
}

Driver::After Driver::scene(Step&) {
    emit(dump(json{{"scene", m_world.scenes().sceneName()}}));
    return After::next();
}

Driver::After Driver::said(Step&) {
    json all = json::array();
    if (auto* speech = speech::SpeechDevice::currentOrNull())
        for (const speech::Spoken& s : speech->spoken())
            all.push_back({{"text", s.utterance.text},
                           {"language", s.utterance.voice.language},
                           {"pitch", s.utterance.voice.pitch},
                           {"rate", s.utterance.voice.rate},
                           {"cut", s.cut}});
    emit(dump(json{{"said", all}}));
    return After::next();
}

Driver::After Driver::shot(Step& step) {
    std::string file(step.rest);
    if (file.empty()) return malformed(step, "shot needs a file");
    std::string why;
    if (!m_world.renderer()) refuse(step.action, "no renderer");
    else if (!m_world.renderer()->screenshot(m_world.scenes(), file, why)) refuse(step.action, why);
    return After::next();
}

Driver::After Driver::quit(Step&) {
    finish(0);
    return After::end();
}

Driver::After Driver::refused(const Step& step, const std::string& why) {
    refuse(step.action, why);
    return After::next();
}

// ---- the run ---------------------------------------------------------------------------------

// Actions run once a frame has been drawn and shown, so an answer describes what is on the
// screen at that moment, and a condition that holds is seen in the frame that shows it.
Task Driver::run() {
    // Let the first scene start (and show its first frame) before the first action.
    co_await endOfFrame();
    for (std::size_t lineNo = 0; lineNo < m_lines.size(); ++lineNo) {
        std::string line = m_lines[lineNo];
        if (auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
        Step step{lineNo, {}, line};
        std::string_view verb = word(step.rest);
        if (verb.empty()) continue;
        step.action = line.substr(line.find_first_not_of(" \t"));
        while (!step.action.empty() && (step.action.back() == ' ' || step.action.back() == '\t'))
            step.action.pop_back();

        const Action* action = findAction(verb);
        After after = action ? (this->*action->run)(step) : malformed(step, "unknown action");
        switch (after.kind) {
        case After::Kind::Next: break;
        case After::Kind::Frame:
            co_await nextFrame();
            co_await endOfFrame();
            break;
        case After::Kind::RealSeconds:
            co_await waitRealSeconds(after.seconds);
            co_await endOfFrame();
            break;
        case After::Kind::Until: {
            double end = m_world.clock().realTime() + after.seconds;
            while (!after.holds() && m_world.clock().realTime() < end) {
                co_await nextFrame();
                co_await endOfFrame();
            }
            if (!after.holds()) after.timedOut();
            break;
        }
        case After::Kind::End: co_return;
        }
    }
    finish(0);
}

} // namespace engine::drive
