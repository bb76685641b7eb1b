// Model template parsing: checks every member, resolves ids to indices once, orders parts
// parents-first and precomputes the drawing order.
#include "engine/model2d/ModelTemplate.h"

#include "engine/model2d/JsonRead.h"

#include <algorithm>
#include <numeric>

namespace engine::model2d {

using namespace detail;

// Fills a ModelTemplate from a parsed JSON document, stopping at the first fault by throwing;
// parse() turns that into a null result and a message, so a half-filled template never gets out.
// Parameters are read before the sections that name them, because ids are resolved to indices on
// the spot. Parts are first collected in file order, then placed parents-first and stored together
// with their bindings. Bindings and curve keys go into two flat arrays shared by the whole
// template, where each part and each binding owns a consecutive run given by a first index and a
// count.
class TemplateReader {
public:
    TemplateReader(ModelTemplate& t, const PictureLookup& pictures) : m_t(t), m_pictures(pictures) {}

    void read(const Json& doc) {
        if (const Json* n = find(doc, "name")) m_t.m_name = idOf(*n, "name");
        readCanvas(objectOf(require(doc, "canvas", ""), "canvas"));
        readParameters(arrayOf(require(doc, "parameters", ""), "parameters"));
        readParts(arrayOf(require(doc, "parts", ""), "parts"));
        if (const Json* b = find(doc, "blink")) readBlink(objectOf(*b, "blink"));
        if (const Json* b = find(doc, "breath")) readBreath(arrayOf(*b, "breath"));
        if (const Json* l = find(doc, "lookAt")) readLookAt(objectOf(*l, "lookAt"));
        if (const Json* p = find(doc, "physics")) readPhysics(arrayOf(*p, "physics"));
    }

private:
    void readCanvas(const Json& c) {
        m_t.m_canvasWidth = number(require(c, "width", "canvas"), "canvas.width");
        m_t.m_canvasHeight = number(require(c, "height", "canvas"), "canvas.height");
        m_t.m_pixelsPerUnit = number(require(c, "pixelsPerUnit", "canvas"), "canvas.pixelsPerUnit");
        // Checked before the division below, and before the width is used for the default origin.
        if (m_t.m_canvasWidth <= 0 || m_t.m_canvasHeight <= 0) fail("canvas", "width and height must be positive");
        if (m_t.m_pixelsPerUnit <= 0) fail("canvas.pixelsPerUnit", "must be positive");
        m_t.m_origin = pairOr(c, "origin", {m_t.m_canvasWidth / 2, 0}, "canvas");
        const float k = 1.0f / m_t.m_pixelsPerUnit;
        // Moves the origin to zero first, then scales. With 100 pixels per unit and the origin at
        // (500, 0), canvas point (600, 200) becomes (1, 2).
        m_t.m_canvasToModel = Affine2D::scaling(k, k) * Affine2D::translation(-m_t.m_origin.x, -m_t.m_origin.y);
    }

    void readParameters(const Json& list) {
        for (std::size_t i = 0; i < list.size(); ++i) {
            // Errors name the entry by its place in the list until its id is known, and by the id
            // from then on.
            const std::string at = "parameters[" + std::to_string(i) + "]";
            const Json& p = objectOf(list[i], at);
            ParameterDef def;
            def.id = idOf(require(p, "id", at), at + ".id");
            const std::string where = "parameter \"" + def.id + "\"";
            def.min = number(require(p, "min", where), where + ".min");
            def.max = number(require(p, "max", where), where + ".max");
            def.defaultValue = number(require(p, "default", where), where + ".default");
            // Equal bounds are accepted and pin the parameter to one value. A reversed range must
            // not pass, because Model clamps with std::clamp, which requires min not above max.
            if (def.min > def.max) fail(where, "min is above max");
            if (def.defaultValue < def.min || def.defaultValue > def.max) fail(where, "default is outside min … max");
            // The size before the push is the index the entry is about to get, so the map and the
            // list stay in step; emplace reports a repeated id by returning false.
            if (!m_t.m_paramIndex.emplace(def.id, static_cast<int>(m_t.m_parameters.size())).second)
                fail(where, "declared twice");
            m_t.m_parameters.push_back(std::move(def));
        }
    }

    // Resolves a parameter id for the other sections. It throws on an unknown id, so callers can
    // store the index without checking it, and Model can index its values with it directly.
    int parameter(const Json& value, const std::string& where) {
        const std::string id = idOf(value, where);
        const int index = m_t.paramIndex(id);
        if (index < 0) fail(where, "unknown parameter \"" + id + "\"");
        return index;
    }

