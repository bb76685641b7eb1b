// Signed-distance rasteriser, paints, compositing, text. See Raster.h.
#include "tools/content/Raster.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>

namespace content {

// Draws shapes, pictures and text on the CPU into float RGBA images. A shape answers with a signed
// distance, negative inside, and a bounding box; filling maps that box to pixels, turns distance
// into edge coverage, asks the paint for a colour at the same user-space point and blends the
// result. Pixels stay premultiplied by alpha until they are exported as bytes. A measuring image
// takes the same fill and picture calls but only grows a box. Text needs its fonts opened first
// and shares one font cache under a mutex.
float length(V2 v) { return std::sqrt(v.x * v.x + v.y * v.y); }
float dot(V2 a, V2 b) { return a.x * b.x + a.y * b.y; }

void Box::add(V2 p) {
    x0 = std::min(x0, p.x);
    y0 = std::min(y0, p.y);
    x1 = std::max(x1, p.x);
    y1 = std::max(y1, p.y);
}

void Box::add(const Box& b) {
    // The corners of an empty box are not real points, and adding them would stretch the result.
    if (b.empty()) return;
    add(V2{b.x0, b.y0});
    add(V2{b.x1, b.y1});
}

// ---- Colours ----------------------------------------------------------------------------

Color hex(std::string_view t, float alpha) {
    if (!t.empty() && t[0] == '#') t.remove_prefix(1);
    auto nib = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return 0;
    };
    // A missing digit pair reads as 0 and an unknown digit counts as 0, so "ff80" gives red 1,
    // green 128/255 and blue 0.
    auto byte = [&](std::size_t i) { return i + 1 < t.size() ? float(nib(t[i]) * 16 + nib(t[i + 1])) / 255.0f : 0.0f; };
    Color c{byte(0), byte(2), byte(4), alpha};
    // The alpha digits multiply the argument instead of replacing it: "ffffff80" with alpha 0.5
    // ends near 0.25.
    if (t.size() >= 8) c.a = byte(6) * alpha;
    return c;
}

