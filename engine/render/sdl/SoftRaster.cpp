#include "engine/render/sdl/SoftRaster.h"

#include <algorithm>
#include <cmath>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace engine::render {

namespace {

// Picks two 8-bit channels with 8 spare bits above each, so one 32-bit multiply by a weight up to
// 256 scales both: 255 · 256 = 65280 still fits in 16 bits.
constexpr std::uint32_t kLanes = 0x00FF00FF;

// The span [lo, hi) of pixel centres c along a row where 0 ≤ base + step·c < limit.
void narrow(double base, double step, double limit, double& lo, double& hi) {
    // A constant coordinate is inside for the whole row or for none of it; hi below lo marks the
    // empty span.
    if (step == 0) {
        if (base < 0 || base >= limit) hi = lo - 1;
        return;
    }
    // Solves for the c where the coordinate reaches 0 and limit. With base -2, step 0.5 and limit
    // 4 these are 4 and 12; a negative step gives them in reverse order, hence the swap.
    double a = (0 - base) / step, b = (limit - base) / step;
    if (a > b) std::swap(a, b);
    lo = std::max(lo, a);
    hi = std::min(hi, b);
}

// Pixels [from, to) of one row: (u, v) in 16.16 texel-centre coordinates, stepping by (du, dv).
// Inner spans need no clamping: both texels of each pair lie inside the region.
struct Row {
    const std::uint32_t* bottom; // the region's bottom row, at its left edge
    std::ptrdiff_t width;        // picture pixels per row
    int rw, rh;
    std::uint32_t tr, tg, tb, ta;
    bool white;
};

template <bool Clamp> void blendSpan(const Row& r, std::uint32_t* out, int count, std::int64_t u, std::int64_t v,
                                     std::int64_t du, std::int64_t dv) {
    for (int k = 0; k < count; ++k, u += du, v += dv, ++out) {
        int i0 = int(u >> 16), j0 = int(v >> 16), i1 = i0 + 1, j1 = j0 + 1;
        if constexpr (Clamp) {
            i0 = std::clamp(i0, 0, r.rw - 1);
            i1 = std::clamp(i1, 0, r.rw - 1);
            j0 = std::clamp(j0, 0, r.rh - 1);
            j1 = std::clamp(j1, 0, r.rh - 1);
        }
        const std::uint32_t* row0 = r.bottom - j0 * r.width;
        const std::uint32_t* row1 = r.bottom - j1 * r.width;
        const std::uint32_t p00 = row0[i0], p10 = row0[i1], p01 = row1[i0], p11 = row1[i1];
        if ((p00 | p10 | p01 | p11) == 0) continue;
        const std::uint32_t fx = std::uint32_t(u >> 8) & 0xFF, fy = std::uint32_t(v >> 8) & 0xFF;
        const std::uint32_t w11 = (fx * fy) >> 8, w10 = fx - w11, w01 = fy - w11, w00 = 256 - fx - fy + w11;
        std::uint32_t rb =
            (((p00 & kLanes) * w00 + (p10 & kLanes) * w10 + (p01 & kLanes) * w01 + (p11 & kLanes) * w11) >> 8) & kLanes;
        std::uint32_t ag = ((((p00 >> 8) & kLanes) * w00 + ((p10 >> 8) & kLanes) * w10 + ((p01 >> 8) & kLanes) * w01 +
                             ((p11 >> 8) & kLanes) * w11) >>
                            8) &
                           kLanes;
        if (r.white) {
            if (r.ta != 256) {
                rb = ((rb * r.ta) >> 8) & kLanes;
                ag = ((ag * r.ta) >> 8) & kLanes;
            }
        } else {
            // Colour by channel, then the opacity on colour and coverage alike.
            const std::uint32_t red = ((((rb >> 16) * r.tr) >> 8) * r.ta) >> 8,
                                blue = ((((rb & 0xFF) * r.tb) >> 8) * r.ta) >> 8;
            const std::uint32_t green = ((((ag & 0xFF) * r.tg) >> 8) * r.ta) >> 8, alpha = ((ag >> 16) * r.ta) >> 8;
            rb = red << 16 | blue;
            ag = alpha << 16 | green;
        }
        const std::uint32_t alpha = ag >> 16;
        if (alpha == 0) continue;
        const std::uint32_t keep = 256 - alpha, d = *out;
        const std::uint32_t orb = (rb + ((((d & kLanes) * keep) >> 8) & kLanes)) & kLanes;
        const std::uint32_t oag = (ag + (((((d >> 8) & kLanes) * keep) >> 8) & kLanes)) & kLanes;
        *out = orb | oag << 8;
    }
}

#if defined(__SSE2__)
// An inner span two pixels at a time in 16-bit lanes: the same integer steps as blendSpan, so
// the same pixels (every product and sum stays below 2^16: the weights add up to 256). u and v
// of both pixels ride in 32-bit lanes, which needs sizes below 2^15 (wideFits).
bool wideFits(const Row& r) { return r.rw < 32768 && r.rh < 32768 && r.width < 32768; }

void blendSpanWide(const Row& r, std::uint32_t* out, int count, std::int64_t u, std::int64_t v, std::int64_t du,
                   std::int64_t dv) {
    const __m128i zero = _mm_setzero_si128(), low = _mm_set1_epi16(0xFF), full = _mm_set1_epi16(256);
    // Channel order in a word: blue, green, red, alpha.
    const __m128i colour =
        _mm_setr_epi16(short(r.tb), short(r.tg), short(r.tr), 256, short(r.tb), short(r.tg), short(r.tr), 256);
    const __m128i opacity = _mm_set1_epi16(short(r.ta));
    const bool tinted = !r.white, faded = r.ta != 256;
    auto lanes = [](std::int64_t a, std::int64_t b, std::int64_t c, std::int64_t d) {
        return _mm_setr_epi32(int(std::uint32_t(a)), int(std::uint32_t(b)), int(std::uint32_t(c)),
                              int(std::uint32_t(d)));
    };
    __m128i uv = lanes(u, v, u + du, v + dv); // pixel a's u v, pixel b's
    const __m128i step = lanes(2 * du, 2 * dv, 2 * du, 2 * dv);
    // Texel (i, j) lies i − j · width words from the region's bottom left.
    const short w = short(r.width);
    const __m128i toOffset = _mm_setr_epi16(1, short(-w), 1, short(-w), 1, short(-w), 1, short(-w));
    const __m128i corner = _mm_setr_epi16(256, 0, 0, 0, 256, 0, 0, 0),
                  alongX = _mm_setr_epi16(-1, 1, 0, 0, -1, 1, 0, 0), alongY = _mm_setr_epi16(-1, 0, 1, 0, -1, 0, 1, 0),
                  both = _mm_setr_epi16(1, -1, -1, 1, 1, -1, -1, 1);
    // Both pixels' bilinear weights w00 w10 w01 w11 (a, then b) from the bits 8 … 15 of u and v.
    auto weights = [&] {
        const __m128i f = _mm_and_si128(_mm_srli_epi32(uv, 8), _mm_set1_epi32(0xFF));
        const __m128i fx = _mm_shufflehi_epi16(_mm_shufflelo_epi16(f, 0x00), 0x00);
        const __m128i fy = _mm_shufflehi_epi16(_mm_shufflelo_epi16(f, 0xAA), 0xAA);
        const __m128i w11 = _mm_srli_epi16(_mm_mullo_epi16(fx, fy), 8);
        return _mm_add_epi16(_mm_add_epi16(corner, _mm_mullo_epi16(fx, alongX)),
                             _mm_add_epi16(_mm_mullo_epi16(fy, alongY), _mm_mullo_epi16(w11, both)));
    };
    // A pixel's texels times its weights (w00 w10 w01 w11 in the low half), summed by column:
    // the left texels' share, then the right ones'.
    auto weigh = [zero](__m128i top, __m128i bottom, __m128i w4) {
        w4 = _mm_unpacklo_epi16(w4, w4); // w00 w00 w10 w10 w01 w01 w11 w11
        const __m128i wt = _mm_unpacklo_epi32(w4, w4), wb = _mm_unpackhi_epi32(w4, w4); // each four times
        return _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(top, zero), wt),
                             _mm_mullo_epi16(_mm_unpacklo_epi8(bottom, zero), wb));
    };
    int k = 0;
    for (; k + 2 <= count; k += 2, out += 2, uv = _mm_add_epi32(uv, step)) {
        const __m128i ij = _mm_srai_epi32(uv, 16);
        const __m128i offsets = _mm_madd_epi16(_mm_packs_epi32(ij, ij), toOffset);
        const std::uint32_t* pa = r.bottom + _mm_cvtsi128_si32(offsets);
        const std::uint32_t* pb = r.bottom + _mm_cvtsi128_si32(_mm_srli_si128(offsets, 4));
        // Each pixel's texel pairs: left and right in the row below, then in the row above.
        const __m128i ta = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(pa));
        const __m128i ba = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(pa - r.width));
        const __m128i tb = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(pb));
        const __m128i bb = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(pb - r.width));
        const __m128i any = _mm_or_si128(_mm_or_si128(ta, ba), _mm_or_si128(tb, bb));
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(any, zero)) == 0xFFFF) continue;
        const __m128i w4 = weights();
        const __m128i sa = weigh(ta, ba, w4), sb = weigh(tb, bb, _mm_unpackhi_epi64(w4, w4));
        // Pixel a in the low half, b in the high.
        __m128i c = _mm_srli_epi16(_mm_add_epi16(_mm_unpacklo_epi64(sa, sb), _mm_unpackhi_epi64(sa, sb)), 8);
        if (tinted) c = _mm_srli_epi16(_mm_mullo_epi16(c, colour), 8);
        if (tinted || faded) c = _mm_srli_epi16(_mm_mullo_epi16(c, opacity), 8);
        const __m128i alpha = _mm_shufflehi_epi16(_mm_shufflelo_epi16(c, 0xFF), 0xFF);
        // Both fully covered: what lies below keeps 1/256 of itself, which rounds to nothing.
        if (_mm_movemask_epi8(_mm_cmpeq_epi16(alpha, low)) == 0xFFFF) {
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(c, c));
            continue;
        }
        const __m128i keep = _mm_sub_epi16(full, alpha);
        // Where the coverage is 0 so is the colour (premultiplied), and the pixel stays as it is.
        const __m128i d = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(out)), zero);
        const __m128i o = _mm_and_si128(_mm_add_epi16(c, _mm_srli_epi16(_mm_mullo_epi16(d, keep), 8)), low);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(o, o));
    }
    blendSpan<false>(r, out, count - k, u + du * k, v + dv * k, du, dv);
}
#endif

