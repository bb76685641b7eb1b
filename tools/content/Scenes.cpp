// The painted places. See Scenes.h. Coordinates: design space, 720 × 1280, y down.
#include "tools/content/Scenes.h"

#include <cmath>
#include <functional>
#include <map>

namespace content {

namespace {

const float kPi = 3.14159265f;

// The palette for one time of day, passed unchanged to each scene painter. Colours given to t()
// follow the light of the hour. Colours used raw, such as lamps, lit windows and the sky fields,
// keep their own value, so choosing between t() and plain hex() decides whether a thing belongs to
// the lit room or gives off light itself.
struct Look {
    std::string time;
    Color skyTop, skyMid, skyLow;
    Color haze;   // what things far away fade toward
    Color tintTo; // what every colour leans toward
    // Share of the tint mixed into a colour: 0 leaves it as it is, and night goes furthest with
    // 0.62.
    float tint = 0;
    // Set for "night" alone. Sunset has no flag, so painters compare `time` with its name instead.
    bool night = false;

    // Multiplies the colour by tintTo, channel by channel, then mixes that product in by `tint`.
    // No tintTo component exceeds 1, so tinting darkens or leaves a channel alone but cannot
    // brighten it. Both sides of the mix carry c.a, which keeps the alpha.
    Color t(Color c) const { return mix(c, Color{c.r * tintTo.r, c.g * tintTo.g, c.b * tintTo.b, c.a}, tint); }
    Color t(const char* h) const { return t(hex(h)); }
};

// Gives the palette for a time name. An unknown name gets the day colours instead of an error, so
// paintScene checks names with isTime before it calls this.
Look lookFor(const std::string& time) {
    Look l;
    l.time = time;
    if (time == "morning") {
        l.skyTop = hex("#8fcdf7");
        l.skyMid = hex("#cfeafc");
        l.skyLow = hex("#ffe8d4");
        l.haze = hex("#fbe9e0");
        l.tintTo = hex("#fff0e2");
        l.tint = 0.15f;
    } else if (time == "sunset") {
        l.skyTop = hex("#54489a");
        l.skyMid = hex("#ee88a0");
        l.skyLow = hex("#ffc58a");
        l.haze = hex("#f6a793");
        l.tintTo = hex("#ffb08f");
        l.tint = 0.35f;
    } else if (time == "night") {
        l.skyTop = hex("#10163a");
        l.skyMid = hex("#27306a");
        l.skyLow = hex("#4a4d8c");
        l.haze = hex("#3a3f7a");
        l.tintTo = hex("#4a55a8");
        l.tint = 0.62f;
        l.night = true;
    } else {
        // "day" lands here along with any other name. A white tintTo and a tint of 0 each make t()
        // return its input colour.
        l.skyTop = hex("#62b6f2");
        l.skyMid = hex("#a6dafb");
        l.skyLow = hex("#e8f6ff");
        l.haze = hex("#dceefa");
        l.tintTo = hex("#ffffff");
        l.tint = 0;
    }
    return l;
}

// Edges in design space with y down, so t is the smaller y. Many scenes pass edges 10 or more
// beyond the canvas so that the anti-aliased rim falls out of sight.
ShapeP box(float l, float t, float r, float b, float radius = 0) { return rectLTRB(l, t, r, b, radius); }
// The corners must follow the outline in turn, either way round; a crossed order would give a bow
// tie.
ShapeP quad(V2 a, V2 b, V2 c, V2 d) { return polygon({a, b, c, d}); }

// Fills a band from top to bottom with the sky gradient, then scatters stars at night or clouds at
// other times. The layout comes from `seed`, so a scene looks the same on each run.
void sky(Image& im, const Look& l, float top, float bottom, std::uint32_t seed) {
    // The box overshoots the band by 10 on each side, while the gradient keeps to the band itself.
    // For the gate scene, 0 to 760, the middle colour sits at 0.6 × 760 = 456.
    im.fill(box(-10, top - 10, 730, bottom + 10),
            linear({0, top}, {0, bottom}, {{0, l.skyTop}, {0.6f, l.skyMid}, {1, l.skyLow}}));
    // Later numbers depend on how many were drawn before them, so adding or removing one draw
    // moves everything placed after it.
    Rng r(seed);
    if (l.night) {
        for (int i = 0; i < 90; ++i) {
            // Braced values are evaluated left to right, so x takes the first number and y the
            // second. Stars stay in the upper 80% of the band.
            V2 p{r.uniform(0, 720), r.uniform(top, top + (bottom - top) * 0.8f)};
            float s = r.uniform(0.8f, 2.2f);
            im.fill(circle(p, s), withAlpha(hex("#ffffff"), r.uniform(0.4f, 0.95f)));
        }
        for (int i = 0; i < 6; ++i) {
            V2 p{r.uniform(40, 680), r.uniform(top + 20, top + (bottom - top) * 0.5f)};
            // A sparkle of two crossed bars, each 18 by 2.4 because rect takes half sizes. They
            // are united first, so the translucent colour is laid once and the crossing does not
            // show as a brighter square.
            im.fill(unite({rect(p, {1.2f, 9}), rect(p, {9, 1.2f})}), withAlpha(hex("#fff7d6"), 0.9f), soft(1));
            im.fill(circle(p, 7), withAlpha(hex("#fff2c4"), 0.25f), soft(6));
        }
    } else {
        Color cloud = l.time == "sunset" ? hex("#ffd2c2") : hex("#ffffff");
        for (int i = 0; i < 5; ++i) {
            V2 c{r.uniform(-40, 760), r.uniform(top + 60, top + (bottom - top) * 0.6f)};
            float w = r.uniform(70, 140);
            // A cloud is a flat ellipse with four circles raised from its centre line by a
            // negative y. With w = 100 the base has radii 100 and 28, and the circles sit 5 to 25
            // higher with radii of 22 to 38.
            std::vector<ShapeP> puff = {ellipse(c, w, w * 0.28f)};
            for (int k = 0; k < 4; ++k)
                puff.push_back(circle(c + V2{r.uniform(-w * 0.6f, w * 0.6f), -r.uniform(5, w * 0.25f)},
                                      r.uniform(w * 0.22f, w * 0.38f)));
            // Filling the union once at 0.85 avoids visible overlaps between the puffs.
            im.fill(unite(puff), withAlpha(cloud, 0.85f), soft(6));
        }
    }
}

// A row of city blocks against the sky, with windows lit at night.
void skyline(Image& im, const Look& l, float base, float height, std::uint32_t seed, float fade) {
    // Blocks run left to right from -20 until x passes 740, so both ends of the row are cut by the
    // canvas edge. `base` is the y they stand on and `height` the tallest they can be; the
    // shortest is 35% of that.
    Rng r(seed);
    // A higher fade pulls the row toward the haze colour, which makes it look further off. The
    // rooftop scene stacks a row at 0.55 behind one at 0.25.
    Color far = mix(l.t("#8f9bc0"), l.haze, fade);
    float x = -20;
    while (x < 740) {
        float w = r.uniform(40, 95), h = r.uniform(height * 0.35f, height);
        im.fill(box(x, base - h, x + w, base + 4), far);
        // About three blocks in ten get a thin mast, 24 high.
        if (r.uniform() < 0.3f) im.fill(box(x + w * 0.4f, base - h - 24, x + w * 0.46f, base - h), far);
        // Windows sit on a grid of 13 across and 16 down, kept clear of the block's edges. For w =
        // 60 the columns start at x + 7, 20, 33 and 46, and the last one ends at x + 52.
        for (float wy = base - h + 12; wy < base - 10; wy += 16)
            for (float wx = x + 7; wx < x + w - 9; wx += 13) {
                // Both branches draw exactly one number, so the sizes and places of the blocks are
                // the same at night and by day; what changes is which windows light up. Drawing in
                // one branch alone would shift the rest of the row.
                bool lit = l.night ? r.uniform() < 0.45f : r.uniform() < 0.15f;
                Color wc = l.night ? hex("#ffd98a") : mix(far, hex("#ffffff"), 0.35f);
                if (lit) im.fill(box(wx, wy, wx + 6, wy + 8), withAlpha(wc, l.night ? 0.9f : 0.5f));
            }
        x += w + r.uniform(2, 10);
    }
}

// Light around a point: strength is the alpha at the centre, and it falls to 0 at radius r, so the
// circle has no visible rim. Screen blending lightens what is already there, so call this after
// painting the things it should light.
void glow(Image& im, V2 c, float r, Color col, float strength = 0.6f) {
    im.fill(circle(c, r), radial(c, r, {{0, withAlpha(col, strength)}, {1, withAlpha(col, 0)}}),
            soft(0, 1, Blend::Screen));
}

// A shaft of light that widens from w0 to w1 and fades out at `to`. The widths are measured from
// the centre line to each side, so 14 and 150 give a beam 28 wide at the lamp and 300 wide at its
// end.
void beam(Image& im, V2 from, V2 to, float w0, float w1, Color col, float strength) {
    V2 d = to - from;
    // The direction turned by a quarter, so it points across the beam.
    V2 n{-d.y, d.x};
    // The lower limit of 1 avoids dividing by zero when both ends coincide; n is then (0, 0) and
    // the quad collapses to a point.
    n = n * (1.0f / std::max(1.0f, length(n)));
    ShapeP b = polygon({from + n * w0, to + n * w1, to - n * w1, from - n * w0});
    im.fill(b, linear(from, to, {{0, withAlpha(col, strength)}, {1, withAlpha(col, 0)}}), soft(14, 1, Blend::Screen));
}

// `base` is where the leaves fan out, not the foot of the pot. The pot hangs below it, down to
// 0.66 × size: in the cafe, base 840 and size 70 put its bottom at about 886, on the counter that
// starts at 880.
void plant(Image& im, const Look& l, V2 base, float size, std::uint32_t seed) {
    Rng r(seed);
    Color leaf = l.t("#5cae6e"), leafDark = l.t("#3f8a57");
    for (int i = 0; i < 9; ++i) {
        // Nine leaves fan from -150° to -30° in steps of 15°, each shaken by up to 6°. With y
        // down, a negative sine points up, so leaf 4 at -90° stands upright.
        float a = (-150 + i * 15 + r.uniform(-6, 6)) * kPi / 180;
        V2 tip = base + V2{std::cos(a) * size, std::sin(a) * size * 1.2f};
        // The ellipse is longest along its own y axis, so the upright leaf at -90° needs no turn.
        // That is why 90 is added to the angle.
        im.fill(ellipse(lerp(base, tip, 0.6f), size * 0.16f, size * 0.45f, (a * 180 / kPi) + 90),
                i % 2 ? leaf : leafDark);
    }
    im.fill(rect(base + V2{0, size * 0.32f}, {size * 0.36f, size * 0.34f}, 8), l.t("#e9a27f"), edged(l.t("#c77f5f")));
    im.fill(box(base.x - size * 0.4f, base.y, base.x + size * 0.4f, base.y + size * 0.1f, 4), l.t("#d88e6d"));
}

// Planks on a floor seen in perspective toward a vanishing point.
void woodFloor(Image& im, const Look& l, float horizonY, V2 vp, Color wood) {
    // Paints from horizonY to below the canvas, so anything standing on the floor must be drawn
    // afterwards. The vanishing point must lie above the bottom edge at 1290, and at or above
    // horizonY, for the plank lines to narrow as they recede.
    im.fill(box(-10, horizonY, 730, 1290),
            linear({0, horizonY}, {0, 1280}, {{0, shade(l.t(wood), -0.12f)}, {1, l.t(wood)}}));
    // The 29 seams meet the bottom edge from x = -620 to 1340, far past the canvas, because the
    // outer ones slant in and cross the visible floor higher up.
    for (int i = -14; i <= 14; ++i) {
        V2 bottom{360 + i * 70.0f, 1290};
        // Each seam aims at vp but is cut where it reaches horizonY. In the studio the share is
        // (850 - 500) / (1290 - 500) = 0.44, so seams 70 apart at the bottom are 31 apart at the
        // wall.
        V2 top = lerp(vp, bottom, (horizonY - vp.y) / (1290 - vp.y));
        im.fill(stroke({top, bottom}, 1.2f, 3), withAlpha(shade(l.t(wood), -0.3f), 0.45f));
    }
    for (float z = 0; z < 1; z += 0.11f) {
        // Squaring z crowds the cross lines near the wall, as distance would. With a horizon of
        // 850 the first gap is about 5 units and the last about 90.
        float y = horizonY + (1290 - horizonY) * z * z;
        im.fill(box(-10, y, 730, y + 1.5f), withAlpha(shade(l.t(wood), -0.25f), 0.25f));
    }
    // Sheen of the room's light on the floor.
    im.fill(ellipse({360, horizonY + 160}, 300, 70), withAlpha(hex("#ffffff"), l.night ? 0.08f : 0.18f), soft(40));
}

// ---- Scenes -----------------------------------------------------------------------------

void gate(Image& im, const Look& l) {
    // Painted from far to near, since each fill covers what is under it. The sky and skyline come
    // first and the falling petals last.
    sky(im, l, 0, 760, 11);
    skyline(im, l, 700, 120, 12, 0.6f);
    // School building with a clock tower.
    Color wall = l.t("#f4e6d2"), roof = l.t("#c9705f"), win = l.t("#9cc9e8");
    im.fill(box(70, 420, 650, 780), wall, edged(l.t("#d9c2a6")));
    im.fill(box(290, 300, 430, 780), shade(wall, 0.05f), edged(l.t("#d9c2a6")));
    im.fill(polygon({{280, 305}, {360, 240}, {440, 305}}), roof, edged(shade(roof, -0.3f)));
    im.fill(box(60, 410, 660, 430), roof);
    im.fill(circle({360, 350}, 30), l.t("#ffffff"), edged(l.t("#a98d70"), 3));
    im.fill(stroke({{360, 350}, {360, 330}}, 3), l.t("#5b4a3c"));
    im.fill(stroke({{360, 350}, {374, 356}}, 3), l.t("#5b4a3c"));
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 8; ++col) {
            float x = 90 + col * 70.0f + (col >= 3 ? 90 : 0) - (col >= 5 ? 90 : 0) * 0;
            // Leaves out windows that would land on the clock tower, which spans x 290 to 430;
            // column 3 comes out at 390 and is dropped.
            if (x > 270 && x < 440) continue;
            float y = 460 + row * 100.0f;
            im.fill(box(x, y, x + 44, y + 60, 4), linear({0, y}, {0, y + 60}, {{0, shade(win, 0.3f)}, {1, win}}),
                    edged(l.t("#c9b08f")));
        }
    im.fill(box(320, 640, 400, 780, 6), l.t("#8c5a44"), edged(shade(l.t("#8c5a44"), -0.3f)));
    // Ground and path.
    im.fill(box(-10, 770, 730, 1290), linear({0, 770}, {0, 1280}, {{0, l.t("#bfe0a8")}, {1, l.t("#8fc98a")}}));
    // The path widens from 120 at the school door to 680 at the bottom, which gives the flat
    // ground its depth.
    im.fill(polygon({{300, 780}, {420, 780}, {700, 1290}, {20, 1290}}),
            linear({0, 780}, {0, 1280}, {{0, l.t("#e8dcc9")}, {1, l.t("#d4c2a8")}}));
    // Cherry trees.
    Rng r(5);
    // Each point is the middle of a crown. The two outer trees are centred beyond the canvas
    // edges, so their crowns frame the picture from the sides.
    for (V2 t : {V2{110, 700}, V2{610, 690}, V2{-20, 560}, V2{760, 540}}) {
        im.fill(capsule(t + V2{0, 200}, t + V2{0, 40}, 16, 10), l.t("#7a5646"));
        std::vector<ShapeP> blossom;
        for (int k = 0; k < 9; ++k)
            blossom.push_back(circle(t + V2{r.uniform(-110, 110), r.uniform(-120, 30)}, r.uniform(50, 80)));
        // As one united shape the crown gets a single gradient and is softened along its outer
        // edge, not around each circle.
        im.fill(unite(blossom), linear({0, t.y - 140}, {0, t.y + 60}, {{0, l.t("#ffd7e4")}, {1, l.t("#f6a9c1")}}),
                soft(3));
        for (int k = 0; k < 14; ++k)
            im.fill(circle(t + V2{r.uniform(-100, 100), r.uniform(-110, 30)}, r.uniform(6, 14)),
                    withAlpha(l.t("#fff0f5"), 0.8f));
    }
    // Gate pillars and the name plate.
    for (float x : {150.0f, 570.0f}) {
        // The gradient's end points share the same y, so the colour changes across the pillar and
        // not down it.
        im.fill(box(x - 38, 760, x + 38, 1110, 4),
                linear({x - 38, 0}, {x + 38, 0}, {{0, l.t("#b9aea3")}, {1, l.t("#e0d8cf")}}), edged(l.t("#8f847a")));
        im.fill(box(x - 46, 740, x + 46, 770, 4), l.t("#a1968b"));
    }
    // The plate lies on the left pillar, which spans x 112 to 188, so it has to follow the pillar
    // loop. Its two lines of text are centred on the plate at x 155.
    im.fill(box(110, 820, 200, 1000, 6), l.t("#3f4a6b"), edged(l.t("#2a3350")));
    designText(im, "한빛", {155, 900}, {Font::Myeongjo, 30, l.t("#f3e1b0")});
    designText(im, "예술", {155, 950}, {Font::Myeongjo, 30, l.t("#f3e1b0")});
    // Petals go on using the generator that placed the trees, so a change to the trees' draws also
    // moves the petals.
    for (int k = 0; k < 40; ++k) {
        V2 p{r.uniform(0, 720), r.uniform(300, 1250)};
        im.fill(ellipse(p, 6, 3.5f, r.uniform(0, 180)), withAlpha(l.t("#ffc4d6"), 0.9f));
    }
}

// Hallway in one-point perspective.
void hallway(Image& im, const Look& l) {
    const V2 vp{360, 560};
    auto at = [&](float z, float u, float v) { // z depth, u −1 … 1 across, v 0 floor … 1 ceiling
        // Perspective scale: 1 at the picture plane, shrinking toward 0 with depth. z must stay
        // above -1.
        float f = 1 / (1 + z);
        // Everything shrinks toward (360, 560). At z = 0 the floor is y 1280 and the ceiling 0,
        // with walls at x 0 and 720. At z = 2.4, f is 0.294, which gives walls at 254 and 466,
        // floor 772 and ceiling 395.
        return V2{360 + 360 * f * u, (560 + 720 * f) + ((560 - 560 * f) - (560 + 720 * f)) * v};
    };
    (void)vp;
    Color wall = l.t("#efe7dc"), wallDark = l.t("#d9cdbd"), floor = l.t("#cdbfae");
    // Depth of the back wall. Fittings on the side walls need a smaller z, or they would run past
    // the end of the hallway.
    const float zb = 2.4f;
    // Ceiling, walls, floor, back wall.
    im.fill(quad(at(0, -1, 1), at(0, 1, 1), at(zb, 1, 1), at(zb, -1, 1)), l.t("#f6f1ea"));
    // The gradient is set in canvas units, from x 0 to 260, which is close to the wall's far edge
    // at 254. The right wall mirrors it from 720 to 460.
    im.fill(quad(at(0, -1, 0), at(zb, -1, 0), at(zb, -1, 1), at(0, -1, 1)),
            linear({0, 0}, {260, 0}, {{0, wallDark}, {1, wall}}));
    im.fill(quad(at(0, 1, 0), at(zb, 1, 0), at(zb, 1, 1), at(0, 1, 1)),
            linear({720, 0}, {460, 0}, {{0, wallDark}, {1, wall}}));
    im.fill(quad(at(0, -1, 0), at(0, 1, 0), at(zb, 1, 0), at(zb, -1, 0)),
            linear({0, 1280}, {0, 780}, {{0, floor}, {1, shade(floor, -0.1f)}}));
    // Floor tiles.
    for (float z = 0.2f; z < zb; z += 0.3f)
        im.fill(stroke({at(z, -1, 0), at(z, 1, 0)}, 2), withAlpha(shade(floor, -0.25f), 0.4f));
    // The limit is slightly above 1 so that the line along the right wall, at u = 1, is drawn too.
    for (float u = -1; u <= 1.01f; u += 0.25f)
        im.fill(stroke({at(0, u, 0), at(zb, u, 0)}, 1.5f), withAlpha(shade(floor, -0.25f), 0.35f));
    im.fill(quad(at(zb, -1, 0), at(zb, 1, 0), at(zb, 1, 1), at(zb, -1, 1)), shade(wall, -0.04f));
    // Back window.
    V2 a = at(zb, -0.6f, 0.3f), b = at(zb, 0.6f, 0.85f);
    Look outside = l;
    // a has the lower v and so the larger y: it is the bottom left corner and b the top right.
    // That is why the box takes its top from b and its bottom from a.
    im.fill(box(a.x - 14, b.y - 14, b.x + 14, a.y + 14), wall);
    // The sky colours already belong to the time of day, so they are used without t(); tinting
    // them would apply the hour twice.
    im.fill(box(a.x, b.y, b.x, a.y), linear({0, b.y}, {0, a.y}, {{0, l.skyTop}, {1, l.skyLow}}));
    im.fill(stroke({{360, b.y}, {360, a.y}}, 5), l.t("#cbbba8"));
    // Left wall windows with light on the floor.
    for (int i = 0; i < 3; ++i) {
        float z0 = 0.15f + i * 0.7f, z1 = z0 + 0.42f;
        ShapeP w = quad(at(z0, -1, 0.38f), at(z1, -1, 0.38f), at(z1, -1, 0.86f), at(z0, -1, 0.86f));
        im.fill(w, linear({0, 300}, {0, 800}, {{0, l.skyMid}, {1, l.skyLow}}), edged(l.t("#c9b9a5"), 4));
        im.fill(stroke({lerp(at(z0, -1, 0.62f), at(z1, -1, 0.62f), 0), at(z1, -1, 0.62f)}, 3), l.t("#c9b9a5"));
        // Each window throws a patch on the floor, slanted deeper into the hallway as it reaches
        // from the wall (u = -1) toward the middle (u = -0.2). It is warm and strong by day, blue
        // and faint at night.
        if (!l.night) {
            ShapeP patch =
                quad(at(z0 + 0.1f, -1, 0), at(z1 + 0.1f, -1, 0), at(z1 + 0.25f, -0.2f, 0), at(z0 + 0.25f, -0.2f, 0));
            im.fill(patch, withAlpha(hex("#fff6dd"), 0.35f), soft(10, 1, Blend::Screen));
        } else {
            ShapeP patch =
                quad(at(z0 + 0.1f, -1, 0), at(z1 + 0.1f, -1, 0), at(z1 + 0.25f, -0.2f, 0), at(z0 + 0.25f, -0.2f, 0));
            im.fill(patch, withAlpha(hex("#8fa2ff"), 0.18f), soft(10, 1, Blend::Screen));
        }
    }
    // Right wall doors with number plates; one door lit at night.
    for (int i = 0; i < 3; ++i) {
        // The doors start at z 0.25, 0.95 and 1.65, and the last ends at 1.95, short of the back
        // wall.
        float z0 = 0.25f + i * 0.7f, z1 = z0 + 0.3f;
        ShapeP d = quad(at(z0, 1, 0), at(z1, 1, 0), at(z1, 1, 0.72f), at(z0, 1, 0.72f));
        // The door furthest away is the lit one.
        bool lit = l.night && i == 2;
        im.fill(d, lit ? hex("#ffd98f") : l.t("#b98b6a"), edged(l.t("#8a6249"), 3));
        V2 plate = lerp(at(z0, 1, 0.8f), at(z1, 1, 0.8f), 0.5f);
        // Dividing by 1 + z0 applies the same shrinking as at(): the half width is 14.4 on the
        // first door and 6.8 on the last.
        im.fill(rect(plate, {18 / (1 + z0), 8 / (1 + z0)}, 2), l.t("#ffffff"), edged(l.t("#8a6249"), 1.5f));
        if (lit) {
            glow(im, lerp(at(z0, 1, 0.35f), at(z1, 1, 0.35f), 0.5f), 200, hex("#ffcf7a"), 0.55f);
            // Light on the floor in front of the open door, spreading in depth as it gets nearer
            // the middle of the hallway.
            ShapeP spill = quad(at(z0, 1, 0), at(z1, 1, 0), at(z1 + 0.2f, 0.2f, 0), at(z0 - 0.1f, 0.1f, 0));
            im.fill(spill, withAlpha(hex("#ffd98f"), 0.35f), soft(20, 1, Blend::Screen));
        }
    }
    // Notice board and a plant.
    im.fill(quad(at(1.2f, 1, 0.35f), at(1.6f, 1, 0.35f), at(1.6f, 1, 0.62f), at(1.2f, 1, 0.62f)), l.t("#d7b48a"),
            edged(l.t("#a8855f"), 2));
    // Three sheets inside the board's span of z 1.2 to 1.6; the last one ends at 1.57. They share
    // a top edge, and each has its lower edge a little higher than the one before.
    for (int k = 0; k < 3; ++k) {
        float z = 1.25f + k * 0.12f;
        im.fill(quad(at(z, 1, 0.4f + k * 0.04f), at(z + 0.08f, 1, 0.4f + k * 0.04f), at(z + 0.08f, 1, 0.55f),
                     at(z, 1, 0.55f)),
                l.t(k == 0   ? "#ffffff"
                    : k == 1 ? "#ffe3a3"
                             : "#cfe8ff"));
    }
    plant(im, l, at(0.1f, -0.8f, 0.0f) + V2{0, -60}, 60, 3);
    // Ceiling lamps.
    for (float z = 0.3f; z < zb; z += 0.6f) {
        V2 c = at(z, 0, 1);
        // The same scale as in at(), needed because rect and glow take canvas sizes. The lamp's
        // half width goes from 92 at z = 0.3 to 39 at z = 2.1.
        float f = 1 / (1 + z);
        im.fill(rect(c + V2{0, 8 * f}, {120 * f, 7 * f}, 3), l.night ? l.t("#8a8fa8") : hex("#ffffff"));
        // The ceiling lamps are on except at night, when they turn grey and the lit door becomes
        // the main light.
        if (!l.night) glow(im, c + V2{0, 20 * f}, 160 * f, hex("#fff8e6"), 0.35f);
    }
    (void)outside;
}

// Practice room: a mirror wall, a barre, wooden floor.
void studio(Image& im, const Look& l) {
    Color wall = l.t("#eef0f6");
    im.fill(box(-10, -10, 730, 860), linear({0, 0}, {0, 860}, {{0, shade(wall, -0.05f)}, {1, wall}}));
    // Ceiling strip with lights.
    im.fill(box(-10, -10, 730, 150), l.t("#dfe2ec"));
    for (float x : {120.0f, 360.0f, 600.0f}) {
        im.fill(rect({x, 120}, {90, 8}, 4), l.night ? l.t("#a0a6c0") : hex("#ffffff"));
        if (!l.night) glow(im, {x, 150}, 220, hex("#ffffff"), 0.3f);
    }
    // Window on the left with the city outside.
    ShapeP win = box(30, 220, 220, 560, 6);
    im.fill(win, linear({0, 220}, {0, 560}, {{0, l.skyTop}, {1, l.skyLow}}));
    {
        Image& i2 = im;
        Style clip;
        // Keeps the city inside the rounded window. The last building starts at 212 and is 22
        // wide, so it would otherwise stick out past the window's edge at 220.
        clip.clip = win;
        Rng r(9);
        for (int k = 0; k < 8; ++k) {
            float x = 30 + k * 26.0f, h = r.uniform(60, 180);
            i2.fill(box(x, 560 - h, x + 22, 560), mix(l.t("#8f9bc0"), l.haze, 0.4f), clip);
            // The test for night comes first, so no number is drawn at other times. From the
            // second building on, the heights therefore differ between night and the other hours.
            for (float y = 560 - h + 10; y < 550; y += 14)
                if (l.night && r.uniform() < 0.5f) i2.fill(box(x + 5, y, x + 10, y + 6), hex("#ffd98a"), clip);
        }
    }
    // Growing the window by 10 and cutting the window out of it leaves a ring, which serves as the
    // frame. It is drawn last to cover the edge of the glass.
    im.fill(subtract(offset(win, 10), win), l.t("#cfd3df"));
    im.fill(stroke({{125, 220}, {125, 560}}, 6), l.t("#cfd3df"));
    // Mirror panels.
    for (int i = 0; i < 3; ++i) {
        float x0 = 250 + i * 160.0f;
        ShapeP m = box(x0, 200, x0 + 150, 840, 4);
        im.fill(m,
                linear({x0, 200}, {x0 + 150, 840}, {{0, l.t("#dfe9f3")}, {0.5f, l.t("#c8d6e6")}, {1, l.t("#e8eff7")}}),
                edged(l.t("#b9c0cf"), 5));
        Style c;
        // The slanted reflections end to the left of their panel, as far as x0 - 80, so without
        // the clip they would run over the wall and the neighbouring mirror.
        c.clip = m;
        im.fill(polygon({{x0 + 20, 200}, {x0 + 60, 200}, {x0 - 40, 840}, {x0 - 80, 840}}),
                withAlpha(hex("#ffffff"), 0.4f), c);
        im.fill(polygon({{x0 + 90, 200}, {x0 + 104, 200}, {x0 + 10, 840}, {x0 - 4, 840}}),
                withAlpha(hex("#ffffff"), 0.3f), c);
        // The floor seen in the mirror.
        im.fill(box(x0, 740, x0 + 150, 840), withAlpha(l.t("#d8b98f"), 0.5f), c);
    }
    // Barre.
    im.fill(capsule({240, 640}, {730, 640}, 8), l.t("#c99a6a"), edged(l.t("#9a7049"), 2));
    for (float x : {300.0f, 520.0f, 700.0f}) im.fill(box(x - 4, 640, x + 4, 700), l.t("#9aa0b0"));
    woodFloor(im, l, 850, {360, 500}, hex("#e0b987"));
    // A skirting strip across y 850, where the wall meets the floor, so it has to be drawn after
    // both.
    im.fill(box(-10, 840, 730, 856), l.t("#c9cfdc"));
    // Speaker and a bag in the corner.
    im.fill(box(40, 700, 150, 860, 8), l.t("#3a3d4a"), edged(l.t("#262833"), 2));
    for (float y : {740.0f, 810.0f}) im.fill(circle({95, y}, 26), l.t("#555a6a"), edged(l.t("#262833"), 2));
    im.fill(ellipse({620, 930}, 70, 36), l.t("#ff8a73"), edged(l.t("#c8503f"), 2));
    im.fill(capsule({580, 900}, {660, 900}, 6), l.t("#c8503f"));
    if (l.night) {
        glow(im, {130, 390}, 260, hex("#8fa6ff"), 0.25f);
        glow(im, {500, 300}, 400, hex("#ffcf8a"), 0.2f);
    }
}

void rooftop(Image& im, const Look& l) {
    sky(im, l, 0, 900, 21);
    // The sun's glow goes in before the skylines, so the buildings stand dark in front of it.
    if (l.time == "sunset") glow(im, {520, 760}, 320, hex("#ffe0a0"), 0.6f);
    if (l.night) {
        im.fill(circle({560, 220}, 46), hex("#fff6d8"));
        glow(im, {560, 220}, 160, hex("#fff1c2"), 0.35f);
    }
    skyline(im, l, 870, 240, 22, 0.55f);
    skyline(im, l, 900, 150, 23, 0.25f);
    // Water tank.
    Color tank = l.t("#9fb7c9");
    // Light at 40% of the width and dark at both sides makes the flat box read as a round tank.
    im.fill(box(470, 520, 650, 880, 20),
            linear({470, 0}, {650, 0}, {{0, shade(tank, -0.15f)}, {0.4f, shade(tank, 0.15f)}, {1, shade(tank, -0.2f)}}),
            edged(shade(tank, -0.4f), 3));
    im.fill(ellipse({560, 520}, 90, 20), shade(tank, 0.2f), edged(shade(tank, -0.4f), 3));
    for (float x : {490.0f, 630.0f}) im.fill(box(x - 6, 880, x + 6, 960), l.t("#7b8794"));
    for (float y : {620.0f, 760.0f}) im.fill(box(470, y, 650, y + 6), withAlpha(shade(tank, -0.35f), 0.6f));
    // Floor.
    im.fill(box(-10, 960, 730, 1290), linear({0, 960}, {0, 1280}, {{0, l.t("#c9c4bf")}, {1, l.t("#a9a39e")}}));
    // The gaps grow toward the viewer: the lines fall at 990, 1056, 1135 and 1230.
    for (float y = 990; y < 1290; y += 60 + (y - 960) * 0.2f)
        im.fill(box(-10, y, 730, y + 2), withAlpha(l.t("#8a857f"), 0.5f));
    for (int i = -6; i <= 6; ++i)
        im.fill(stroke({{360 + i * 40.0f, 960}, {360 + i * 150.0f, 1290}}, 1.5f), withAlpha(l.t("#8a857f"), 0.4f));
    // Railing.
    Color rail = l.t("#e6e9ee");
    // The railing is drawn over the tank and its legs, so it stands between them and the viewer.
    im.fill(box(-10, 880, 730, 894, 4), rail, edged(shade(rail, -0.4f), 2));
    im.fill(box(-10, 940, 730, 950), shade(rail, -0.1f));
    for (float x = 10; x < 730; x += 44) im.fill(box(x - 3, 880, x + 3, 962), shade(rail, -0.05f));
    // Plants and a bench.
    plant(im, l, {90, 1040}, 90, 7);
    plant(im, l, {200, 1070}, 60, 8);
    Color wood = l.t("#c98f5e");
    im.fill(box(430, 1030, 690, 1056, 6), wood, edged(shade(wood, -0.35f), 2));
    im.fill(box(430, 1070, 690, 1096, 6), shade(wood, -0.08f), edged(shade(wood, -0.35f), 2));
    for (float x : {450.0f, 670.0f}) im.fill(box(x - 7, 1056, x + 7, 1160), l.t("#6c6f78"));
    // String lights when it gets dark.
    if (l.night || l.time == "sunset") {
        Path wire;
        wire.move({-10, 300}).quad({360, 430}, {730, 280});
        // Given a number, Path::line strokes the path; given a point it would extend it.
        im.fill(wire.line(2), withAlpha(l.t("#3a3a4a"), 0.8f));
        const auto& pts = wire.points();
        // Bulbs hang from every second point of the flattened curve, so their number depends on
        // how finely the curve is split. Starting at 2 skips the wire's first point, which lies
        // off the canvas at x = -10.
        for (std::size_t i = 2; i < pts.size(); i += 2) {
            im.fill(circle(pts[i] + V2{0, 8}, 6), hex("#ffe6a6"));
            glow(im, pts[i] + V2{0, 8}, 30, hex("#ffd27a"), 0.6f);
        }
    }
}

void cafe(Image& im, const Look& l) {
    Color wall = l.t("#f2dcc3");
    im.fill(box(-10, -10, 730, 900), linear({0, 0}, {0, 900}, {{0, shade(wall, -0.08f)}, {1, wall}}));
    im.fill(box(-10, 620, 730, 900), l.t("#b98660"));
    for (float x = 0; x < 730; x += 36) im.fill(box(x, 620, x + 2, 900), withAlpha(l.t("#8f6446"), 0.5f));
    // Big window with the street.
    ShapeP win = box(30, 150, 330, 600, 8);
    // The view outside has its own palette: street things use out.t() and the room uses l.t().
    // Morning has no case here, so the window shows a day sky.
    Look out = lookFor(l.time == "sunset" ? "sunset" : l.night ? "night" : "day");
    im.fill(win, linear({0, 150}, {0, 600}, {{0, out.skyTop}, {1, out.skyLow}}));
    {
        Style c;
        // The last building runs from x 290 to 338, past the window's edge at 330, so it needs the
        // clip.
        c.clip = win;
        Rng r(31);
        for (int k = 0; k < 6; ++k) {
            float x = 30 + k * 52.0f, h = r.uniform(120, 260);
            im.fill(box(x, 600 - h, x + 48, 600), mix(out.t("#c9b2a0"), out.haze, 0.3f), c);
            for (float y = 600 - h + 14; y < 590; y += 22)
                im.fill(box(x + 8, y, x + 20, y + 12), withAlpha(hex("#ffffff"), 0.4f), c);
        }
        im.fill(box(30, 560, 330, 600), out.t("#8a8f99"), c);
    }
    im.fill(subtract(offset(win, 12), win), l.t("#7a5240"));
    im.fill(stroke({{180, 150}, {180, 600}}, 7), l.t("#7a5240"));
    designText(im, "반 박자", {180, 250}, {Font::SquareRoundBold, 40, withAlpha(hex("#ffffff"), 0.85f)});
    // Shelves with cups and jars.
    for (float y : {260.0f, 400.0f}) {
        im.fill(box(390, y, 700, y + 12, 3), l.t("#8f6446"));
        // The shelf's height is the seed, so the two shelves get different cups and each keeps its
        // own on every run.
        Rng r(static_cast<std::uint32_t>(y));
        for (float x = 400; x < 690; x += 38) {
            // White takes half of the cups. The second draw happens for the other half and splits
            // it evenly, about a quarter for each colour.
            Color cc = l.t(r.uniform() < 0.5f ? "#ffffff" : r.uniform() < 0.5f ? "#ffd3c7" : "#d6eefc");
            im.fill(box(x, y - 34, x + 26, y, 5), cc, edged(l.t("#b8a08c"), 1.5f));
        }
    }
    // Menu board.
    im.fill(box(420, 470, 690, 600, 8), l.t("#3d3a3a"), edged(l.t("#7a5240"), 6));
    designText(im, "MENU", {555, 510}, {Font::SquareRoundBold, 26, l.t("#fff4dc")});
    designText(im, "딸기 라떼 · 4.5", {555, 548}, {Font::SquareRound, 20, l.t("#ffd3c7")});
    designText(im, "반 박자 블렌드 · 3.8", {555, 580}, {Font::SquareRound, 20, l.t("#d6eefc")});
    // Pendant lamps.
    for (float x : {140.0f, 360.0f, 580.0f}) {
        im.fill(stroke({{x, -10}, {x, 90}}, 2), l.t("#5a4034"));
        im.fill(polygon({{x - 40, 130}, {x + 40, 130}, {x + 20, 90}, {x - 20, 90}}), l.t("#e7b24f"),
                edged(l.t("#a87b2f"), 2));
        glow(im, {x, 140}, 170, hex("#ffd89a"), 0.55f);
    }
    // Counter.
    Color wood = l.t("#8a5a40");
    // The counter top covers the foot of the wall panelling, and the things standing on it are
    // drawn after it.
    im.fill(box(-10, 880, 730, 920, 4), l.t("#d9b48e"));
    im.fill(box(-10, 915, 730, 1290), linear({0, 915}, {0, 1280}, {{0, wood}, {1, shade(wood, -0.25f)}}));
    for (float x = 60; x < 730; x += 120) im.fill(box(x, 950, x + 4, 1290), withAlpha(shade(wood, -0.35f), 0.6f));
    // Espresso machine, cups and a cake stand.
    im.fill(box(420, 720, 620, 880, 14), l.t("#d8dde4"), edged(l.t("#9aa2ad"), 3));
    im.fill(box(440, 740, 600, 780, 6), l.t("#3d4452"));
    for (float x : {470.0f, 570.0f}) im.fill(box(x - 10, 800, x + 10, 840, 3), l.t("#3d4452"));
    im.fill(ellipse({140, 870}, 80, 12), l.t("#ffffff"), edged(l.t("#c9c2bb"), 2));
    im.fill(box(90, 800, 190, 866, 30),
            linear({0, 800}, {0, 866}, {{0, l.t("#ffd3c7")}, {0.5f, l.t("#ffffff")}, {1, l.t("#ffb3a5")}}));
    im.fill(circle({140, 792}, 12), l.t("#ff5a6e"));
    im.fill(box(270, 830, 310, 880, 6), l.t("#ffffff"), edged(l.t("#c9c2bb"), 2));
    im.fill(box(274, 830, 306, 846, 4), l.t("#ff9fb0"));
    plant(im, l, {680, 840}, 70, 4);
}

void dorm(Image& im, const Look& l) {
    Color wall = l.t("#e8e2f4");
    im.fill(box(-10, -10, 730, 900), linear({0, 0}, {0, 900}, {{0, shade(wall, -0.06f)}, {1, wall}}));
    // Window with the night sky and moon.
    ShapeP win = box(60, 160, 340, 520, 10);
    Look sk = lookFor(l.night ? "night" : l.time);
    im.fill(win, linear({0, 160}, {0, 520}, {{0, sk.skyTop}, {1, sk.skyMid}}));
    {
        Style c;
        c.clip = win;
        Rng r(41);
        for (int k = 0; k < 30; ++k)
            im.fill(circle({r.uniform(60, 340), r.uniform(160, 480)}, r.uniform(0.8f, 2)),
                    withAlpha(hex("#ffffff"), 0.8f), c);
        if (sk.night) im.fill(circle({270, 240}, 32), hex("#fff4cf"), c);
        for (int k = 0; k < 6; ++k) {
            // The last block reaches x 344 while the window ends at 340, so these fills rely on
            // the clip.
            float x = 60 + k * 48.0f, h = r.uniform(40, 110);
            im.fill(box(x, 520 - h, x + 44, 520), mix(l.t("#3a3f6a"), sk.haze, 0.2f), c);
        }
    }
    im.fill(subtract(offset(win, 12), win), l.t("#ffffff"));
    im.fill(stroke({{200, 160}, {200, 520}}, 8), l.t("#ffffff"));
    // Curtains.
    for (int s : {-1, 1}) {
        float x = s < 0 ? 40 : 360;
        // Both curtains widen toward the hem; s moves the lower right corner so that the left one
        // opens further across the window.
        im.fill(polygon({{x - 10, 140}, {x + 30, 140}, {x + 40 - 10.0f * s, 560}, {x - 20, 560}}), l.t("#b9a5e6"));
    }
    im.fill(box(20, 128, 380, 142, 6), l.t("#c9b48a"));
    // Fairy lights.
    Path wire;
    wire.move({400, 120}).quad({560, 200}, {730, 110});
    im.fill(wire.line(2), l.t("#6a5f7a"));
    const auto& pts = wire.points();
    for (std::size_t i = 1; i < pts.size(); i += 2) {
        // i takes odd values, so i % 3 runs 1, 0, 2 and repeats, which cycles through the three
        // colours.
        Color bulb = i % 3 == 0 ? hex("#ffe6a6") : i % 3 == 1 ? hex("#ffc2d1") : hex("#c8e6ff");
        im.fill(circle(pts[i] + V2{0, 8}, 6), bulb);
        glow(im, pts[i] + V2{0, 8}, 34, bulb, 0.5f);
    }
    // Posters.
    im.fill(box(430, 250, 560, 430, 6), l.t("#ff8a73"), edged(l.t("#c8503f"), 2));
    im.fill(circle({495, 320}, 40), l.t("#ffd3c7"));
    im.fill(box(590, 240, 690, 380, 6), l.t("#7cc4f2"), edged(l.t("#3d78b8"), 2));
    for (int k = 0; k < 3; ++k) im.fill(star({620.0f + k * 24, 290.0f + (k % 2) * 30}, 12), l.t("#ffffff"));
    // Floor and rug.
    woodFloor(im, l, 900, {360, 520}, hex("#d7b896"));
    im.fill(ellipse({360, 1130}, 300, 90), l.t("#f3c7d4"), edged(l.t("#e1a3b6"), 3));
    im.fill(ellipse({360, 1130}, 240, 64), withAlpha(l.t("#ffffff"), 0.35f));
    // Bed on the right.
    Color blanket = l.t("#ffd6a5");
    im.fill(box(420, 640, 740, 980, 20), l.t("#a8825f"));
    im.fill(box(410, 700, 740, 900, 24),
            linear({0, 700}, {0, 900}, {{0, shade(blanket, 0.1f)}, {1, shade(blanket, -0.1f)}}),
            edged(shade(blanket, -0.35f), 2));
    im.fill(ellipse({520, 700}, 80, 34), l.t("#ffffff"), edged(l.t("#c9c2d8"), 2));
    for (float x = 440; x < 740; x += 50) im.fill(circle({x, 800}, 8), withAlpha(l.t("#ffb48a"), 0.8f));
    // Desk with a lamp on the left.
    Color desk = l.t("#c89b72");
    im.fill(box(-10, 700, 300, 724, 4), desk, edged(shade(desk, -0.35f), 2));
    im.fill(box(10, 724, 30, 960), shade(desk, -0.15f));
    im.fill(box(250, 724, 270, 960), shade(desk, -0.15f));
    im.fill(polygon({{200, 600}, {260, 600}, {280, 640}, {180, 640}}), l.t("#ffe08a"), edged(l.t("#c9a43a"), 2));
    im.fill(box(226, 640, 234, 700), l.t("#8f8a9a"));
    glow(im, {230, 660}, 200, hex("#ffd98a"), l.night ? 0.6f : 0.3f);
    // Books 18 wide at a spacing of 22, standing on the desk top at y 700, with tops alternating
    // between 620 and 630.
    for (int k = 0; k < 4; ++k)
        im.fill(box(30.0f + k * 22, 620.0f + (k % 2) * 10, 48.0f + k * 22, 700), l.t(k % 2 ? "#7fd6c2" : "#b79be8"),
                edged(l.t("#5a5070"), 1.5f));
}

void musicRoom(Image& im, const Look& l) {
    Color wall = l.t("#f0e9df");
    im.fill(box(-10, -10, 730, 880), linear({0, 0}, {0, 880}, {{0, shade(wall, -0.06f)}, {1, wall}}));
    // Sound panels.
    for (int row = 0; row < 2; ++row)
        for (int col = 0; col < 3; ++col) {
            float x = 40 + col * 90.0f, y = 140 + row * 90.0f;
            im.fill(box(x, y, x + 80, y + 80, 6), l.t(((row + col) % 2) ? "#c9d6e3" : "#d9cfe6"),
                    edged(l.t("#b2b8c8"), 1.5f));
        }
    // Chalkboard with staff lines and notes.
    im.fill(box(40, 340, 330, 560, 6), l.t("#2f4a44"), edged(l.t("#a8855f"), 8));
    for (int k = 0; k < 5; ++k)
        im.fill(box(60, 400.0f + k * 16, 310, 401.5f + k * 16), withAlpha(hex("#ffffff"), 0.6f));
    Rng r(51);
    for (int k = 0; k < 7; ++k) {
        // The staff lines are 16 apart from y 400 to 464, and a note moves in steps of 8. An even
        // draw puts it on a line and an odd one in a space: 3 gives 424, between the lines at 416
        // and 432.
        V2 p{80.0f + k * 32, 400.0f + r.range(0, 8) * 8};
        im.fill(ellipse(p, 8, 6, -20), withAlpha(hex("#ffffff"), 0.85f));
        im.fill(box(p.x + 6, p.y - 34, p.x + 8, p.y), withAlpha(hex("#ffffff"), 0.85f));
    }
    // Windows on the right with the evening light.
    for (int i = 0; i < 2; ++i) {
        float x0 = 400 + i * 150.0f;
        ShapeP w = box(x0, 130, x0 + 130, 560, 6);
        im.fill(w, linear({0, 130}, {0, 560}, {{0, l.skyMid}, {1, l.skyLow}}));
        im.fill(subtract(offset(w, 8), w), l.t("#ffffff"));
        im.fill(stroke({{x0 + 65, 130}, {x0 + 65, 560}}, 5), l.t("#ffffff"));
    }
    woodFloor(im, l, 880, {360, 480}, hex("#caa27a"));
    if (!l.night) {
        // Sunlight from the two windows. It comes after the floor so that it lights the boards,
        // and before the piano, which covers it.
        beam(im, {470, 350}, {200, 1200}, 70, 220, hex("#ffd6a0"), 0.35f);
        beam(im, {620, 350}, {420, 1250}, 70, 220, hex("#ffd6a0"), 0.3f);
    }
    // Upright piano.
    Color wood = l.t("#4a3230");
    im.fill(box(20, 560, 360, 900, 10), linear({20, 0}, {360, 0}, {{0, shade(wood, -0.1f)}, {1, shade(wood, 0.12f)}}),
            edged(shade(wood, -0.4f), 3));
    im.fill(box(10, 540, 370, 570, 6), shade(wood, 0.15f));
    im.fill(box(40, 700, 340, 740, 3), l.t("#fbf7ef"));
    for (float x = 46; x < 340; x += 21) {
        im.fill(box(x + 14, 700, x + 22, 724, 1), l.t("#1e1a1c"));
        im.fill(box(x + 20, 700, x + 21, 740), withAlpha(l.t("#9a9290"), 0.7f));
    }
    im.fill(box(60, 600, 320, 680, 4), shade(wood, -0.12f));
    im.fill(box(120, 940, 260, 970, 8), l.t("#5a3c38"));
    for (float x : {130.0f, 250.0f}) im.fill(box(x - 5, 970, x + 5, 1060), l.t("#3a2826"));
    // Music stand.
    im.fill(box(500, 760, 620, 840, 3), l.t("#2e2e36"));
    im.fill(stroke({{560, 840}, {560, 1080}}, 5), l.t("#2e2e36"));
    im.fill(stroke({{520, 1100}, {560, 1080}, {600, 1100}}, 4), l.t("#2e2e36"));
    im.fill(box(512, 768, 608, 832), l.t("#ffffff"));
    for (int k = 0; k < 4; ++k) im.fill(box(520, 780.0f + k * 12, 600, 781.0f + k * 12), l.t("#8a8a9a"));
}

// Uses fixed colours at every hour and takes the Look to match the other painters' signature.
// paintScene also leaves this scene out of its night darkening.
void stage(Image& im, const Look& l) {
    (void)l;
    im.fill(box(-10, -10, 730, 1290),
            linear({0, 0}, {0, 1280}, {{0, hex("#0c0d22")}, {0.6f, hex("#1b1740")}, {1, hex("#0c0b1c")}}));
    // Back wall panels and a truss.
    for (float x = 40; x < 720; x += 110) im.fill(box(x, 180, x + 90, 860, 6), withAlpha(hex("#262a5a"), 0.8f));
    im.fill(box(-10, 120, 730, 150), hex("#3a3d52"));
    for (float x = 0; x < 730; x += 30) im.fill(stroke({{x, 122}, {x + 30, 148}}, 2), hex("#555a70"));
    // Lamps with beams.
    const Color beams[] = {hex("#ffd8f0"), hex("#bfe3ff"), hex("#fff1c2"), hex("#ffd3c7"), hex("#d9ccff")};
    for (int i = 0; i < 5; ++i) {
        float x = 80 + i * 140.0f;
        im.fill(box(x - 18, 150, x + 18, 186, 6), hex("#20212c"));
        // The beams lean toward the middle: the outer lamps at x 80 and 640 aim at 290 and 430.
        beam(im, {x, 186}, {360 + (x - 360) * 0.25f, 1000}, 14, 150, beams[i], 0.35f);
        glow(im, {x, 180}, 40, beams[i], 0.9f);
    }
    // Stage floor with reflections.
    im.fill(box(-10, 880, 730, 1160), linear({0, 880}, {0, 1160}, {{0, hex("#3a2f5a")}, {1, hex("#1c1733")}}));
    im.fill(ellipse({360, 980}, 260, 60), withAlpha(hex("#ffe9f6"), 0.35f), soft(30, 1, Blend::Screen));
    for (float y = 900; y < 1160; y += 40) im.fill(box(-10, y, 730, y + 1.5f), withAlpha(hex("#000000"), 0.25f));
    im.fill(box(-10, 1150, 730, 1170), hex("#4a3d6a"));
    // Curtains.
    for (int s : {-1, 1}) {
        float x0 = s < 0 ? -10 : 600, x1 = s < 0 ? 120 : 730;
        ShapeP c = box(x0, 100, x1, 1160);
        im.fill(c, linear({x0, 0}, {x1, 0}, {{0, hex("#7a1d3c")}, {0.5f, hex("#b8325a")}, {1, hex("#6a1632")}}));
        Style in;
        // The folds lean 6 to the right on the way down. The left curtain's last fold starts at
        // 116 and ends at 122, past the curtain's edge at 120, so it is clipped.
        in.clip = c;
        for (float x = x0 + 14; x < x1; x += 28)
            im.fill(stroke({{x, 100}, {x + 6, 1160}}, 8, 12), withAlpha(hex("#4a0f24"), 0.45f), in);
    }
    im.fill(box(-10, 60, 730, 130), linear({0, 60}, {0, 130}, {{0, hex("#8a2446")}, {1, hex("#5a1530")}}));
    // Each scallop is 60 wide and so is the step, so they meet edge to edge along the lower rim of
    // the valance.
    for (float x = 0; x < 730; x += 60) im.fill(ellipse({x + 30, 130}, 30, 14), hex("#6a1836"));
    // Audience.
    Rng r(61);
    for (int row = 0; row < 3; ++row)
        for (float x = -20; x < 740; x += 46) {
            // Odd rows move by 23, half a seat, so heads show between the ones in front. Nearer
            // rows are drawn later and overlap those behind.
            float xx = x + (row % 2) * 23 + r.uniform(-6, 6), y = 1200.0f + row * 40;
            Color c = withAlpha(hex("#06060e"), 0.95f);
            im.fill(unite({circle({xx, y}, 20), ellipse({xx, y + 44}, 32, 30)}), c);
            // Roughly one person in seven holds up a light stick.
            if (r.uniform() < 0.15f) {
                im.fill(capsule({xx + 14, y - 10}, {xx + 26, y - 60}, 3), hex("#ffe08a"));
                glow(im, {xx + 26, y - 62}, 22, hex("#ffe08a"), 0.8f);
            }
        }
    for (int k = 0; k < 30; ++k) {
        V2 p{r.uniform(60, 660), r.uniform(200, 900)};
        im.fill(star(p, r.uniform(3, 7), 0.3f), withAlpha(hex("#ffffff"), r.uniform(0.3f, 0.8f)));
    }
}

void backstage(Image& im, const Look& l) {
    Color wall = l.t("#5b4a5e");
    im.fill(box(-10, -10, 730, 900), linear({0, 0}, {0, 900}, {{0, shade(wall, -0.2f)}, {1, wall}}));
    // Vanity mirror with bulbs.
    ShapeP mirror = box(80, 220, 440, 640, 12);
    im.fill(mirror, linear({80, 220}, {440, 640}, {{0, hex("#c9d3e6")}, {0.5f, hex("#9fb0cc")}, {1, hex("#d6def0")}}),
            edged(hex("#e9dcc2"), 14));
    Style mc;
    mc.clip = mirror;
    im.fill(polygon({{140, 220}, {200, 220}, {60, 640}, {0, 640}}), withAlpha(hex("#ffffff"), 0.35f), mc);
    // The bulbs sit 14 outside the mirror, on the outer rim of its 14 wide outline. Eight fit
    // along the top and bottom, from x 90 to 426.
    for (float x = 90; x <= 430; x += 48)
        for (float y : {206.0f, 654.0f}) {
            im.fill(circle({x, y}, 11), hex("#fff3d0"));
            glow(im, {x, y}, 40, hex("#ffe0a0"), 0.6f);
        }
    for (float y = 250; y <= 620; y += 60)
        for (float x : {66.0f, 454.0f}) {
            im.fill(circle({x, y}, 11), hex("#fff3d0"));
            glow(im, {x, y}, 40, hex("#ffe0a0"), 0.6f);
        }
    // Dressing table.
    Color table = hex("#3b2e34");
    im.fill(box(40, 700, 480, 740, 4), hex("#8a6a6a"));
    im.fill(box(50, 740, 470, 980), table);
    // Comparing floats with == is exact here, because x takes its values from the same literals.
    for (float x : {120.0f, 200.0f, 300.0f})
        im.fill(box(x, 660, x + 30, 700, 6), x == 200 ? hex("#ff8a73") : x == 120 ? hex("#7cc4f2") : hex("#b79be8"));
    im.fill(ellipse({390, 690}, 40, 12), hex("#ffd3c7"));
    // Costume rack.
    im.fill(stroke({{500, 240}, {720, 240}}, 8), hex("#c9ced8"));
    im.fill(stroke({{510, 240}, {510, 1000}}, 6), hex("#9aa0ac"));
    // Colours the dresses and also the dots on the poster. Both loops run to 6, so the list must
    // keep at least six entries.
    const char* cols[] = {"#ff8a73", "#7cc4f2", "#7fd6c2", "#b79be8", "#ffe066", "#f08aa4"};
    for (int i = 0; i < 6; ++i) {
        float x = 540 + i * 32.0f;
        im.fill(stroke({{x, 240}, {x, 270}}, 3), hex("#c9ced8"));
        Color c = hex(cols[i]);
        // The hem is 80 wide and the hangers are 32 apart, so each dress overlaps the one to its
        // left.
        ShapeP dress = polygon({{x - 22, 270}, {x + 22, 270}, {x + 40, 560}, {x - 40, 560}});
        im.fill(dress, linear({x - 40, 0}, {x + 40, 0}, {{0, shade(c, -0.2f)}, {1, c}}), edged(shade(c, -0.45f), 2));
        im.fill(star({x, 330}, 8, 0.4f), withAlpha(hex("#ffffff"), 0.8f));
    }
    // Painted after the table and the rack's pole, which run on to y 980 and 1000, so both are cut
    // off at the floor's edge at 900.
    im.fill(box(-10, 900, 730, 1290), linear({0, 900}, {0, 1280}, {{0, hex("#3a3040")}, {1, hex("#241d29")}}));
    im.fill(ellipse({260, 960}, 300, 50), withAlpha(hex("#ffe0a0"), 0.15f), soft(30, 1, Blend::Screen));
    // A poster of the showcase.
    im.fill(box(520, 620, 690, 860, 6), hex("#ffd3c7"), edged(hex("#c8503f"), 2));
    designText(im, "SHOWCASE", {605, 680}, {Font::SquareRoundBold, 22, hex("#c8503f")});
    for (int i = 0; i < 6; ++i) im.fill(circle({548.0f + i * 23, 760}, 9), hex(cols[i]));
}

void street(Image& im, const Look& l) {
    sky(im, l, 0, 760, 71);
    if (l.time == "sunset") glow(im, {360, 600}, 320, hex("#ffd6a0"), 0.55f);
    auto at = [&](float z, float u, float v) { // like the hallway: v 0 street … 1 rooftops
        // The perspective scale, 1 at the front and 0.2 at z = 4.
        float f = 1 / (1 + z);
        // Heights shrink toward y 600. At z = 0 the street is at 1280 and v = 1 is at -300, above
        // the canvas, so near houses run out of the picture. The factor 1.05 puts the house fronts
        // at x -18 and 738, just off the sides.
        return V2{360 + 360 * f * u * 1.05f, (600 + 680 * f) + ((600 - 900 * f) - (600 + 680 * f)) * v};
    };
    const float zEnd = 4.0f;
    // Far buildings closing the street.
    skyline(im, l, at(zEnd, 0, 0).y, 160, 72, 0.45f);
    // Road and pavements.
    im.fill(quad(at(0, -0.62f, 0), at(0, 0.62f, 0), at(zEnd, 0.62f, 0), at(zEnd, -0.62f, 0)),
            linear({0, 1280}, {0, 740}, {{0, l.t("#8e8a98")}, {1, l.t("#b3adb8")}}));
    for (int s2 : {-1, 1})
        im.fill(quad(at(0, s2 * 0.62f, 0), at(0, s2 * 1.0f, 0), at(zEnd, s2 * 1.0f, 0), at(zEnd, s2 * 0.62f, 0)),
                l.t("#d8cabb"));
    for (float z = 0.1f; z < zEnd; z += 0.5f)
        im.fill(quad(at(z, -0.02f, 0), at(z, 0.02f, 0), at(z + 0.22f, 0.02f, 0), at(z + 0.22f, -0.02f, 0)),
                withAlpha(l.t("#fff6dc"), 0.85f));
    // Goes with signCols by index. The left side uses entries 0 to 2 and the right side 3 to 5, so
    // both lists need six entries in matching order.
    const char* signs[] = {"카페", "분식", "꽃집", "노래방", "문구", "떡볶이"};
    const char* signCols[] = {"#ff8a73", "#ffe066", "#7fd6c2", "#b79be8", "#7cc4f2", "#f08aa4"};
    bool evening = l.night || l.time == "sunset";
    for (int s2 : {-1, 1}) {
        float u = float(s2);
        for (int i = 0; i < 4; ++i) {
            // Houses are 0.95 deep with a gap of 0.05, and the fourth ends at 3.95, just before
            // zEnd.
            float z0 = i * 1.0f, z1 = z0 + 0.95f;
            // Heights alternate between 0.75 and 0.95. Adding 1 on the right side puts a tall
            // house opposite a short one.
            float top = 0.75f + 0.2f * float((i + (s2 > 0)) % 2);
            Color face = l.t(((i + (s2 > 0)) % 3) == 0 ? "#ead2bf" : ((i + (s2 > 0)) % 3) == 1 ? "#d9c6dd" : "#c9d6e0");
            ShapeP b = quad(at(z0, u, 0), at(z1, u, 0), at(z1, u, top), at(z0, u, top));
            im.fill(b, linear(at(z0, u, 0), at(z1, u, 0), {{0, shade(face, -0.12f)}, {1, face}}),
                    edged(shade(face, -0.3f), 2));
            // Stopping 0.08 below the top leaves room for a whole window. A house of 0.75 gets
            // rows at 0.34, 0.48 and 0.62, and one of 0.95 gets a fourth at 0.76.
            for (float v = 0.34f; v < top - 0.08f; v += 0.14f)
                for (float w = 0.15f; w < 0.8f; w += 0.35f) {
                    ShapeP win = quad(at(z0 + w, u, v), at(z0 + w + 0.22f, u, v), at(z0 + w + 0.22f, u, v + 0.08f),
                                      at(z0 + w, u, v + 0.08f));
                    im.fill(win, evening ? withAlpha(hex("#ffd98a"), 0.9f) : l.t("#a9d3ef"));
                }
            // Shop front with its awning and a hanging sign.
            int k = (s2 < 0 ? 0 : 3) + (i % 3);
            Color sc = l.t(signCols[k]);
            im.fill(
                quad(at(z0 + 0.06f, u, 0), at(z1 - 0.06f, u, 0), at(z1 - 0.06f, u, 0.16f), at(z0 + 0.06f, u, 0.16f)),
                withAlpha(hex("#fff2d8"), 0.85f));
            im.fill(quad(at(z0 + 0.04f, u, 0.16f), at(z1 - 0.04f, u, 0.16f), at(z1 - 0.04f, u, 0.22f),
                         at(z0 + 0.04f, u, 0.22f)),
                    sc, edged(shade(sc, -0.35f), 2));
            // Scale at the sign's own depth, z0 + 0.2, because the sign's sizes are given in
            // canvas units.
            float f = 1 / (1 + z0 + 0.2f);
            // -u points toward the road on either side. Moving 44 with a half width of 30 leaves a
            // gap of 14 between the sign and the wall, all times f.
            V2 hang = at(z0 + 0.2f, u, 0.3f) + V2{-u * 44 * f, 0};
            ShapeP sign = rect(hang, {30 * f, 70 * f}, 8 * f);
            im.fill(sign, sc, edged(shade(sc, -0.4f), 3 * f));
            if (evening) glow(im, hang, 110 * f, sc, 0.4f);
            // Vertical sign text, one syllable at a time.
            std::string t = signs[k];
            std::vector<std::string> syll;
            for (std::size_t p = 0; p < t.size();) {
                // Cuts UTF-8 text by its first byte: 0xE0 and above means three bytes, which
                // covers Hangul, and anything else one. Names must therefore hold ASCII or
                // three-byte characters; characters of two or four bytes would be torn apart.
                std::size_t n = (static_cast<unsigned char>(t[p]) >= 0xE0) ? 3 : 1;
                syll.push_back(t.substr(p, n));
                p += n;
            }
            // Shares a height of 120 among the syllables. Counting at least two keeps a short name
            // from spreading out and rules out a division by zero.
            float step = 120 * f / float(std::max<std::size_t>(syll.size(), 2));
            // The 0.75 places each baseline low in its slot. Two syllables land at -15 and 45 from
            // the sign's centre, three at -30, 10 and 50, times f.
            for (std::size_t q = 0; q < syll.size(); ++q)
                designText(im, syll[q], hang + V2{0, -60 * f + step * (q + 0.75f)},
                           {Font::SquareRoundBold, 38 * f, hex("#ffffff"), 0, {}, 0.5f});
        }
    }
    // Power lines and a street lamp.
    for (float y : {110.0f, 140.0f}) {
        Path w;
        // The control point is not on the wire: a quadratic curve passes halfway to it, so the
        // wire hangs at y + 42.5 in the middle.
        w.move({-10, y}).quad({360, y + 90}, {730, y - 10});
        im.fill(w.line(1.6f), withAlpha(l.t("#3a3440"), 0.7f));
    }
    im.fill(stroke({{660, 1290}, {660, 600}, {620, 560}}, 9), l.t("#4a4652"));
    im.fill(ellipse({610, 566}, 28, 12), hex("#fff0c4"));
    glow(im, {610, 580}, 140, hex("#ffe0a0"), evening ? 0.65f : 0.15f);
}

using SceneFn = std::function<void(Image&, const Look&)>;

// The one list of scenes; a new painter can be reached once it has an entry here. Being a local
// static, the map is built on the first call and the reference stays valid afterwards.
const std::map<std::string, SceneFn>& scenes() {
    static const std::map<std::string, SceneFn> m = {
        {"gate", gate}, {"hallway", hallway}, {"studio", studio}, {"rooftop", rooftop},     {"cafe", cafe},
        {"dorm", dorm}, {"music", musicRoom}, {"stage", stage},   {"backstage", backstage}, {"street", street}};
    return m;
}

} // namespace

