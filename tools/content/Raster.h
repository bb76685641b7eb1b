// A small vector rasteriser for the generated art: shapes given by signed distance
// functions, filled with solid colours or gradients, with clean anti-aliased outlines,
// soft edges, clipping and a few blend modes. Pixels are premultiplied float RGBA.
// Shapes live in "user" coordinates; the image's transform maps them to pixels, so the
// same drawing code serves y-down pictures and y-up model canvases.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace content {

struct V2 {
    float x = 0, y = 0;
};
inline V2 operator+(V2 a, V2 b) { return {a.x + b.x, a.y + b.y}; }
inline V2 operator-(V2 a, V2 b) { return {a.x - b.x, a.y - b.y}; }
inline V2 operator*(V2 a, float s) { return {a.x * s, a.y * s}; }
inline V2 lerp(V2 a, V2 b, float t) { return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t}; }
float length(V2 v);
float dot(V2 a, V2 b);

struct Box {
    float x0 = 1e30f, y0 = 1e30f, x1 = -1e30f, y1 = -1e30f;
    bool empty() const { return x1 < x0 || y1 < y0; }
    void add(V2 p);
    void add(const Box& b);
    Box grown(float by) const { return {x0 - by, y0 - by, x1 + by, y1 + by}; }
};

// Straight (not premultiplied) colour, components 0..1.
struct Color {
    float r = 0, g = 0, b = 0, a = 1;
};
Color hex(std::string_view text, float alpha = 1); // "#rrggbb" or "rrggbb"
Color mix(Color a, Color b, float t);
Color shade(Color c, float amount); // < 0 darker, > 0 lighter
Color withAlpha(Color c, float a);

// Row-major affine map: (x, y) → (a·x + c·y + tx, b·x + d·y + ty).
struct Xf {
    float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
    V2 apply(V2 p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
    Xf operator*(const Xf& o) const; // apply o first
    Xf inverse() const;
    float scale() const; // mean linear scale
    static Xf translate(float x, float y) { return {1, 0, 0, 1, x, y}; }
    static Xf scaling(float sx, float sy) { return {sx, 0, 0, sy, 0, 0}; }
    static Xf rotate(float degrees);
    static Xf rotateAbout(V2 c, float degrees);
};

// ---- Shapes -------------------------------------------------------------------------

class Shape {
public:
    virtual ~Shape() = default;
    // Signed distance in user units, negative inside.
    virtual float distance(V2 p) const = 0;
    virtual Box bounds() const = 0;
};
using ShapeP = std::shared_ptr<const Shape>;

ShapeP circle(V2 c, float r);
ShapeP ellipse(V2 c, float rx, float ry, float degrees = 0);
ShapeP rect(V2 c, V2 half, float radius = 0, float degrees = 0);
ShapeP rectLTRB(float l, float t, float r, float b, float radius = 0);
// A segment with round ends whose radius goes from ra at a to rb at b.
ShapeP capsule(V2 a, V2 b, float ra, float rb);
ShapeP capsule(V2 a, V2 b, float r);
ShapeP polygon(std::vector<V2> points);
// A line through points, width going from w0 to w1 along it, round joins and ends.
ShapeP stroke(std::vector<V2> points, float w0, float w1);
ShapeP stroke(std::vector<V2> points, float w);
ShapeP unite(std::vector<ShapeP> shapes);
ShapeP intersect(ShapeP a, ShapeP b);
ShapeP subtract(ShapeP a, ShapeP b);
ShapeP offset(ShapeP s, float by);          // grows (by > 0) or shrinks a shape
ShapeP transformed(ShapeP s, const Xf& xf); // xf maps the shape's space to user space
// Five-pointed star (inner: inner radius as a share of r) and a heart, point down in y-up space.
ShapeP star(V2 c, float r, float inner = 0.45f, float degrees = 0);
ShapeP heart(V2 c, float r);

// A path of lines and curves, flattened to points (closed by polygon()).
class Path {
public:
    Path& move(V2 p);
    Path& line(V2 p);
    Path& quad(V2 c, V2 p);
    Path& cubic(V2 c1, V2 c2, V2 p);
    // Smooth curve through the points (Catmull-Rom), from the current point.
    Path& through(const std::vector<V2>& points);
    const std::vector<V2>& points() const { return m_points; }
    ShapeP fill() const { return polygon(m_points); }
    ShapeP line(float w) const { return stroke(m_points, w); }
    ShapeP line(float w0, float w1) const { return stroke(m_points, w0, w1); }

private:
    std::vector<V2> m_points;
};

// ---- Paints -------------------------------------------------------------------------

struct Stop {
    float at;
    Color color;
};

// Colour at a user-space point.
using Paint = std::function<Color(V2)>;
Paint solid(Color c);
Paint linear(V2 p0, V2 p1, std::vector<Stop> stops);
Paint radial(V2 c, float r, std::vector<Stop> stops);
Paint radial(V2 c, float rx, float ry, std::vector<Stop> stops);

enum class Blend { Normal, Multiply, Screen, Add };

struct Style {
    float outline = 0; // outline width, user units, drawn outside the shape
    Color outlineColor{0, 0, 0, 1};
    float soft = 0; // extra edge softness, user units (blur-like edge)
    float opacity = 1;
    Blend blend = Blend::Normal;
    ShapeP clip;          // drawn only inside this shape
    bool clipOut = false; // … or only outside it
};

// A soft-edged fill, and an outlined one: the two styles most shapes use.
inline Style soft(float s, float opacity = 1, Blend blend = Blend::Normal) {
    Style st;
    st.soft = s;
    st.opacity = opacity;
    st.blend = blend;
    return st;
}
inline Style edged(Color c, float w = 2) {
    Style st;
    st.outline = w;
    st.outlineColor = c;
    return st;
}

// ---- Images -------------------------------------------------------------------------

class Image {
public:
    Image() = default;
    Image(int width, int height);

