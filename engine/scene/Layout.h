// Layout files: a scene as JSON, a tree of named nodes with their widgets and controllers.
//
// { "scene": "Story", "view": [720, 1280], "include": ["Persistent"],
//   "nodes": [ { "name": "ScriptBox",
//                "rect": { "anchorMin": [0,1], "anchorMax": [1,1], "pivot": [0.5,1],
//                          "pos": [0,-40], "size": [-40, 300], "scale": [1,1], "rotation": 0 },
//                "stretch": true,            // shorthand: anchors 0..1, size 0 (fills the parent)
//                "shown": true, "color": "#ffffffff", "order": 0, "persistent": false,
//                "image": { "sprite": "box", "fill": "horizontal", "fillAmount": 1, "raycast": true },
//                "panel": {},                // an image without a picture
//                "label": { "text": "", "size": 28, "bold": false, "rich": true, "wrap": true,
//                           "align": "left|center|right|top|topleft|…", "lineSpacing": 1 },
//                "button": { "onClick": ["GetScript.TouchScript"], "interactable": true },
//                "toggle": { "isOn": false, "group": "", "onValueChanged": [] },
//                "slider": { "min": 0, "max": 1, "value": 0, "whole": false,
//                            "onValueChanged": [], "onPointerUp": [] },
//                "input": { "text": "", "placeholder": "", "limit": 0, "onEndEdit": [] },
//                "scroll": { "content": "Content" },
//                "audio": { "clip": "press1", "loop": false, "volume": 1 },
//                "controllers": ["GetScript", {"class": "Shot", "fields": {"folder": "x", "hide": ["a"]}}],
//                "parent": "topBar",         // top level only: joins that node of the scene
//                "children": [ … ] } ] }
//
// A node marked "persistent" at the top level survives scene changes; when a persistent node
// of that name exists already, the new copy is dropped.
#pragma once
#include "engine/media/Image.h"
#include "engine/scene/Controller.h"
#include "engine/scene/Node.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace engine::scene {

struct ControllerSpec {
    Node* node = nullptr;
    std::string className;
    std::vector<std::pair<std::string, FieldValue>> fields; // set before it is created
};

struct BuiltLayout {
    std::string scene;
    Vec2 view{720, 1280};
    std::vector<std::unique_ptr<Node>> nodes; // top level, in file order
    std::vector<bool> persistent;             // per top-level node
    std::vector<ControllerSpec> controllers;  // to create, in tree order
    std::vector<std::string> parents;         // per top-level node: the node it joins ("" none)
    std::vector<std::string> includes;        // other layouts whose nodes join this one
};

// Builds the nodes of a layout. Returns false with a message for text that is not a layout;
// unknown members are ignored, bad values fall back to defaults with a warning.
bool buildLayout(const std::string& jsonText, BuiltLayout& out, std::string& error);

// Built-in pictures by name (app/sprites/NAME.png), loaded once.
class SpriteLibrary {
public:
    static void setFolder(std::string folder);
    // The picture; for a missing file a sprite with the name and no texture (logged once).
    static std::shared_ptr<const media::Sprite> get(const std::string& name);
    static void clear();
};

} // namespace engine::scene
