// Checked readers for the model and clip files.
#include "engine/model2d/JsonRead.h"

#include "engine/core/Json.h"

#include <cmath>

namespace engine::model2d::detail {

// Turns parsed JSON into plain values through small checks that either return a usable result or
// throw. parseDocument comes first and settles that the root is an object of the right format; the
// other readers then pick values out of it, passing along a `where` path that grows with member
// names and indexes. The checks report failure through this function, which joins path and reason,
// as in "a.b: expected [x, y]"; with an empty path the reason stands alone.
void fail(const std::string& where, const std::string& what) {
    throw FormatError(where.empty() ? what : where + ": " + what);
}

Json parseDocument(std::string_view text, int supportedFormat) {
    std::string why;
    Json doc = parseJson(text, &why);
    if (doc.is_discarded()) fail("", why == "not JSON" ? "not valid JSON" : why);
    if (!doc.is_object()) fail("", "the document is not an object");
    const Json* format = find(doc, "format");
    if (!format) fail("", "no \"format\" member");
    // The kind is tested before get, which would convert a fraction and throw on a string. A
    // format written as 1.0 is therefore refused even where 1 is supported.
    if (!format->is_number_integer() || format->get<long long>() != supportedFormat)
        fail("", "unsupported format " + format->dump() + " (supported: " + std::to_string(supportedFormat) + ")");
    return doc;
}

// The pointer leads into obj and is good only while obj lives unchanged. A member holding JSON
// null counts as present, so the readers with a fallback reject it instead of using the fallback.
const Json* find(const Json& obj, const char* key) {
    auto it = obj.find(key);
    return it == obj.end() ? nullptr : &*it;
}

const Json& require(const Json& obj, const char* key, const std::string& where) {
    const Json* v = find(obj, key);
    if (!v) fail(where, std::string("missing \"") + key + "\"");
    return *v;
}

float number(const Json& value, const std::string& where) {
    if (!value.is_number()) fail(where, "expected a number, got " + value.dump());
    const double d = value.get<double>();
    // The limit lies well below the largest float, about 3.4e38, so the narrowing cast cannot
    // produce infinity.
    if (!std::isfinite(d) || std::fabs(d) > 1e30) fail(where, "number out of range");
    return static_cast<float>(d);
}

float numberOr(const Json& obj, const char* key, float fallback, const std::string& where) {
    const Json* v = find(obj, key);
    return v ? number(*v, where + "." + key) : fallback;
}

std::string idOf(const Json& value, const std::string& where) {
    if (!value.is_string() || value.get_ref<const std::string&>().empty()) fail(where, "expected a non-empty string");
    return value.get<std::string>();
}

bool boolOr(const Json& obj, const char* key, bool fallback, const std::string& where) {
    const Json* v = find(obj, key);
    if (!v) return fallback;
    if (!v->is_boolean()) fail(where + "." + key, "expected true or false");
    return v->get<bool>();
}

Vec2 pairOr(const Json& obj, const char* key, Vec2 fallback, const std::string& where) {
    const Json* v = find(obj, key);
    if (!v) return fallback;
    const std::string at = where + "." + key;
    if (!v->is_array() || v->size() != 2) fail(at, "expected [x, y]");
    return {number((*v)[0], at), number((*v)[1], at)};
}

const Json& arrayOf(const Json& value, const std::string& where) {
    if (!value.is_array()) fail(where, "expected an array");
    return value;
}

const Json& objectOf(const Json& value, const std::string& where) {
    if (!value.is_object()) fail(where, "expected an object");
    return value;
}

bool stepInterpolation(const Json& obj, const std::string& where) {
    const Json* v = find(obj, "interpolation");
    if (!v) return false;
    if (*v == "linear") return false;
    if (*v == "step") return true;
    fail(where + ".interpolation", "expected \"linear\" or \"step\", got " + v->dump());
}

// Keys are appended one by one, so on a failure `out` keeps those read before the bad one.
void readKeys(const Json& value, const std::string& where, std::vector<Key>& out) {
    arrayOf(value, where);
    if (value.empty()) fail(where, "no keys");
    float last = 0;
    for (std::size_t i = 0; i < value.size(); ++i) {
        const std::string at = where + "[" + std::to_string(i) + "]";
        const Json& k = value[i];
        if (!k.is_array() || k.size() != 2) fail(at, "expected [input, value]");
        const Key key{number(k[0], at), number(k[1], at)};
        // Compared after narrowing to float, as the curve will see them. Equal inputs pass because
        // they form a jump: inputs 0, 1, 1, 2 are fine, 0, 2, 1 fails at [2].
        if (i > 0 && key.in < last) fail(at, "inputs must not decrease");
        last = key.in;
        out.push_back(key);
    }
}

} // namespace engine::model2d::detail
