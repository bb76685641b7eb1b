// The script's line grammar and text measures.
#include "game/story/player/ScriptLine.h"

#include <array>
#include <utility>

namespace game {

namespace {

// substr clamps the count, so a line shorter than the prefix compares unequal instead of reading
// past its end.
bool StartsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// In the interpreter's order of tests. "[나]" and "[" are handled before these.
constexpr std::array<std::pair<std::string_view, LineKind>, 16> kCommands{{
    {"캐릭터@", LineKind::Character},
    {"장소@", LineKind::Place},
    {"배경@", LineKind::Background},
    {"조연@", LineKind::Supporting},
    {"이미지@", LineKind::Picture},
    {"효과음@", LineKind::Effect},
    {"사운드@", LineKind::Effect},
    {"배경음악@", LineKind::Music},
    {"질문@", LineKind::Question},
    {"답@", LineKind::Answer},
    {"질문끝@", LineKind::QuestionEnd},
    {"일러스트@", LineKind::Illustration},
    {"체포@", LineKind::Arrest},
    {"의상@", LineKind::Costume},
    {"스토리@", LineKind::StoryJump},
    {"엔딩@", LineKind::Ending},
}};

// Length of the valid UTF-8 sequence at s[i] (1..4), or 0 when the bytes there are not one.
std::size_t SequenceLength(std::string_view s, std::size_t i) {
    auto at = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    // The bounds test comes first, so a sequence cut off at the end of the text is reported as
    // invalid and never read beyond it.
    auto cont = [&](std::size_t k, unsigned lo = 0x80, unsigned hi = 0xBF) {
        return k < s.size() && at(k) >= lo && at(k) <= hi;
    };
    unsigned b = at(i);
    if (b < 0x80) return 1;
    // Lead bytes C0 and C1 could only start overlong forms of ASCII, hence the start at C2.
    if (b >= 0xC2 && b <= 0xDF) return cont(i + 1) ? 2 : 0;
    if (b >= 0xE0 && b <= 0xEF) {
        // The second byte is narrowed for two lead bytes: after E0 anything below A0 would be
        // overlong, and after ED anything above 9F would encode a surrogate half.
        unsigned lo = b == 0xE0 ? 0xA0 : 0x80, hi = b == 0xED ? 0x9F : 0xBF;
        return cont(i + 1, lo, hi) && cont(i + 2) ? 3 : 0;
    }
    if (b >= 0xF0 && b <= 0xF4) {
        // After F0 a second byte below 90 would be overlong; after F4 one above 8F would pass
        // U+10FFFF.
        unsigned lo = b == 0xF0 ? 0x90 : 0x80, hi = b == 0xF4 ? 0x8F : 0xBF;
        return cont(i + 1, lo, hi) && cont(i + 2) && cont(i + 3) ? 4 : 0;
    }
    return 0;
}

void ReplaceAll(std::string& text, std::string_view from, std::string_view to) {
    std::size_t pos = 0;
    while ((pos = text.find(from, pos)) != std::string::npos) {
        text.replace(pos, from.size(), to);
        // The search resumes behind the inserted text. A name that itself contains the placeholder
        // would otherwise be replaced again without end.
        pos += to.size();
    }
}

} // namespace

// Each line feed ends a piece and the rest is the last one: "a\r\nb\n" gives "a", "b" and "", and
// empty content gives one empty line.
std::vector<std::string> SplitScript(std::string_view content) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (;;) {
        std::size_t lf = content.find('\n', start);
        if (lf == std::string_view::npos) {
            // Without a line feed after it, a carriage return at the very end of the script stays
            // in the last line.
            lines.emplace_back(content.substr(start));
            return lines;
        }
        // A script saved with CR LF line ends: the CR belongs to the line end, not to the line
        // (a command name or picture name keeping it would name nothing). A lone CR stays.
        std::size_t end = lf > start && content[lf - 1] == '\r' ? lf - 1 : lf;
        lines.emplace_back(content.substr(start, end - start));
        start = lf + 1;
    }
}

ScriptLine ParseLine(std::string_view line) {
    ScriptLine out;
    // Tested before the general bracket case, which would otherwise take the player's line for a
    // speaker's.
    if (StartsWith(line, "[나]")) {
        out.kind = LineKind::Player;
        out.text = line.substr(line.find(']') + 1);
        return out;
    }
    if (StartsWith(line, "[")) {
        out.kind = LineKind::Speaker;
        std::size_t f = line.find(']');
        if (f == std::string_view::npos) {
            // Name and text stay empty here, so the flag is what tells this line from a speaker
            // with nothing to say.
            out.malformed = true;
            return out;
        }
        out.name = line.substr(1, f - 1);
        out.text = line.substr(f + 1);
        return out;
    }
    // Each prefix ends in its only "@", so no two can match the same line: "질문끝@" does not start
    // with "질문@".
    for (const auto& [prefix, kind] : kCommands)
        if (StartsWith(line, prefix)) {
            out.kind = kind;
            out.argument = line.substr(prefix.size());
            return out;
        }
    out.kind = LineKind::Narration;
    // Narration also loses everything up to its first "]": "a]b" shows "b".
    std::size_t f = line.find(']');
    out.text = f == std::string_view::npos ? line : line.substr(f + 1);
    return out;
}

bool AsksBeforeSkip(std::string_view line) { return StartsWith(line, "일러스트@") || StartsWith(line, "질문@"); }

std::string ReplacePlaceholders(std::string_view text, std::string_view userName, std::string_view lastName) {
    std::string out(text);
    if (out.find("티티") == std::string::npos) return out;
    // The longer form is tested first because it contains the shorter one, which would otherwise
    // replace its tail and leave "김" in front of the name.
    if (out.find("김티티") != std::string::npos) ReplaceAll(out, "김티티", userName);
    else ReplaceAll(out, "티티", lastName);
    return out;
}

// There is one more piece than separators: "A_1" gives "A" and "1", and empty text gives one empty
// piece. The pieces are views, so the text must outlive them.
std::vector<std::string_view> SplitAt(std::string_view text, char separator) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    for (;;) {
        std::size_t at = text.find(separator, start);
        if (at == std::string_view::npos) {
            pieces.push_back(text.substr(start));
            return pieces;
        }
        pieces.push_back(text.substr(start, at - start));
        start = at + 1;
    }
}

// An ASCII letter followed by a four-byte character gives 0, 1, 1, 5: after two units only the
// letter shows, after three both do.
std::vector<std::size_t> Utf16UnitEnds(std::string_view text) {
    std::vector<std::size_t> ends{0};
    ends.reserve(text.size() + 1);
    for (std::size_t i = 0; i < text.size();) {
        std::size_t n = SequenceLength(text, i);
        if (n == 0) n = 1;             // a stray byte: one unit of its own
        if (n == 4) ends.push_back(i); // the first half of a pair shows nothing yet
        i += n;
        ends.push_back(i);
    }
    return ends;
}

std::size_t Utf16Length(std::string_view text) { return Utf16UnitEnds(text).size() - 1; }

// The division is whole-numbered: 24 units add 50, 25 add 100, 60 add 150. The raw line is
// measured, so name brackets and command prefixes count too.
float BacklogGrowth(std::string_view rawLine) { return 50.0f + float(Utf16Length(rawLine) / 25) * 50.0f; }

} // namespace game
