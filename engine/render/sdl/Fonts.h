// TTF fonts for the SDL renderer: one regular and one bold face, opened per pixel size on
// first use, with their glyph advances remembered; and the textures of rendered text runs,
// kept in a bounded least-recently-used cache so unchanged text is never rendered twice.
#pragma once
#include "engine/render/TextLayout.h"

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>

struct SDL_Renderer;
struct SDL_Texture;
typedef struct _TTF_Font TTF_Font;

namespace engine::render {

class Fonts : public TextMetrics {
public:
    // Checks that both files open as fonts. Null with *error naming the file otherwise.
    static std::unique_ptr<Fonts> open(const std::string& regularPath, const std::string& boldPath, std::string& error);
    ~Fonts() override;

    // The face at that size (clamped to 1 … 512 pixels); null only if the file went away.
    TTF_Font* font(FontKey key);

    float advance(FontKey font, char32_t c) override;
    float ascent(FontKey font) override;
    float lineSkip(FontKey font) override;
    float measure(FontKey font, std::string_view utf8) override;

private:
    struct Face {
        TTF_Font* font = nullptr;
        float ascent = 0, lineSkip = 0;
        std::unordered_map<char32_t, float> advances;
    };
    Fonts(std::string regular, std::string bold) : m_regular(std::move(regular)), m_bold(std::move(bold)) {}
    Face* face(FontKey key);

    std::string m_regular, m_bold;
    std::unordered_map<int, Face> m_faces; // by size × 2 + bold
    Face* m_lastFace = nullptr;
    int m_lastKey = -1;
    std::string m_scratch;
};

// A number no other texture of this process has had.
std::uint64_t newTextureId();

// A rendered run of text: white glyphs with coverage in alpha, tinted when drawn.
struct TextTexture {
    SDL_Texture* texture = nullptr;
    int width = 0, height = 0;
    std::uint64_t id = 0; // unique per texture made: a frame can tell new pixels from old

    TextTexture() = default;
    TextTexture(const TextTexture&) = delete;
    TextTexture& operator=(const TextTexture&) = delete;
    ~TextTexture();
};

class TextTextures {
public:
    // Keeps at most `capacity` runs and `byteBudget` bytes of pixels.
    TextTextures(SDL_Renderer* renderer, Fonts& fonts, std::size_t capacity, std::size_t byteBudget = 16u << 20);
    // The texture of that text in that font; null for empty or blank text or on failure.
    std::shared_ptr<TextTexture> get(std::string_view text, FontKey font);
    void clear();
    std::size_t size() const { return m_map.size(); }
    std::size_t bytes() const { return m_bytes; }
    // How many times text was rendered (not found in the cache).
    std::size_t renders() const { return m_renders; }

private:
    struct Entry {
        std::string key;
        std::shared_ptr<TextTexture> texture;
    };
    SDL_Renderer* m_renderer;
    Fonts& m_fonts;
    std::size_t m_capacity;
    std::size_t m_budget;
    std::size_t m_bytes = 0;
    std::list<Entry> m_order; // most recent first
    std::unordered_map<std::string, std::list<Entry>::iterator> m_map;
    std::size_t m_renders = 0;
    std::string m_key;
};

} // namespace engine::render