Color mix(Color a, Color b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

Color shade(Color c, float amount) {
    if (amount < 0) {
        // Darker and a little more saturated, toward a cool deep tone rather than grey.
        Color deep{c.r * 0.55f, c.g * 0.45f, c.b * 0.6f, c.a};
        return mix(c, deep, std::min(1.0f, -amount));
    }
    // Positive amounts move toward white at unchanged alpha; 1 or more gives pure white.
    return mix(c, Color{1, 1, 1, c.a}, std::min(1.0f, amount));
}

Color withAlpha(Color c, float a) { return {c.r, c.g, c.b, a}; }

// ---- Transforms -------------------------------------------------------------------------

Xf Xf::operator*(const Xf& o) const {
    // The right-hand transform acts first, then this one, so a chain of products reads from right
    // to left.
    return {a * o.a + c * o.b, b * o.a + d * o.b,        a * o.c + c * o.d,
            b * o.c + d * o.d, a * o.tx + c * o.ty + tx, b * o.tx + d * o.ty + ty};
}

Xf Xf::inverse() const {
    float det = a * d - b * c;
    // A transform that flattens the plane has no inverse; the default transform is returned
    // instead of dividing by zero.
    if (det == 0) return {};
    float ia = d / det, ib = -b / det, ic = -c / det, id = a / det;
    // The inverse offset is the old offset sent through the inverted matrix and negated.
    return {ia, ib, ic, id, -(ia * tx + ic * ty), -(ib * tx + id * ty)};
}

// The square root of the area factor: a stretch of 2 by 8 counts as 4. Fill uses it to convert
// lengths between user units and pixels, which is exact only for uniform scaling.
float Xf::scale() const { return std::sqrt(std::fabs(a * d - b * c)); }

Xf Xf::rotate(float degrees) {
    float r = degrees * 3.14159265f / 180.0f, cs = std::cos(r), sn = std::sin(r);
    return {cs, sn, -sn, cs, 0, 0};
}

// Moves c to the origin, turns, and moves back; the rightmost factor runs first.
Xf Xf::rotateAbout(V2 c, float degrees) { return translate(c.x, c.y) * rotate(degrees) * translate(-c.x, -c.y); }

// ---- Shapes -----------------------------------------------------------------------------

namespace {

float clampf(float v, float lo, float hi) { return std::min(hi, std::max(lo, v)); }

class Circle : public Shape {
public:
    Circle(V2 c, float r) : m_c(c), m_r(r) {}
    float distance(V2 p) const override { return length(p - m_c) - m_r; }
    Box bounds() const override { return {m_c.x - m_r, m_c.y - m_r, m_c.x + m_r, m_c.y + m_r}; }

private:
    V2 m_c;
    float m_r;
};

class Ellipse : public Shape {
public:
    // The small minimum keeps the divisions in distance() finite for a flat ellipse.
    Ellipse(V2 c, float rx, float ry, float deg) : m_c(c), m_rx(std::max(rx, 0.01f)), m_ry(std::max(ry, 0.01f)) {
        // The angle is negated because points are turned into the ellipse's own axes, not the
        // ellipse into theirs.
        float r = -deg * 3.14159265f / 180.0f;
        m_cs = std::cos(r);
        m_sn = std::sin(r);
    }
    float distance(V2 p) const override {
        V2 q = p - m_c;
        V2 l{m_cs * q.x - m_sn * q.y, m_sn * q.x + m_cs * q.y};
        float k0 = length(V2{l.x / m_rx, l.y / m_ry});
        float k1 = length(V2{l.x / (m_rx * m_rx), l.y / (m_ry * m_ry)});
        // At the centre both lengths vanish and the quotient below would be 0 / 0, so the depth to
        // the nearest side is returned directly.
        if (k1 < 1e-6f) return -std::min(m_rx, m_ry);
        // An estimate that is close near the edge. With radii 10 and 5 and a point at (20, 0), k0
        // is 2 and k1 is 0.2, giving 2 * 1 / 0.2 = 10, which here is exact.
        return k0 * (k0 - 1.0f) / k1;
    }
    Box bounds() const override {
        // A square on the larger radius holds the ellipse at any angle.
        float r = std::max(m_rx, m_ry);
        return {m_c.x - r, m_c.y - r, m_c.x + r, m_c.y + r};
    }

private:
    V2 m_c;
    float m_rx, m_ry, m_cs, m_sn;
};

class RoundRect : public Shape {
public:
    RoundRect(V2 c, V2 half, float radius, float deg) : m_c(c), m_half(half), m_r(radius), m_deg(deg) {
        float r = -deg * 3.14159265f / 180.0f;
        m_cs = std::cos(r);
        m_sn = std::sin(r);
    }
    float distance(V2 p) const override {
        V2 q0 = p - m_c;
        V2 l{m_cs * q0.x - m_sn * q0.y, m_sn * q0.x + m_cs * q0.y};
        // The radius is limited to the shorter half side, so an oversized one gives a pill: half
        // sizes 10 and 4 with radius 9 use 4.
        float r = std::min(m_r, std::min(m_half.x, m_half.y));
        V2 q{std::fabs(l.x) - m_half.x + r, std::fabs(l.y) - m_half.y + r};
        // The first term measures outside points to the corner or side, the second gives the
        // negative depth inside. With half sizes 10 and 5, radius 0 and a point at (13, 9), q is
        // (3, 4) and the distance 5.
        return length(V2{std::max(q.x, 0.0f), std::max(q.y, 0.0f)}) + std::min(std::max(q.x, q.y), 0.0f) - r;
    }
    Box bounds() const override {
        // Once turned, a corner can reach as far as the half diagonal in any direction.
        float e = m_deg == 0 ? 0 : length(m_half);
        V2 h = m_deg == 0 ? m_half : V2{e, e};
        return {m_c.x - h.x, m_c.y - h.y, m_c.x + h.x, m_c.y + h.y};
    }

private:
    V2 m_c, m_half;
    float m_r, m_deg, m_cs, m_sn;
};

// Rounded cone between two circles (exact).
float roundCone(V2 p, V2 a, V2 b, float r1, float r2) {
    V2 ba = b - a;
    float l2 = dot(ba, ba);
    // With both centres in one place there is no axis to project on; the larger circle is the
    // whole shape.
    if (l2 < 1e-6f) return length(p - a) - std::max(r1, r2);
    float rr = r1 - r2;
    float a2 = l2 - rr * rr;
    // Here one circle lies within the other, as with centres 3 apart and radii 10 and 5, where a2
    // is 9 - 25. Only the larger one counts, and the side formula would need a root of a negative
    // number.
    if (a2 <= 0) return length(p - (r1 > r2 ? a : b)) - std::max(r1, r2);
    float il2 = 1.0f / l2;
    V2 pa = p - a;
    float y = dot(pa, ba);
    float z = y - l2;
    // The part of pa across the axis, scaled by l2. The terms y2 and z2 carry the same scale
    // squared, so they can be added to x2 and one multiplication by il2 restores real units.
    V2 xv = pa * l2 - ba * y;
    float x2 = dot(xv, xv);
    float y2 = y * y * l2;
    float z2 = z * z * l2;
    float k = (rr > 0 ? 1.0f : rr < 0 ? -1.0f : 0.0f) * rr * rr * x2;
    // Points past the b end measure to that circle, points before the a end to the other, and the
    // rest to the slanted side. With equal radii k is 0 and the two tests come down to the signs
    // of z and y.
    if ((z > 0 ? 1.0f : -1.0f) * a2 * z2 > k) return std::sqrt(x2 + z2) * il2 - r2;
    if ((y > 0 ? 1.0f : -1.0f) * a2 * y2 < k) return std::sqrt(x2 + y2) * il2 - r1;
    return (std::sqrt(x2 * a2 * il2) + y * rr) * il2 - r1;
}

class Capsule : public Shape {
public:
    Capsule(V2 a, V2 b, float ra, float rb) : m_a(a), m_b(b), m_ra(ra), m_rb(rb) {}
    float distance(V2 p) const override { return roundCone(p, m_a, m_b, m_ra, m_rb); }
    Box bounds() const override {
        Box bx;
        bx.add(m_a);
        bx.add(m_b);
        return bx.grown(std::max(m_ra, m_rb));
    }

private:
    V2 m_a, m_b;
    float m_ra, m_rb;
};

class Polygon : public Shape {
public:
    explicit Polygon(std::vector<V2> pts) : m_p(std::move(pts)) {
        for (V2 p : m_p) m_box.add(p);
    }
    float distance(V2 p) const override {
        const std::size_t n = m_p.size();
        // Fewer than three points enclose nothing; the huge distance makes fill draw no pixel.
        if (n < 3) return 1e9f;
        float d = dot(p - m_p[0], p - m_p[0]);
        float s = 1;
        // j trails i by one and starts at the last point, so the closing edge is included without
        // repeating the first point.
        for (std::size_t i = 0, j = n - 1; i < n; j = i, ++i) {
            V2 e = m_p[j] - m_p[i];
            V2 w = p - m_p[i];
            float ee = dot(e, e);
            // The projection is held to the edge's ends, and a zero-length edge is treated as its
            // single point.
            float t = ee > 0 ? clampf(dot(w, e) / ee, 0, 1) : 0;
            V2 b = w - e * t;
            d = std::min(d, dot(b, b));
            bool c1 = p.y >= m_p[i].y, c2 = p.y<m_p[j].y, c3 = e.x * w.y> e.y * w.x;
            // Each edge crossed flips the sign, so inside and outside follow the even-odd rule: an
            // area covered twice by a self-crossing outline counts as outside.
            if ((c1 && c2 && c3) || (!c1 && !c2 && !c3)) s = -s;
        }
        // The loop compares squared distances, leaving one square root for the whole outline.
        return s * std::sqrt(d);
    }
    Box bounds() const override { return m_box; }

private:
    std::vector<V2> m_p;
    Box m_box;
};

class Stroke : public Shape {
public:
    Stroke(std::vector<V2> pts, float w0, float w1) : m_p(std::move(pts)) {
        float total = 0;
        std::vector<float> at(m_p.size(), 0);
        for (std::size_t i = 1; i < m_p.size(); ++i) at[i] = total += length(m_p[i] - m_p[i - 1]);
        for (std::size_t i = 0; i < m_p.size(); ++i) {
            float t = total > 0 ? at[i] / total : 0;
            // Width follows the length travelled, not the point index, so uneven point spacing
            // does not distort the taper. From width 10 to 2, halfway along gives width 6 and
            // radius 3.
            m_r.push_back(0.5f * (w0 + (w1 - w0) * t));
            m_box.add(m_p[i]);
        }
        m_box = m_box.grown(0.5f * std::max(w0, w1));
    }
    float distance(V2 p) const override {
        // A single point makes a round dot of the starting width; an empty list stays at the far
        // distance below.
        if (m_p.size() == 1) return length(p - m_p[0]) - m_r[0];
        float d = 1e9f;
        // Neighbouring pieces share the radius at their common point, so joints are round and have
        // no step.
        for (std::size_t i = 1; i < m_p.size(); ++i)
            d = std::min(d, roundCone(p, m_p[i - 1], m_p[i], m_r[i - 1], m_r[i]));
        return d;
    }
    Box bounds() const override { return m_box; }

private:
    std::vector<V2> m_p;
    std::vector<float> m_r;
    Box m_box;
};

class Union : public Shape {
public:
    explicit Union(std::vector<ShapeP> s) : m_s(std::move(s)) {
        // The box is computed once here and each entry is dereferenced, so the list must hold no
        // null shapes. An empty list gives a distance of 1e9.
        for (auto& x : m_s) m_box.add(x->bounds());
    }
    float distance(V2 p) const override {
        float d = 1e9f;
        for (auto& s : m_s) d = std::min(d, s->distance(p));
        return d;
    }
    Box bounds() const override { return m_box; }

private:
    std::vector<ShapeP> m_s;
    Box m_box;
};

class Intersect : public Shape {
public:
    Intersect(ShapeP a, ShapeP b, bool subtract) : m_a(std::move(a)), m_b(std::move(b)), m_sub(subtract) {}
    float distance(V2 p) const override {
        float da = m_a->distance(p), db = m_b->distance(p);
        // The larger distance means inside both shapes. Negating the second swaps its inside and
        // outside, which cuts it out of the first.
        return m_sub ? std::max(da, -db) : std::max(da, db);
    }
    Box bounds() const override {
        Box a = m_a->bounds();
        // Cutting can only remove area, so the first shape's box still holds the result.
        if (m_sub) return a;
        Box b = m_b->bounds();
        return {std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
    }

private:
    ShapeP m_a, m_b;
    bool m_sub;
};

class Offset : public Shape {
public:
    Offset(ShapeP s, float by) : m_s(std::move(s)), m_by(by) {}
    // Lowering the distance moves the edge outward by m_by; a negative value shrinks the shape.
    float distance(V2 p) const override { return m_s->distance(p) - m_by; }
    Box bounds() const override { return m_s->bounds().grown(std::max(0.0f, m_by)); }

private:
    ShapeP m_s;
    float m_by;
};

class Transformed : public Shape {
public:
    Transformed(ShapeP s, const Xf& xf) : m_s(std::move(s)), m_xf(xf), m_inv(xf.inverse()), m_scale(xf.scale()) {}
    // The point goes back into the shape's own space and the answer returns to outer units. A unit
    // circle scaled by 3 and asked at 6 sees 2, finds 1 and returns 3.
    float distance(V2 p) const override { return m_s->distance(m_inv.apply(p)) * m_scale; }
    Box bounds() const override {
        Box b = m_s->bounds(), out;
        // A rotation or mirroring can make any corner the extreme one, so all four are mapped.
        out.add(m_xf.apply({b.x0, b.y0}));
        out.add(m_xf.apply({b.x1, b.y0}));
        out.add(m_xf.apply({b.x0, b.y1}));
        out.add(m_xf.apply({b.x1, b.y1}));
        return out;
    }

private:
    ShapeP m_s;
    Xf m_xf, m_inv;
    float m_scale;
};

} // namespace

ShapeP circle(V2 c, float r) { return std::make_shared<Circle>(c, r); }
ShapeP ellipse(V2 c, float rx, float ry, float deg) { return std::make_shared<Ellipse>(c, rx, ry, deg); }
ShapeP rect(V2 c, V2 half, float radius, float deg) { return std::make_shared<RoundRect>(c, half, radius, deg); }
ShapeP rectLTRB(float l, float t, float r, float b, float radius) {
    // The absolute values accept edges in either order, so top may be the larger number in a space
    // where y points up.
    return rect({(l + r) / 2, (t + b) / 2}, {std::fabs(r - l) / 2, std::fabs(b - t) / 2}, radius);
}
ShapeP capsule(V2 a, V2 b, float ra, float rb) { return std::make_shared<Capsule>(a, b, ra, rb); }
ShapeP capsule(V2 a, V2 b, float r) { return capsule(a, b, r, r); }
ShapeP polygon(std::vector<V2> points) { return std::make_shared<Polygon>(std::move(points)); }
ShapeP stroke(std::vector<V2> points, float w0, float w1) {
    return std::make_shared<Stroke>(std::move(points), w0, w1);
}
ShapeP stroke(std::vector<V2> points, float w) { return stroke(std::move(points), w, w); }
ShapeP unite(std::vector<ShapeP> shapes) { return std::make_shared<Union>(std::move(shapes)); }
ShapeP intersect(ShapeP a, ShapeP b) { return std::make_shared<Intersect>(std::move(a), std::move(b), false); }
ShapeP subtract(ShapeP a, ShapeP b) { return std::make_shared<Intersect>(std::move(a), std::move(b), true); }
ShapeP offset(ShapeP s, float by) { return std::make_shared<Offset>(std::move(s), by); }
ShapeP transformed(ShapeP s, const Xf& xf) { return std::make_shared<Transformed>(std::move(s), xf); }

// ---- Motifs -----------------------------------------------------------------------------

ShapeP star(V2 c, float r, float inner, float degrees) {
    std::vector<V2> pts;
    for (int i = 0; i < 10; ++i) {
        // Ten points stand 36 degrees apart, starting at 90, which is straight up when y points
        // up. Even ones use the outer radius and odd ones the inner.
        float a = (90 + degrees + i * 36) * 3.14159265f / 180.0f;
        float rr = i % 2 == 0 ? r : r * inner;
        pts.push_back({c.x + rr * std::cos(a), c.y + rr * std::sin(a)});
    }
    return offset(polygon(pts), 0);
}

// Four curves run from the tip at c.y - r up one side, through the notch at c.y + 0.45 r and down
// the mirrored side to the tip. The tip points down where y grows upward.
ShapeP heart(V2 c, float r) {
    Path p;
    p.move({c.x, c.y - r})
        .cubic({c.x - r * 0.4f, c.y - r * 0.55f}, {c.x - r * 1.1f, c.y - r * 0.1f}, {c.x - r * 1.0f, c.y + r * 0.35f});
    p.cubic({c.x - r * 0.9f, c.y + r * 0.9f}, {c.x - r * 0.2f, c.y + r * 0.95f}, {c.x, c.y + r * 0.45f});
    p.cubic({c.x + r * 0.2f, c.y + r * 0.95f}, {c.x + r * 0.9f, c.y + r * 0.9f}, {c.x + r * 1.0f, c.y + r * 0.35f});
    p.cubic({c.x + r * 1.1f, c.y - r * 0.1f}, {c.x + r * 0.4f, c.y - r * 0.55f}, {c.x, c.y - r});
    return p.fill();
}

// ---- Paths ------------------------------------------------------------------------------

Path& Path::move(V2 p) {
    // A path holds a single outline, so moving discards the points gathered before.
    m_points.clear();
    m_points.push_back(p);
    return *this;
}

Path& Path::line(V2 p) {
    m_points.push_back(p);
    return *this;
}

Path& Path::quad(V2 c, V2 p) {
    V2 s = m_points.empty() ? c : m_points.back();
    const int n = 14;
    for (int i = 1; i <= n; ++i) {
        // Counting starts at 1 because the start point is normally in the list already; the last
        // step has t = 1 and lands exactly on p.
        float t = float(i) / n, u = 1 - t;
        m_points.push_back(s * (u * u) + c * (2 * u * t) + p * (t * t));
    }
    return *this;
}

Path& Path::cubic(V2 c1, V2 c2, V2 p) {
    V2 s = m_points.empty() ? c1 : m_points.back();
    const int n = 18;
    for (int i = 1; i <= n; ++i) {
        float t = float(i) / n, u = 1 - t;
        m_points.push_back(s * (u * u * u) + c1 * (3 * u * u * t) + c2 * (3 * u * t * t) + p * (t * t * t));
    }
    return *this;
}

Path& Path::through(const std::vector<V2>& pts) {
    if (pts.empty()) return *this;
    std::vector<V2> all;
    // The current end joins the list so the new curve continues from it.
    if (!m_points.empty()) all.push_back(m_points.back());
    all.insert(all.end(), pts.begin(), pts.end());
    for (std::size_t i = 0; i + 1 < all.size(); ++i) {
        // The first and last points stand in for the neighbours they lack, which keeps the indices
        // in range at both ends.
        V2 p0 = all[i == 0 ? 0 : i - 1], p1 = all[i], p2 = all[i + 1], p3 = all[std::min(i + 2, all.size() - 1)];
        // Converts a Catmull-Rom piece to a cubic: the tangent at each point follows the line
        // between its neighbours, so adjoining pieces meet without a corner.
        V2 c1 = p1 + (p2 - p0) * (1.0f / 6), c2 = p2 - (p3 - p1) * (1.0f / 6);
        // The cubic step stores only points after its start, so a fresh path needs the first one
        // added here.
        if (m_points.empty()) m_points.push_back(p1);
        cubic(c1, c2, p2);
    }
    return *this;
}

// ---- Paints -----------------------------------------------------------------------------

namespace {

Color stopsAt(const std::vector<Stop>& stops, float t) {
    if (stops.empty()) return {};
    // Stops must be in ascending order. Two at one position make a hard step: values up to it end
    // in the first colour, values past it continue from the second.
    if (t <= stops.front().at) return stops.front().color;
    for (std::size_t i = 1; i < stops.size(); ++i) {
        if (t <= stops[i].at) {
            float span = stops[i].at - stops[i - 1].at;
            float u = span > 0 ? (t - stops[i - 1].at) / span : 1;
            // Smooth the ramp a little so gradients have no visible kinks.
            u = u * u * (3 - 2 * u) * 0.35f + u * 0.65f;
            return mix(stops[i - 1].color, stops[i].color, u);
        }
    }
    return stops.back().color;
}

} // namespace

Paint solid(Color c) {
    return [c](V2) { return c; };
}

Paint linear(V2 p0, V2 p1, std::vector<Stop> stops) {
    V2 d = p1 - p0;
    // The floor avoids a division by zero when both ends coincide.
    float dd = std::max(dot(d, d), 1e-6f);
    // Projects the point on the line: p0 gives 0, p1 gives 1, and anything beyond takes the end
    // colours.
    return [p0, d, dd, stops = std::move(stops)](V2 p) { return stopsAt(stops, dot(p - p0, d) / dd); };
}

Paint radial(V2 c, float r, std::vector<Stop> stops) { return radial(c, r, r, std::move(stops)); }

Paint radial(V2 c, float rx, float ry, std::vector<Stop> stops) {
    return [c, rx, ry, stops = std::move(stops)](V2 p) {
        V2 q = p - c;
        // The value is 1 on the ellipse with radii rx and ry, both of which must be nonzero.
        return stopsAt(stops, length(V2{q.x / rx, q.y / ry}));
    };
}

// ---- Images -----------------------------------------------------------------------------

Image::Image(int width, int height) : m_w(width), m_h(height), m_px(std::size_t(width) * height * 4, 0.0f) {}

Image Image::measuring(int width, int height) {
    // No pixel storage is allocated, which is why the drawing methods must return before they
    // touch a pixel.
    Image im;
    im.m_w = width;
    im.m_h = height;
    im.m_measure = true;
    return im;
}

void Image::setTransform(const Xf& xf) {
    m_xf = xf;
    // The inverse is kept in step because fill maps shapes forward to pixels and pixel centres
    // back.
    m_inv = xf.inverse();
}

// The user point (left, top) lands on pixel corner (0, 0) and y is flipped. With left -50 and top
// 200, the origin falls at (50, 200).
void Image::setYUp(float left, float top) { setTransform(Xf{1, 0, 0, -1, -left, top}); }

void Image::clear(Color c) {
    if (m_measure) return;
    for (std::size_t i = 0; i < m_px.size(); i += 4) {
        // Stored premultiplied, as the blending and blur steps expect.
        m_px[i] = c.r * c.a;
        m_px[i + 1] = c.g * c.a;
        m_px[i + 2] = c.b * c.a;
        m_px[i + 3] = c.a;
    }
}

void Image::put(int x, int y, const float s[4], Blend blend) {
    // The source is premultiplied too, and callers must already have clipped x and y to the image.
    float* d = pixel(x, y);
    const float sa = s[3];
    switch (blend) {
    case Blend::Normal:
        for (int k = 0; k < 4; ++k) d[k] = s[k] + d[k] * (1 - sa);
        break;
    case Blend::Multiply:
        // The two extra terms let either layer show where the other is transparent. When both are
        // opaque they vanish and the plain product remains.
        for (int k = 0; k < 3; ++k) d[k] = s[k] * d[k] + s[k] * (1 - d[3]) + d[k] * (1 - sa);
        d[3] = sa + d[3] * (1 - sa);
        break;
    case Blend::Screen:
        // Brightens without passing 1: 0.5 over 0.5 gives 0.75.
        for (int k = 0; k < 3; ++k) d[k] = s[k] + d[k] - s[k] * d[k];
        d[3] = sa + d[3] * (1 - sa);
        break;
    case Blend::Add:
        for (int k = 0; k < 3; ++k) d[k] = std::min(1.0f, d[k] + s[k]);
        d[3] = std::min(1.0f, d[3] + sa);
        break;
    }
}

void Image::fill(const ShapeP& shape, Color color, const Style& style) { fill(shape, solid(color), style); }

void Image::fill(const ShapeP& shape, const Paint& paint, const Style& style) {
    if (!shape || style.opacity <= 0) return;
    const float s = m_xf.scale();
    const float px = s > 0 ? 1.0f / s : 1.0f; // one pixel in user units
    // The box grows by the outline, the soft edge and two pixels, or the antialiased rim would be
    // cut off.
    Box ub = shape->bounds().grown(style.outline + style.soft + 2 * px);
    // Only an inward clip can narrow the work; with clipOut the drawn area lies outside the clip
    // shape.
    if (style.clip && !style.clipOut) {
        Box cb = style.clip->bounds().grown(2 * px);
        ub = {std::max(ub.x0, cb.x0), std::max(ub.y0, cb.y0), std::min(ub.x1, cb.x1), std::min(ub.y1, cb.y1)};
    }
    if (ub.empty()) return;
    Box pb;
    pb.add(m_xf.apply({ub.x0, ub.y0}));
    pb.add(m_xf.apply({ub.x1, ub.y0}));
    pb.add(m_xf.apply({ub.x0, ub.y1}));
    pb.add(m_xf.apply({ub.x1, ub.y1}));
    // Limiting to the image also makes both loops empty for a shape that lies fully outside it.
    const int x0 = std::max(0, int(std::floor(pb.x0))), y0 = std::max(0, int(std::floor(pb.y0)));
    const int x1 = std::min(m_w - 1, int(std::ceil(pb.x1))), y1 = std::min(m_h - 1, int(std::ceil(pb.y1)));
    if (m_measure) {
        // One is added because x1 and y1 are the last pixels covered, while the box stores an
        // outer edge.
        m_measured.add(Box{float(x0), float(y0), float(x1 + 1), float(y1 + 1)});
        return;
    }
    const float edge = 1.0f + style.soft * s; // ramp width in pixels
    const float ol = style.outline * s;
    const Color oc = style.outlineColor;
    // Tiles far from every edge are all outside (skipped) or all inside (no distance per
    // pixel). Distances are (close to) Euclidean, so the tile centre bounds the tile.
    const int T = 8;
    // Half the diagonal of an 8 pixel tile is about 5.66; the factor 1.3 raises it to about 7.35
    // as a margin for distances that are only approximate.
    const float reach = 1.3f * 0.5f * T * 1.4143f;
    for (int ty = y0; ty <= y1; ty += T) {
        for (int tx = x0; tx <= x1; tx += T) {
            const int ex = std::min(tx + T - 1, x1), ey = std::min(ty + T - 1, y1);
            // Adding 1 to the inclusive ends gives the tile's true middle, also for tiles cut
            // short at the right or bottom.
            const V2 tc = m_inv.apply({(tx + ex + 1) * 0.5f, (ty + ey + 1) * 0.5f});
            const float dt = shape->distance(tc) * s;
            // Even the nearest pixel would lie beyond the outline and its ramp.
            if (dt - reach - ol >= 0.5f * edge) continue;
            const bool solid = dt + reach <= -0.5f * std::max(edge, 1.0f);
            int clipState = 0; // 1: clip passes the whole tile, −1: blocks it, 0: per pixel
            if (style.clip) {
                const float dc = style.clip->distance(tc) * s;
                // When the clip edge is out of reach, the whole tile is decided once; only tiles
                // near the edge keep state 0 and test each pixel.
                if (dc - reach >= 0.5f) clipState = style.clipOut ? 1 : -1;
                else if (dc + reach <= -0.5f) clipState = style.clipOut ? -1 : 1;
                if (clipState < 0) continue;
            } else {
                clipState = 1;
            }
            for (int y = ty; y <= ey; ++y) {
                for (int x = tx; x <= ex; ++x) {
                    V2 p = m_inv.apply({x + 0.5f, y + 0.5f});
                    // The large negative value stands for deep inside and gives full coverage
                    // below.
                    float d = solid ? -1e6f : shape->distance(p) * s;
                    // Coverage falls linearly across the ramp, centred on the edge. With no
                    // softness, d = -0.5 gives 1, 0 gives 0.5 and 0.5 gives 0.
                    float outer = clampf(0.5f - (d - ol) / edge, 0, 1);
                    if (outer <= 0) continue;
                    float cf = 1;
                    if (clipState == 0) {
                        float dc = style.clip->distance(p) * s;
                        float c = clampf(0.5f - dc, 0, 1);
                        cf = style.clipOut ? 1 - c : c;
                        if (cf <= 0) continue;
                    }
                    // The paint gets user coordinates, so gradients move and turn with the shape.
                    const Color pc = paint(p);
                    const float k = cf * style.opacity;
                    float src[4];
                    if (ol > 0) {
                        // Outline under the fill, both within this pixel.
                        const float inner = clampf(0.5f - d, 0, 1);
                        // The fill keeps a one-pixel edge here; softness only widens the outer rim
                        // of the outline.
                        const float fa = pc.a * inner, oa = oc.a * outer;
                        src[0] = (pc.r * fa + oc.r * oa * (1 - fa)) * k;
                        src[1] = (pc.g * fa + oc.g * oa * (1 - fa)) * k;
                        src[2] = (pc.b * fa + oc.b * oa * (1 - fa)) * k;
                        src[3] = (fa + oa * (1 - fa)) * k;
                    } else {
                        const float fa = pc.a * outer * k;
                        src[0] = pc.r * fa;
                        src[1] = pc.g * fa;
                        src[2] = pc.b * fa;
                        src[3] = fa;
                    }
                    put(x, y, src, style.blend);
                }
            }
        }
    }
}

void Image::fillAll(const Paint& paint) {
    if (m_measure) {
        m_measured.add(Box{0, 0, float(m_w), float(m_h)});
        return;
    }
    for (int y = 0; y < m_h; ++y)
        for (int x = 0; x < m_w; ++x) {
            // The whole image is covered whatever the transform, but the paint still sees user
            // coordinates.
            Color c = paint(m_inv.apply({x + 0.5f, y + 0.5f}));
            float src[4] = {c.r * c.a, c.g * c.a, c.b * c.a, c.a};
            put(x, y, src, Blend::Normal);
        }
}

void Image::draw(const Image& src, float x, float y, float scale, float opacity, Blend blend) {
    // The position is in target pixels; the image's own transform plays no part.
    drawMapped(src, Xf{scale, 0, 0, scale, x, y}, opacity, blend);
}

void Image::drawMapped(const Image& src, const Xf& m, float opacity, Blend blend) {
    if (src.m_w == 0 || src.m_h == 0 || opacity <= 0) return;
    Box pb;
    pb.add(m.apply({0, 0}));
    pb.add(m.apply({float(src.m_w), 0}));
    pb.add(m.apply({0, float(src.m_h)}));
    pb.add(m.apply({float(src.m_w), float(src.m_h)}));
    const int x0 = std::max(0, int(std::floor(pb.x0))), y0 = std::max(0, int(std::floor(pb.y0)));
    const int x1 = std::min(m_w - 1, int(std::ceil(pb.x1))), y1 = std::min(m_h - 1, int(std::ceil(pb.y1)));
    if (m_measure) {
        m_measured.add(Box{float(x0), float(y0), float(x1 + 1), float(y1 + 1)});
        return;
    }
    const Xf inv = m.inverse();
    // How many source pixels one target pixel spans along a side. Drawing at half size gives 2,
    // which switches to four samples.
    const float shrink = m.scale() > 0 ? 1.0f / m.scale() : 1.0f;
    // Two by two samples when shrinking a lot, so small copies stay smooth.
    const int n = shrink > 1.6f ? 2 : 1;
    // Each sample carries an equal share, so four at full opacity weigh a quarter each.
    const float w = opacity / float(n * n);
    static const float zero[4] = {0, 0, 0, 0};
    auto texel = [&](int xx, int yy) -> const float* {
        // Pixels beyond the source read as transparent, so its borders fade out instead of
        // repeating.
        if (xx < 0 || yy < 0 || xx >= src.m_w || yy >= src.m_h) return zero;
        return src.pixel(xx, yy);
    };
    for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x) {
            float acc[4] = {0, 0, 0, 0};
            for (int sy = 0; sy < n; ++sy)
                for (int sx = 0; sx < n; ++sx) {
                    V2 q = inv.apply({x + (sx + 0.5f) / n, y + (sy + 0.5f) / n});
                    if (q.x < -1 || q.y < -1 || q.x > src.m_w + 1 || q.y > src.m_h + 1) continue;
                    // Pixel centres sit at half coordinates: q.x = 2.5 becomes 2 with no remainder
                    // and picks column 2 alone.
                    float fx = q.x - 0.5f, fy = q.y - 0.5f;
                    int ix = int(std::floor(fx)), iy = int(std::floor(fy));
                    float tx = fx - ix, ty = fy - iy;
                    const float *a = texel(ix, iy), *b = texel(ix + 1, iy), *c = texel(ix, iy + 1),
                                *d = texel(ix + 1, iy + 1);
                    const float wa = (1 - tx) * (1 - ty), wb = tx * (1 - ty), wc = (1 - tx) * ty, wd = tx * ty;
                    // Mixing premultiplied values keeps the colour of transparent neighbours from
                    // bleeding into edges.
                    for (int k = 0; k < 4; ++k) acc[k] += a[k] * wa + b[k] * wb + c[k] * wc + d[k] * wd;
                }
            if (acc[3] <= 0) continue;
            float s[4] = {acc[0] * w, acc[1] * w, acc[2] * w, acc[3] * w};
            put(x, y, s, blend);
        }
    }
}