// Through SSE2 where the build has it, unless `plain` asks for the one-pixel loop.
template <bool Clamp> void blend(const Row& r, std::uint32_t* out, int count, std::int64_t u, std::int64_t v,
                                 std::int64_t du, std::int64_t dv, bool plain) {
#if defined(__SSE2__)
    // Clamped spans are a pixel or two at a row's ends: not worth the setting up.
    if (!Clamp && !plain && wideFits(r)) return blendSpanWide(r, out, count, u, v, du, dv);
#endif
    (void)plain;
    blendSpan<Clamp>(r, out, count, u, v, du, dv);
}

} // namespace

std::vector<std::uint32_t> premultiplied(const media::Texture& texture) {
    const std::size_t n = std::size_t(std::max(texture.width, 0)) * std::size_t(std::max(texture.height, 0));
    const std::vector<std::uint8_t>& rgba = media::pixels(texture);
    std::vector<std::uint32_t> out(rgba.size() >= n * 4 ? n : 0);
    for (std::size_t i = 0; i < out.size(); ++i) {
        const std::uint8_t* p = &rgba[i * 4];
        const std::uint32_t a = p[3];
        auto pm = [a](std::uint32_t c) {
            std::uint32_t t = c * a + 128;
            return (t + (t >> 8)) >> 8;
        };
        out[i] = a << 24 | pm(p[0]) << 16 | pm(p[1]) << 8 | pm(p[2]);
    }
    return out;
}

