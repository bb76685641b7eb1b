/*
 * A JSON layout becomes a tree of nodes with their widgets, and pictures are loaded by name from a
 * folder. buildLayout checks the document and hands each top-level entry to buildNode, which adds
 * the widgets the entry names and calls itself for the children. Controllers are not created here:
 * their class names and field values are collected in the result beside the node they belong to.
 * Pictures come from SpriteLibrary, which keeps each one it has loaded until the folder changes or
 * clear is called.
 */
#include "engine/scene/Layout.h"
#include "engine/core/Json.h"

#include "engine/core/Log.h"
#include "engine/media/audio/Audio.h"
#include "engine/scene/AudioPlayer.h"
#include "engine/scene/Widgets.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <unordered_map>

namespace engine::scene {

using nlohmann::json;

namespace {

// Missing keys arrive here as JSON null and so keep the fallback. A pair is taken whole or not at
// all: [10] or ["a", 2] changes nothing.
Vec2 vec(const json& j, Vec2 fallback) {
    if (j.is_array() && j.size() == 2 && j[0].is_number() && j[1].is_number())
        return Vec2{j[0].get<float>(), j[1].get<float>()};
    return fallback;
}

// A missing key is normal and silent; a value of the wrong type is logged. On JSON that is not an
// object, find gives end(), so "button": true builds a button with the defaults.
template <class T> T value(const json& obj, const char* key, T fallback) {
    auto it = obj.find(key);
    if (it == obj.end()) return fallback;
    try {
        return it->get<T>();
    } catch (const std::exception&) {
        logWarning(std::string("layout: bad value for ") + key);
        return fallback;
    }
}

void readBindings(const json& obj, const char* key, Event& event) {
    auto it = obj.find(key);
    if (it == obj.end()) return;
    if (!it->is_array()) {
        logWarning(std::string("layout: ") + key + " is not a list");
        return;
    }
    for (auto& b : *it) {
        // An entry that is not text is treated like text that does not parse: logged and skipped,
        // while the rest of the list still counts.
        auto parsed = b.is_string() ? Binding::parse(b.get<std::string>()) : std::nullopt;
        if (parsed) event.bindings.push_back(*parsed);
        else logWarning("layout: bad binding " + b.dump());
    }
}

Label::Align alignOf(const std::string& s) {
    static const std::unordered_map<std::string, Label::Align> table = {
        {"topleft", Label::Align::TopLeft},        {"top", Label::Align::Top},
        {"topright", Label::Align::TopRight},      {"left", Label::Align::Left},
        {"center", Label::Align::Center},          {"right", Label::Align::Right},
        {"bottomleft", Label::Align::BottomLeft},  {"bottom", Label::Align::Bottom},
        {"bottomright", Label::Align::BottomRight}};
    auto it = table.find(s);
    return it == table.end() ? Label::Align::TopLeft : it->second;
}

std::vector<std::pair<std::string, FieldValue>> fieldsOf(const json& fields) {
    std::vector<std::pair<std::string, FieldValue>> out;
    if (!fields.is_object()) {
        logWarning("layout: controller fields are not an object");
        return out;
    }
    for (auto& [name, v] : fields.items()) {
        // The kinds match the alternatives of FieldValue. Whole numbers are stored as double too,
        // because assignField looks for a double and casts it to the field's type. An empty list
        // passes as an empty list of names.
        if (v.is_string()) out.emplace_back(name, v.get<std::string>());
        else if (v.is_boolean()) out.emplace_back(name, v.get<bool>());
        else if (v.is_number()) out.emplace_back(name, v.get<double>());
        else if (v.is_array() && std::all_of(v.begin(), v.end(), [](const json& e) { return e.is_string(); }))
            out.emplace_back(name, v.get<std::vector<std::string>>());
        else logWarning("layout: bad value for the field " + name);
    }
    return out;
}

// Controllers are collected depth first, a node's own before its children's. Their node pointers
// stay good when the unique_ptr is moved into its parent or the result, since the node itself
// stays where it was allocated.
std::unique_ptr<Node> buildNode(const json& j, BuiltLayout& out) {
    auto node = std::make_unique<Node>(value<std::string>(j, "name", "node"));
    Node& n = *node;
    if (auto r = j.find("rect"); r != j.end() && r->is_object()) {
        n.rect.anchorMin = vec(r->value("anchorMin", json()), n.rect.anchorMin);
        n.rect.anchorMax = vec(r->value("anchorMax", json()), n.rect.anchorMax);
        // The short form sets both corners and, being read last, wins over anchorMin and
        // anchorMax.
        if (r->contains("anchor")) n.rect.anchorMin = n.rect.anchorMax = vec((*r)["anchor"], n.rect.anchorMin);
        n.rect.pivot = vec(r->value("pivot", json()), n.rect.pivot);
        n.rect.position = vec(r->value("pos", json()), n.rect.position);
        n.rect.size = vec(r->value("size", json()), n.rect.size);
        n.rect.scale = vec(r->value("scale", json()), n.rect.scale);
        n.rect.rotation = value<float>(*r, "rotation", 0);
    }
    if (value<bool>(j, "stretch", false)) {
        n.rect.anchorMin = {0, 0};
        n.rect.anchorMax = {1, 1};
        // Read again because a stretched node without a size gets 0, 0 here instead of the node's
        // own default.
        n.rect.size = vec(j.value("rect", json::object()).value("size", json()), Vec2{0, 0});
    }
    n.setShown(value<bool>(j, "shown", true));
    n.color = Color::parse(value<std::string>(j, "color", ""), Color{});
    n.sortingOrder = value<int>(j, "order", 0);

    if (auto it = j.find("image"); it != j.end() || j.contains("panel")) {
        // "image" wins when both are given. The lookup of "panel" relies on the condition above:
        // on a const object, operator[] needs the key to exist.
        const json& o = it != j.end() ? *it : j["panel"];
        auto& img = n.add<Image>();
        std::string sprite = value<std::string>(o, "sprite", "");
        // Without a name the sprite stays unset; the library would answer with a blank picture
        // instead.
        if (!sprite.empty()) img.sprite = SpriteLibrary::get(sprite);
        std::string fill = value<std::string>(o, "fill", "");
        img.fill = fill == "horizontal" ? Image::Fill::Horizontal
                   : fill == "vertical" ? Image::Fill::Vertical
                                        : Image::Fill::None;
        img.fillAmount = value<float>(o, "fillAmount", 1);
        img.raycastTarget = value<bool>(o, "raycast", true);
        img.preserveAspect = value<bool>(o, "preserveAspect", false);
    }
    if (auto it = j.find("label"); it != j.end()) {
        auto& l = n.add<Label>();
        l.text = value<std::string>(*it, "text", "");
        l.fontSize = value<float>(*it, "size", 28);
        l.bold = value<bool>(*it, "bold", false);
        l.richText = value<bool>(*it, "rich", true);
        l.wrap = value<bool>(*it, "wrap", true);
        l.align = alignOf(value<std::string>(*it, "align", "topleft"));
        l.lineSpacing = value<float>(*it, "lineSpacing", 1);
    }
    if (auto it = j.find("button"); it != j.end()) {
        auto& b = n.add<Button>();
        b.interactable = value<bool>(*it, "interactable", true);
        readBindings(*it, "onClick", b.onClick);
    }
    if (auto it = j.find("toggle"); it != j.end()) {
        auto& t = n.add<Toggle>();
        t.interactable = value<bool>(*it, "interactable", true);
        t.setIsOnWithoutNotify(value<bool>(*it, "isOn", false));
        t.group = value<std::string>(*it, "group", "");
        readBindings(*it, "onValueChanged", t.onValueChanged);
    }
    if (auto it = j.find("slider"); it != j.end()) {
        auto& s = n.add<Slider>();
        s.interactable = value<bool>(*it, "interactable", true);
        s.minValue = value<float>(*it, "min", 0);
        s.maxValue = value<float>(*it, "max", 1);
        s.wholeNumbers = value<bool>(*it, "whole", false);
        // The limits and the whole-number switch come first, so the value is set on a slider that
        // already has its final range.
        s.setValueWithoutNotify(value<float>(*it, "value", 0));
        readBindings(*it, "onValueChanged", s.onValueChanged);
        readBindings(*it, "onPointerUp", s.onPointerUp);
    }
    if (auto it = j.find("input"); it != j.end()) {
        auto& f = n.add<InputField>();
        f.interactable = value<bool>(*it, "interactable", true);
        f.placeholder = value<std::string>(*it, "placeholder", "");
        f.characterLimit = value<int>(*it, "limit", 0);
        f.fontSize = value<float>(*it, "size", 28);
        // Set before the bindings are read, so the initial text reaches none of them.
        f.setText(value<std::string>(*it, "text", ""));
        readBindings(*it, "onValueChanged", f.onValueChanged);
        readBindings(*it, "onEndEdit", f.onEndEdit);
    }
    if (auto it = j.find("scroll"); it != j.end()) {
        auto& s = n.add<ScrollView>();
        // Only the name is kept, as the children are not built until the end of this function.
        s.contentName = value<std::string>(*it, "content", "Content");
    }
    if (auto it = j.find("audio"); it != j.end()) {
        auto& a = n.add<AudioPlayer>();
        a.loop = value<bool>(*it, "loop", false);
        a.setVolume(value<float>(*it, "volume", 1));
    }
    if (auto it = j.find("controllers"); it != j.end() && it->is_array())
        for (auto& c : *it) {
            if (c.is_string()) out.controllers.push_back({&n, c.get<std::string>(), {}});
            else if (c.is_object() && c.contains("class") && c["class"].is_string())
                out.controllers.push_back(
                    {&n, c["class"].get<std::string>(), fieldsOf(c.value("fields", json::object()))});
            else logWarning("layout: bad controller " + c.dump());
        }
    if (auto it = j.find("children"); it != j.end() && it->is_array())
        for (auto& c : *it)
            if (c.is_object()) n.addChild(buildNode(c, out));
    return node;
}

} // namespace

// On failure only `error` is written. On success the lists in `out` are added to, not replaced, so
// a result used twice holds both layouts.
bool buildLayout(const std::string& jsonText, BuiltLayout& out, std::string& error) {
    std::string why;
    json doc = parseJson(jsonText, &why);
    if (doc.is_discarded() || !doc.is_object()) {
        // The parser's own reason is passed on unless it is the bare "not JSON"; that case and
        // valid JSON of another kind, such as [1], share one message.
        error = doc.is_discarded() && why != "not JSON" ? why : "not a JSON object";
        return false;
    }
    auto nodes = doc.find("nodes");
    if (nodes == doc.end() || !nodes->is_array()) {
        error = "no \"nodes\" list";
        return false;
    }
    out.scene = value<std::string>(doc, "scene", "");
    out.view = vec(doc.value("view", json()), out.view);
    if (auto inc = doc.find("include"); inc != doc.end() && inc->is_array())
        for (auto& i : *inc)
            if (i.is_string()) out.includes.push_back(i.get<std::string>());
    for (auto& j : *nodes) {
        if (!j.is_object()) continue;
        // nodes, persistent and parents grow together, so one index describes the same node in all
        // three; skipped entries add to none. "persistent" and "parent" are read for top-level
        // nodes only.
        out.nodes.push_back(buildNode(j, out));
        out.persistent.push_back(value<bool>(j, "persistent", false));
        out.parents.push_back(value<std::string>(j, "parent", ""));
    }
    return true;
}

// ---- built-in pictures --------------------------------------------------------------------

namespace {
std::string g_spriteFolder;
std::unordered_map<std::string, std::shared_ptr<const media::Sprite>> g_sprites;
} // namespace

// Pictures are cached by name without the folder, so the old ones must go or they would answer for
// the new folder. Widgets that hold a picture keep it through their shared pointer.
void SpriteLibrary::setFolder(std::string folder) {
    g_spriteFolder = std::move(folder);
    g_sprites.clear();
}

void SpriteLibrary::clear() { g_sprites.clear(); }

// The result is not null: a picture that can't be opened or decoded becomes a sprite with only its
// name set. That blank is cached as well, so a file added later is seen only after clear or
// setFolder.
std::shared_ptr<const media::Sprite> SpriteLibrary::get(const std::string& name) {
    if (auto it = g_sprites.find(name); it != g_sprites.end()) return it->second;
    std::shared_ptr<const media::Sprite> sprite;
    std::ifstream in(g_spriteFolder + "/" + name + ".png", std::ios::binary);
    if (in) {
        std::stringstream bytes;
        bytes << in.rdbuf();
        std::string error;
        if (auto tex = media::decodeImage(bytes.str(), name, &error)) sprite = media::spriteOf(tex, name);
        else logWarning("picture " + name + ": " + error);
    }
    if (!sprite) {
        // With no folder set, blanks are handed out without a warning.
        if (!g_spriteFolder.empty()) logWarning("no built-in picture " + name);
        auto blank = std::make_shared<media::Sprite>();
        blank->name = name;
        sprite = blank;
    }
    g_sprites[name] = sprite;
    return sprite;
}

} // namespace engine::scene
