#include "engine/render/sdl/SoftRaster.h"

#include <algorithm>
#include <cmath>

namespace engine::render {

namespace {

constexpr std::uint32_t kLanes = 0x00FF00FF;

// The span [lo, hi) of pixel centres c along a row where 0 ≤ base + step·c < limit.
void narrow(double base, double step, double limit, double& lo, double& hi) {
    if (step == 0) {
        if (base < 0 || base >= limit) hi = lo - 1;
        return;
    }
    double a = (0 - base) / step, b = (limit - base) / step;
    if (a > b) std::swap(a, b);
    lo = std::max(lo, a);
    hi = std::min(hi, b);
}

} // namespace

std::vector<std::uint32_t> premultiplied(const media::Texture& texture) {
    const std::size_t n = std::size_t(std::max(texture.width, 0)) * std::size_t(std::max(texture.height, 0));
    std::vector<std::uint32_t> out(texture.rgba.size() >= n * 4 ? n : 0);
    for (std::size_t i = 0; i < out.size(); ++i) {
        const std::uint8_t* p = &texture.rgba[i * 4];
        const std::uint32_t a = p[3];
        auto pm = [a](std::uint32_t c) {
            std::uint32_t t = c * a + 128;
            return (t + (t >> 8)) >> 8;
        };
        out[i] = a << 24 | pm(p[0]) << 16 | pm(p[1]) << 8 | pm(p[2]);
    }
    return out;
}

void rasterPicture(const RasterTarget& target, const RasterClip& clip, const std::uint32_t* picture, int width, int rx,
                   int ry, int rw, int rh, const model2d::Affine2D& m, const std::uint8_t tint[4]) {
    if (!picture || rw <= 0 || rh <= 0 || tint[3] == 0 || rx < 0 || ry < 0 || rx + rw > width) return;
    const double det = double(m.a) * m.d - double(m.b) * m.c;
    if (std::fabs(det) < 1e-12) return;
    // Target pixel → region pixel.
    const double ia = m.d / det, ib = -m.b / det, ic = -m.c / det, id = m.a / det;
    const double itx = -(ia * m.tx + ic * m.ty), ity = -(ib * m.tx + id * m.ty);

    double xs[4], ys[4];
    const double cu[4] = {0, double(rw), double(rw), 0}, cv[4] = {0, 0, double(rh), double(rh)};
    for (int k = 0; k < 4; ++k) {
        xs[k] = m.a * cu[k] + m.c * cv[k] + m.tx;
        ys[k] = m.b * cu[k] + m.d * cv[k] + m.ty;
    }
    const int x0 = std::max({clip.x0, 0, int(std::floor(*std::min_element(xs, xs + 4)))});
    const int x1 = std::min({clip.x1, target.width, int(std::ceil(*std::max_element(xs, xs + 4)))});
    const int y0 = std::max({clip.y0, 0, int(std::floor(*std::min_element(ys, ys + 4)))});
    const int y1 = std::min({clip.y1, target.height, int(std::ceil(*std::max_element(ys, ys + 4)))});
    if (x0 >= x1 || y0 >= y1) return;

    auto scale = [](std::uint8_t v) { return std::uint32_t(v) + (v >> 7); };  // 0 … 255 → 0 … 256
    const std::uint32_t tr = scale(tint[0]), tg = scale(tint[1]), tb = scale(tint[2]), ta = scale(tint[3]);
    const bool white = tr == 256 && tg == 256 && tb == 256;
    // The region's bottom row comes first in region coordinates.
    const std::uint32_t* bottom = picture + std::size_t(ry + rh - 1) * std::size_t(width) + std::size_t(rx);
    const auto du = std::int64_t(std::llround(ia * 65536.0)), dv = std::int64_t(std::llround(ib * 65536.0));

    for (int py = y0; py < y1; ++py) {
        const double cy = py + 0.5;
        const double ub = ic * cy + itx, vb = id * cy + ity;  // at x = 0
        double lo = x0 + 0.5, hi = x1 + 0.5;
        narrow(ub, ia, rw, lo, hi);
        narrow(vb, ib, rh, lo, hi);
        if (lo >= hi) continue;
        const int px0 = std::max(x0, int(std::ceil(lo - 0.5)));
        const int px1 = std::min(x1, int(std::ceil(hi - 0.5)));
        if (px0 >= px1) continue;
        const double cx = px0 + 0.5;
        // Texel-centre coordinates: half a texel back.
        auto u = std::int64_t(std::llround((ub + ia * cx - 0.5) * 65536.0));
        auto v = std::int64_t(std::llround((vb + ib * cx - 0.5) * 65536.0));
        std::uint32_t* out = target.pixels + std::size_t(py) * std::size_t(target.stride) + px0;
        for (int px = px0; px < px1; ++px, u += du, v += dv, ++out) {
            const int i0 = int(u >> 16), j0 = int(v >> 16);
            const std::uint32_t fx = std::uint32_t(u >> 8) & 0xFF, fy = std::uint32_t(v >> 8) & 0xFF;
            const int ia0 = std::clamp(i0, 0, rw - 1), ia1 = std::min(std::max(i0 + 1, 0), rw - 1);
            const int ja0 = std::clamp(j0, 0, rh - 1), ja1 = std::min(std::max(j0 + 1, 0), rh - 1);
            const std::uint32_t* row0 = bottom - std::ptrdiff_t(ja0) * width;
            const std::uint32_t* row1 = bottom - std::ptrdiff_t(ja1) * width;
            const std::uint32_t p00 = row0[ia0], p10 = row0[ia1], p01 = row1[ia0], p11 = row1[ia1];
            if ((p00 | p10 | p01 | p11) == 0) continue;
            const std::uint32_t w11 = (fx * fy) >> 8, w10 = fx - w11, w01 = fy - w11, w00 = 256 - fx - fy + w11;
            std::uint32_t rb = (((p00 & kLanes) * w00 + (p10 & kLanes) * w10 + (p01 & kLanes) * w01 + (p11 & kLanes) * w11) >> 8) & kLanes;
            std::uint32_t ag = ((((p00 >> 8) & kLanes) * w00 + ((p10 >> 8) & kLanes) * w10 + ((p01 >> 8) & kLanes) * w01 +
                                 ((p11 >> 8) & kLanes) * w11) >> 8) & kLanes;
            if (white) {
                if (ta != 256) {
                    rb = ((rb * ta) >> 8) & kLanes;
                    ag = ((ag * ta) >> 8) & kLanes;
                }
            } else {
                // Colour by channel, then the opacity on colour and coverage alike.
                const std::uint32_t r = ((((rb >> 16) * tr) >> 8) * ta) >> 8, b = ((((rb & 0xFF) * tb) >> 8) * ta) >> 8;
                const std::uint32_t g = ((((ag & 0xFF) * tg) >> 8) * ta) >> 8, a = ((ag >> 16) * ta) >> 8;
                rb = r << 16 | b;
                ag = a << 16 | g;
            }
            const std::uint32_t alpha = ag >> 16;
            if (alpha == 0) continue;
            const std::uint32_t keep = 256 - alpha, d = *out;
            const std::uint32_t orb = (rb + ((((d & kLanes) * keep) >> 8) & kLanes)) & kLanes;
            const std::uint32_t oag = (ag + (((((d >> 8) & kLanes) * keep) >> 8) & kLanes)) & kLanes;
            *out = orb | oag << 8;
        }
    }
}

} // namespace engine::render