const std::vector<std::string>& sceneNames() {
    // Filled once from the map, so the names come out in alphabetical order and not in the order
    // of the table.
    static const std::vector<std::string> names = [] {
        std::vector<std::string> n;
        for (const auto& [k, v] : scenes()) n.push_back(k);
        return n;
    }();
    return names;
}

// Keep this in step with lookFor: a name added here without a branch there would be painted in day
// colours.
bool isTime(const std::string& t) { return t == "morning" || t == "day" || t == "sunset" || t == "night"; }

// Paints one scene in design coordinates, so the image's transform must already map 720 × 1280 to
// its pixels. For an unknown scene or time it returns false before anything is drawn.
bool paintScene(Image& im, const std::string& scene, const std::string& time) {
    auto it = scenes().find(scene);
    if (it == scenes().end() || !isTime(time)) return false;
    Look l = lookFor(time);
    it->second(im, l);
    // Multiplying with dark blue at night also dims the lamps and signs that were painted without
    // t(). The stage has its own dark colours and is left out.
    if (l.night && scene != "stage")
        im.fill(box(-10, -10, 730, 1290), withAlpha(hex("#1a1f4a"), 0.18f), soft(0, 1, Blend::Multiply));
    // Comes last so that it darkens the finished picture, text included.
    vignette(im, l.night ? 0.35f : 0.18f);
    return true;
}

// Darkens the edges with an elliptical gradient that starts 55% of the way out from the centre.
// The middle of the left edge lies at 360 / 520 = 0.69 and gets about a third of the strength; the
// corners lie just past 1 and get all of it.
void vignette(Image& im, float strength) {
    im.fill(box(-20, -20, 740, 1300),
            radial({360, 640}, 520, 860,
                   {{0.55f, withAlpha(hex("#1a1030"), 0)}, {1, withAlpha(hex("#1a1030"), strength)}}));
}

// drawText works in pixels and ignores the image's transform, so the anchor, the size and the
// outline are converted here. On an image at half scale, size 30 at (155, 900) becomes size 15 at
// (77.5, 450). The style is taken by value, so scaling it leaves the caller's copy alone.
void designText(Image& im, const std::string& text, V2 at, TextStyle style) {
    const Xf& xf = im.transform();
    V2 p = xf.apply(at);
    style.size *= xf.scale();
    style.outline *= xf.scale();
    drawText(im, text, p, style);
}

} // namespace content
