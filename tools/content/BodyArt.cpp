// The figure's body, face, eyes, mouth and hair (canvas y up). See FigureArt.h.
#include "tools/content/FigureArt.h"

#include <cmath>

namespace content::figure {

namespace {

// Paints the figure's bare body, face, expressions and hair as filled vector shapes on an Image
// the caller passes in. Nothing is kept between calls: positions come from fixed canvas
// coordinates and shared constants, colours and style choices from the CharacterSpec, so matching
// parts agree because they derive from the same helpers. A part is built as a shape, filled with
// an outline in a darker tone of its own colour, then detailed with strokes and ellipses that are
// often clipped to that shape. Later fills cover earlier ones, so the order of statements, and of
// the caller's calls, decides what lies in front. Paired parts take a side s of -1 or 1 and send
// points written for the low-x half through side().
const float kPi = 3.14159265f;

// Gives the point at a parametric angle, counted from the +x axis towards +y, which is up here.
// With centre (300, 934) and radii 151 and 152, 90 degrees gives (300, 1086), the crown of the
// front hair.
V2 onEllipse(V2 c, float rx, float ry, float degrees) {
    float a = degrees * kPi / 180.0f;
    return {c.x + rx * std::cos(a), c.y + ry * std::sin(a)};
}

// Derived from the skin colour, so knee marks, the chin shadow, ear hollows and the forehead shade
// follow a change of skin without edits of their own.
Color skinShadow(const CharacterSpec& c) { return mix(c.skin, hex("#e59a8f"), 0.45f); }
// Derived from the hair colour. Lashes, brows, mouth lines and part of the nose tone build on it,
// which ties the facial line work to the hair.
Color featureLine(const CharacterSpec& c) { return mix(shade(c.hair, -0.55f), hex("#3a2228"), 0.5f); }

// One leg on the viewer's side s, as a union of tapered segments.
ShapeP legShape(int s) {
    // The hip joint lies at kHip + 10 while drawTorso ends its outline at kHip - 10, so the leg
    // and the torso overlap by 20 units and no gap opens between them.
    V2 hip = side({268, kHip + 10}, s), knee = side({273, kKnee}, s), calf = side({274, 190}, s),
       ankle = side({276, kAnkle}, s);
    // Neighbouring capsules share the radius at their common joint (24 at the knee, 26 at the
    // calf), so the union has no step there. Change such a radius in both capsules.
    return unite({capsule(hip, knee, 36, 24), capsule(knee, calf, 24, 26), capsule(calf, ankle, 26, 15),
                  ellipse(side({277, 48}, s), 19, 16)});
}

} // namespace

// Sits outside the anonymous namespace, unlike the two colour helpers above, so other sources can
// give their shapes the same kind of line.
Color lineOf(Color fill) { return mix(shade(fill, -0.62f), hex("#3b2530"), 0.3f); }

// Sets the outline and nothing else; clip and softness keep their Style defaults. Details that
// need clipping therefore use a second Style, filled after the outlined shape.
Style outlined(Color fill, float width) {
    Style s;
    s.outline = width;
    s.outlineColor = lineOf(fill);
    return s;
}

// Gives the points where tied hair is gathered. The right-hand tieR is set for twintails and buns
// alone, and mirrors tie about x = 300: 166 and 434 are both 134 away, 204 and 396 both 96. For
// other styles, read tie only. Unlisted styles get the last fallback point.
HairAnchors hairAnchors(const CharacterSpec& c) {
    HairAnchors a;
    if (c.back == "ponytail") a.tie = {402, 1046};
    else if (c.back == "twintails") {
        a.tie = {166, 1000};
        a.tieR = {434, 1000};
    } else if (c.back == "buns") {
        a.tie = {204, 1066};
        a.tieR = {396, 1066};
    } else if (c.back == "bun_low") a.tie = {300, 1092};
    else a.tie = {396, 1034};
    return a;
}

// Must name the same styles that drawHairTail has a branch for; for any other style that method
// draws nothing.
bool hasTails(const CharacterSpec& c) { return c.back == "ponytail" || c.back == "twintails"; }

// ---- Body -------------------------------------------------------------------------------

void drawLegs(Image& im, const CharacterSpec& c) {
    for (int s : {-1, 1}) {
        ShapeP leg = legShape(s);
        // The gradient runs down the leg from y 470 to y 60, slightly darker at the top and
        // reaching the plain skin colour at the bottom.
        im.fill(leg, linear({0, 470}, {0, 60}, {{0, shade(c.skin, -0.08f)}, {1, c.skin}}), outlined(c.skin, 3));
        // Knee mark.
        im.fill(stroke({side({266, 268}, s), side({274, 262}, s), side({282, 268}, s)}, 2.2f),
                withAlpha(skinShadow(c), 0.7f));
    }
}

// The silhouette is one closed path: down the low-x side from the neck to the hip, across, and
// back up the other side. Both halves mirror about x = 300, so paired x values add up to 600, such
// as 283 and 317 at the neck or 241 and 359 at the waist. Move a point on one side and its partner
// has to move too.
void drawTorso(Image& im, const CharacterSpec& c) {
    Path p;
    p.move({283, 805}).line({283, 748});
    p.quad({252, 744}, {230, 726}).quad({214, 714}, {218, 688});
    p.line({241, 600}).quad({249, 568}, {247, 540}).quad({238, 500}, {232, kHip - 10});
    p.line({368, kHip - 10}).quad({362, 500}, {353, 540}).quad({351, 568}, {359, 600});
    p.line({382, 688}).quad({386, 714}, {370, 726}).quad({348, 744}, {317, 748}).line({317, 805});
    ShapeP torso = p.fill();
    im.fill(torso, c.skin, outlined(c.skin, 3));
    // Shadow of the chin on the neck, and collar bones.
    Style sh;
    // The chin shadow spans x 260 to 340 but the neck only 283 to 317. Without the clip the shadow
    // would spill out beside the neck.
    sh.clip = torso;
    im.fill(ellipse({300, 778}, 40, 26), withAlpha(skinShadow(c), 0.85f), sh);
    im.fill(stroke({{268, 722}, {286, 716}}, 2), withAlpha(skinShadow(c), 0.8f));
    im.fill(stroke({{332, 722}, {314, 716}}, 2), withAlpha(skinShadow(c), 0.8f));
}

// Ends at the elbow with radius 15.5, the radius drawForearm starts with, so the two halves meet
// at equal width although they are filled separately. The gradient's end points go through side()
// as well, which mirrors the shading along with the arm.
void drawUpperArm(Image& im, const CharacterSpec& c, int s) {
    ShapeP arm = capsule(side(kShoulderJoint, s), side(kElbow, s), 20, 15.5f);
    im.fill(arm, linear(side({200, 0}, s), side({240, 0}, s), {{0, shade(c.skin, -0.06f)}, {1, c.skin}}),
            outlined(c.skin, 3));
}

void drawForearm(Image& im, const CharacterSpec& c, int s) {
    ShapeP arm = capsule(side(kElbow, s), side(kWrist, s), 15.5f, 12);
    V2 hc = side({207, 412}, s);
    // Angles do not pass through side(), so they are multiplied by s to turn the opposite way on
    // the other arm. The second ellipse is the smaller bulge next to the palm.
    ShapeP hand = unite({ellipse(hc, 16, 22, 4.0f * s), ellipse(side({220, 420}, s), 7, 11, -25.0f * s)});
    // Arm and hand are joined before filling; filled one by one, their outlines would draw a line
    // across the wrist.
    ShapeP both = unite({arm, hand});
    im.fill(both, c.skin, outlined(c.skin, 3));
    im.fill(stroke({side({201, 400}, s), side({205, 392}, s)}, 1.8f), withAlpha(skinShadow(c), 0.9f));
}

// ---- Face -------------------------------------------------------------------------------

namespace {

// Joins the skull ellipse to a jaw path that runs from (165, 940) down to the chin at (300, 772)
// and up to (435, 940). Because it is a single shape, the outline follows the outer edge and does
// not cross the cheeks where the two overlap.
ShapeP faceShape() {
    Path jaw;
    jaw.move({165, 940}).cubic({166, 850}, {240, 776}, {300, 772}).cubic({360, 776}, {434, 850}, {435, 940});
    jaw.line({300, 1000});
    return unite({ellipse(kSkull, kSkullRx, kSkullRy), jaw.fill()});
}

} // namespace

void drawFace(Image& im, const CharacterSpec& c) {
    // Ears behind the face outline.
    for (int s : {-1, 1}) {
        // The ears are filled before the face so that the face covers their inner edge and its
        // outline runs in front of them. The tilt takes the sign of s to stay mirrored.
        ShapeP ear = ellipse(side({167, 884}, s), 15, 24, -8.0f * s);
        im.fill(ear, c.skin, outlined(c.skin, 3));
        im.fill(ellipse(side({170, 882}, s), 6, 12, -8.0f * s), withAlpha(skinShadow(c), 0.8f));
    }
    ShapeP face = faceShape();
    // Lightest at (300, 860), plain skin at 0.7 of the radius, which is 119 units out, and a
    // little darker towards the rim.
    im.fill(face, radial({300, 860}, 170, {{0, shade(c.skin, 0.06f)}, {0.7f, c.skin}, {1, shade(c.skin, -0.04f)}}),
            outlined(c.skin, 3.2f));
    // Shade the hair throws on the forehead.
    Style sh;
    // The shade is an ellipse 300 units wide with a soft edge; the clip keeps it from bleeding
    // past the face outline.
    sh.clip = face;
    sh.soft = 6;
    im.fill(ellipse({300, 1010}, 150, 95), withAlpha(skinShadow(c), 0.55f), sh);
    // Nose.
    im.fill(stroke({{302, 842}, {298, 834}}, 2.6f, 2), withAlpha(mix(skinShadow(c), featureLine(c), 0.35f), 0.9f));
}

void drawBlush(Image& im, const CharacterSpec& c) {
    // A share of the character's main colour is mixed in, so the blush differs from one character
    // to the next.
    Color pink = mix(hex("#ff7a8c"), c.main, 0.25f);
    for (int s : {-1, 1}) {
        Style st;
        st.soft = 9;
        im.fill(ellipse(side({226, 826}, s), 24, 12), withAlpha(pink, 0.55f), st);
        for (int k = 0; k < 3; ++k) {
            // The three marks start at x 214, 224 and 234, and each leans 6 across and 12 up. Both
            // end points go through side(), so the slant is mirrored on the other cheek.
            float x = 214 + k * 10;
            im.fill(stroke({side({x, 820}, s), side({x + 6, 832}, s)}, 2.2f), withAlpha(shade(pink, 0.35f), 0.8f));
        }
    }
}

namespace {

// Eye geometry by shape: half width, half height of the eye white, outer corner lift.
struct EyeForm {
    // A positive lift raises the outer corner and a negative one lowers it. iris is a factor on
    // the basic iris radii in drawIris, not a size.
    float rx, ry, lift, iris;
};
// One table for the white, the iris, the lashes and the closed and smiling lids, so a new eye
// shape keeps them aligned. Any name other than "sharp" or "soft" gets the last row. drawBrow
// tests the same names on its own and needs the same addition.
EyeForm eyeForm(const CharacterSpec& c) {
    if (c.eyeShape == "sharp") return {31, 29, 10, 0.88f};
    if (c.eyeShape == "soft") return {31, 33, -5, 0.96f};
    return {30, 35, 2, 1.0f};
}

ShapeP eyeWhiteShape(const CharacterSpec& c, int s) {
    EyeForm f = eyeForm(c);
    V2 ctr = side({kCx - kEyeDx, kEyeY}, s);
    // Outer corner (away from the nose) and inner corner.
    V2 outer = side({kCx - kEyeDx - f.rx, kEyeY + 6 + f.lift}, s), inner = side({kCx - kEyeDx + f.rx, kEyeY + 4}, s);
    Path p;
    // The control points lie outside the visible edge, since a cubic does not reach them. For the
    // default form the upper curve has heights 8, 43, 45 and 4 above kEyeY, so its middle is (8 +
    // 129 + 135 + 4) / 8 = 34.5, close to ry = 35. The lower curve's middle comes to -22.5, which
    // leaves the eye shallower below than above.
    p.move(outer)
        .cubic(side({kCx - kEyeDx - f.rx + 2, kEyeY + f.ry + 8}, s),
               side({kCx - kEyeDx + f.rx - 6, kEyeY + f.ry + 10}, s), inner)
        .cubic(side({kCx - kEyeDx + f.rx, kEyeY - f.ry + 4}, s), side({kCx - kEyeDx - f.rx + 4, kEyeY - f.ry + 2}, s),
               outer);
    (void)ctr;
    return p.fill();
}

} // namespace

// The white is tinted at the top and pure white lower down, which reads as the shade of the upper
// lid. The outline is half transparent because drawLashes supplies the strong upper line.
void drawEyeWhite(Image& im, const CharacterSpec& c, int s) {
    Style st;
    st.outline = 1.5f;
    st.outlineColor = withAlpha(featureLine(c), 0.5f);
    im.fill(eyeWhiteShape(c, s), linear({0, kEyeY + 40}, {0, kEyeY - 30}, {{0, hex("#f2eef6")}, {1, hex("#ffffff")}}),
            st);
}

void drawIris(Image& im, const CharacterSpec& c, int s) {
    EyeForm f = eyeForm(c);
    V2 ic = side({kCx - kEyeDx + 1, kEyeY - 2}, s);
    // With the "sharp" factor of 0.88 the radii become 19.36 and 25.52. Ring and pupil are sized
    // from rx and ry and follow, whereas the highlights below keep fixed sizes and offsets.
    float rx = 22 * f.iris, ry = 29 * f.iris;
    ShapeP iris = ellipse(ic, rx, ry);
    Color deep = mix(shade(c.eye, -0.65f), hex("#241828"), 0.3f);
    Style st;
    st.outline = 2;
    st.outlineColor = deep;
    im.fill(iris,
            linear({0, ic.y + ry}, {0, ic.y - ry},
                   {{0, deep}, {0.38f, shade(c.eye, -0.2f)}, {0.8f, c.eye}, {1, shade(c.eye, 0.35f)}}),
            st);
    // Ring of light low in the iris, the pupil and two highlights.
    Style ring;
    // Ring and soft edge lie close to the lower rim, so the clip holds the glow inside the iris.
    ring.clip = iris;
    ring.soft = 4;
    im.fill(ellipse({ic.x, ic.y - ry * 0.55f}, rx * 0.8f, ry * 0.35f), withAlpha(shade(c.eye, 0.55f), 0.6f), ring);
    im.fill(ellipse({ic.x, ic.y + 1}, rx * 0.42f, ry * 0.48f), withAlpha(deep, 0.95f));
    // The highlight offsets are deliberately added after side() has placed the centre: both eyes
    // get the large highlight on the same side, as from one light source. Mirroring them would
    // make the light disagree.
    im.fill(ellipse(ic + V2{-7, 12}, 8, 9.5f), hex("#ffffff"));
    im.fill(circle(ic + V2{9, -14}, 3.6f), withAlpha(hex("#ffffff"), 0.85f));
}

void drawLashes(Image& im, const CharacterSpec& c, int s) {
    EyeForm f = eyeForm(c);
    Color lash = mix(featureLine(c), hex("#23161d"), 0.5f);
    // Starts 5 units beyond the outer corner of the eye white, and the curve's control points are
    // 2 higher than the white's, so the lash line covers the upper edge of the white. It thins
    // from 6.5 at the outer corner to 3.2 at the nose side.
    V2 outer = side({kCx - kEyeDx - f.rx - 5, kEyeY + 5 + f.lift}, s);
    V2 inner = side({kCx - kEyeDx + f.rx + 1, kEyeY + 8}, s);
    Path top;
    top.move(outer).cubic(side({kCx - kEyeDx - f.rx + 2, kEyeY + f.ry + 10}, s),
                          side({kCx - kEyeDx + f.rx - 8, kEyeY + f.ry + 12}, s), inner);
    im.fill(top.line(6.5f, 3.2f), lash);
    // The flick at the outer corner.
    im.fill(stroke({outer + V2{0, 1}, side({kCx - kEyeDx - f.rx - 14, kEyeY + 14 + f.lift * 1.3f}, s)}, 4.2f, 1.2f),
            lash);
    // Lower lash, short and light.
    Path low;
    low.move(side({kCx - kEyeDx - f.rx + 6, kEyeY - f.ry + 10}, s))
        .quad(side({kCx - kEyeDx, kEyeY - f.ry - 2}, s), side({kCx - kEyeDx + f.rx - 8, kEyeY - f.ry + 10}, s));
    im.fill(low.line(2.4f, 1.2f), withAlpha(lash, 0.6f));
}

// Draws a lid that sags: for the default form the ends lie 5 and 4 above kEyeY and the control
// point 14 below, so the middle is at (5 - 28 + 4) / 4 = -4.75. Half of the lift is applied, and
// the flick starts at the same height as the lid's outer end so that they join.
void drawEyeClosed(Image& im, const CharacterSpec& c, int s) {
    EyeForm f = eyeForm(c);
    Color lash = mix(featureLine(c), hex("#23161d"), 0.5f);
    Path p;
    p.move(side({kCx - kEyeDx - f.rx - 4, kEyeY + 4 + f.lift * 0.5f}, s))
        .quad(side({kCx - kEyeDx, kEyeY - 14}, s), side({kCx - kEyeDx + f.rx, kEyeY + 4}, s));
    im.fill(p.line(5.5f, 3), lash);
    im.fill(stroke({side({kCx - kEyeDx - f.rx - 3, kEyeY + 4 + f.lift * 0.5f}, s),
                    side({kCx - kEyeDx - f.rx - 12, kEyeY + 10}, s)},
                   3.5f, 1.2f),
            lash);
}

// The reverse curve of drawEyeClosed: ends at -6 and a control point at 26 put the top of the arch
// at (-6 + 52 - 6) / 4 = 10 above kEyeY. Of the eye form only the half width matters here.
void drawEyeSmile(Image& im, const CharacterSpec& c, int s) {
    EyeForm f = eyeForm(c);
    Color lash = mix(featureLine(c), hex("#23161d"), 0.5f);
    Path p;
    p.move(side({kCx - kEyeDx - f.rx + 2, kEyeY - 6}, s))
        .quad(side({kCx - kEyeDx, kEyeY + 26}, s), side({kCx - kEyeDx + f.rx - 2, kEyeY - 6}, s));
    im.fill(p.line(6, 3.5f), lash);
}

void drawBrow(Image& im, const CharacterSpec& c, int s) {
    // A positive tilt raises the outer end and lowers the inner one by 0.4 of it: "sharp" gives 7
    // up and 2.8 down, "soft" gives 5 down and 2 up.
    float tilt = c.eyeShape == "sharp" ? 7 : c.eyeShape == "soft" ? -5 : 0;
    Path p;
    p.move(side({kCx - kEyeDx - 30, kBrowY - 4 + tilt}, s))
        .quad(side({kCx - kEyeDx - 4, kBrowY + 8}, s), side({kCx - kEyeDx + 26, kBrowY + 1 - tilt * 0.4f}, s));
    im.fill(p.line(3, 5), withAlpha(mix(shade(c.hair, -0.35f), featureLine(c), 0.4f), 0.95f));
}

void drawMouthClosed(Image& im, const CharacterSpec& c) {
    Path p;
    // The corners are 4 above kMouthY and the control point 6 below, so the curve's middle falls
    // to -1 and the closed mouth smiles slightly.
    p.move({284, kMouthY + 4}).quad({300, kMouthY - 6}, {316, kMouthY + 4});
    im.fill(p.line(3.4f), mix(featureLine(c), hex("#a0424f"), 0.45f));
}

void drawMouthOpen(Image& im, const CharacterSpec& c) {
    Path p;
    p.move({282, kMouthY + 6})
        .quad({300, kMouthY + 2}, {318, kMouthY + 6})
        .cubic({316, kMouthY - 14}, {284, kMouthY - 14}, {282, kMouthY + 6});
    ShapeP m = p.fill();
    Style st;
    st.outline = 2.6f;
    st.outlineColor = mix(featureLine(c), hex("#7a2c38"), 0.5f);
    im.fill(m, hex("#8e3446"), st);
    Style in;
    // The tongue reaches down to kMouthY - 17 while the mouth ends near kMouthY - 9, and the teeth
    // start above the upper lip. The clip trims both to the opening.
    in.clip = m;
    im.fill(ellipse({302, kMouthY - 10}, 12, 7), hex("#f08a96"), in);
    // The top edge (+8) is larger than the bottom edge (+3) because y points up.
    im.fill(rectLTRB(286, kMouthY + 8, 314, kMouthY + 3), withAlpha(hex("#ffffff"), 0.9f), in);
}

// ---- Hair -------------------------------------------------------------------------------

namespace {

// Slightly smaller than the cap in drawHairBack, which is centred at (300, 932) with radii 156 and
// 158, so a rim of the darker back hair can show around the front hair.
const V2 kCap{300, 934};
const float kCapRx = 151, kCapRy = 152;

// top is the larger y, since the canvas points up. dark shades the base colour before the three
// stops are derived, so darker hair keeps the same relative light and shade.
Paint hairPaint(const CharacterSpec& c, float top, float bottom, float dark = 0) {
    Color base = shade(c.hair, -dark);
    return linear({0, top}, {0, bottom}, {{0, shade(base, 0.1f)}, {0.55f, base}, {1, shade(base, -0.18f)}});
}

// Bottom edge of the bangs, right to left: even points are strand tips, odd points the
// notches between strands.
std::vector<V2> bangsEdge(const CharacterSpec& c) {
    // Each list needs an odd number of points, so that it begins and ends on a tip, and must run
    // from about x 441 to 159 to meet the crown outline in bangsShape. All five have 13 points,
    // hence six notches.
    if (c.bangs == "straight")
        return {{441, 887}, {432, 920}, {410, 904}, {384, 926}, {356, 906}, {328, 928}, {300, 906},
                {272, 928}, {244, 906}, {216, 926}, {190, 904}, {168, 920}, {159, 887}};
    if (c.bangs == "side")
        return {{441, 887}, {424, 930}, {404, 896},  {378, 946}, {352, 906}, {322, 968}, {290, 932},
                {262, 996}, {230, 966}, {200, 1006}, {182, 966}, {165, 930}, {159, 887}};
    if (c.bangs == "center")
        return {{441, 887},  {426, 930}, {412, 890}, {386, 956}, {354, 986}, {322, 1012}, {300, 1020},
                {278, 1012}, {246, 986}, {214, 956}, {188, 890}, {174, 930}, {159, 887}};
    if (c.bangs == "short")
        return {{441, 900}, {422, 950}, {400, 926}, {370, 960}, {342, 930}, {310, 962}, {280, 932},
                {250, 962}, {222, 934}, {196, 956}, {170, 920}, {164, 940}, {159, 900}};
    return {{441, 887}, {428, 930}, {410, 896}, {384, 952}, {356, 900}, {326, 960}, {298, 898},
            {268, 956}, {240, 902}, {212, 950}, {188, 896}, {172, 930}, {159, 887}};
}

ShapeP bangsShape(const CharacterSpec& c) {
    Path p;
    // 198 degrees gives about (156, 887), right beside the last edge point (159, 887) of most
    // styles. The crown is then walked over the top in steps of 6 degrees, ending at -14 on the
    // other side, next to where the edge begins.
    p.move(onEllipse(kCap, kCapRx, kCapRy, 198));
    for (float a = 190; a >= -18; a -= 6) p.line(onEllipse(kCap, kCapRx, kCapRy, a));
    auto edge = bangsEdge(c);
    // Pointed tips, rounded notches: each strand is a curve from a tip up into the notch and
    // down to the next tip.
    p.line(edge[0]);
    for (std::size_t i = 1; i + 1 < edge.size(); i += 2) {
        V2 tip0 = edge[i - 1], notch = edge[i], tip1 = edge[i + 1];
        // The shift puts the control point exactly below the notch, so the curve enters it
        // vertically. From tip (441, 887) to notch (428, 930) the midpoint (434.5, 908.5) moves to
        // (428, 914.5).
        p.quad(lerp(tip0, notch, 0.5f) + V2{(notch.x - tip0.x) * 0.5f, 6}, notch);
        // Raises the midpoint by 10 and moves it slightly back towards the notch, so the strand
        // bulges before it narrows to the tip.
        p.quad(lerp(notch, tip1, 0.5f) + V2{(tip1.x - notch.x) * -0.1f, 10}, tip1);
    }
    p.line(edge.back());
    return p.fill();
}

void hairShine(Image& im, const CharacterSpec& c, const ShapeP& hair, V2 centre, float r, float fromDeg, float toDeg) {
    Style st;
    st.clip = hair;
    Color light = withAlpha(shade(c.hair, 0.45f), 0.7f);
    // A ring of light broken into a few tapered pieces, as on glossy hair.
    const float piece = 20, gap = 8;
    // Pieces start every 28 degrees and are drawn only if they fit whole; the 0.1 absorbs
    // rounding. For the call with 36 to 146 that gives pieces at 36, 64, 92 and 120.
    for (float a = fromDeg; a + piece <= toDeg + 0.1f; a += piece + gap) {
        std::vector<V2> up, down;
        // A piece is two strokes, one widening from 2 to 10 and one narrowing back, which meet at
        // the middle angle. The 0.01 in the loop limits keeps the last point.
        for (float t = 0; t <= piece / 2 + 0.01f; t += 2) up.push_back(onEllipse(centre, r, r * 0.92f, a + t));
        for (float t = piece / 2; t <= piece + 0.01f; t += 2) down.push_back(onEllipse(centre, r, r * 0.92f, a + t));
        im.fill(stroke(up, 2, 10), light, st);
        im.fill(stroke(down, 10, 2), light, st);
    }
}

} // namespace

// Chooses one outline by back style and joins it to the round cap, so head and hanging hair share
// one contour. Buns are added on top afterwards; ponytails and twintails come from drawHairTail. A
// style none of the branches names draws nothing.
void drawHairBack(Image& im, const CharacterSpec& c) {
    Paint dark = hairPaint(c, 1080, 500, 0.2f);
    Style st = outlined(shade(c.hair, -0.2f), 3.2f);
    ShapeP cap = ellipse({300, 932}, 156, 158);
    if (c.back == "long" || c.back == "wavy") {
        bool wavy = c.back == "wavy";
        Path p;
        p.move({170, 1000});
        std::vector<V2> right =
            wavy ? std::vector<V2>{{430, 1000}, {462, 880}, {448, 780}, {476, 690}, {460, 600}, {470, 560}}
                 : std::vector<V2>{{430, 1000}, {458, 880}, {462, 760}, {466, 640}, {468, 560}};
        p.through(right);
        std::vector<V2> bottom = wavy ? std::vector<V2>{{420, 540}, {380, 572}, {340, 540}, {300, 566},
                                                        {260, 540}, {220, 572}, {180, 540}, {130, 560}}
                                      : std::vector<V2>{{430, 546}, {390, 566}, {350, 548}, {300, 562},
                                                        {250, 548}, {210, 566}, {170, 546}, {132, 560}};
        p.through(bottom);
        std::vector<V2> left = wavy ? std::vector<V2>{{140, 600}, {124, 690}, {152, 780}, {138, 880}, {170, 1000}}
                                    : std::vector<V2>{{134, 640}, {138, 760}, {142, 880}, {170, 1000}};
        p.through(left);
        ShapeP back = unite({p.fill(), cap});
        im.fill(back, dark, st);
        Style in;
        in.clip = back;
        // The lines spread outwards as they fall, by 8% of their distance from the centre: x 220
        // ends at 213.6 and x 380 at 386.4.
        for (float x : {220.0f, 260.0f, 340.0f, 380.0f})
            im.fill(stroke({{x, 780}, {x + (x - 300) * 0.08f, 600}}, 3, 1), withAlpha(shade(c.hair, -0.45f), 0.5f), in);
    } else if (c.back == "bob") {
        Path p;
        p.move({160, 990})
            .through({{440, 990},
                      {458, 880},
                      {452, 800},
                      {436, 770},
                      {400, 790},
                      {300, 800},
                      {200, 790},
                      {164, 770},
                      {148, 800},
                      {142, 880},
                      {160, 990}});
        ShapeP back = unite({p.fill(), cap});
        im.fill(back, dark, st);
    } else if (c.back == "short" || c.back == "buns" || c.back == "bun_low" || c.back == "ponytail" ||
               c.back == "twintails") {
        Path p;
        bool tied = c.back == "ponytail" || c.back == "twintails" || c.back == "bun_low";
        // Hair that is tied up ends 30 units higher at the nape than loose short hair. "buns"
        // counts with the loose styles here.
        float nape = tied ? 850 : 820;
        p.move({160, 990})
            .through({{440, 990},
                      {450, 900},
                      {436, nape + 20},
                      {380, nape},
                      {300, nape - 10},
                      {220, nape},
                      {164, nape + 20},
                      {150, 900},
                      {160, 990}});
        ShapeP back = unite({p.fill(), cap});
        im.fill(back, dark, st);
    }
    if (c.back == "buns") {
        HairAnchors a = hairAnchors(c);
        for (V2 t : {a.tie, a.tieR}) {
            ShapeP bun = circle(t, 44);
            // Painted in the normal hair tone over the darker back hair, with the gradient
            // spanning exactly the bun's height, so the buns stand out from the cap.
            im.fill(bun, hairPaint(c, t.y + 44, t.y - 44), outlined(c.hair, 3));
            Style in;
            in.clip = bun;
            im.fill(stroke({t + V2{-26, 10}, t + V2{0, 26}, t + V2{24, 12}}, 3), withAlpha(shade(c.hair, -0.4f), 0.6f),
                    in);
            im.fill(stroke({t + V2{-24, -12}, t + V2{4, 2}, t + V2{26, -8}}, 3), withAlpha(shade(c.hair, -0.4f), 0.5f),
                    in);
            im.fill(ellipse(t + V2{-14, 20}, 12, 6, 30), withAlpha(shade(c.hair, 0.45f), 0.7f), in);
        }
    }
    if (c.back == "bun_low") {
        // Centred at y 1092, just above the top of the cap at 932 + 158 = 1090, so about half of
        // this bun rises over the head.
        V2 t = hairAnchors(c).tie;
        ShapeP bun = ellipse(t, 56, 42);
        im.fill(bun, hairPaint(c, t.y + 42, t.y - 42), outlined(c.hair, 3));
        Style in;
        in.clip = bun;
        im.fill(stroke({t + V2{-40, 6}, t + V2{0, 22}, t + V2{38, 8}}, 3), withAlpha(shade(c.hair, -0.4f), 0.6f), in);
    }
}

// All points are offsets from the tie, so moving an anchor in hairAnchors moves the whole tail.
// The ponytail branch ignores s: calling it for both sides would paint the same tail twice in one
// place.
void drawHairTail(Image& im, const CharacterSpec& c, int s) {
    HairAnchors a = hairAnchors(c);
    if (c.back == "ponytail") {
        V2 t = a.tie;
        Path p;
        p.move(t + V2{-20, 8})
            .through({t + V2{40, 22}, t + V2{92, -40}, t + V2{104, -170}, t + V2{84, -300}, t + V2{40, -400},
                      t + V2{14, -440}});
        p.through(
            {t + V2{30, -360}, t + V2{48, -260}, t + V2{46, -150}, t + V2{22, -60}, t + V2{-6, -20}, t + V2{-20, 8}});
        ShapeP tail = p.fill();
        im.fill(tail, hairPaint(c, t.y + 20, t.y - 440, 0.05f), outlined(c.hair, 3.2f));
        Style in;
        in.clip = tail;
        im.fill(stroke({t + V2{30, -20}, t + V2{72, -140}, t + V2{62, -300}, t + V2{30, -400}}, 3, 1),
                withAlpha(shade(c.hair, -0.4f), 0.6f), in);
        im.fill(stroke({t + V2{52, -40}, t + V2{80, -120}}, 8, 2), withAlpha(shade(c.hair, 0.45f), 0.7f), in);
        return;
    }
    if (c.back == "twintails") {
        V2 t = s < 0 ? a.tie : a.tieR;
        float k = s < 0 ? -1.0f : 1.0f;
        // Offsets are written with positive x pointing away from the head. q(40, 20) becomes (126,
        // 1020) on the left tie and (474, 1020) on the right one.
        auto q = [&](float x, float y) { return t + V2{x * k, y}; };
        Path p;
        p.move(q(-6, 16)).through({q(40, 20), q(74, -60), q(84, -190), q(64, -300), q(30, -370), q(16, -392)});
        p.through({q(18, -320), q(26, -220), q(18, -110), q(-4, -40), q(-6, 16)});
        ShapeP tail = p.fill();
        im.fill(tail, hairPaint(c, t.y + 20, t.y - 390, 0.05f), outlined(c.hair, 3.2f));
        Style in;
        in.clip = tail;
        im.fill(stroke({q(26, -20), q(54, -150), q(40, -300)}, 3, 1), withAlpha(shade(c.hair, -0.4f), 0.6f), in);
        im.fill(stroke({q(40, -30), q(60, -100)}, 8, 2), withAlpha(shade(c.hair, 0.45f), 0.7f), in);
    }
}

void drawHairFront(Image& im, const CharacterSpec& c) {
    ShapeP bangs = bangsShape(c);
    im.fill(bangs, hairPaint(c, 1086, 880), outlined(c.hair, 3.4f));
    Style in;
    in.clip = bangs;
    // Strand partings: from high on the head down into the notches between strands.
    auto edge = bangsEdge(c);
    // With 13 edge points this visits notches 3, 5, 7 and 9. The outermost two are left out, where
    // a parting would run along the side of the head.
    for (std::size_t i = 3; i + 3 < edge.size(); i += 2) {
        V2 notch = edge[i];
        // Roots are drawn in to 55% of the notch's distance from the centre, so the partings fan
        // out from the crown: a notch at x 384 has its root at 346.2.
        V2 root{300 + (notch.x - 300) * 0.55f, 1030};
        im.fill(stroke({root, lerp(root, notch, 0.55f) + V2{(notch.x - 300) * 0.04f, 0}, notch + V2{0, 4}}, 0.8f, 2.8f),
                withAlpha(shade(c.hair, -0.45f), 0.5f), in);
    }
    // Soft shade under the crown so the bangs read as lying over the forehead.
    Style low = in;
    // low is a copy of in, so the blurred ellipse is still clipped to the bangs and does not
    // darken the face.
    low.soft = 18;
    im.fill(ellipse({300, 880}, 170, 50), withAlpha(shade(c.hair, -0.3f), 0.35f), low);
    if (c.bangs == "center")
        im.fill(stroke({{300, 1082}, {300, 1030}, {300, 1012}}, 3, 2), withAlpha(shade(c.hair, -0.5f), 0.7f), in);
    if (c.bangs == "side") im.fill(stroke({{214, 1070}, {236, 1040}}, 3, 2), withAlpha(shade(c.hair, -0.5f), 0.7f), in);
    hairShine(im, c, bangs, {300, 962}, 110, 36, 146);
    if (c.ahoge) {
        Path a;
        // The base at y 1078 lies below the crown at 1086, so the strand overlaps the bangs and
        // appears to grow out of them. It is filled last to stay in front.
        a.move({292, 1078}).quad({300, 1150}, {352, 1138}).quad({318, 1130}, {306, 1078});
        im.fill(a.fill(), hairPaint(c, 1150, 1070), outlined(c.hair, 3));
    }
}

void drawSideLock(Image& im, const CharacterSpec& c, int s) {
    // sideLocks doubles as switch and length: zero or less means no lock, otherwise it is the drop
    // in canvas units below y 944.
    if (c.sideLocks <= 0) return;
    float len = c.sideLocks;
    V2 root = side({168, 944}, s);
    Path p;
    // Goes down the outer edge to the tip and back up the inner one. With a length of 200 the
    // outer curve passes y 844, the tip is at 744 and the inner curve returns through 820.
    p.move(side({150, 960}, s))
        .through({side({146, 900}, s), side({152, 944 - len * 0.5f}, s), side({174, 944 - len}, s)});
    p.through({side({190, 944 - len * 0.62f}, s), side({192, 900}, s), side({196, 960}, s)});
    ShapeP lock = p.fill();
    im.fill(lock, hairPaint(c, root.y + 20, root.y - len), outlined(c.hair, 3));
    Style in;
    in.clip = lock;
    im.fill(stroke({side({168, 930}, s), side({166, 944 - len * 0.7f}, s)}, 2.4f, 1),
            withAlpha(shade(c.hair, -0.4f), 0.6f), in);
}

} // namespace content::figure