float hashNoise(int x, int y, std::uint32_t seed) {
    // Depends only on position and seed, so a picture comes out the same on each run. Unsigned
    // arithmetic wraps on overflow and also takes negative coordinates.
    std::uint32_t h = std::uint32_t(x) * 374761393u + std::uint32_t(y) * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    h ^= h >> 16;
    // A float holds 24 bits exactly, so the result spans 0 to 1 with both ends possible.
    return float(h & 0xffffff) / float(0xffffff);
}

float valueNoise(float x, float y, std::uint32_t seed) {
    int ix = int(std::floor(x)), iy = int(std::floor(y));
    float fx = x - ix, fy = y - iy;
    // The eased weights have zero slope at the lattice points, which hides the grid lines a plain
    // blend would show.
    fx = fx * fx * (3 - 2 * fx);
    fy = fy * fy * (3 - 2 * fy);
    float a = hashNoise(ix, iy, seed), b = hashNoise(ix + 1, iy, seed);
    float c = hashNoise(ix, iy + 1, seed), d = hashNoise(ix + 1, iy + 1, seed);
    return (a * (1 - fx) + b * fx) * (1 - fy) + (c * (1 - fx) + d * fx) * fy;
}

float fbm(float x, float y, std::uint32_t seed, int octaves) {
    float sum = 0, amp = 0.5f, norm = 0;
    for (int i = 0; i < octaves; ++i) {
        // Each octave has its own seed; otherwise the layers would repeat one pattern at different
        // sizes.
        sum += amp * valueNoise(x, y, seed + i * 101);
        norm += amp;
        x *= 2.03f;
        y *= 2.03f;
        amp *= 0.5f;
    }
    // Dividing by the summed weights brings the result back to 0 to 1: three octaves add up to
    // 0.875. At least one octave is required, or this is 0 / 0.
    return sum / norm;
}

