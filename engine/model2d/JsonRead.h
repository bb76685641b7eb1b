// Checked readers for the model and clip files: each failure names the member and what was
// wrong. Internal to the model2d parsers, which catch FormatError at their boundary.
#pragma once
#include "engine/model2d/Geometry.h"

#include <nlohmann/json.hpp>

#include <stdexcept>
#include <string>
#include <vector>

namespace engine::model2d::detail {

using Json = nlohmann::json;

struct FormatError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

[[noreturn]] void fail(const std::string& where, const std::string& what);

// Parses text into an object and checks "format" against the supported version.
Json parseDocument(std::string_view text, int supportedFormat);

const Json* find(const Json& obj, const char* key); // null when absent
const Json& require(const Json& obj, const char* key, const std::string& where);
float number(const Json& value, const std::string& where);
float numberOr(const Json& obj, const char* key, float fallback, const std::string& where);
std::string idOf(const Json& value, const std::string& where); // a non-empty string
bool boolOr(const Json& obj, const char* key, bool fallback, const std::string& where);
Vec2 pairOr(const Json& obj, const char* key, Vec2 fallback, const std::string& where);
const Json& arrayOf(const Json& value, const std::string& where);
const Json& objectOf(const Json& value, const std::string& where);
// "linear" (false) or "step" (true); absent means linear.
bool stepInterpolation(const Json& obj, const std::string& where);
// [[in, out], …] with at least one key and ascending inputs, appended to `out`.
void readKeys(const Json& value, const std::string& where, std::vector<Key>& out);

} // namespace engine::model2d::detail