    int width() const { return m_w; }
    int height() const { return m_h; }
    // Pixels in premultiplied RGBA, rows top to bottom.
    float* pixel(int x, int y) { return &m_px[(std::size_t(y) * m_w + x) * 4]; }
    const float* pixel(int x, int y) const { return &m_px[(std::size_t(y) * m_w + x) * 4]; }

    // User → pixel map (pixel centres at +0.5). Identity by default: user units are pixels,
    // y down.
    void setTransform(const Xf& xf);
    const Xf& transform() const { return m_xf; }
    // Convenience for y-up canvases: user (x, y) → pixel (x − left, top − y).
    void setYUp(float left, float top);

    void clear(Color c);
    void fill(const ShapeP& shape, const Paint& paint, const Style& style = {});
    void fill(const ShapeP& shape, Color color, const Style& style = {});
    // A full-image fill (backgrounds).
    void fillAll(const Paint& paint);
    // Draws another image with its top left at pixel (x, y), scaled, with opacity.
    void draw(const Image& src, float x, float y, float scale = 1, float opacity = 1, Blend blend = Blend::Normal);
    // Draws `src` through an affine map from src pixels to this image's pixels (bilinear).
    void drawMapped(const Image& src, const Xf& srcToDst, float opacity = 1, Blend blend = Blend::Normal);
    // Adds a little deterministic grain (hides banding in gradients).
    void grain(float amount, std::uint32_t seed);
    void blur(float radius); // three box passes
    // Multiplies every pixel's alpha (and colour) by a factor.
    void fade(float factor);

    // Measuring mode: drawing only records the pixel box it would touch (no pixels, no cost).
    static Image measuring(int width, int height);
    bool measuring() const { return m_measure; }
    const Box& measured() const { return m_measured; }

    // Straight RGBA8, rows top to bottom.
    std::vector<std::uint8_t> rgba8() const;
    static Image fromRgba8(const std::uint8_t* rgba, int width, int height);
    // Smallest pixel box holding alpha above the threshold; empty when none.
    bool opaqueBounds(int& x0, int& y0, int& x1, int& y1, float threshold = 1.0f / 255) const;
    Image crop(int x, int y, int w, int h) const;
    Image scaled(int width, int height) const; // area-averaged / bilinear

private:
    void put(int x, int y, const float src[4], Blend blend);

    int m_w = 0, m_h = 0;
    std::vector<float> m_px;
    bool m_measure = false;
    Box m_measured;
    Xf m_xf, m_inv;
};

// ---- Text (NanumGothic and friends through SDL_ttf) ---------------------------------

enum class Font { Gothic, GothicBold, SquareRound, SquareRoundBold, Myeongjo };

struct TextStyle {
    Font font = Font::GothicBold;
    float size = 32; // pixels
    Color color{1, 1, 1, 1};
    float outline = 0; // pixels
    Color outlineColor{0, 0, 0, 1};
    float align = 0.5f; // 0 left, 0.5 centre, 1 right of the anchor
};

// False when the fonts cannot be found; *error says where they were looked for.
bool initText(std::string* error);
// Closes the fonts (after the last drawText).
void closeText();
// Draws one line of UTF-8 text; the anchor is the baseline-centre box's centre line.
// Returns the drawn width in pixels. Pixel coordinates (the image's transform is ignored).
float drawText(Image& image, std::string_view text, V2 anchor, const TextStyle& style);
float textWidth(std::string_view text, const TextStyle& style);

// Deterministic noise in 0..1.
float hashNoise(int x, int y, std::uint32_t seed);
float valueNoise(float x, float y, std::uint32_t seed);
float fbm(float x, float y, std::uint32_t seed, int octaves = 4);

// A small deterministic random generator for layouts.
class Rng {
public:
    explicit Rng(std::uint32_t seed);
    std::uint32_t next();
    float uniform(float lo = 0, float hi = 1);
    int range(int lo, int hi); // inclusive

private:
    std::uint32_t m_s;
};

} // namespace content