void Image::grain(float amount, std::uint32_t seed) {
    if (m_measure) return;
    for (int y = 0; y < m_h; ++y)
        for (int x = 0; x < m_w; ++x) {
            float* p = pixel(x, y);
            // One shift for all three channels changes brightness, not hue. It is scaled by alpha
            // and the clamp below stops at alpha, so clear pixels stay clear and colours stay
            // validly premultiplied.
            float n = (hashNoise(x, y, seed) - 0.5f) * amount * p[3];
            for (int k = 0; k < 3; ++k) p[k] = clampf(p[k] + n, 0, p[3]);
        }
}

void Image::blur(float radius) {
    if (m_measure) return;
    // Three box passes of this half width approximate a Gaussian. A radius of 10 gives 6, a window
    // of 13 pixels; the minimum of 1 means even radius 0 blurs a little.
    const int r = std::max(1, int(std::lround(radius / 1.7f)));
    const float inv = 1.0f / float(2 * r + 1);
    // One running-sum pass along a line of n pixels, `stride` floats apart.
    std::vector<float> line;
    auto pass = [&](float* first, int n, std::size_t stride) {
        // The line is copied first because the pass writes its results over the source. The end
        // pixels are repeated r times on each side, so borders do not darken.
        line.resize(std::size_t(n + 2 * r) * 4);
        for (int i = -r; i < n + r; ++i) {
            const float* p = first + std::size_t(std::clamp(i, 0, n - 1)) * stride;
            std::copy_n(p, 4, &line[std::size_t(i + r) * 4]);
        }
        float sum[4] = {0, 0, 0, 0};
        for (int i = 0; i < 2 * r + 1; ++i)
            for (int k = 0; k < 4; ++k) sum[k] += line[std::size_t(i) * 4 + k];
        for (int i = 0; i < n; ++i) {
            float* p = first + std::size_t(i) * stride;
            for (int k = 0; k < 4; ++k) {
                p[k] = sum[k] * inv;
                // Slides the window by adding the entering pixel and removing the leaving one, so
                // the cost does not depend on the radius. The last pixel skips this, as the
                // entering index would lie past the buffer.
                if (i + 1 < n) sum[k] += line[std::size_t(i + 2 * r + 1) * 4 + k] - line[std::size_t(i) * 4 + k];
            }
        }
    };
    for (int round = 0; round < 3; ++round) {
        for (int y = 0; y < m_h; ++y) pass(pixel(0, y), m_w, 4);
        for (int x = 0; x < m_w; ++x) pass(pixel(x, 0), m_h, std::size_t(m_w) * 4);
    }
}