    // A part as read from the file, before its final index is known. The parent stays an id
    // because it may be listed later in the file, and the bindings stay a pointer into the JSON
    // document, which must outlive this struct.
    struct RawPart {
        PartDef def;
        std::string parentId;
        const Json* bindings = nullptr;
        int fileIndex = 0;
    };

    // Works in three passes: read and check each part, work out a parents-first order, then store
    // the parts in that order with parent indices and binding runs filled in. The drawing order is
    // sorted at the end, over the final indices.
    void readParts(const Json& list) {
        std::vector<RawPart> raw;
        Index byId;
        for (std::size_t i = 0; i < list.size(); ++i) {
            const std::string at = "parts[" + std::to_string(i) + "]";
            const Json& p = objectOf(list[i], at);
            RawPart r;
            r.fileIndex = static_cast<int>(i);
            PartDef& d = r.def;
            d.id = idOf(require(p, "id", at), at + ".id");
            const std::string where = "part \"" + d.id + "\"";
            if (const Json* pic = find(p, "picture")) d.picture = idOf(*pic, where + ".picture");
            if (const Json* par = find(p, "parent")) r.parentId = idOf(*par, where + ".parent");
            d.pivot = pairOr(p, "pivot", d.pivot, where);
            d.position = pairOr(p, "position", d.position, where);
            d.rotation = numberOr(p, "rotation", 0, where);
            d.scale = pairOr(p, "scale", d.scale, where);
            d.opacity = numberOr(p, "opacity", 1, where);
            if (d.opacity < 0 || d.opacity > 1) fail(where + ".opacity", "must be within 0 … 1");
            if (const Json* o = find(p, "order")) {
                // A number written with a fraction, even 1.0, is refused rather than rounded.
                if (!o->is_number_integer()) fail(where + ".order", "expected an integer");
                d.order = o->get<int>();
            }
            if (const Json* b = find(p, "bindings")) r.bindings = &arrayOf(*b, where + ".bindings");
            if (!d.picture.empty()) {
                // Without a lookup function, a part that names a picture is an error; a part that
                // names none is kept and can still carry children.
                d.sprite = m_pictures ? m_pictures(d.picture) : nullptr;
                if (!d.sprite) fail(where, "picture \"" + d.picture + "\" not found");
            }
            // This map gives indices into raw, the file order, not the final part indices.
            if (!byId.emplace(d.id, static_cast<int>(raw.size())).second) fail(where, "declared twice");
            raw.push_back(std::move(r));
        }

        // Parents first: depth-first from each part up its parent chain.
        std::vector<int> newIndex(raw.size(), -1);
        std::vector<char> visiting(raw.size(), 0);
        std::vector<int> ordered;
        ordered.reserve(raw.size());
        for (std::size_t i = 0; i < raw.size(); ++i) place(static_cast<int>(i), raw, byId, newIndex, visiting, ordered);

        for (int fileIdx : ordered) {
            RawPart& r = raw[fileIdx];
            // The parent lookup cannot miss, since place() has already rejected unknown parent
            // ids.
            r.def.parent = r.parentId.empty() ? -1 : newIndex[byId.find(r.parentId)->second];
            r.def.firstBinding = static_cast<std::uint32_t>(m_t.m_bindings.size());
            if (r.bindings) readBindings(*r.bindings, "part \"" + r.def.id + "\".bindings");
            // Measured from the array instead of the list's length, because one "scale" entry adds
            // two bindings.
            r.def.bindingCount = static_cast<std::uint32_t>(m_t.m_bindings.size()) - r.def.firstBinding;
            m_t.m_partIndex.emplace(r.def.id, static_cast<int>(m_t.m_parts.size()));
            m_t.m_parts.push_back(std::move(r.def));
        }

        const std::vector<int>& fileOf = ordered; // new index → place in the file
        m_t.m_drawOrder.resize(m_t.m_parts.size());
        std::iota(m_t.m_drawOrder.begin(), m_t.m_drawOrder.end(), 0);
        const auto& parts = m_t.m_parts;
        // Lower order is drawn first, and file order settles ties, so no two parts compare equal
        // and an unstable sort still gives one fixed result. If a child is listed before its
        // parent with the same order, the child is drawn first although its index is higher.
        std::sort(m_t.m_drawOrder.begin(), m_t.m_drawOrder.end(), [&](int a, int b) {
            if (parts[a].order != parts[b].order) return parts[a].order < parts[b].order;
            return fileOf[a] < fileOf[b];
        });
    }

    using Index = std::unordered_map<std::string, int, ModelTemplate::Hash, std::equal_to<>>;

