/*
 * Turns styled runs into lines of placed segments in two passes. layout() first decodes the text
 * and classes its characters, building word, space and newline pieces with their advance widths.
 * It then fills lines greedily: addToLine() gathers pieces, and finishLine() turns them into
 * segments with their final places. These helpers reach the runs, style, metrics and output
 * through pointers that layout() sets at its start, so they work only during a call, and they
 * share the current line, its width and the soft-break flag. Pieces and segments refer to the text
 * by byte offsets into their run.
 */
#include "engine/render/TextLayout.h"

#include <algorithm>
#include <cmath>

namespace engine::render {

namespace {

enum class CharClass { Letter, Wide, Open, Close, Space };

// Korean is written with spaces between words and breaks only there, as Latin text does;
// Chinese and Japanese break between any two characters.
bool isHangul(char32_t c) {
    return (c >= 0x1100 && c <= 0x11FF) || // Hangul Jamo
           (c >= 0x3131 && c <= 0x318E) || // compatibility Jamo
           (c >= 0xA960 && c <= 0xA97F) || // Hangul Jamo extended A
           (c >= 0xAC00 && c <= 0xD7FF);   // Hangul syllables, Jamo extended B
}

bool isWide(char32_t c) {
    return (c >= 0x2E80 && c <= 0x303E) ||   // CJK radicals, symbols and punctuation
           (c >= 0x3041 && c <= 0x33FF) ||   // kana, CJK compatibility
           (c >= 0x3400 && c <= 0x4DBF) ||   // CJK extension A
           (c >= 0x4E00 && c <= 0x9FFF) ||   // CJK ideographs
           (c >= 0xF900 && c <= 0xFAFF) ||   // CJK compatibility ideographs
           (c >= 0xFF01 && c <= 0xFF60) ||   // full-width forms
           (c >= 0x1F300 && c <= 0x1FAFF) || // pictographs
           (c >= 0x20000 && c <= 0x3FFFD);
}

bool isClosing(char32_t c) {
    switch (c) {
    case '.':
    case ',':
    case '!':
    case '?':
    case ';':
    case ':':
    case ')':
    case ']':
    case '}':
    case '%':
    case '\'':
    case '"':
    case 0x2019:
    case 0x201D:
    case 0x2026:
    case 0x00BB: // ’ ” … »
    case 0x3001:
    case 0x3002:
    case 0x3009:
    case 0x300B:
    case 0x300D: // 、 。 〉 》 」
    case 0x300F:
    case 0x3011:
    case 0x3015:
    case 0x301C:
    case 0x30FC: // 』 】 〕 〜 ー
    case 0xFF01:
    case 0xFF09:
    case 0xFF0C:
    case 0xFF0E:
    case 0xFF1A: // ！ ） ， ． ：
    case 0xFF1B:
    case 0xFF1F:
    case 0xFF3D:
    case 0xFF5D:
    case 0x2025: // ； ？ ］ ｝ ‥
        return true;
    default: return false;
    }
}

bool isOpening(char32_t c) {
    switch (c) {
    case '(':
    case '[':
    case '{':
    case 0x2018:
    case 0x201C:
    case 0x00AB:
    case 0x3008:
    case 0x300A:
    case 0x300C:
    case 0x300E:
    case 0x3010:
    case 0x3014:
    case 0xFF08:
    case 0xFF3B:
    case 0xFF5B: return true;
    default: return false;
    }
}

// The order of the tests matters because the ranges overlap. U+3000 and U+3002 lie in the first
// range of isWide(), and the compatibility Jamo lie in its kana range, so testing isWide() earlier
// would allow a break before 。 and between those Jamo.
CharClass classOf(char32_t c) {
    if (c == ' ' || c == '\t' || c == 0x3000) return CharClass::Space;
    if (isClosing(c)) return CharClass::Close;
    if (isOpening(c)) return CharClass::Open;
    if (isHangul(c)) return CharClass::Letter;
    if (isWide(c)) return CharClass::Wide;
    return CharClass::Letter;
}

// The two bans come first and win over a wide neighbour: 本。 stays together, while 。本 may break.
// layout() asks only when a word piece comes directly before, so spaces need no case here.
bool breakAllowed(CharClass before, CharClass next) {
    if (next == CharClass::Close || before == CharClass::Open) return false;
    return next == CharClass::Wide || before == CharClass::Wide;
}

} // namespace

// Needs i < s.size(). It moves i by at least one byte, which is what ends the loops that call it.
char32_t decodeUtf8(std::string_view s, std::size_t& i) {
    auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
        ++i;
        return c;
    }
    // The high bits of the lead byte give the number of bytes that follow; a stray continuation
    // byte or a sequence cut off by the end of the text takes the error path.
    std::size_t extra = (c >> 5) == 0x6 ? 1 : (c >> 4) == 0xE ? 2 : (c >> 3) == 0x1E ? 3 : 0;
    if (extra == 0 || i + extra >= s.size()) {
        ++i;
        return 0xFFFD;
    }
    // Keeps the payload bits of the lead byte, then adds six per following byte: E2 82 AC gives
    // 0x2, 0x82, then 0x20AC.
    char32_t cp = extra == 1 ? (c & 0x1F) : extra == 2 ? (c & 0x0F) : (c & 0x07);
    for (std::size_t k = 1; k <= extra; ++k) {
        auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80) {
            // Skips the lead byte alone, so C3 41 reads as U+FFFD and then 'A', and the good
            // character is not lost.
            ++i;
            return 0xFFFD;
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    i += extra + 1;
    return cp;
}

float TextMetrics::measure(FontKey font, std::string_view utf8) {
    float w = 0;
    for (std::size_t i = 0; i < utf8.size();) w += advance(font, decodeUtf8(utf8, i));
    return w;
}

FontKey TextLayouter::fontOf(std::uint32_t run) const {
    const scene::TextRun& r = (*m_runs)[run];
    // A run size of zero or less means the style's size. The result is rounded to whole pixels and
    // kept at 1 or more, so 0.3 becomes 1.
    float size = r.size > 0 ? r.size : m_style->fontSize;
    return FontKey{std::max(1, int(std::lround(size))), r.bold || m_style->bold};
}

void TextLayouter::layout(const std::vector<scene::TextRun>& runs, const TextStyle& style, TextMetrics& metrics,
                          TextLayout& out) {
    m_runs = &runs;
    m_style = &style;
    m_metrics = &metrics;
    m_out = &out;
    out.segments.clear();
    out.lines.clear();
    out.width = out.height = 0;
    m_pieces.clear();
    m_line.clear();
    m_lineWidth = 0;
    m_lastRun = 0;
    m_afterSoftBreak = false;

    // Pieces: words (runs of characters with no break between them), spaces and newlines.
    CharClass last = CharClass::Space;
    bool any = false;
    for (std::uint32_t r = 0; r < runs.size(); ++r) {
        const std::string& text = runs[r].text;
        FontKey font = fontOf(r);
        for (std::size_t i = 0; i < text.size();) {
            auto begin = std::uint32_t(i);
            char32_t c = decodeUtf8(text, i);
            any = true;
            auto end = std::uint32_t(i);
            if (c == '\n' || c == '\r') {
                // "\r\n" is taken as one newline piece, so it does not leave a blank line between
                // the two.
                if (c == '\r' && i < text.size() && text[i] == '\n') end = std::uint32_t(++i);
                m_pieces.push_back({r, begin, end, 0, Kind::Newline, false});
                last = CharClass::Space;
                continue;
            }
            float w = metrics.advance(font, c);
            CharClass cls = classOf(c);
            // Fetched again for each character, because push_back may move the pieces.
            Piece* prev = m_pieces.empty() ? nullptr : &m_pieces.back();
            bool contiguous = prev && prev->run == r && prev->end == begin;
            if (cls == CharClass::Space) {
                if (contiguous && prev->kind == Kind::Space) {
                    prev->end = end;
                    prev->width += w;
                } else {
                    m_pieces.push_back({r, begin, end, w, Kind::Space, false});
                }
                last = cls;
                continue;
            }
            bool afterWord = prev && prev->kind == Kind::Word;
            // A word that goes on in another run needs its own piece for its font, but glue marks
            // it so that the filling below keeps both parts on one line.
            bool glue = afterWord && !breakAllowed(last, cls);
            if (glue && contiguous) {
                prev->end = end;
                prev->width += w;
            } else {
                m_pieces.push_back({r, begin, end, w, Kind::Word, glue});
            }
            last = cls;
        }
    }
    // Empty text yields no lines and zero height, whereas a lone newline yields two blank lines.
    if (!any) return;

    // Greedy filling: whole words while they fit, a word wider than a line cut by characters.
    const float maxWidth = style.maxWidth;
    for (std::size_t p = 0; p < m_pieces.size();) {
        const Piece& piece = m_pieces[p];
        if (piece.kind == Kind::Newline) {
            m_lastRun = piece.run;
            finishLine(false);
            ++p;
            continue;
        }
        if (piece.kind == Kind::Space) {
            // Spaces never start a new line themselves, even past maxWidth. They are dropped at
            // the start of a wrapped line but kept after a newline, as an indent.
            if (!(m_line.empty() && m_afterSoftBreak)) addToLine(piece);
            ++p;
            continue;
        }
        // A piece and the glued ones after it are measured as one group, since no break may fall
        // inside it unless it has to be cut.
        std::size_t q = p + 1;
        float groupWidth = piece.width;
        while (q < m_pieces.size() && m_pieces[q].kind == Kind::Word && m_pieces[q].glued)
            groupWidth += m_pieces[q++].width;
        // Indent spaces do not count as content; otherwise a long word after them would leave a
        // blank line behind.
        bool hasContent =
            std::any_of(m_line.begin(), m_line.end(), [](const Piece& x) { return x.kind == Kind::Word; });
        // With 14-pixel glyphs and maxWidth 100, "hello " fills 84 and "world" needs 70 more, so
        // "world" wraps.
        if (maxWidth > 0 && hasContent && m_lineWidth + groupWidth > maxWidth) finishLine(true);
        if (maxWidth > 0 && m_lineWidth + groupWidth > maxWidth) {
            // Character by character, at least one on each line.
            for (std::size_t k = p; k < q; ++k) {
                const Piece& word = m_pieces[k];
                FontKey font = fontOf(word.run);
                const std::string& text = runs[word.run].text;
                for (std::size_t i = word.begin; i < word.end;) {
                    auto begin = std::uint32_t(i);
                    float w = metrics.advance(font, decodeUtf8(text, i));
                    bool lineHasWord =
                        std::any_of(m_line.begin(), m_line.end(), [](const Piece& x) { return x.kind == Kind::Word; });
                    // The lineHasWord test lets one character onto a line even if it is wider than
                    // maxWidth, so no blank lines pile up. With 14-pixel glyphs and maxWidth 100,
                    // ten letters split into 7 (98 pixels) and 3.
                    if (lineHasWord && m_lineWidth + w > maxWidth) finishLine(true);
                    addToLine({word.run, begin, std::uint32_t(i), w, Kind::Word, false});
                }
            }
        } else {
            for (std::size_t k = p; k < q; ++k) addToLine(m_pieces[k]);
        }
        p = q;
    }
    finishLine(false);
}

// Joins only pieces of the same kind, so that trailing spaces remain a piece of their own that
// finishLine() can remove.
void TextLayouter::addToLine(const Piece& p) {
    // Neighbouring bytes of one run join, so a line holds few segments.
    if (!m_line.empty() && m_line.back().run == p.run && m_line.back().end == p.begin && m_line.back().kind == p.kind) {
        m_line.back().end = p.end;
        m_line.back().width += p.width;
    } else {
        m_line.push_back(p);
    }
    m_lineWidth += p.width;
    m_lastRun = p.run;
}

// Ends the current line, dropping its trailing spaces, and resets the line state. soft tells a
// wrap from a newline or the end of the text, which decides whether spaces that follow are kept.
void TextLayouter::finishLine(bool soft) {
    while (!m_line.empty() && m_line.back().kind == Kind::Space) m_line.pop_back();
    TextLayout& out = *m_out;
    TextLine line;
    line.firstSegment = std::uint32_t(out.segments.size());
    line.top = out.height;
    float ascent = 0, skip = 0, x = 0;
    // The check against firstSegment below stops a word cut across two lines from being joined to
    // its segment on the line before, whose end equals this begin.
    for (std::size_t i = 0; i < m_line.size(); ++i) {
        const Piece& p = m_line[i];
        FontKey font = fontOf(p.run);
        // Spaces and words of one run on one line draw as one segment.
        if (!out.segments.empty() && out.segments.size() > line.firstSegment && out.segments.back().run == p.run &&
            out.segments.back().end == p.begin) {
            out.segments.back().end = p.end;
        } else {
            out.segments.push_back(TextSegment{p.run, p.begin, p.end, font, 0, 0, 0});
        }
        ascent = std::max(ascent, m_metrics->ascent(font));
        skip = std::max(skip, m_metrics->lineSkip(font));
    }
    // A blank line still takes up height, from the font of the run that held its newline or its
    // dropped spaces.
    if (m_line.empty()) {
        FontKey font = fontOf(m_lastRun);
        ascent = m_metrics->ascent(font);
        skip = m_metrics->lineSkip(font);
    }
    // Places are set only now, because the line's largest ascent and the joined segments must be
    // known first.
    for (std::size_t s = line.firstSegment; s < out.segments.size(); ++s) {
        TextSegment& seg = out.segments[s];
        std::string_view text((*m_runs)[seg.run].text);
        seg.x = x;
        // Measured as drawn, so the final width may differ from the sum of advances that chose the
        // break.
        seg.width = m_metrics->measure(seg.font, text.substr(seg.begin, seg.end - seg.begin));
        // Lowers smaller fonts onto the shared baseline: with ascents 16 and 32, the smaller
        // segment starts 16 further down.
        seg.top = line.top + (ascent - m_metrics->ascent(seg.font));
        x += seg.width;
    }
    line.segmentCount = std::uint32_t(out.segments.size() - line.firstSegment);
    line.width = x;
    line.height = skip * m_style->lineSpacing;
    out.lines.push_back(line);
    out.height += line.height;
    out.width = std::max(out.width, line.width);
    m_line.clear();
    m_lineWidth = 0;
    m_afterSoftBreak = soft;
}

} // namespace engine::render
