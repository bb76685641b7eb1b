/*
 * Opens TTF faces on demand for text measuring and turns text into SDL textures. Fonts keeps a
 * face per size and weight, with its glyph advances, and answers the metric calls of the layout
 * code. TextTextures asks Fonts for a face, renders the text in white and keeps the result in a
 * list ordered by use, with a map of iterators into that list. It holds a reference to its Fonts,
 * which must therefore outlive its use.
 */
#include "engine/render/sdl/Fonts.h"

#include "engine/core/Log.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>

namespace engine::render {

std::unique_ptr<Fonts> Fonts::open(const std::string& regularPath, const std::string& boldPath, std::string& error) {
    // Counted: every set of fonts holds the library open until it goes.
    if (TTF_Init() != 0) {
        error = std::string("cannot start the font library: ") + TTF_GetError();
        return nullptr;
    }
    // A trial open at one arbitrary size, closed again at once; face() later opens the sizes that
    // are needed. Each failure gives back the TTF_Init above.
    for (const std::string* path : {&regularPath, &boldPath}) {
        TTF_Font* f = path->empty() ? nullptr : TTF_OpenFont(path->c_str(), 16);
        if (!f) {
            error = "cannot open the font " + (path->empty() ? std::string("(no path given)") : *path) +
                    (path->empty() ? "" : std::string(": ") + TTF_GetError());
            TTF_Quit();
            return nullptr;
        }
        TTF_CloseFont(f);
    }
    return std::unique_ptr<Fonts>(new Fonts(regularPath, boldPath));
}

// Faces must be closed before TTF_Quit, which may shut the library down.
Fonts::~Fonts() {
    for (auto& [key, face] : m_faces)
        if (face.font) TTF_CloseFont(face.font);
    TTF_Quit();
}

Fonts::Face* Fonts::face(FontKey key) {
    int size = std::clamp(key.size, 1, 512);
    // Size and weight share one number: 28 bold is 57, 28 regular 56.
    int id = size * 2 + (key.bold ? 1 : 0);
    // The pointer stays good while the map grows, since unordered_map does not move its elements.
    if (id == m_lastKey) return m_lastFace;
    auto it = m_faces.find(id);
    if (it == m_faces.end()) {
        Face f;
        f.font = TTF_OpenFont((key.bold ? m_bold : m_regular).c_str(), size);
        if (!f.font) {
            logError(std::string("cannot open the font at size ") + std::to_string(size) + ": " + TTF_GetError());
        } else {
            TTF_SetFontHinting(f.font, TTF_HINTING_LIGHT);
            f.ascent = float(TTF_FontAscent(f.font));
            f.lineSkip = float(TTF_FontLineSkip(f.font));
        }
        // A face that failed to open is stored too, with zero metrics, so the error is logged once
        // per size and weight rather than on each call.
        it = m_faces.emplace(id, std::move(f)).first;
    }
    m_lastKey = id;
    m_lastFace = &it->second;
    return m_lastFace;
}

TTF_Font* Fonts::font(FontKey key) { return face(key)->font; }

float Fonts::advance(FontKey key, char32_t c) {
    Face* f = face(key);
    if (!f->font) return float(key.size) * 0.5f;
    auto it = f->advances.find(c);
    if (it != f->advances.end()) return it->second;
    int minx, maxx, miny, maxy, adv = 0;
    // A glyph without metrics gets width 0, and that is remembered as well.
    if (TTF_GlyphMetrics32(f->font, Uint32(c), &minx, &maxx, &miny, &maxy, &adv) != 0) adv = 0;
    f->advances.emplace(c, float(adv));
    return float(adv);
}

float Fonts::ascent(FontKey key) { return face(key)->ascent; }
float Fonts::lineSkip(FontKey key) { return face(key)->lineSkip; }

float Fonts::measure(FontKey key, std::string_view utf8) {
    Face* f = face(key);
    if (!f->font || utf8.empty()) return TextMetrics::measure(key, utf8);
    // SDL_ttf wants a terminated string, and the view may be a slice of a longer run.
    m_scratch.assign(utf8);
    int w = 0, h = 0;
    if (TTF_SizeUTF8(f->font, m_scratch.c_str(), &w, &h) != 0) return TextMetrics::measure(key, utf8);
    return float(w);
}

// Counts from 1, so 0 remains the mark of a TextTexture that has no number yet.
std::uint64_t newTextureId() {
    static std::uint64_t next = 0;
    return ++next;
}

// The last owner must let go before the renderer that made the texture is destroyed.
TextTexture::~TextTexture() {
    if (texture) SDL_DestroyTexture(texture);
}

TextTextures::TextTextures(SDL_Renderer* renderer, Fonts& fonts, std::size_t capacity, std::size_t byteBudget)
    : m_renderer(renderer), m_fonts(fonts), m_capacity(std::max<std::size_t>(capacity, 1)), m_budget(byteBudget) {}

void TextTextures::clear() {
    m_map.clear();
    m_order.clear();
    m_bytes = 0;
}

namespace {
std::size_t bytesOf(const std::shared_ptr<TextTexture>& t) {
    return t ? std::size_t(t->width) * std::size_t(t->height) * 4 : 0;
}
} // namespace

std::shared_ptr<TextTexture> TextTextures::get(std::string_view text, FontKey font) {
    if (std::all_of(text.begin(), text.end(), [](char c) { return c == ' ' || c == '\t'; })) return nullptr;
    m_key.assign(text);
    // The separator keeps "a1" at size 2 apart from "a" at size 12; without it both keys would
    // read "a12r".
    m_key += '\0';
    m_key += std::to_string(font.size);
    m_key += font.bold ? 'b' : 'r';
    if (auto it = m_map.find(m_key); it != m_map.end()) {
        // splice relinks the entry without invalidating the iterators held in m_map.
        m_order.splice(m_order.begin(), m_order, it->second);
        return it->second->texture;
    }
    ++m_renders;
    std::shared_ptr<TextTexture> result;
    if (TTF_Font* f = m_fonts.font(font)) {
        std::string utf8(text);
        SDL_Surface* surface = TTF_RenderUTF8_Blended(f, utf8.c_str(), SDL_Color{255, 255, 255, 255});
        if (surface) {
            if (SDL_Texture* t = SDL_CreateTextureFromSurface(m_renderer, surface)) {
                SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
                SDL_SetTextureScaleMode(t, SDL_ScaleModeLinear);
                result = std::make_shared<TextTexture>();
                result->id = newTextureId();
                result->texture = t;
                result->width = surface->w;
                result->height = surface->h;
            }
            SDL_FreeSurface(surface);
        }
        if (!result) logWarning(std::string("cannot draw text: ") + TTF_GetError());
    }
    // A failed render is cached as null and counts 0 bytes, so it is not tried again until it is
    // evicted or cleared.
    m_order.push_front(Entry{m_key, result});
    m_map.emplace(m_key, m_order.begin());
    m_bytes += bytesOf(result);
    // The newest entry always stays; a run in use also lives on in its text block.
    while (m_map.size() > 1 && (m_map.size() > m_capacity || m_bytes > m_budget)) {
        m_bytes -= bytesOf(m_order.back().texture);
        // The map entry goes first, because its key is read from the list entry that pop_back
        // destroys.
        m_map.erase(m_order.back().key);
        m_order.pop_back();
    }
    return result;
}

} // namespace engine::render
