// Line breaking and placement of rich text, apart from any font library: the renderer and
// its text measurer both lay text out here, so the height that is measured is the height
// that is drawn.
//
// Breaks: at spaces (dropped at a soft break), between two wide characters (Hangul,
// kana, CJK: Korean wraps per syllable) and between a wide character and a word; never
// before closing punctuation or after opening punctuation. A word wider than the line is cut
// between characters. '\n' always breaks.
#pragma once
#include "engine/scene/Widgets.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace engine::render {

struct FontKey {
    int size = 28; // pixels per em
    bool bold = false;
    bool operator==(const FontKey&) const = default;
};

// The font facts that layout needs, in pixels.
class TextMetrics {
public:
    virtual ~TextMetrics() = default;
    virtual float advance(FontKey font, char32_t c) = 0;
    virtual float ascent(FontKey font) = 0;
    virtual float lineSkip(FontKey font) = 0; // baseline to baseline
    // The width of a piece of text as it is drawn (kerning included); the advances by default.
    virtual float measure(FontKey font, std::string_view utf8);
};

struct TextStyle {
    float fontSize = 28;
    bool bold = false;
    float lineSpacing = 1;
    float maxWidth = 0; // 0: lines break only at '\n'
};

// A piece of one run on one line, drawn in one font.
struct TextSegment {
    std::uint32_t run = 0;            // index into the runs
    std::uint32_t begin = 0, end = 0; // bytes of the run's text
    FontKey font;
    float x = 0;   // from the line's start
    float top = 0; // from the block's top; baselines of one line agree
    float width = 0;
};

struct TextLine {
    std::uint32_t firstSegment = 0, segmentCount = 0;
    float top = 0, height = 0, width = 0;
};

struct TextLayout {
    std::vector<TextSegment> segments;
    std::vector<TextLine> lines;
    float width = 0, height = 0;
};

// Lays text out, reusing its scratch space between calls.
class TextLayouter {
public:
    void layout(const std::vector<scene::TextRun>& runs, const TextStyle& style, TextMetrics& metrics, TextLayout& out);

private:
    enum class Kind : std::uint8_t { Word, Space, Newline };
    struct Piece {
        std::uint32_t run, begin, end;
        float width;
        Kind kind;
        bool glued; // no break allowed before it
    };
    void addToLine(const Piece& p);
    void finishLine(bool soft);
    FontKey fontOf(std::uint32_t run) const;

    std::vector<Piece> m_pieces;
    std::vector<Piece> m_line;
    const std::vector<scene::TextRun>* m_runs = nullptr;
    const TextStyle* m_style = nullptr;
    TextMetrics* m_metrics = nullptr;
    TextLayout* m_out = nullptr;
    float m_lineWidth = 0;
    std::uint32_t m_lastRun = 0;
    bool m_afterSoftBreak = false;
};

// The code point at s[i], moving i past it (bad bytes read as U+FFFD, one byte each).
char32_t decodeUtf8(std::string_view s, std::size_t& i);

} // namespace engine::render