RasterBox contentBox(const std::vector<std::uint32_t>& picture, int width, int height) {
    RasterBox box{width, height, 0, 0};
    if (picture.size() < std::size_t(std::max(width, 0)) * std::size_t(std::max(height, 0))) return RasterBox{};
    for (int y = 0; y < height; ++y) {
        const std::uint32_t* row = &picture[std::size_t(y) * std::size_t(width)];
        int x0 = 0, x1 = width;
        while (x0 < width && row[x0] == 0) ++x0;
        if (x0 == width) continue;
        while (row[x1 - 1] == 0) --x1;
        box = RasterBox{std::min(box.x0, x0), std::min(box.y0, y), std::max(box.x1, x1), y + 1};
    }
    return box.x0 < box.x1 ? box : RasterBox{};
}

std::vector<std::uint32_t> halved(const std::vector<std::uint32_t>& picture, int width, int height) {
    const int w = (width + 1) / 2, h = (height + 1) / 2;
    std::vector<std::uint32_t> out(std::size_t(std::max(w, 0)) * std::size_t(std::max(h, 0)));
    if (picture.size() < std::size_t(width) * std::size_t(height)) return {};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int x0 = 2 * x, y0 = 2 * y, x1 = std::min(x0 + 1, width - 1), y1 = std::min(y0 + 1, height - 1);
            const std::uint32_t q[4] = {picture[std::size_t(y0) * std::size_t(width) + std::size_t(x0)],
                                        picture[std::size_t(y0) * std::size_t(width) + std::size_t(x1)],
                                        picture[std::size_t(y1) * std::size_t(width) + std::size_t(x0)],
                                        picture[std::size_t(y1) * std::size_t(width) + std::size_t(x1)]};
            std::uint32_t rb = 0, ag = 0;
            for (std::uint32_t p : q) {
                rb += p & kLanes;
                ag += (p >> 8) & kLanes;
            }
            out[std::size_t(y) * std::size_t(w) + std::size_t(x)] =
                (((rb + 0x00020002) >> 2) & kLanes) | ((((ag + 0x00020002) >> 2) & kLanes) << 8);
        }
    return out;
}

