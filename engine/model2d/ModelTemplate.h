// A parsed model template: parameters, parts with their bindings, and the settings of blink,
// breath, look-at and physics. Parsed once from its JSON (see FORMAT.md), immutable, shared
// by every instance (Model) made from it.
#pragma once
#include "engine/media/Image.h"
#include "engine/model2d/Geometry.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace engine::model2d {

// Resolves a part's picture name to its sprite; null when there is no such picture.
using PictureLookup = std::function<std::shared_ptr<const media::Sprite>(std::string_view name)>;

struct ParameterDef {
    std::string id;
    float min = 0, max = 1, defaultValue = 0;
};

enum class PartProperty : std::uint8_t { X, Y, Rotation, ScaleX, ScaleY, Opacity };

struct Binding {
    int parameter = 0;
    PartProperty property = PartProperty::Opacity;
    bool step = false;
    std::uint32_t firstKey = 0, keyCount = 0; // into ModelTemplate::keys()
};

struct PartDef {
    std::string id;
    std::string picture;                         // empty: a group without a picture
    std::shared_ptr<const media::Sprite> sprite; // set when `picture` is
    int parent = -1;                             // always lower than the part's own index
    Vec2 pivot{0.5f, 0.5f};                      // fraction of the picture, from the bottom left
    Vec2 position;
    float rotation = 0;
    Vec2 scale{1, 1};
    float opacity = 1;
    int order = 0;
    std::uint32_t firstBinding = 0, bindingCount = 0; // into ModelTemplate::bindings()
};

struct BlinkDef {
    std::vector<int> parameters;
    float minInterval = 2.5f, maxInterval = 6.0f;
    float closeTime = 0.08f, closedTime = 0.05f, openTime = 0.12f;
};

struct BreathDef {
    int parameter = 0;
    float offset = 0, amplitude = 0, period = 1;
};

struct LookAtTerm {
    int parameter = 0;
    int axis = 0; // 0: x, 1: y
    float factor = 0;
};

struct LookAtDef {
    float smoothTime = 0.2f;
    std::vector<LookAtTerm> terms;
};

struct PhysicsTerm {
    int parameter = 0;
    float scale = 1;
};

struct PhysicsChain {
    std::string id;
    float stiffness = 80, damping = 6;
    std::vector<PhysicsTerm> inputs;
    std::vector<PhysicsTerm> outputs; // one per segment, from the anchor down
};

class ModelTemplate {
public:
    static constexpr int kFormat = 1;

    // Parses a template. On failure returns null and describes the fault in *error.
    static std::shared_ptr<const ModelTemplate> parse(std::string_view json, const PictureLookup& pictures,
                                                      std::string* error = nullptr);

    const std::string& name() const { return m_name; }
    float canvasWidth() const { return m_canvasWidth; }
    float canvasHeight() const { return m_canvasHeight; }
    float pixelsPerUnit() const { return m_pixelsPerUnit; }
    Vec2 origin() const { return m_origin; }
    // Canvas pixels → model units.
    const Affine2D& canvasToModel() const { return m_canvasToModel; }

    const std::vector<ParameterDef>& parameters() const { return m_parameters; }
    // Index of a parameter id, or −1. Constant time.
    int paramIndex(std::string_view id) const { return lookup(m_paramIndex, id); }

    // Parts, parents before children (a part's index may differ from its place in the file).
    const std::vector<PartDef>& parts() const { return m_parts; }
    int partIndex(std::string_view id) const { return lookup(m_partIndex, id); }
    // Part indices in drawing order (by order, then file order).
    const std::vector<int>& drawOrder() const { return m_drawOrder; }
    const std::vector<Binding>& bindings() const { return m_bindings; }
    const std::vector<Key>& keys() const { return m_keys; }

    const BlinkDef& blink() const { return m_blink; }
    const std::vector<BreathDef>& breath() const { return m_breath; }
    const LookAtDef& lookAt() const { return m_lookAt; }
    const std::vector<PhysicsChain>& physics() const { return m_physics; }

private:
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    using Index = std::unordered_map<std::string, int, Hash, std::equal_to<>>;
    static int lookup(const Index& index, std::string_view id) {
        auto it = index.find(id);
        return it == index.end() ? -1 : it->second;
    }
    friend class TemplateReader;

    std::string m_name;
    float m_canvasWidth = 0, m_canvasHeight = 0, m_pixelsPerUnit = 100;
    Vec2 m_origin;
    Affine2D m_canvasToModel;
    std::vector<ParameterDef> m_parameters;
    Index m_paramIndex;
    std::vector<PartDef> m_parts;
    Index m_partIndex;
    std::vector<int> m_drawOrder;
    std::vector<Binding> m_bindings;
    std::vector<Key> m_keys;
    BlinkDef m_blink;
    std::vector<BreathDef> m_breath;
    LookAtDef m_lookAt;
    std::vector<PhysicsChain> m_physics;
};

} // namespace engine::model2d
