// The episode script's text form: cutting the script into lines, the kind of each line,
// name placeholders, and counting text in 16-bit units (what typing and the backlog count).
#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace game {

// Lines separated by line feeds, verbatim: nothing trimmed, empty pieces kept (a final line
// feed gives an empty last line), a carriage return stays at the end of its line.
std::vector<std::string> SplitScript(std::string_view content);

enum class LineKind {
    Player,       // "[나]" text
    Speaker,      // "[" name "]" text
    Character,    // "캐릭터@"
    Place,        // "장소@"
    Background,   // "배경@"
    Supporting,   // "조연@"
    Picture,      // "이미지@"
    Effect,       // "효과음@" or "사운드@"
    Music,        // "배경음악@"
    Question,     // "질문@"
    Answer,       // "답@"
    QuestionEnd,  // "질문끝@"
    Illustration, // "일러스트@"
    Arrest,       // "체포@"
    Costume,      // "의상@"
    StoryJump,    // "스토리@"
    Ending,       // "엔딩@"
    Narration,    // anything else
};

struct ScriptLine {
    LineKind kind = LineKind::Narration;
    std::string_view argument; // commands: everything after the prefix
    std::string_view name;     // speaker lines: between "[" and the first "]"
    std::string_view text;     // text lines: what is shown (before placeholders)
    bool malformed = false;    // a speaker line without "]"
};

// Classifies a line; the first matching prefix decides, in the interpreter's order.
// The views point into `line`.
ScriptLine ParseLine(std::string_view line);

// Does the line open a question or show an illustration (skipping then asks first)?
bool AsksBeforeSkip(std::string_view line);

// "김티티" → userName when the text holds it; otherwise "티티" → lastName. One of the two per text.
std::string ReplacePlaceholders(std::string_view text, std::string_view userName, std::string_view lastName);

// Pieces of text split at every `separator`, empty ones included.
std::vector<std::string_view> SplitAt(std::string_view text, char separator);

// Length in 16-bit units (a character beyond U+FFFF counts two; a byte that is not valid
// UTF-8 counts one).
std::size_t Utf16Length(std::string_view text);

// Byte offsets after each 16-bit unit: ends[k] is the length of the prefix that shows k units
// (ends[0] = 0). The first half of a surrogate pair ends where the character starts, so a
// prefix never cuts a character apart.
std::vector<std::size_t> Utf16UnitEnds(std::string_view text);

// How much the backlog grows for one line: one entry, plus one per 25 units of the line.
float BacklogGrowth(std::string_view rawLine);

} // namespace game