void rasterPicture(const RasterTarget& target, const RasterClip& clip, const std::uint32_t* picture, int width, int rx,
                   int ry, int rw, int rh, const model2d::Affine2D& m, const std::uint8_t tint[4],
                   const RasterBox* content, bool plain) {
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

    // Where samples may see a visible texel (region pixels, y up): further than half a texel
    // from all of them, both texels of each pair are clear (a part's picture has a clear margin).
    // A quarter texel more covers the fixed-point steps' drift (under 2^-16 a pixel).
    double u0 = 0, u1 = rw, v0 = 0, v1 = rh;
    if (content) {
        const int ci0 = std::max(content->x0 - rx, 0), ci1 = std::min(content->x1 - rx, rw);
        const int cj0 = std::max(ry + rh - content->y1, 0), cj1 = std::min(ry + rh - content->y0, rh);
        if (ci0 >= ci1 || cj0 >= cj1) return;
        u0 = std::max(0.0, ci0 - 0.75);
        u1 = std::min(double(rw), ci1 + 0.75);
        v0 = std::max(0.0, cj0 - 0.75);
        v1 = std::min(double(rh), cj1 + 0.75);
    }

    auto scale = [](std::uint8_t v) { return std::uint32_t(v) + (v >> 7); }; // 0 … 255 → 0 … 256
    Row row;
    row.bottom = picture + std::size_t(ry + rh - 1) * std::size_t(width) + std::size_t(rx);
    row.width = width;
    row.rw = rw;
    row.rh = rh;
    row.tr = scale(tint[0]);
    row.tg = scale(tint[1]);
    row.tb = scale(tint[2]);
    row.ta = scale(tint[3]);
    row.white = row.tr == 256 && row.tg == 256 && row.tb == 256;
    const auto du = std::int64_t(std::llround(ia * 65536.0)), dv = std::int64_t(std::llround(ib * 65536.0));
    auto first = [](double lo) { return int(std::ceil(lo - 0.5)); }; // first pixel whose centre is ≥ lo

    for (int py = y0; py < y1; ++py) {
        const double cy = py + 0.5;
        const double ub = ic * cy + itx, vb = id * cy + ity; // at x = 0
        double lo = x0 + 0.5, hi = x1 + 0.5;
        narrow(ub, ia, rw, lo, hi);
        narrow(vb, ib, rh, lo, hi);
        if (lo >= hi) continue;
        const int px0 = std::max(x0, first(lo)), px1 = std::min(x1, first(hi));
        if (px0 >= px1) continue;
        // The pixels drawn, [from, to): those that may see a visible texel. The steps still
        // count from px0, so each pixel samples where it would without the shortcut.
        int from = px0, to = px1;
        if (content) {
            double clo = lo, chi = hi;
            narrow(ub - u0, ia, u1 - u0, clo, chi);
            narrow(vb - v0, ib, v1 - v0, clo, chi);
            if (clo >= chi) continue;
            from = std::max(px0, first(clo));
            to = std::min(px1, first(chi));
            if (from >= to) continue;
        }
        // Where both texels of each pair lie inside: texel-centre coordinates in [0, size − 1).
        double ilo = lo, ihi = hi;
        narrow(ub - 0.5, ia, rw - 1, ilo, ihi);
        narrow(vb - 0.5, ib, rh - 1, ilo, ihi);
        int pi0 = to, pi1 = to;
        if (ilo < ihi) {
            pi0 = std::clamp(first(ilo) + 1, from, to); // one pixel of margin for rounding
            pi1 = std::clamp(first(ihi) - 1, pi0, to);
        }
        const double cx = px0 + 0.5;
        auto u = std::int64_t(std::llround((ub + ia * cx - 0.5) * 65536.0)) + du * (from - px0);
        auto v = std::int64_t(std::llround((vb + ib * cx - 0.5) * 65536.0)) + dv * (from - px0);
        std::uint32_t* out = target.pixels + std::size_t(py) * std::size_t(target.stride) + from;
        blend<true>(row, out, pi0 - from, u, v, du, dv, plain);
        u += du * (pi0 - from);
        v += dv * (pi0 - from);
        blend<false>(row, out + (pi0 - from), pi1 - pi0, u, v, du, dv, plain);
        u += du * (pi1 - pi0);
        v += dv * (pi1 - pi0);
        blend<true>(row, out + (pi1 - from), to - pi1, u, v, du, dv, plain);
    }
}

} // namespace engine::render
