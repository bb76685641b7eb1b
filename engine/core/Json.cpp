/*
 * Turns text into a JSON document in two passes: a bracket count first refuses deep nesting, then
 * nlohmann parses what is left.
 */
#include "engine/core/Json.h"

namespace engine {

bool jsonDepthWithin(std::string_view text, int maxDepth) {
    int depth = 0;
    bool inString = false, escaped = false;
    for (char c : text) {
        if (inString) {
            // The character after a backslash is skipped, so \" does not end the string.
            if (escaped) escaped = false;
            else if (c == '\\') escaped = true;
            else if (c == '"') inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > maxDepth) return false;
        } else if ((c == ']' || c == '}') && depth > 0) {
            // Stray closing brackets never take the depth below zero; rejecting them is the
            // parser's job.
            --depth;
        }
    }
    return true;
}

nlohmann::json parseJson(std::string_view text, std::string* error) {
    if (!jsonDepthWithin(text)) {
        if (error) *error = "nested deeper than " + std::to_string(kMaxJsonDepth) + " levels";
        return nlohmann::json::value_t::discarded;
    }
    // The final false turns exceptions off, so bad text gives a discarded value.
    nlohmann::json doc = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
    if (doc.is_discarded() && error) *error = "not JSON";
    return doc;
}

} // namespace engine
