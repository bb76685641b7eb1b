// Garments and accessories of the figure (canvas y up). See FigureArt.h.
#include "tools/content/FigureArt.h"

#include <cmath>

namespace content::figure {

namespace {

// A dress replaces the bottom garment. drawOutfitLegs skips trousers for it, and drawOutfitTorso
// draws a skirt in the top's colour instead.
bool isOnePiece(const Outfit& o) { return o.top.style == "dress"; }

// The body of a top from the shoulders to its hem; `loose` widens it.
ShapeP topShape(float hem, float loose) {
    // The outline runs down the left side, across the hem and up the right, with both sides
    // mirrored about x = 300. The shoulders down to y = 690 are fixed, so loose moves just the
    // waist and hem, the hem by 1.4 times as much. With loose 14 the hem runs from 210.4 to 389.6
    // instead of 230 to 370. A negative value narrows the body.
    Path p;
    p.move({272, 758});
    p.quad({244, 750}, {224, 734}).quad({208, 718}, {211, 690});
    p.line({236 - loose, 600}).quad({244 - loose, 575}, {243 - loose, 552});
    p.line({230 - loose * 1.4f, hem});
    p.line({370 + loose * 1.4f, hem});
    p.line({357 + loose, 552}).quad({356 + loose, 575}, {364 + loose, 600});
    p.line({389, 690}).quad({392, 718}, {376, 734}).quad({356, 750}, {328, 758});
    return p.fill();
}

// Meant to be subtracted from a topShape. The ellipse is centred slightly above the neck edge at y
// = 758 and reaches down to 740, so it cuts through that edge.
ShapeP crewNeck() { return ellipse({300, 760}, 27, 20); }
// The point of the V lies at y = 764 - depth, so depth 74 ends at 690 and depth 150 at 614. The
// upper corners sit above the neck edge so that the cut opens at the top.
ShapeP vNeck(float depth) { return polygon({{268, 764}, {332, 764}, {300, 764 - depth}}); }

// Draws a decoration around the point at, cut to clip. A detail that matches no branch, the empty
// string included, draws nothing, so callers can pass the garment's detail unchecked.
void chestMark(Image& im, const std::string& detail, V2 at, Color color, const ShapeP& clip) {
    Style st;
    st.clip = clip;
    if (detail == "star") im.fill(star(at, 26), color, st);
    else if (detail == "heart") im.fill(heart(at, 22), color, st);
    else if (detail == "note") {
        // The three parts of the note overlap: the stem ends inside the head, and the flag starts
        // at the stem's top, 20 above the anchor.
        im.fill(ellipse(at + V2{-10, -14}, 11, 8, 20), color, st);
        im.fill(rectLTRB(at.x - 1, at.y + 20, at.x + 4, at.y - 14), color, st);
        im.fill(polygon({at + V2{0, 20}, at + V2{20, 8}, at + V2{20, 0}, at + V2{0, 12}}), color, st);
    } else if (detail == "stripe") {
        // The stripes ignore at.x and span x 200 to 400, relying on the clip to end them at the
        // garment's edge. For at.y = 650 the three bands cover 664 to 654, 638 to 628 and 612 to
        // 602.
        for (int k = 0; k < 3; ++k) im.fill(rectLTRB(200, at.y + 14 - k * 26, 400, at.y + 4 - k * 26), color, st);
    } else if (detail == "number") {
        // The figure on the plate is fixed: one white upright bar, 7 wide and 28 tall.
        im.fill(rect(at, {18, 22}, 6), color, st);
        im.fill(rectLTRB(at.x - 3, at.y + 14, at.x + 4, at.y - 14), withAlpha(hex("#ffffff"), 0.9f), st);
    } else if (detail == "sparkle") {
        // The stars trail downwards as far as 80 below the anchor, so the anchor belongs near the
        // top of the area to decorate.
        for (V2 d : {V2{0, 0}, V2{-40, -30}, V2{36, -44}, V2{-20, -80}}) im.fill(star(at + d, 12, 0.3f), color, st);
    }
}

// Fold lines: short soft strokes in a darker tone, clipped to the garment.
void folds(Image& im, const ShapeP& clip, Color base, const std::vector<std::vector<V2>>& lines, float w = 2.4f) {
    Style st;
    st.clip = clip;
    // The second width is 0.4 of the first, so the default 2.4 goes with 0.96. The tone is partly
    // transparent and lets the garment's gradient show through.
    for (const auto& l : lines) im.fill(stroke(l, w, w * 0.4f), withAlpha(shade(base, -0.3f), 0.55f), st);
}

// Builds a skirt from a fixed waist, x 242 to 358 at y = 575, to a hem that reaches flare beyond
// 238 and 362. With wave set the hem is scalloped, otherwise it is straight.
ShapeP skirtShape(float hem, float flare, bool wave) {
    Path p;
    p.move({242, 575}).line({358, 575});
    p.quad({366 + flare * 0.4f, 470}, {362 + flare, hem});
    if (wave) {
        // The hem is 124 + 2 * flare wide and is split into six equal scallops. A flare of 64
        // gives 252 / 6 = 42 each, running from x = 426 back to 174, which is 238 - flare, where
        // the closing curve has to start.
        float w = (2 * flare + 124) / 6;
        for (int i = 1; i <= 6; ++i) {
            float x1 = 362 + flare - w * i;
            // Control points alternate between 12 below the hem and 4 above it, which makes the
            // edge ripple unevenly instead of repeating one arc.
            p.quad({x1 + w / 2, hem - (i % 2 ? 12.0f : -4.0f)}, {x1, hem});
        }
    } else {
        p.line({238 - flare, hem});
    }
    p.quad({234 - flare * 0.4f, 470}, {242, 575});
    return p.fill();
}

// Draws the skirt styles and also shorts. Any other style, such as trousers or leggings, matches
// no branch and draws nothing here; drawOutfitLegs handles those. That lets drawOutfitTorso call
// this for every bottom that is not part of a dress.
void drawSkirt(Image& im, const Garment& g) {
    if (g.style == "pleated") {
        ShapeP s = skirtShape(332, 58, false);
        im.fill(s, linear({0, 575}, {0, 330}, {{0, shade(g.color, -0.1f)}, {1, g.color}}), outlined(g.color));
        std::vector<std::vector<V2>> lines;
        // Six pleats start 20 apart and fan out by 1.8 about x = 300, so the one at 250 ends at
        // 210 and the one at 350 ends at 390.
        for (float x = 250; x <= 350; x += 20) lines.push_back({{x, 560}, {300 + (x - 300) * 1.8f, 336}});
        folds(im, s, g.color, lines, 2.6f);
        Style st;
        st.clip = s;
        // The trim band is wider than the skirt on purpose of the clip, which shapes its ends to
        // the skirt's sides.
        im.fill(rectLTRB(150, 350, 450, 334), withAlpha(g.trim, 0.9f), st);
        // The waistband comes last because it reaches down to y = 556 and so covers the upper ends
        // of the pleats at 560.
        im.fill(rectLTRB(242, 578, 358, 556), shade(g.color, -0.15f), outlined(g.color, 2));
    } else if (g.style == "flare") {
        ShapeP s = skirtShape(340, 64, true);
        im.fill(s, linear({0, 575}, {0, 340}, {{0, g.color}, {1, shade(g.color, 0.1f)}}), outlined(g.color));
        folds(im, s, g.color, {{{270, 540}, {240, 360}}, {{330, 540}, {360, 360}}, {{300, 530}, {300, 350}}});
        im.fill(rectLTRB(242, 580, 358, 558), g.trim, outlined(g.trim, 2));
    } else if (g.style == "longskirt") {
        // A low hem at 150 with a trim band between 190 and 172. This style has no waistband of
        // its own.
        ShapeP s = skirtShape(150, 70, true);
        im.fill(s, linear({0, 575}, {0, 150}, {{0, g.color}, {1, shade(g.color, -0.12f)}}), outlined(g.color));
        folds(im, s, g.color, {{{268, 520}, {228, 190}}, {{332, 520}, {372, 190}}, {{300, 500}, {300, 180}}});
        Style st;
        st.clip = s;
        im.fill(rectLTRB(100, 190, 500, 172), withAlpha(g.trim, 0.8f), st);
    } else if (g.style == "tutu") {
        // Layers go from the lowest and widest to the highest and narrowest: hems 372, 394 and 416
        // with flares 96, 78 and 60. Each leaves the rim of the one beneath visible, so reversing
        // the loop would hide the smaller layers.
        for (int layer = 0; layer < 3; ++layer) {
            float hem = 372 + layer * 22, flare = 96 - layer * 18;
            ShapeP s = skirtShape(hem, flare, true);
            Color col = layer == 1 ? g.accent : g.color;
            im.fill(s, withAlpha(col, layer == 0 ? 0.85f : 1.0f), outlined(col, 2.6f));
        }
        im.fill(rectLTRB(240, 582, 360, 556), g.trim, outlined(g.trim, 2));
        Style st;
        for (V2 p : {V2{230, 420}, V2{300, 400}, V2{372, 430}, V2{268, 470}, V2{338, 480}})
            im.fill(star(p, 8, 0.35f), withAlpha(hex("#ffffff"), 0.9f), st);
    } else if (g.style == "shorts") {
        Path p;
        // The notch from 306 up to (300, 452) and down to 294 separates the two legs.
        p.move({242, 575}).line({358, 575}).line({378, 400}).line({306, 392}).line({300, 452}).line({294, 392});
        p.line({222, 400});
        ShapeP s = p.fill();
        im.fill(s, g.color, outlined(g.color));
        folds(im, s, g.color, {{{300, 560}, {300, 470}}});
        im.fill(rectLTRB(242, 580, 358, 558), shade(g.color, -0.15f), outlined(g.color, 2));
        Style st;
        // The clip keeps the trim on the two legs and out of the notch between them.
        st.clip = s;
        im.fill(rectLTRB(200, 414, 400, 396), withAlpha(g.trim, 0.9f), st);
    }
}

} // namespace

// Each layer covers part of the one before, so trousers hide the socks and shoes hide the ends of
// both. Skirts and shorts are left to drawOutfitTorso, which reaches them through drawSkirt.
void drawOutfitLegs(Image& im, const CharacterSpec& c, const Outfit& o) {
    (void)c;
    // Socks and tights first, then trousers, then shoes.
    for (int s : {-1, 1}) {
        // The height the sock reaches up to, in canvas y. Zero stands for any other value,
        // including an empty one, and leaves the leg bare.
        float top = o.socks == "ankle"    ? 96
                    : o.socks == "knee"   ? 280
                    : o.socks == "thigh"  ? 390
                    : o.socks == "tights" ? 500
                                          : 0;
        if (top > 0) {
            V2 hip = side({268, kHip + 10}, s), knee = side({273, kKnee}, s), calf = side({274, 190}, s),
               ankle = side({276, kAnkle}, s);
            // Neighbouring capsules share a radius at the joint, 25 at the knee and 27 at the
            // calf, so the leg's outline has no step there. The ellipse adds the foot.
            ShapeP leg = unite({capsule(hip, knee, 37, 25), capsule(knee, calf, 25, 27), capsule(calf, ankle, 27, 16),
                                ellipse(side({277, 48}, s), 20, 17)});
            // The whole leg is built first and then cut at top, so every sock length follows the
            // same contour.
            ShapeP sock = intersect(leg, rectLTRB(0, top, 600, 0));
            im.fill(sock, o.socksColor, outlined(o.socksColor, 3));
            // Knee and thigh socks get a cuff in the top 16 units, which is 280 to 264 for knee
            // socks.
            if (o.socks == "knee" || o.socks == "thigh")
                im.fill(intersect(leg, rectLTRB(0, top, 600, top - 16)), shade(o.socksColor, -0.08f),
                        outlined(o.socksColor, 2));
        }
    }
    if (o.socks == "tights") {
        // The tights' legs stop at y = 500 while this panel runs from 575 down to 470. The overlap
        // of 30 joins the legs to the hips without a gap.
        ShapeP hips = polygon({{238, 575}, {362, 575}, {372, 470}, {228, 470}});
        im.fill(hips, o.socksColor, outlined(o.socksColor, 3));
    }
    const Garment& b = o.bottom;
    // A dress suppresses trousers even if the bottom garment names a trouser style.
    if (!isOnePiece(o) && (b.style == "leggings" || b.style == "trackpants" || b.style == "pants")) {
        // Extra radius around the leg. Leggings get 36 + 3 = 39 at the hip against 37 for the sock
        // shape, so they just cover what lies beneath; the looser cuts stand further off.
        float grow = b.style == "leggings" ? 3 : b.style == "trackpants" ? 11 : 9;
        std::vector<ShapeP> parts = {polygon({{240, 580}, {360, 580}, {372, 470}, {228, 470}})};
        for (int s : {-1, 1}) {
            V2 hip = side({268, kHip + 10}, s), knee = side({273, kKnee}, s), ankle = side({276, 84}, s);
            // Leggings follow knee and calf in three pieces. The other cuts are one straight
            // capsule from hip to ankle, which hides the leg's shape.
            if (b.style == "leggings")
                parts.push_back(unite({capsule(hip, knee, 36 + grow, 24 + grow),
                                       capsule(knee, side({274, 190}, s), 24 + grow, 26 + grow),
                                       capsule(side({274, 190}, s), ankle, 26 + grow, 16 + grow)}));
            else parts.push_back(capsule(hip, ankle, 36 + grow, 26 + grow * 0.8f));
        }
        // Hips and legs are united before filling so that the outline runs around the whole
        // garment and not across the inner joins.
        ShapeP pants = unite(parts);
        im.fill(pants, linear({0, 580}, {0, 60}, {{0, b.color}, {1, shade(b.color, -0.12f)}}), outlined(b.color, 3.2f));
        Style st;
        st.clip = pants;
        if (b.style == "trackpants") {
            for (int s : {-1, 1}) im.fill(stroke({side({232, 540}, s), side({238, 84}, s)}, 9), b.trim, st);
            // Only the centre goes through side(). Adding and subtracting 40 afterwards keeps the
            // left edge below the right one for both legs.
            for (int s : {-1, 1})
                im.fill(rectLTRB(side({276, 0}, s).x - 40, 104, side({276, 0}, s).x + 40, 84), shade(b.color, -0.2f),
                        st);
        }
        // Centre seam, shared by all three trouser styles; the creases that follow belong to plain
        // pants.
        im.fill(stroke({{300, 520}, {300, 440}}, 2.2f), withAlpha(shade(b.color, -0.35f), 0.6f), st);
        if (b.style == "pants")
            for (int s : {-1, 1})
                im.fill(stroke({side({270, 440}, s), side({272, 100}, s)}, 2, 1),
                        withAlpha(shade(b.color, -0.3f), 0.5f), st);
    }
    // Shoes.
    for (int s : {-1, 1}) {
        // Centre of the foot. Nearly all shoe parts are placed relative to it, so moving it moves
        // the shoe; the boot's shaft has its own position.
        V2 f = side({277, 44}, s);
        Color sc = o.shoesColor;
        if (o.shoes == "boots") {
            // Shaft and foot are united so that one outline surrounds the boot. The sole is drawn
            // over it afterwards as a separate darker strip.
            ShapeP boot = unite({rect(side({276, 110}, s), {25, 70}, 12), ellipse(f + V2{0, -6}, 30, 20)});
            im.fill(boot, linear({0, 180}, {0, 20}, {{0, sc}, {1, shade(sc, -0.15f)}}), outlined(sc));
            im.fill(rect(f + V2{0, -22}, {30, 5}, 4), shade(sc, -0.35f), outlined(sc, 2));
        } else if (o.shoes == "slippers") {
            ShapeP sl = ellipse(f + V2{0, -6}, 32, 20);
            im.fill(sl, sc, outlined(sc));
            im.fill(unite({circle(f + V2{-12, 4}, 9), circle(f + V2{12, 4}, 9)}), shade(sc, 0.25f), outlined(sc, 2));
        } else {
            // Base for every remaining value of shoes. One that matches no named style, or an
            // empty one, still gets this plain shoe, so no value leaves the foot undrawn.
            ShapeP shoe = unite({ellipse(f + V2{0, -6}, 29, 19), rect(f + V2{0, 2}, {24, 14}, 10)});
            im.fill(shoe, linear({0, 70}, {0, 20}, {{0, shade(sc, 0.08f)}, {1, shade(sc, -0.12f)}}), outlined(sc));
            Style st;
            st.clip = shoe;
            if (o.shoes == "sneakers") {
                // The white sole spans the whole canvas width, and the clip to the current shoe
                // cuts it to size.
                im.fill(rectLTRB(0, 28, 600, 16), hex("#ffffff"), st);
                im.fill(stroke({f + V2{-10, 10}, f + V2{10, 10}}, 2.4f), withAlpha(hex("#ffffff"), 0.9f), st);
                im.fill(stroke({f + V2{-8, 2}, f + V2{8, 2}}, 2.4f), withAlpha(hex("#ffffff"), 0.9f), st);
            } else if (o.shoes == "maryjanes") {
                im.fill(stroke({f + V2{-24, 12}, f + V2{24, 12}}, 5), shade(sc, -0.3f));
                // Multiplying by s puts the buckle on opposite sides of the two shoes, so they
                // form a mirrored pair.
                im.fill(circle(f + V2{16 * float(s), 12}, 3.5f), hex("#f6e3a0"));
            } else if (o.shoes == "loafers") {
                im.fill(stroke({f + V2{-14, 6}, f + V2{14, 6}}, 4), shade(sc, 0.25f), st);
            }
            // The highlight's offset is not multiplied by s, so both shoes look lit from the same
            // side.
            im.fill(ellipse(f + V2{-8, -2}, 8, 4, 10), withAlpha(hex("#ffffff"), 0.35f), st);
        }
    }
}

// Paints from back to front: skirt or shorts, hood, body, then the details of the style. Cardigans
// and blazers have an open front and return early; the other styles share one closed body, which
// is filled before their branch adds to it.
void drawOutfitTorso(Image& im, const CharacterSpec& c, const Outfit& o) {
    (void)c;
    const Garment& t = o.top;
    // Skirts hang under the top.
    if (!isOnePiece(o)) drawSkirt(im, o.bottom);
    else {
        // Works on a copy because the outfit is const. A bottom style that is set is kept, and an
        // empty one or none becomes flare. The colour comes from the top, while trim and accent
        // remain those of the bottom garment.
        Garment skirt = o.bottom;
        if (skirt.style.empty() || skirt.style == "none") skirt.style = "flare";
        skirt.color = t.color;
        drawSkirt(im, skirt);
    }
    const std::string& st = t.style;
    // A cropped top takes 612 whatever its style. Otherwise the style decides, with 452 for those
    // not named here.
    float hem = t.crop ? 612 : st == "hoodie" || st == "sweater" ? 436 : st == "dress" ? 560 : st == "idol" ? 600 : 452;
    float loose = st == "sweater" ? 14 : st == "hoodie" ? 9 : st == "coach" ? 10 : st == "dress" ? -2 : 4;
    if (st == "hoodie") {
        // Hood bunched behind the neck.
        ShapeP hood = unite({ellipse({300, 756}, 74, 30), ellipse({250, 748}, 40, 26), ellipse({350, 748}, 40, 26)});
        // The hood is filled before the body, so only what rises behind the shoulders and neck
        // remains visible.
        im.fill(hood, shade(t.color, -0.12f), outlined(t.color));
    }
    ShapeP body = topShape(hem, loose);
    // A dress uses its own bodice outline, ending at 552 so that it overlaps the skirt's waist at
    // 575. The hem value from above still sets the end of the gradient.
    if (st == "dress") body = topShape(552, -4);
    ShapeP neckHole = st == "blazer" || st == "cardigan" || st == "coach" ? vNeck(74) : crewNeck();
    // The body without its neck opening. It is both the shape of a closed top and the clip for the
    // details painted on it.
    ShapeP top = subtract(body, neckHole);
    Paint paint = linear({0, 760}, {0, hem}, {{0, shade(t.color, 0.05f)}, {1, shade(t.color, -0.1f)}});
    Style in;
    in.clip = top;
    if (st == "cardigan" || st == "blazer") {
        // The blouse under the open front.
        ShapeP blouse = subtract(topShape(hem + 10, 0), crewNeck());
        // The blouse ends 10 above the outer hem and uses loose 0 against the jacket's 4, so it
        // does not show outside the jacket.
        im.fill(blouse, hex("#fbf8f4"), outlined(hex("#fbf8f4")));
        Style bi;
        bi.clip = blouse;
        im.fill(polygon({{276, 766}, {300, 732}, {324, 766}, {346, 742}, {300, 716}, {254, 742}}), hex("#ffffff"),
                outlined(hex("#ffffff"), 2));
        // Ribbon or tie.
        if (st == "blazer") {
            im.fill(polygon({{292, 724}, {308, 724}, {316, 620}, {300, 600}, {284, 620}}), t.accent,
                    outlined(t.accent, 2.4f));
            im.fill(polygon({{290, 736}, {310, 736}, {306, 722}, {294, 722}}), shade(t.accent, -0.1f),
                    outlined(t.accent, 2));
        } else {
            // The bow is drawn in order: loops, then the knot over their meeting point, then the
            // two tails.
            im.fill(unite({ellipse({282, 724}, 17, 10, 15), ellipse({318, 724}, 17, 10, -15)}), t.accent,
                    outlined(t.accent, 2.4f));
            im.fill(circle({300, 724}, 7), shade(t.accent, -0.15f), outlined(t.accent, 2));
            im.fill(polygon({{294, 718}, {284, 684}, {294, 690}}), t.accent, outlined(t.accent, 2));
            im.fill(polygon({{306, 718}, {316, 684}, {306, 690}}), t.accent, outlined(t.accent, 2));
        }
        // Open front panels.
        ShapeP gap = polygon({{300, 780}, {300, 780}, {322, 600}, {326, hem - 20}, {274, hem - 20}, {278, 600}});
        // Two cuts open the front. The V reaches down to y = 614, and the gap carries on from
        // there, widening to 274 to 326 and ending 20 below the hem so that it splits the body
        // into two separate panels.
        ShapeP panels = subtract(subtract(body, vNeck(150)), gap);
        im.fill(panels, paint, outlined(t.color, 3.2f));
        Style pi;
        pi.clip = panels;
        if (st == "blazer") {
            // Lapels and a pocket with an emblem.
            im.fill(polygon({{268, 764}, {300, 612}, {286, 660}, {246, 720}}), shade(t.color, -0.1f),
                    outlined(t.color, 2.4f));
            im.fill(polygon({{332, 764}, {300, 612}, {314, 660}, {354, 720}}), shade(t.color, -0.1f),
                    outlined(t.color, 2.4f));
            im.fill(rect({348, 650}, {18, 16}, 4), shade(t.color, -0.05f), outlined(t.color, 2));
            im.fill(star({348, 652}, 9), t.trim);
            // The buttons sit at x = 322, along the right edge of the gap.
            for (float y : {560.0f, 510.0f}) im.fill(circle({322, y}, 5), t.trim, outlined(t.trim, 1.6f));
        } else {
            // The buttons land at 630, 580, 530 and 480. With the usual hem of 452 the band drawn
            // next has its top at 474, just below the last button.
            for (float y : {640.0f, 590.0f, 540.0f, 490.0f})
                im.fill(circle({324, y - 10}, 4.5f), t.trim, outlined(t.trim, 1.5f));
            im.fill(rectLTRB(200, hem + 22, 400, hem), shade(t.color, -0.12f), pi);
        }
        // Leaving here skips the closed body, which would cover the blouse, and also the collar
        // band and chest mark. The garment's detail therefore has no effect on cardigans and
        // blazers.
        return;
    }
    im.fill(top, paint, outlined(t.color, 3.2f));
    if (st == "tee" || st == "pajama" || st == "sweater" || st == "hoodie" || st == "idol" || st == "dress" ||
        st == "jacket") {
        // Collar band.
        Path collar;
        // The curve's lowest point is y = 745, halfway between its ends at 762 and its control
        // point at 728. That keeps the band along the crew neck, which bottoms out at 740. A coach
        // top is not listed because it has a V neck.
        collar.move({273, 762}).quad({300, 728}, {327, 762});
        im.fill(collar.line(7), st == "sweater" ? shade(t.color, -0.12f) : t.trim);
    }
    if (st == "tee") {
        chestMark(im, t.detail, {300, 650}, t.accent, top);
        folds(im, top, t.color, {{{262, 560}, {254, 480}}, {{340, 580}, {348, 500}}});
    } else if (st == "sweater") {
        std::vector<std::vector<V2>> ribs;
        // Thirteen ribs, 12 apart from x = 228 to 372, placed relative to the hem so that they
        // follow a cropped sweater too.
        for (float x = 228; x <= 372; x += 12) ribs.push_back({{x, hem + 26}, {x, hem + 4}});
        folds(im, top, t.color, ribs, 2.2f);
        im.fill(rectLTRB(200, hem + 30, 400, hem + 26), withAlpha(shade(t.color, -0.25f), 0.5f), in);
        chestMark(im, t.detail, {300, 640}, t.accent, top);
        folds(im, top, t.color, {{{252, 600}, {246, 500}}, {{348, 600}, {354, 500}}});
    } else if (st == "hoodie") {
        im.fill(rect({300, 500}, {58, 34}, 16), shade(t.color, -0.06f), outlined(t.color, 2.4f));
        for (int s : {-1, 1}) im.fill(stroke({side({288, 744}, s), side({284, 660}, s)}, 3.5f), t.trim);
        for (int s : {-1, 1}) im.fill(circle(side({284, 656}, s), 4), t.trim);
        im.fill(rectLTRB(200, hem + 22, 400, hem), shade(t.color, -0.14f), in);
        // The mark comes after the pocket and cords and therefore lies over them where they meet.
        chestMark(im, t.detail, {300, 600}, t.accent, top);
    } else if (st == "jacket" || st == "coach") {
        im.fill(stroke({{300, 750}, {300, hem + 4}}, 3), shade(t.color, -0.35f), in);
        // The side stripes reuse topShape's point at y = 600, 236 - loose, and end 4 units further
        // out near the hem. The clip trims what sticks out, so a change to topShape's sides needs
        // the same change here.
        for (int s : {-1, 1})
            im.fill(stroke({side({236 - loose, 600}, s), side({226 - loose * 1.4f, hem + 4}, s)}, 8), t.trim, in);
        // The collar is painted after the front seam to cover its upper end.
        im.fill(polygon({{262, 770}, {300, 742}, {338, 770}, {330, 736}, {300, 722}, {270, 736}}),
                shade(t.color, -0.12f), outlined(t.color, 2.4f));
        if (st == "coach") {
            for (float y : {700.0f, 640.0f, 580.0f, 520.0f})
                im.fill(circle({312, y}, 4.5f), t.trim, outlined(t.trim, 1.5f));
            // Whistle on a cord.
            Path cord;
            // The cord's two curves meet at (292, 640), right where the whistle hangs, so the two
            // positions must move together.
            cord.move({278, 752}).quad({262, 690}, {292, 640}).quad({320, 690}, {322, 752});
            im.fill(cord.line(2.6f), t.accent);
            im.fill(rect({292, 628}, {12, 8}, 4), hex("#d8dde6"), outlined(hex("#b9c0cc"), 2));
            im.fill(rect({346, 660}, {20, 14}, 3), shade(t.color, -0.08f), outlined(t.color, 2));
        }
        // The mark sits to one side to stay off the seam at x = 300. The stripe detail still
        // crosses the full width, since it ignores the anchor's x.
        chestMark(im, t.detail, {252, 660}, t.accent, top);
    } else if (st == "idol") {
        // A cropped stage jacket, open over an inner top, edged in trim.
        ShapeP inner = subtract(topShape(566, -6), crewNeck());
        ShapeP opening = polygon({{286, 760}, {314, 760}, {330, hem - 4}, {270, hem - 4}});
        // The inner top goes over the closed body filled earlier, and the jacket is then painted
        // over it again with its front cut out. It ends at 566, so it shows below the jacket's hem
        // as well as through the opening.
        im.fill(intersect(inner, rectLTRB(200, 700, 400, 560)), t.accent, outlined(t.accent, 2.4f));
        ShapeP jacket = subtract(top, opening);
        im.fill(jacket, paint, outlined(t.color, 3.2f));
        Style ji;
        ji.clip = jacket;
        // Both trims run along the edges of the opening, from 286 to 270 and from 314 to 330, set
        // one unit into the jacket. The clip removes the half that would spill onto the inner top.
        im.fill(stroke({{285, 758}, {269, hem}}, 7), t.trim, ji);
        im.fill(stroke({{315, 758}, {331, hem}}, 7), t.trim, ji);
        im.fill(rectLTRB(200, hem + 10, 400, hem - 2), t.trim, ji);
        for (int s : {-1, 1}) {
            // The tilt changes sign with s so that the shoulder pieces mirror each other.
            ShapeP ep = rect(side({226, 726}, s), {24, 9}, 5, 16.0f * float(s));
            im.fill(ep, t.trim, outlined(t.trim, 2));
            for (int k = 0; k < 4; ++k) {
                // The fringe drops 3 for each 10 across, close to the slope of the 16 degree tilt
                // (10 * tan 16 is about 2.9), so the threads follow the shoulder piece.
                V2 a = side({210.0f + k * 10, 718 - k * 3.0f}, s);
                im.fill(stroke({a, a + V2{0, -14}}, 2.4f), shade(t.trim, -0.08f));
            }
            for (float y : {700.0f, 660.0f}) im.fill(circle(side({262, y}, s), 4.5f), t.trim, outlined(t.trim, 1.4f));
        }
        Style ii;
        ii.clip = inner;
        im.fill(star({300, 664}, 18), t.trim, outlined(t.trim, 2));
        im.fill(circle({300, 664}, 5), hex("#ffffff"));
        // This style gets the sparkles whatever its detail says. Clipping to the jacket keeps them
        // off the opening: the first, at (300, 620), falls wholly inside it and does not show.
        chestMark(im, "sparkle", {300, 620}, withAlpha(hex("#ffffff"), 0.9f), jacket);
    } else if (st == "dress") {
        // Bodice seams, a waist ribbon and a little shine.
        folds(im, top, t.color, {{{268, 720}, {272, 570}}, {{332, 720}, {328, 570}}});
        // The ribbon covers the lower part of the bodice, just above its hem at 552, and the seams
        // drawn before it run underneath.
        im.fill(rectLTRB(238, 590, 362, 560), t.accent, outlined(t.accent, 2.4f));
        im.fill(unite({ellipse({276, 578}, 22, 12, 20), ellipse({324, 578}, 22, 12, -20)}), t.accent,
                outlined(t.accent, 2.4f));
        im.fill(circle({300, 578}, 8), t.trim, outlined(t.trim, 2));
        chestMark(im, t.detail, {300, 680}, withAlpha(t.trim, 0.9f), top);
    } else if (st == "pajama") {
        im.fill(stroke({{300, 740}, {300, hem + 4}}, 3), shade(t.color, -0.25f), in);
        for (float y : {700.0f, 640.0f, 580.0f, 520.0f}) im.fill(circle({312, y}, 5), t.trim, outlined(t.trim, 1.5f));
        im.fill(polygon({{262, 770}, {300, 730}, {338, 770}, {340, 742}, {300, 716}, {260, 742}}), t.trim,
                outlined(t.trim, 2.4f));
        // The fixed seed puts the dots in the same places on every run, so repeated drawings of
        // one outfit match.
        Rng r(7);
        for (int k = 0; k < 26; ++k) {
            // Braces evaluate their values from left to right, so x takes its random number before
            // y. Passing both calls as ordinary function arguments would leave that order open and
            // could change the pattern.
            V2 p{r.uniform(220, 380), r.uniform(hem + 20, 740)};
            im.fill(circle(p, 5), withAlpha(t.accent, 0.8f), in);
        }
        // The pocket follows the dots so that its plain surface covers those beneath it.
        im.fill(rect({262, 640}, {18, 16}, 4), shade(t.color, -0.05f), outlined(t.color, 2));
    }
}

bool hasUpperSleeve(const Outfit& o) { return o.top.style != "none"; }
// Names the long-sleeved styles; all others end above the elbow. drawUpperSleeve uses the same
// answer to choose its length, so a new long-sleeved style must be added here for the two halves
// to meet.
bool hasLowerSleeve(const Outfit& o) {
    const std::string& s = o.top.style;
    return s == "hoodie" || s == "cardigan" || s == "sweater" || s == "blazer" || s == "jacket" || s == "pajama" ||
           s == "coach";
}

// Draws the sleeve from shoulder to elbow for one side. Dress and idol tops get a puffed sleeve
// and return early; the rest get a tapered tube whose length depends on hasLowerSleeve.
void drawUpperSleeve(Image& im, const CharacterSpec& c, const Outfit& o, int s) {
    (void)c;
    const Garment& t = o.top;
    V2 S = side(kShoulderJoint, s), E = side(kElbow, s);
    Color col = t.color;
    if (t.style == "dress" || t.style == "idol") {
        // A short puffed sleeve, gathered at the shoulder and banded at its edge.
        V2 end = lerp(S, E, 0.42f);
        // The puff covers 42 percent of the upper arm. A wider ellipse near its middle makes it
        // swell between shoulder and band.
        ShapeP puff = unite({capsule(S + V2{0, 4}, end, 30, 27), ellipse(lerp(S, end, 0.45f), 32, 30)});
        im.fill(puff, linear(side({180, 0}, s), side({250, 0}, s), {{0, shade(col, -0.08f)}, {1, shade(col, 0.08f)}}),
                outlined(col));
        Style in;
        in.clip = puff;
        for (float dx : {-12.0f, 0.0f, 12.0f})
            im.fill(stroke({S + V2{dx, 22}, lerp(S, end, 0.6f) + V2{dx * 1.2f, 0}}, 2.2f, 0.8f),
                    withAlpha(shade(col, -0.3f), 0.45f), in);
        // The band reaches 30 to either side of the sleeve's end, and the clip cuts it to the
        // puff's outline.
        im.fill(capsule(end + V2{-30, 2}, end + V2{30, -2}, 6), t.trim, in);
        return;
    }
    bool full = hasLowerSleeve(o);
    float loose = t.style == "sweater" ? 8 : t.style == "hoodie" ? 5 : 3;
    // A long sleeve runs 6 percent past the elbow to overlap the lower half, which starts at the
    // elbow itself. A short one stops at 48 percent of the upper arm.
    V2 end = full ? E + (E - S) * 0.06f : lerp(S, E, 0.48f);
    ShapeP sl = capsule(S + V2{0, 6}, end, 25 + loose, 20 + loose);
    if (t.style == "cardigan" || t.style == "blazer" || t.style == "pajama" || t.style == "coach" ||
        t.style == "jacket" || t.style == "hoodie" || t.style == "sweater" || t.style == "tee")
        im.fill(sl, linear(side({190, 0}, s), side({250, 0}, s), {{0, shade(col, -0.1f)}, {1, col}}), outlined(col));
    if (!full) {
        Style in;
        in.clip = sl;
        // The radius of 30 exceeds the short sleeve's 23 at this end, so the clip alone gives the
        // trim its side edges.
        im.fill(capsule(end, end + (E - S) * 0.2f, 30), t.trim, in);
    }
    if (t.style == "jacket") {
        Style in;
        in.clip = sl;
        // The offset changes sign with s, which keeps the stripe on the matching side of each arm.
        im.fill(stroke({S + V2{-9.0f * float(s), 0}, end}, 6), t.trim, in);
    }
}

// Draws the sleeve from elbow to wrist. It does not check the style itself, so hasLowerSleeve
// should be asked first.
void drawLowerSleeve(Image& im, const CharacterSpec& c, const Outfit& o, int s) {
    (void)c;
    const Garment& t = o.top;
    V2 E = side(kElbow, s), W = side(kWrist, s);
    // Each value is one less than in drawUpperSleeve, so at the elbow the lower half is slightly
    // narrower: 27 against 28 for a sweater.
    float loose = t.style == "sweater" ? 7 : t.style == "hoodie" ? 4 : 2;
    // A sweater runs 12 percent past the wrist, onto the hand. Other sleeves stop at 94 percent of
    // the forearm.
    V2 end = t.style == "sweater" ? W + (W - E) * 0.12f : lerp(E, W, 0.94f);
    ShapeP sl = capsule(E, end, 20 + loose, 16 + loose);
    im.fill(sl, linear(side({190, 0}, s), side({240, 0}, s), {{0, shade(t.color, -0.1f)}, {1, t.color}}),
            outlined(t.color));
    Style in;
    in.clip = sl;
    // Unit vector along the forearm, used to measure the cuff in canvas units. Elbow and wrist
    // must be different points, or the length would be zero.
    V2 dir = (end - E) * (1.0f / length(end - E));
    Color cuff = t.style == "pajama" ? t.trim : shade(t.color, -0.14f);
    im.fill(capsule(end - dir * 16, end + dir * 30, 30), cuff, in);
    im.fill(stroke({end - dir * 16 + V2{-24, 0}, end - dir * 16 + V2{24, 0}}, 1.8f),
            withAlpha(shade(t.color, -0.35f), 0.6f), in);
    // The buttons lie 22 and 34 units back from the sleeve's end, shifted towards mirrored sides
    // on the two arms.
    if (t.style == "blazer")
        for (float d : {22.0f, 34.0f}) im.fill(circle(end - dir * d + V2{8.0f * float(s), 0}, 3.4f), t.trim);
    // The stripe stops 16 before the end, at the cuff's seam, and continues the one
    // drawUpperSleeve paints.
    if (t.style == "jacket") im.fill(stroke({E, end - dir * 16}, 6), t.trim, in);
}

// ---- Accessories ------------------------------------------------------------------------

namespace {

ShapeP bow(V2 c, float size, float degrees) {
    // The bow is modelled around the origin at size 30, then scaled, turned and moved to c, in
    // that order. Size 24 scales by 0.8. Moving it first would make the rotation swing it around
    // the canvas origin.
    Xf xf = Xf::translate(c.x, c.y) * Xf::rotate(degrees) * Xf::scaling(size / 30, size / 30);
    ShapeP b =
        unite({polygon({{0, 0}, {-34, 18}, {-40, -2}, {-32, -20}}), polygon({{0, 0}, {34, 18}, {40, -2}, {32, -20}}),
               polygon({{-4, -4}, {-18, -40}, {-8, -36}, {0, -8}}), polygon({{4, -4}, {18, -40}, {8, -36}, {0, -8}})});
    // Growing the shape by 3 merges loops and tails into a fuller outline. It happens before
    // scaling, so at size 24 the growth is 2.4.
    return transformed(offset(b, 3), xf);
}

} // namespace

// Draws one hair accessory by its kind; an unknown kind draws nothing. Scrunchies and ribbons
// follow the hairstyle's tie points, while the other kinds sit at fixed places on the head and do
// not react to the hairstyle.
void drawHairItem(Image& im, const CharacterSpec& c, const Accessory& a) {
    HairAnchors h = hairAnchors(c);
    Color col = a.color, acc = a.accent;
    const std::string& k = a.kind;
    if (k == "scrunchie") {
        V2 t = h.tie;
        ShapeP ring = unite({ellipse(t, 20, 26, -30), circle(t + V2{-12, 16}, 12), circle(t + V2{12, 18}, 12),
                             circle(t + V2{16, -4}, 12), circle(t + V2{-14, -8}, 12), circle(t + V2{0, -18}, 11)});
        im.fill(ring, radial(t + V2{-6, 8}, 34, {{0, shade(col, 0.2f)}, {1, col}}), outlined(col, 3));
        Style in;
        in.clip = ring;
        for (V2 d : {V2{-8, 8}, V2{8, 12}, V2{10, -6}}) im.fill(circle(t + d, 3), withAlpha(acc, 0.9f), in);
    } else if (k == "ribbon") {
        // Without tails or buns there is nothing to tie, so the ribbon moves to a fixed place on
        // the head.
        V2 t = hasTails(c) || c.back == "buns" ? h.tie + V2{0, 6} : V2{390, 1046};
        // Twintails get a smaller bow at each of the two ties and return before the single bow is
        // drawn.
        if (c.back == "twintails") {
            for (V2 p : {h.tie, h.tieR}) {
                im.fill(bow(p + V2{0, 6}, 24, 0),
                        linear({0, p.y + 30}, {0, p.y - 20}, {{0, shade(col, 0.15f)}, {1, col}}), outlined(col, 3));
                im.fill(circle(p + V2{0, 6}, 8), shade(col, -0.1f), outlined(col, 2));
            }
            return;
        }
        im.fill(bow(t, 32, -12), linear({0, t.y + 40}, {0, t.y - 30}, {{0, shade(col, 0.15f)}, {1, col}}),
                outlined(col, 3));
        im.fill(circle(t, 10), shade(col, -0.1f), outlined(col, 2));
        Style in;
        // The clip repeats the bow's exact arguments, so a change to the drawn bow has to be made
        // here too.
        in.clip = bow(t, 32, -12);
        for (V2 d : {V2{-22, 6}, V2{20, 8}}) im.fill(circle(t + d, 3.5f), withAlpha(acc, 0.9f), in);
    } else if (k == "star_pin") {
        for (int i = 0; i < 2; ++i) {
            // The second pin sits 18 to the right of the first and 36 below it, at (214, 964), and
            // is smaller.
            V2 p = V2{196, 1000} + V2{18.0f * i, -36.0f * i};
            im.fill(star(p, i ? 15 : 21, 0.45f, 10),
                    linear({0, p.y + 20}, {0, p.y - 20}, {{0, shade(col, 0.3f)}, {1, col}}), outlined(col, 2.6f));
        }
    } else if (k == "headband") {
        Path p;
        // Traces an arc of radius 146 in 31 points, from 165 degrees on the left to 15 on the
        // right. The steps are whole numbers that a float holds exactly, so the comparison with
        // 165 reliably finds the first point.
        for (float d = 165; d >= 15; d -= 5) {
            float r = d * 3.14159265f / 180;
            V2 q{300 + 146 * std::cos(r), 936 + 146 * std::sin(r)};
            if (d == 165) p.move(q);
            else p.line(q);
        }
        im.fill(p.line(17), linear({0, 1100}, {0, 960}, {{0, shade(col, 0.15f)}, {1, col}}), outlined(col, 2.6f));
        // This point is about 144 from the arc's centre (300, 936), so the bow sits on the band.
        // Changing the arc means moving it as well.
        im.fill(bow({388, 1050}, 22, -30), acc, outlined(acc, 2.6f));
    } else if (k == "beret") {
        ShapeP b = unite({ellipse({320, 1040}, 136, 52, -10), ellipse({314, 1066}, 104, 42, -10)});
        im.fill(b, radial({300, 1080}, 160, {{0, shade(col, 0.15f)}, {1, shade(col, -0.1f)}}), outlined(col, 3));
        im.fill(capsule({318, 1102}, {322, 1118}, 6), shade(col, -0.1f), outlined(col, 2));
        im.fill(stroke({{196, 1024}, {318, 1004}, {444, 1024}}, 4), withAlpha(shade(col, -0.3f), 0.6f));
        im.fill(circle({404, 1044}, 9), acc, outlined(acc, 2));
    } else if (k == "cap") {
        // Keeps the part of the ellipse above y = 952, where the brim lies. Its top is 962 + 124 =
        // 1086, which is also where the gradient begins.
        ShapeP crown = intersect(ellipse({300, 962}, 164, 124), rectLTRB(100, 1200, 500, 952));
        ShapeP brim = unite({ellipse({300, 952}, 170, 24), ellipse({300, 942}, 122, 30)});
        im.fill(crown, linear({0, 1086}, {0, 952}, {{0, shade(col, 0.15f)}, {1, col}}), outlined(col, 3));
        im.fill(brim, shade(col, -0.15f), outlined(col, 3));
        Style ci;
        ci.clip = crown;
        im.fill(stroke({{300, 1086}, {300, 960}}, 2), withAlpha(shade(col, -0.3f), 0.5f), ci);
        im.fill(star({300, 1016}, 20), acc, outlined(acc, 2));
        im.fill(circle({300, 1084}, 7), shade(col, -0.1f));
    } else if (k == "flower") {
        V2 f{404, 1012};
        for (int i = 0; i < 5; ++i) {
            // Five petals 72 degrees apart, the first pointing straight up. The centre is drawn
            // after them to cover where they meet.
            float ang = (90 + i * 72) * 3.14159265f / 180;
            im.fill(circle(f + V2{std::cos(ang) * 15, std::sin(ang) * 15}, 12), shade(col, 0.1f), outlined(col, 2.2f));
        }
        im.fill(circle(f, 8), acc, outlined(acc, 2));
        im.fill(ellipse(f + V2{-22, -20}, 14, 7, -40), hex("#7cc38b"), outlined(hex("#7cc38b"), 2));
    } else if (k == "headphones") {
        Path p;
        // As with the headband, whole steps make the test for the first point exact; here the
        // angle runs from 172 to 8 degrees. The cups come after the band and lie over it.
        for (float d = 172; d >= 8; d -= 4) {
            float r = d * 3.14159265f / 180;
            V2 q{300 + 160 * std::cos(r), 930 + 162 * std::sin(r)};
            if (d == 172) p.move(q);
            else p.line(q);
        }
        im.fill(p.line(16), col, outlined(col, 2.6f));
        for (int s : {-1, 1}) {
            ShapeP cup = rect(side({150, 900}, s), {22, 40}, 16);
            im.fill(cup, linear({0, 940}, {0, 860}, {{0, shade(col, 0.1f)}, {1, shade(col, -0.12f)}}),
                    outlined(col, 3));
            im.fill(rect(side({150, 900}, s), {10, 26}, 8), acc);
        }
    } else if (k == "clips") {
        for (int i = 0; i < 2; ++i) {
            V2 p{204.0f + i * 22, 1000.0f - i * 24};
            im.fill(rect(p, {24, 6}, 5, 35), i ? acc : col, outlined(i ? acc : col, 2.2f));
        }
    } else if (k == "crown") {
        std::vector<V2> pts = {{236, 1064}, {246, 1112}, {272, 1080}, {300, 1126},
                               {328, 1080}, {354, 1112}, {364, 1064}};
        // The base band rises to 1072, above the lower corners of the points at 1064, so the union
        // is one piece with a single outline.
        ShapeP cr = unite({polygon(pts), rectLTRB(236, 1072, 364, 1056, 4)});
        im.fill(cr, linear({0, 1126}, {0, 1056}, {{0, shade(col, 0.35f)}, {1, col}}), outlined(col, 2.6f));
        for (V2 g : {V2{300, 1076}, V2{262, 1068}, V2{338, 1068}}) im.fill(circle(g, 6), acc, outlined(acc, 1.6f));
    }
}

// Draws one face accessory by its kind, and nothing for an unknown one. Glasses are placed from
// the eye constants and follow them if they change; stickers, plaster, glitter and mask use fixed
// coordinates that would have to be moved by hand.
void drawFaceItem(Image& im, const CharacterSpec& c, const Accessory& a) {
    (void)c;
    Color col = a.color, acc = a.accent;
    const std::string& k = a.kind;
    V2 eyeL{kCx - kEyeDx, kEyeY + 2}, eyeR{kCx + kEyeDx, kEyeY + 2};
    if (k == "glasses_round" || k == "glasses_square" || k == "sunglasses") {
        for (V2 e : {eyeL, eyeR}) {
            ShapeP lens = k == "glasses_square" ? rect(e, {40, 30}, 10)
                          : k == "sunglasses"   ? heart(e + V2{0, -2}, 38)
                                                : circle(e, 38);
            // Growing the lens by 4.5 and removing the lens itself leaves a frame of even width
            // for any lens shape.
            ShapeP rim = subtract(offset(lens, 4.5f), lens);
            // Sunglasses fill the lens with the accent at 92 percent, nearly hiding the eye. Clear
            // glasses add only a faint white film.
            if (k == "sunglasses")
                im.fill(lens, linear({0, e.y + 40}, {0, e.y - 40},
                                     {{0, withAlpha(acc, 0.92f)}, {1, withAlpha(shade(acc, -0.3f), 0.92f)}}));
            else im.fill(lens, withAlpha(hex("#ffffff"), 0.16f));
            im.fill(rim, col);
            Style in;
            in.clip = lens;
            im.fill(stroke({e + V2{-24, 18}, e + V2{-8, 30}}, 5), withAlpha(hex("#ffffff"), 0.6f), in);
        }
        Path bridge;
        // The bridge starts 40 from each eye's centre. A round rim covers 38 to 42.5, so the ends
        // land inside the frame and leave no gap.
        bridge.move({eyeL.x + 40, eyeL.y + 6}).quad({300, eyeL.y + 18}, {eyeR.x - 40, eyeR.y + 6});
        im.fill(bridge.line(4.5f), col);
        for (int s : {-1, 1}) im.fill(stroke({side({kCx - kEyeDx - 42, kEyeY + 8}, s), side({166, 892}, s)}, 4), col);
    } else if (k == "star_sticker") {
        im.fill(star({236, 820}, 16, 0.45f, 8), linear({0, 836}, {0, 804}, {{0, shade(col, 0.3f)}, {1, col}}),
                outlined(col, 2.2f));
        im.fill(star({370, 830}, 8, 0.45f, -10), acc);
    } else if (k == "heart_sticker") {
        im.fill(heart({368, 822}, 14), linear({0, 836}, {0, 808}, {{0, shade(col, 0.3f)}, {1, col}}),
                outlined(col, 2.2f));
    } else if (k == "plaster") {
        ShapeP p = rect({372, 832}, {24, 9}, 8, 28);
        im.fill(p, col, outlined(col, 2));
        // The pad shares the strip's centre and its angle of 28, so the two must be changed
        // together.
        im.fill(rect({372, 832}, {8, 7}, 3, 28), shade(col, -0.08f));
        for (V2 d : {V2{-3, -2}, V2{3, 2}}) im.fill(circle(V2{372, 832} + d, 1.2f), shade(col, -0.3f));
    } else if (k == "glitter") {
        // The stars form pairs mirrored about x = 300, such as 222 with 378.
        for (V2 p : {V2{222, 832}, V2{238, 814}, V2{378, 832}, V2{362, 814}, V2{210, 850}, V2{390, 850}})
            im.fill(star(p, 7, 0.3f), withAlpha(col, 0.95f));
        for (V2 p : {V2{230, 846}, V2{370, 846}}) im.fill(circle(p, 2.5f), acc);
    } else if (k == "mask") {
        ShapeP m = unite({ellipse({300, 808}, 74, 44), rect({300, 826}, {78, 24}, 18)});
        im.fill(m, linear({0, 860}, {0, 764}, {{0, shade(col, 0.06f)}, {1, shade(col, -0.06f)}}), outlined(col, 2.6f));
        Style in;
        in.clip = m;
        // Two fold lines, clipped so that they end at the mask's edge.
        for (float y : {820.0f, 800.0f})
            im.fill(stroke({{236, y}, {364, y}}, 2), withAlpha(shade(col, -0.2f), 0.6f), in);
        for (int s : {-1, 1}) im.fill(stroke({side({228, 834}, s), side({172, 878}, s)}, 2.6f), shade(col, -0.1f));
        im.fill(heart({344, 796}, 9), acc);
    }
}

} // namespace content::figure