void Image::fade(float f) {
    if (m_measure) return;
    // Scaling colour along with alpha keeps the pixels premultiplied.
    for (float& v : m_px) v *= f;
}

std::vector<std::uint8_t> Image::rgba8() const {
    std::vector<std::uint8_t> out(std::size_t(m_w) * m_h * 4);
    for (std::size_t i = 0; i < std::size_t(m_w) * m_h; ++i) {
        const float* p = &m_px[i * 4];
        float a = clampf(p[3], 0, 1);
        for (int k = 0; k < 3; ++k) {
            // Divides the alpha back out, since the bytes hold straight colour; the test avoids 0
            // / 0.
            float v = a > 0 ? clampf(p[k] / a, 0, 1) : 0.0f;
            out[i * 4 + k] = std::uint8_t(std::lround(v * 255));
        }
        out[i * 4 + 3] = std::uint8_t(std::lround(a * 255));
        // An alpha that rounds to 0 would leave stray colour behind, so fully clear pixels all
        // become the same four zeros.
        if (out[i * 4 + 3] == 0) out[i * 4] = out[i * 4 + 1] = out[i * 4 + 2] = 0;
    }
    return out;
}

Image Image::fromRgba8(const std::uint8_t* rgba, int w, int h) {
    Image img(w, h);
    for (std::size_t i = 0; i < std::size_t(w) * h; ++i) {
        float a = rgba[i * 4 + 3] / 255.0f;
        // Expects tightly packed rows of straight colour and premultiplies it, the reverse of
        // rgba8().
        for (int k = 0; k < 3; ++k) img.m_px[i * 4 + k] = rgba[i * 4 + k] / 255.0f * a;
        img.m_px[i * 4 + 3] = a;
    }
    return img;
}

