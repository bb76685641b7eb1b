// 2D points, affine transforms and keyed curves shared by templates, clips and instances.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>

namespace engine::model2d {

struct Vec2 {
    float x = 0, y = 0;
};

// Maps (x, y) to (a·x + c·y + tx, b·x + d·y + ty).
struct Affine2D {
    float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    Vec2 apply(Vec2 p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }

    // this ∘ o: apply o first, then this.
    Affine2D operator*(const Affine2D& o) const {
        return {a * o.a + c * o.b, b * o.a + d * o.b,        a * o.c + c * o.d,
                b * o.c + d * o.d, a * o.tx + c * o.ty + tx, b * o.tx + d * o.ty + ty};
    }

    static Affine2D translation(float x, float y) { return {1, 0, 0, 1, x, y}; }
    static Affine2D scaling(float sx, float sy) { return {sx, 0, 0, sy, 0, 0}; }
    // Translate(x, y) · Rotate(degrees) · Scale(sx, sy), the usual local transform.
    static Affine2D trs(float x, float y, float degrees, float sx, float sy) {
        float cs = 1, sn = 0;
        if (degrees != 0) {
            const float r = degrees * 0.017453292519943295f;
            cs = std::cos(r);
            sn = std::sin(r);
        }
        return {cs * sx, sn * sx, -sn * sy, cs * sy, x, y};
    }
};

// One key of a curve: input (parameter value or time) → output.
struct Key {
    float in = 0, out = 0;
};

// Piecewise curve over keys sorted by `in` (non-decreasing). Outside the keys the end values
// hold; equal inputs make a jump. Step mode takes the last key at or below x.
inline float evalKeys(const Key* keys, std::uint32_t count, bool step, float x) {
    if (count == 0) return 0;
    if (x < keys[0].in) return keys[0].out;
    const Key* end = keys + count;
    const Key* next = std::upper_bound(keys, end, x, [](float v, const Key& k) { return v < k.in; });
    const Key* cur = next - 1;
    if (step || next == end) return cur->out;
    const float t = (x - cur->in) / (next->in - cur->in);
    return cur->out + (next->out - cur->out) * t;
}

} // namespace engine::model2d