    // Appends part i after its unplaced ancestors (walked iteratively, so depth costs no stack).
    void place(int i, const std::vector<RawPart>& raw, const Index& byId, std::vector<int>& newIndex,
               std::vector<char>& visiting, std::vector<int>& ordered) {
        // Holds the unplaced parts from i upwards, child before parent.
        std::vector<int> chain;
        // Stops at a root or at an ancestor that is already placed; for a part placed earlier
        // through one of its children it does nothing.
        for (int cur = i; cur >= 0 && newIndex[cur] < 0;) {
            const RawPart& r = raw[cur];
            // Flags are never cleared, yet a flagged part that is still unplaced can only belong
            // to the current walk, because a finished walk places its whole chain. With a under b
            // and b under a, the walk from a meets a again and fails here.
            if (visiting[cur]) fail("part \"" + r.def.id + "\"", "its parent chain loops back to itself");
            visiting[cur] = 1;
            chain.push_back(cur);
            if (r.parentId.empty()) break;
            auto it = byId.find(r.parentId);
            if (it == byId.end()) fail("part \"" + r.def.id + "\".parent", "unknown part \"" + r.parentId + "\"");
            cur = it->second;
        }
        // Backwards, so ancestors get the lower indices: hand under arm under body, walked from
        // hand, is stored as body, arm, hand.
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
            newIndex[*it] = static_cast<int>(ordered.size());
            ordered.push_back(*it);
        }
    }

    void readBindings(const Json& list, const std::string& where) {
        for (std::size_t i = 0; i < list.size(); ++i) {
            const std::string at = where + "[" + std::to_string(i) + "]";
            const Json& b = objectOf(list[i], at);
            Binding bind;
            bind.parameter = parameter(require(b, "parameter", at), at + ".parameter");
            bind.step = stepInterpolation(b, at);
            // The keys are appended straight to the shared array, so the run starts at its current
            // size and its length is the growth.
            bind.firstKey = static_cast<std::uint32_t>(m_t.m_keys.size());
            readKeys(require(b, "keys", at), at + ".keys", m_t.m_keys);
            bind.keyCount = static_cast<std::uint32_t>(m_t.m_keys.size()) - bind.firstKey;
            const Json& prop = require(b, "property", at);
            // A value that is not a string is turned into its JSON text, which matches no property
            // name and ends in the error below.
            const std::string name = prop.is_string() ? prop.get<std::string>() : prop.dump();
            // Becomes two bindings that share one run of keys: the horizontal one is stored here,
            // the vertical one by the common push at the end of the loop.
            if (name == "scale") {
                bind.property = PartProperty::ScaleX;
                m_t.m_bindings.push_back(bind);
                bind.property = PartProperty::ScaleY;
            } else if (name == "x") bind.property = PartProperty::X;
            else if (name == "y") bind.property = PartProperty::Y;
            else if (name == "rotation") bind.property = PartProperty::Rotation;
            else if (name == "scaleX") bind.property = PartProperty::ScaleX;
            else if (name == "scaleY") bind.property = PartProperty::ScaleY;
            else if (name == "opacity") bind.property = PartProperty::Opacity;
            else fail(at + ".property", "unknown property " + prop.dump());
            m_t.m_bindings.push_back(bind);
        }
    }

    void readBlink(const Json& b) {
        // Members absent from the file keep the defaults BlinkDef comes with.
        BlinkDef& d = m_t.m_blink;
        const Json& list = arrayOf(require(b, "parameters", "blink"), "blink.parameters");
        for (std::size_t i = 0; i < list.size(); ++i)
            d.parameters.push_back(parameter(list[i], "blink.parameters[" + std::to_string(i) + "]"));
        const Vec2 interval = pairOr(b, "interval", {d.minInterval, d.maxInterval}, "blink");
        d.minInterval = interval.x;
        d.maxInterval = interval.y;
        d.closeTime = numberOr(b, "close", d.closeTime, "blink");
        d.closedTime = numberOr(b, "closed", d.closedTime, "blink");
        d.openTime = numberOr(b, "open", d.openTime, "blink");
        // The lower bound must be above zero for stepBlink to finish: its loop uses up at least
        // this much time per cycle, even when the three phase times are all zero.
        if (d.minInterval <= 0 || d.maxInterval < d.minInterval) fail("blink.interval", "expected 0 < first ≤ second");
        // Zero is allowed and makes the blink skip that phase.
        if (d.closeTime < 0 || d.closedTime < 0 || d.openTime < 0) fail("blink", "times must not be negative");
    }