bool Image::opaqueBounds(int& bx0, int& by0, int& bx1, int& by1, float threshold) const {
    // Starts with inverted limits, so the first pixel found sets all four. The results are
    // inclusive, and with nothing above the threshold the function returns false with the limits
    // still inverted.
    bx0 = m_w;
    by0 = m_h;
    bx1 = -1;
    by1 = -1;
    for (int y = 0; y < m_h; ++y)
        for (int x = 0; x < m_w; ++x)
            if (pixel(x, y)[3] > threshold) {
                bx0 = std::min(bx0, x);
                by0 = std::min(by0, y);
                bx1 = std::max(bx1, x);
                by1 = std::max(by1, y);
            }
    return bx1 >= bx0;
}

Image Image::crop(int x, int y, int w, int h) const {
    Image out(w, h);
    for (int yy = 0; yy < h; ++yy)
        for (int xx = 0; xx < w; ++xx) {
            int sx = x + xx, sy = y + yy;
            // The area may reach past the source; those pixels stay transparent.
            if (sx < 0 || sy < 0 || sx >= m_w || sy >= m_h) continue;
            std::copy_n(pixel(sx, sy), 4, out.pixel(xx, yy));
        }
    return out;
}

Image Image::scaled(int w, int h) const {
    Image out(w, h);
    // Width and height scale separately, so a different proportion stretches the picture.
    out.drawMapped(*this, Xf::scaling(float(w) / m_w, float(h) / m_h));
    return out;
}

