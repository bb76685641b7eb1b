// JSON text from outside (server answers, bundles, layout and settings files) into a
// document. A document nested deeper than any file of ours needs is refused before anything
// is built, so a few bytes of "[[[[" cannot take the parser's time and memory without bound.
//
//   std::string why;
//   nlohmann::json doc = engine::parseJson(body, &why);
//   if (doc.is_discarded()) logWarning("answer: " + why);
#pragma once
#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

namespace engine {

// Arrays and objects inside each other, counted from the outermost one.
inline constexpr int kMaxJsonDepth = 128;

// False when the text nests arrays and objects deeper than maxDepth (brackets inside strings
// do not count). Reads the text once and allocates nothing.
bool jsonDepthWithin(std::string_view text, int maxDepth = kMaxJsonDepth);

// The document, or a discarded value (is_discarded()) with *error set when the text is not
// JSON or nests too deep. Never throws.
nlohmann::json parseJson(std::string_view text, std::string* error = nullptr);

} // namespace engine