    void readBreath(const Json& list) {
        for (std::size_t i = 0; i < list.size(); ++i) {
            const std::string at = "breath[" + std::to_string(i) + "]";
            const Json& b = objectOf(list[i], at);
            BreathDef d;
            d.parameter = parameter(require(b, "parameter", at), at + ".parameter");
            d.offset = numberOr(b, "offset", 0, at);
            d.amplitude = numberOr(b, "amplitude", 0, at);
            d.period = number(require(b, "period", at), at + ".period");
            // Model::update divides the running time by the period.
            if (d.period <= 0) fail(at + ".period", "must be positive");
            m_t.m_breath.push_back(d);
        }
    }

    void readLookAt(const Json& l) {
        LookAtDef& d = m_t.m_lookAt;
        d.smoothTime = numberOr(l, "smoothTime", d.smoothTime, "lookAt");
        // stepLookAt divides by this to get the spring's rate.
        if (d.smoothTime <= 0) fail("lookAt.smoothTime", "must be positive");
        const Json& list = arrayOf(require(l, "parameters", "lookAt"), "lookAt.parameters");
        for (std::size_t i = 0; i < list.size(); ++i) {
            const std::string at = "lookAt.parameters[" + std::to_string(i) + "]";
            const Json& t = objectOf(list[i], at);
            LookAtTerm term;
            term.parameter = parameter(require(t, "parameter", at), at + ".parameter");
            const Json& axis = require(t, "axis", at);
            // Comparing the JSON value directly lets a non-string axis fall through to the same
            // error as an unknown name.
            if (axis == "x") term.axis = 0;
            else if (axis == "y") term.axis = 1;
            else fail(at + ".axis", "expected \"x\" or \"y\"");
            term.factor = number(require(t, "factor", at), at + ".factor");
            d.terms.push_back(term);
        }
    }

    // Reads the inputs or outputs of a chain; a term without "scale" counts with factor 1.
    std::vector<PhysicsTerm> terms(const Json& obj, const char* key, const std::string& where) {
        const Json& list = arrayOf(require(obj, key, where), where + "." + key);
        // Outputs also set the number of segments in a chain, so an empty list would leave nothing
        // to simulate.
        if (list.empty()) fail(where + "." + key, "must not be empty");
        std::vector<PhysicsTerm> out;
        for (std::size_t i = 0; i < list.size(); ++i) {
            const std::string at = where + "." + key + "[" + std::to_string(i) + "]";
            const Json& t = objectOf(list[i], at);
            out.push_back({parameter(require(t, "parameter", at), at + ".parameter"), numberOr(t, "scale", 1, at)});
        }
        return out;
    }

    void readPhysics(const Json& list) {
        for (std::size_t i = 0; i < list.size(); ++i) {
            std::string at = "physics[" + std::to_string(i) + "]";
            const Json& c = objectOf(list[i], at);
            PhysicsChain chain;
            if (const Json* id = find(c, "id")) {
                chain.id = idOf(*id, at + ".id");
                // Later errors for this chain use its id instead of its place in the list.
                at = "physics \"" + chain.id + "\"";
            }
            chain.stiffness = numberOr(c, "stiffness", chain.stiffness, at);
            chain.damping = numberOr(c, "damping", chain.damping, at);
            // Zero is excluded because stiffness is the only pull of a segment towards its anchor;
            // damping may be zero.
            if (chain.stiffness <= 0 || chain.stiffness > 10000)
                fail(at + ".stiffness", "expected 0 < stiffness ≤ 10000");
            if (chain.damping < 0 || chain.damping > 1000) fail(at + ".damping", "expected 0 ≤ damping ≤ 1000");
            chain.inputs = terms(c, "inputs", at);
            chain.outputs = terms(c, "outputs", at);
            m_t.m_physics.push_back(std::move(chain));
        }
    }

    ModelTemplate& m_t;
    const PictureLookup& m_pictures;
};

std::shared_ptr<const ModelTemplate> ModelTemplate::parse(std::string_view json, const PictureLookup& pictures,
                                                          std::string* error) {
    // Held as non-const while the reader fills it; the caller gets it as const, so instances can
    // share it.
    auto t = std::shared_ptr<ModelTemplate>(new ModelTemplate());
    try {
        // The document has to stay alive during read(), since the collected parts point into it.
        const Json doc = parseDocument(json, kFormat);
        TemplateReader(*t, pictures).read(doc);
    } catch (const std::exception& e) {
        // Catching std::exception covers the reader's own FormatError as well as errors thrown by
        // the JSON library or the picture lookup.
        if (error) *error = std::string("model template: ") + e.what();
        return nullptr;
    }
    return t;
}

} // namespace engine::model2d