// ---- Text -------------------------------------------------------------------------------

namespace {

// Guards the font cache and the ready flag; openFont() takes no lock itself, so its callers must
// hold this one.
std::mutex g_textMutex;
bool g_textReady = false;
std::map<std::pair<int, int>, TTF_Font*> g_fonts;

const char* fontFile(Font f) {
    switch (f) {
    case Font::Gothic: return "NanumGothic.ttf";
    case Font::GothicBold: return "NanumGothicBold.ttf";
    case Font::SquareRound: return "NanumSquareRoundR.ttf";
    case Font::SquareRoundBold: return "NanumSquareRoundB.ttf";
    case Font::Myeongjo: return "NanumMyeongjo.ttf";
    }
    return "NanumGothic.ttf";
}

const char* kFontDir = "/usr/share/fonts/truetype/nanum/";

TTF_Font* openFont(Font f, int size, int outline) {
    // The outline width is part of the key because it is set on the font handle itself. Font value
    // 2 with outline 3 gives 2003, which stays unique while outlines are below 1000.
    auto key = std::make_pair(int(f) * 1000 + outline, size);
    auto it = g_fonts.find(key);
    if (it != g_fonts.end()) return it->second;
    std::string path = std::string(kFontDir) + fontFile(f);
    TTF_Font* font = TTF_OpenFont(path.c_str(), size);
    if (font && outline > 0) TTF_SetFontOutline(font, outline);
    if (font) TTF_SetFontHinting(font, TTF_HINTING_LIGHT);
    // A failed open is remembered as null too, so the file is not tried again until the cache is
    // cleared.
    g_fonts[key] = font;
    return font;
}

} // namespace

bool initText(std::string* error) {
    std::lock_guard lock(g_textMutex);
    if (g_textReady) return true;
    if (TTF_Init() != 0) {
        if (error) *error = std::string("text rendering could not start: ") + TTF_GetError();
        return false;
    }
    // Opening each face now reports a missing font at start, rather than as text silently left out
    // later.
    for (Font f : {Font::Gothic, Font::GothicBold, Font::SquareRound, Font::SquareRoundBold, Font::Myeongjo}) {
        if (!openFont(f, 32, 0)) {
            if (error) *error = std::string("font missing: ") + kFontDir + fontFile(f) + " (install fonts-nanum)";
            return false;
        }
    }
    g_textReady = true;
    return true;
}

void closeText() {
    std::lock_guard lock(g_textMutex);
    // Fonts must be closed before the library shuts down, and clearing the map keeps dead handles
    // from being reused.
    for (auto& [key, font] : g_fonts)
        if (font) TTF_CloseFont(font);
    g_fonts.clear();
    if (g_textReady) TTF_Quit();
    g_textReady = false;
}

float textWidth(std::string_view text, const TextStyle& st) {
    std::lock_guard lock(g_textMutex);
    // Rounds the size as drawText() does, so the measured width matches the drawn one. The outline
    // is not included.
    TTF_Font* font = openFont(st.font, int(std::lround(st.size)), 0);
    int w = 0, h = 0;
    // The view may lack a terminating zero, so a string copy is passed on.
    if (!font || TTF_SizeUTF8(font, std::string(text).c_str(), &w, &h) != 0) return 0;
    return float(w);
}

float drawText(Image& image, std::string_view text, V2 anchor, const TextStyle& st) {
    if (image.measuring()) return 0;
    std::lock_guard lock(g_textMutex);
    const int size = int(std::lround(st.size));
    TTF_Font* font = openFont(st.font, size, 0);
    if (!font || text.empty()) return 0;
    const std::string s(text);
    int w = 0, h = 0;
    TTF_SizeUTF8(font, s.c_str(), &w, &h);
    // Align 0 starts the text at the anchor, 0.5 centres it and 1 ends it there.
    const float left = anchor.x - st.align * w;
    // The anchor's y is the baseline, in image pixels; the image's transform is not applied.
    const float top = anchor.y - TTF_FontAscent(font);
    auto blit = [&](TTF_Font* f, Color c, float ox, float oy) {
        // Rendered in white because only the alpha is used; the colour comes from c during
        // blending.
        SDL_Surface* raw = TTF_RenderUTF8_Blended(f, s.c_str(), SDL_Color{255, 255, 255, 255});
        if (!raw) return;
        // This format has the byte order red, green, blue, alpha on any platform, so alpha is
        // always at offset 3.
        SDL_Surface* surf = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_RGBA32, 0);
        SDL_FreeSurface(raw);
        if (!surf) return;
        SDL_LockSurface(surf);
        const auto* bytes = static_cast<const std::uint8_t*>(surf->pixels);
        for (int y = 0; y < surf->h; ++y)
            for (int x = 0; x < surf->w; ++x) {
                // Rows are stepped by pitch, since a surface may pad them beyond four bytes per
                // pixel.
                float a = bytes[y * surf->pitch + x * 4 + 3] / 255.0f * c.a;
                if (a <= 0) continue;
                int dx = int(std::lround(ox)) + x, dy = int(std::lround(oy)) + y;
                if (dx < 0 || dy < 0 || dx >= image.width() || dy >= image.height()) continue;
                float* d = image.pixel(dx, dy);
                d[0] = c.r * a + d[0] * (1 - a);
                d[1] = c.g * a + d[1] * (1 - a);
                d[2] = c.b * a + d[2] * (1 - a);
                d[3] = a + d[3] * (1 - a);
            }
        SDL_UnlockSurface(surf);
        SDL_FreeSurface(surf);
    };
    if (st.outline > 0) {
        int ol = int(std::lround(st.outline));
        // The outlined glyphs extend ol pixels further on each side, so they start that much
        // further up and left. They go first so the fill covers their middle.
        if (TTF_Font* of = openFont(st.font, size, ol)) blit(of, st.outlineColor, left - ol, top - ol);
    }
    blit(font, st.color, left, top);
    return float(w);
}

// ---- Random -----------------------------------------------------------------------------

Rng::Rng(std::uint32_t seed) : m_s(seed) {}

// splitmix32: well mixed from the first number on, also for small seeds.
std::uint32_t Rng::next() {
    // The state only advances by a constant and the mixing works on a copy, so equal seeds replay
    // equal sequences.
    std::uint32_t z = (m_s += 0x9e3779b9u);
    z = (z ^ (z >> 16)) * 0x85ebca6bu;
    z = (z ^ (z >> 13)) * 0xc2b2ae35u;
    return z ^ (z >> 16);
}

// Uses 24 random bits, and both lo and hi can occur.
float Rng::uniform(float lo, float hi) { return lo + (hi - lo) * float(next() & 0xffffff) / float(0xffffff); }

// Both ends are included: range(1, 6) adds a remainder of 0 to 5 to 1. hi must not be below lo,
// since hi = lo - 1 would divide by zero.
int Rng::range(int lo, int hi) { return lo + int(next() % std::uint32_t(hi - lo + 1)); }

} // namespace content
