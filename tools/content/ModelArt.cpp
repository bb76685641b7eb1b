// Character description → model template, part pictures and motion clips. See ModelArt.h.
#include "tools/content/ModelArt.h"

#include "engine/media/Image.h"
#include "tools/content/FigureArt.h"

#include <cmath>
#include <functional>
#include <map>
#include <stdexcept>

namespace content {

using nlohmann::json;
namespace fig = content::figure;

// ---- Reading a character ----------------------------------------------------------------

Color parseColor(const json& j, const char* key, Color fallback) {
    // Only a missing key gives the fallback; a key that is present but holds a number, null or
    // other non-text value throws, so a mistyped palette entry is reported and not silently
    // replaced.
    if (!j.contains(key)) return fallback;
    if (!j.at(key).is_string()) throw std::runtime_error(std::string("\"") + key + "\" must be a colour text");
    return hex(j.at(key).get<std::string>());
}

namespace {

// Same rule as parseColor: the fallback covers a missing key only, and a value that is not text
// makes get throw.
std::string text(const json& j, const char* key, const std::string& fallback) {
    if (!j.contains(key)) return fallback;
    return j.at(key).get<std::string>();
}

// The colour defaults come from the character, so c.main and c.light must already be filled in
// when this runs. An empty object is valid and gives style "none" in the palette's colours.
Garment parseGarment(const json& j, const CharacterSpec& c) {
    Garment g;
    g.style = text(j, "style", "none");
    g.color = parseColor(j, "color", c.main);
    g.accent = parseColor(j, "accent", c.light);
    g.trim = parseColor(j, "trim", hex("#ffffff"));
    g.detail = text(j, "detail", "none");
    g.crop = j.value("crop", false);
    return g;
}

// The palette must be read first here too. An accessory without a name is listed under its kind.
Accessory parseAccessory(const json& j, const CharacterSpec& c) {
    Accessory a;
    a.kind = text(j, "kind", "");
    a.color = parseColor(j, "color", c.main);
    a.accent = parseColor(j, "accent", c.light);
    a.name = text(j, "name", a.kind);
    return a;
}

} // namespace

// The order of reading matters: the palette comes first because shades, garments and accessories
// fall back on it. "palette", "hair" and "outfits" are required, since at throws when they are
// missing, while most single values inside them have defaults.
CharacterSpec parseCharacter(const json& j, const json& uniform) {
    CharacterSpec c;
    c.letter = text(j, "letter", "");
    // The letter becomes the prefix of item ids, picture names and the model file, so exactly one
    // character from A to Z is accepted; an empty or missing letter fails here as well.
    if (c.letter.size() != 1 || c.letter[0] < 'A' || c.letter[0] > 'Z')
        throw std::runtime_error("a character's letter is one capital");
    c.name = text(j, "name", c.letter);
    const json& p = j.at("palette");
    c.skin = parseColor(p, "skin", hex("#ffe6d8"));
    c.hair = parseColor(p, "hair", hex("#5a3a32"));
    c.eye = parseColor(p, "eye", hex("#7a5a4a"));
    c.main = parseColor(p, "main", hex("#ff8877"));
    // light and deep are derived from main when the palette leaves them out, so a palette giving
    // only "main" still gets three related tones. main must be set before these two lines.
    c.light = parseColor(p, "light", shade(c.main, 0.5f));
    c.deep = parseColor(p, "deep", shade(c.main, -0.5f));
    const json& h = j.at("hair");
    c.back = text(h, "back", "long");
    c.bangs = text(h, "bangs", "choppy");
    c.sideLocks = h.value("sideLocks", 110.0f);
    c.ahoge = h.value("ahoge", false);
    c.eyeShape = text(j, "eyes", "round");
    c.energy = j.value("energy", 1.0f);
    // Each outfit is taken as a copy, because a uniform entry is replaced as a whole below and the
    // input must stay unchanged.
    for (json o : j.at("outfits")) {
        if (o.value("uniform", false)) {
            // The academy's uniform, with the character's own ribbon colour.
            json u = uniform;
            // u is a private copy, so these two changes do not reach the shared uniform or the
            // next character. Only "name" and "accent" survive from the character's own entry;
            // anything else written beside "uniform" is dropped when o is replaced.
            u["name"] = o.value("name", std::string("교복"));
            // The accent is handed on as colour text, not as a parsed Color, because parseGarment
            // reads it again below. Its last fallback is the same #ff8877 that c.main uses.
            u["top"]["accent"] = o.value("accent", text(p, "main", "#ff8877"));
            o = u;
        }
        Outfit out;
        out.name = text(o, "name", "");
        // "top" is required but "bottom" is not: without one, the empty object turns into a
        // garment of style "none", as a dress may need.
        out.top = parseGarment(o.at("top"), c);
        out.bottom = parseGarment(o.value("bottom", json::object()), c);
        out.socks = text(o, "socks", "none");
        out.socksColor = parseColor(o, "socksColor", hex("#ffffff"));
        out.shoes = text(o, "shoes", "sneakers");
        out.shoesColor = parseColor(o, "shoesColor", hex("#ffffff"));
        c.outfits.push_back(out);
    }
    for (const json& a : j.value("hairItems", json::array())) c.hairItems.push_back(parseAccessory(a, c));
    for (const json& a : j.value("faceItems", json::array())) c.faceItems.push_back(parseAccessory(a, c));
    // partsOf indexes outfits 0 to 3 and accessories 0 and 1 without checking, and itemIds always
    // names eight items, so these counts have to be exact. Changing one means changing all three
    // places.
    if (c.outfits.size() != 4) throw std::runtime_error(c.letter + ": a character has four outfits");
    if (c.hairItems.size() != 2 || c.faceItems.size() != 2)
        throw std::runtime_error(c.letter + ": a character has two hair and two face accessories");
    return c;
}

// The suffixes are p for outfits, h for hair items and f for face items. parameterList declares
// these ids as model parameters and partsOf builds the same strings by hand for its bindings, so
// both spellings must stay equal.
std::vector<std::string> itemIds(const std::string& L) {
    return {L + "_1_p", L + "_2_p", L + "_3_p", L + "_4_p", L + "_1_h", L + "_2_h", L + "_1_f", L + "_2_f"};
}

// ---- Parts ------------------------------------------------------------------------------

namespace {

// One node of the model tree before it is drawn. The pivot is absolute here; buildModel turns it
// into an offset from the parent's pivot. The id also becomes part of the picture's file name, so
// it must be unique within a model.
struct PartSpec {
    std::string id, parent;
    V2 pivot; // canvas pixels
    int order = 0;
    std::function<void(Image&)> draw; // null: a group
    json bindings = json::array();
};

// Each pair is a parameter value followed by the property value it gives, written as a two-number
// array in rising parameter order.
json keys(std::initializer_list<std::pair<float, float>> k) {
    json out = json::array();
    for (auto [a, b] : k) out.push_back({a, b});
    return out;
}

// Ties one property of a part to one parameter. The interpolation entry is written only for
// stepped bindings, so blended ones carry no such key.
json bind(const std::string& param, const char* property, std::initializer_list<std::pair<float, float>> k,
          bool step = false) {
    json b = {{"parameter", param}, {"property", property}, {"keys", keys(k)}};
    if (step) b["interpolation"] = "step";
    return b;
}

// Stepped keys make an item switch and not fade: a parameter below 0.5 gives opacity 0, and from
// 0.5 on it gives 1. hiddenBy is the exact reverse.
json shownBy(const std::string& item) { return bind(item, "opacity", {{0, 0}, {0.5f, 1}}, true); }
json hiddenBy(const std::string& item) { return bind(item, "opacity", {{0, 1}, {0.5f, 0}}, true); }

// A cropped PNG and its place on the canvas. left and bottom count from the canvas's lower left
// corner with y upward, like PartSpec's pivot, so buildModel can subtract one from the other.
struct Picture {
    std::string bytes;
    float left, bottom, width, height; // canvas pixels
};

// Draws a part on the whole canvas and keeps only its drawn box.
bool renderPart(const std::function<void(Image&)>& draw, Picture& out) {
    // First find the box the drawing touches, then draw only that box.
    Image probe = Image::measuring(kCanvasW, kCanvasH);
    // The draw function runs twice, once to measure and once for real, so it must make the same
    // shapes on each call and keep no state between them.
    probe.setYUp(0, float(kCanvasH));
    draw(probe);
    const Box& b = probe.measured();
    if (b.empty()) return false;
    // The measured box is cut to the canvas, so shapes reaching past the edge are trimmed. A box
    // lying wholly outside ends up with no width or height and counts as nothing drawn.
    const int bx0 = std::max(0, int(b.x0)), by0 = std::max(0, int(b.y0));
    const int bx1 = std::min(kCanvasW, int(b.x1)), by1 = std::min(kCanvasH, int(b.y1));
    if (bx1 <= bx0 || by1 <= by0) return false;
    Image im(bx1 - bx0, by1 - by0);
    // Image rows count down from the top while the drawing code uses y upward, so the small image
    // is given the canvas height of its top row. With by0 = 100 that is 1200 - 100 = 1100.
    im.setYUp(float(bx0), float(kCanvasH - by0));
    draw(im);
    int x0, y0, x1, y1;
    // The measured box can be larger than what was really painted, so the visible pixels decide
    // the final box. The threshold is half of one 8-bit step.
    if (!im.opaqueBounds(x0, y0, x1, y1, 0.5f / 255)) return false;
    // Up to two pixels of border are kept around the visible box, stopping at the image's edge.
    // The bounds are inclusive, which is why the crop adds 1 to each size.
    x0 = std::max(0, x0 - 2);
    y0 = std::max(0, y0 - 2);
    x1 = std::min(im.width() - 1, x1 + 2);
    y1 = std::min(im.height() - 1, y1 + 2);
    Image cut = im.crop(x0, y0, x1 - x0 + 1, y1 - y0 + 1);
    // From here the bounds are in canvas pixels again. This must come after the crop, which needs
    // them relative to the small image.
    x0 += bx0;
    x1 += bx0;
    y0 += by0;
    y1 += by0;
    auto px = cut.rgba8();
    out.bytes = engine::media::encodePng(px.data(), cut.width(), cut.height());
    out.left = float(x0);
    out.width = float(cut.width());
    out.height = float(cut.height());
    // Turns the last inclusive row, counted from the top, into a height above the canvas bottom. A
    // picture whose last row is y1 = 999 gets 1200 - 1000 = 200, and one touching row 1199 gets 0.
    out.bottom = float(kCanvasH - (y1 + 1));
    return !out.bytes.empty();
}

// Lists the whole tree, parents before children, because buildModel looks up a parent's pivot
// while walking the list once. The draw functions keep references to c and its outfits, so the
// spec must outlive the returned list and its outfits must not be resized meanwhile.
std::vector<PartSpec> partsOf(const CharacterSpec& c) {
    using namespace fig;
    const std::string& L = c.letter;
    std::vector<PartSpec> ps;
    auto add = [&](PartSpec p) { ps.push_back(std::move(p)); };

    // The root pivots at the feet, so squash and stretch work from the ground. Height and width
    // change in opposite directions: at -1 the figure is 0.9 times as tall and 1.07 times as wide.
    add({"root",
         "",
         {kCx, kFeet},
         0,
         nullptr,
         {bind("ParamBodyY", "y", {{-100, -100}, {250, 250}}),
          bind("ParamSquash", "scaleY", {{-1, 0.9f}, {0, 1}, {1, 1.06f}}),
          bind("ParamSquash", "scaleX", {{-1, 1.07f}, {0, 1}, {1, 0.97f}})}});
    add({"legs", "root", {kCx, kFeet}, 5, [&](Image& im) { drawLegs(im, c); }});
    // Leaning and breathing turn and stretch everything above the hip. The legs hang from root
    // instead, so they stay planted while the body moves.
    add({"body",
         "root",
         {kCx, kHip},
         0,
         nullptr,
         {bind("ParamBodyAngleZ", "rotation", {{-10, -5}, {10, 5}}), bind("ParamBodyAngleX", "x", {{-10, -8}, {10, 8}}),
          bind("ParamBreath", "scaleY", {{0, 1}, {1, 1.012f}})}});
    add({"torso", "body", {kCx, kHip}, 10, [&](Image& im) { drawTorso(im, c); }});

    for (int n = 0; n < 4; ++n) {
        const Outfit& o = c.outfits[n];
        std::string item = L + "_" + std::to_string(n + 1) + "_p";
        // The first outfit is bound the other way round, so with every item parameter at its
        // default 0 the character wears it. Showing outfit 3 of character A takes both A_3_p and
        // A_1_p at 1; A_3_p alone would leave outfit 1 visible beneath.
        json show = n == 0 ? hiddenBy(L + "_1_p") : shownBy(item);
        std::string tag = "outfit" + std::to_string(n + 1);
        add({tag + "_legs", "root", {kCx, kFeet}, 6, [&c, &o](Image& im) { drawOutfitLegs(im, c, o); }, {show}});
        add({tag + "_torso", "body", {kCx, kHip}, 12, [&c, &o](Image& im) { drawOutfitTorso(im, c, o); }, {show}});
    }

    for (int s : {-1, 1}) {
        const std::string sd = s < 0 ? "L" : "R";
        // k mirrors the arms, so equal parameter values give a symmetrical pose: 170 on both sides
        // turns the left arm by -170 and the right by 170. s is captured by value in the draw
        // functions because the loop variable is gone when they run.
        const float k = float(s);
        V2 S = side(kShoulderJoint, s), E = side(kElbow, s);
        add({"arm" + sd + "U",
             "body",
             S,
             14,
             [&c, s](Image& im) { drawUpperArm(im, c, s); },
             {bind("ParamArm" + sd + "A", "rotation", {{-20, -20 * k}, {170, 170 * k}}),
              bind("ParamBreath", "rotation", {{0, 0}, {1, 1.2f * k}})}});
        // The forearm is a child of the upper arm and pivots at the elbow, so raising the arm
        // carries it along and ParamArmLB or ParamArmRB only adds the bend.
        add({"arm" + sd + "F",
             "arm" + sd + "U",
             E,
             15,
             [&c, s](Image& im) { drawForearm(im, c, s); },
             {bind("ParamArm" + sd + "B", "rotation", {{-150, -150 * k}, {150, 150 * k}})}});
        for (int n = 0; n < 4; ++n) {
            const Outfit& o = c.outfits[n];
            std::string item = L + "_" + std::to_string(n + 1) + "_p";
            json show = n == 0 ? hiddenBy(L + "_1_p") : shownBy(item);
            std::string tag = "outfit" + std::to_string(n + 1);
            // A sleeve hangs from the arm piece it covers and shares its pivot, so its offset is
            // zero and it follows the joint without rotation bindings of its own. Outfits lacking
            // that sleeve get no part at all.
            if (hasUpperSleeve(o))
                add({tag + "_sleeve" + sd + "U",
                     "arm" + sd + "U",
                     S,
                     16,
                     [&c, &o, s](Image& im) { drawUpperSleeve(im, c, o, s); },
                     {show}});
            if (hasLowerSleeve(o))
                add({tag + "_sleeve" + sd + "F",
                     "arm" + sd + "F",
                     E,
                     17,
                     [&c, &o, s](Image& im) { drawLowerSleeve(im, c, o, s); },
                     {show}});
        }
    }

    add({"head",
         "body",
         {kCx, kNeck},
         0,
         nullptr,
         {bind("ParamAngleZ", "rotation", {{-30, -12}, {30, 12}}), bind("ParamAngleX", "x", {{-30, -3}, {30, 3}}),
          bind("ParamAngleY", "y", {{-30, -6}, {30, 3}}), bind("ParamBreath", "y", {{0, 0}, {1, 2.5f}})}});
    add({"face", "head", {kCx, kNeck}, 40, [&](Image& im) { drawFace(im, c); }});
    // Eyes, brows, mouth and face items shift further than the head outline, which makes the flat
    // drawing seem to turn. At ParamAngleX 30 the head moves 3 and the features another 11, while
    // the back hair moves 5 the other way.
    add({"features",
         "head",
         {kCx, 860},
         0,
         nullptr,
         {bind("ParamAngleX", "x", {{-30, -11}, {30, 11}}), bind("ParamAngleY", "y", {{-30, -8}, {30, 8}})}});
    // The blush never vanishes: its opacity starts at 0.4 and ParamCheek only strengthens it.
    add({"blush",
         "features",
         {kCx, 826},
         41,
         [&](Image& im) { drawBlush(im, c); },
         {bind("ParamCheek", "opacity", {{0, 0.4f}, {1, 1}})}});
    for (int s : {-1, 1}) {
        const std::string sd = s < 0 ? "L" : "R";
        V2 eye = side({kCx - kEyeDx, kEyeY - 6}, s);
        // The open and closed eye cross-fade over the first 0.35 of the eye parameter; at 0.175
        // each binding gives one half. The smiling eye replaces both by 0.6 of ParamEyeSmile, so
        // the key positions in these three parts must be changed together.
        add({"eye" + sd,
             "features",
             eye,
             42,
             [&c, s](Image& im) { drawEyeWhite(im, c, s); },
             {bind("ParamEye" + sd + "Open", "scaleY", {{0, 0.08f}, {1, 1}}),
              bind("ParamEye" + sd + "Open", "opacity", {{0, 0}, {0.35f, 1}}),
              bind("ParamEyeSmile", "opacity", {{0, 1}, {0.6f, 0}})}});
        // The iris is a child of the eye white, so it flattens with the closing lid and its small
        // shift is added inside the eye.
        add({"iris" + sd,
             "eye" + sd,
             eye,
             43,
             [&c, s](Image& im) { drawIris(im, c, s); },
             {bind("ParamEyeBallX", "x", {{-1, -7}, {1, 7}}), bind("ParamEyeBallY", "y", {{-1, -5}, {1, 5}})}});
        add({"lash" + sd, "eye" + sd, eye, 44, [&c, s](Image& im) { drawLashes(im, c, s); }});
        add({"eyeClosed" + sd,
             "features",
             eye,
             44,
             [&c, s](Image& im) { drawEyeClosed(im, c, s); },
             {bind("ParamEye" + sd + "Open", "opacity", {{0, 1}, {0.35f, 0}}),
              bind("ParamEyeSmile", "opacity", {{0, 1}, {0.6f, 0}})}});
        add({"eyeSmile" + sd,
             "features",
             eye,
             44,
             [&c, s](Image& im) { drawEyeSmile(im, c, s); },
             {bind("ParamEyeSmile", "opacity", {{0, 0}, {0.6f, 1}})}});
        add({"brow" + sd,
             "features",
             side({kCx - kEyeDx, kBrowY}, s),
             45,
             [&c, s](Image& im) { drawBrow(im, c, s); },
             {bind("ParamBrowY", "y", {{-1, -8}, {1, 10}})}});
    }
    add({"mouthClosed",
         "features",
         {kCx, kMouthY},
         45,
         [&](Image& im) { drawMouthClosed(im, c); },
         {bind("ParamMouthOpenY", "opacity", {{0, 1}, {0.22f, 0}})}});
    // The two mouths swap over the same span, 0 to 0.22, and the open one then grows from 0.45 to
    // 1.1 of its height. At 0.61, halfway along, it stands at 0.775.
    add({"mouthOpen",
         "features",
         {kCx, kMouthY + 6},
         45,
         [&](Image& im) { drawMouthOpen(im, c); },
         {bind("ParamMouthOpenY", "opacity", {{0, 0}, {0.22f, 1}}),
          bind("ParamMouthOpenY", "scaleY", {{0.22f, 0.45f}, {1, 1.1f}})}});
    for (int n = 0; n < 2; ++n) {
        const Accessory& a = c.faceItems[n];
        std::string item = L + "_" + std::to_string(n + 1) + "_f";
        add({"faceItem" + std::to_string(n + 1),
             "features",
             {kCx, kEyeY},
             46,
             [&c, &a](Image& im) { drawFaceItem(im, c, a); },
             {shownBy(item)}});
    }

    add({"hairB",
         "head",
         {kCx, 1000},
         0,
         nullptr,
         {bind("ParamAngleX", "x", {{-30, 5}, {30, -5}}),
          bind("ParamHairBack", "rotation", {{-10, -2.5f}, {10, 2.5f}})}});
    add({"hairBack", "hairB", {kCx, 1000}, 2, [&](Image& im) { drawHairBack(im, c); }});
    HairAnchors anchors = hairAnchors(c);
    // Only these two styles get separate swinging tails; for the others the back hair is a single
    // picture. A tail's swing adds to that of its parent: at ParamHairBack 10 the ponytail turns
    // 14 on top of 2.5.
    if (c.back == "ponytail")
        add({"tail",
             "hairB",
             anchors.tie,
             3,
             [&](Image& im) { drawHairTail(im, c, 0); },
             {bind("ParamHairBack", "rotation", {{-10, -14}, {10, 14}})}});
    if (c.back == "twintails")
        for (int s : {-1, 1})
            add({std::string("tail") + (s < 0 ? "L" : "R"),
                 "hairB",
                 s < 0 ? anchors.tie : anchors.tieR,
                 3,
                 [&c, s](Image& im) { drawHairTail(im, c, s); },
                 {bind("ParamHairBack", "rotation", {{-10, -12}, {10, 12}})}});
    add({"hairF",
         "head",
         {kCx, 1000},
         0,
         nullptr,
         {bind("ParamAngleX", "x", {{-30, -6}, {30, 6}}), bind("ParamAngleY", "y", {{-30, -4}, {30, 4}})}});
    add({"hairFront",
         "hairF",
         {kCx, 1080},
         48,
         [&](Image& im) { drawHairFront(im, c); },
         {bind("ParamHairFront", "rotation", {{-10, -2.5f}, {10, 2.5f}})}});
    // A length of 0 leaves out both locks, so ParamHairSide then moves nothing.
    if (c.sideLocks > 0)
        for (int s : {-1, 1})
            add({std::string("sideLock") + (s < 0 ? "L" : "R"),
                 "hairF",
                 side({168, 944}, s),
                 47,
                 [&c, s](Image& im) { drawSideLock(im, c, s); },
                 {bind("ParamHairSide", "rotation", {{-10, -9}, {10, 9}})}});
    // A scrunchie has to travel with the back hair, which shifts against the head turn, while
    // other hair items follow the front hair.
    for (int n = 0; n < 2; ++n) {
        const Accessory& a = c.hairItems[n];
        std::string item = L + "_" + std::to_string(n + 1) + "_h";
        add({"hairItem" + std::to_string(n + 1),
             a.kind == "scrunchie" ? "hairB" : "hairF",
             {kCx, 1000},
             49,
             [&c, &a](Image& im) { drawHairItem(im, c, a); },
             {shownBy(item)}});
    }
    return ps;
}

// Every parameter named in a binding, motion curve, blink, look or physics entry is declared here.
// The limits match the outer binding keys, as with ParamArmLA from -20 to 170, so widening a
// movement means changing both places.
json parameterList(const std::string& L) {
    json out = json::array();
    auto p = [&](const std::string& id, float mn, float mx, float def) {
        out.push_back({{"id", id}, {"min", mn}, {"max", mx}, {"default", def}});
    };
    p("ParamAngleX", -30, 30, 0);
    p("ParamAngleY", -30, 30, 0);
    p("ParamAngleZ", -30, 30, 0);
    p("ParamBodyAngleX", -10, 10, 0);
    p("ParamBodyAngleZ", -10, 10, 0);
    p("ParamBodyY", -100, 250, 0);
    p("ParamSquash", -1, 1, 0);
    p("ParamBreath", 0, 1, 0);
    // The eyes are the only parameters that rest at 1; a default of 0 would show the closed eye
    // picture.
    p("ParamEyeLOpen", 0, 1, 1);
    p("ParamEyeROpen", 0, 1, 1);
    p("ParamEyeSmile", 0, 1, 0);
    p("ParamEyeBallX", -1, 1, 0);
    p("ParamEyeBallY", -1, 1, 0);
    p("ParamBrowY", -1, 1, 0);
    p("ParamMouthOpenY", 0, 1, 0);
    p("ParamCheek", 0, 1, 0);
    p("ParamArmLA", -20, 170, 0);
    p("ParamArmRA", -20, 170, 0);
    p("ParamArmLB", -150, 150, 0); // > 0 bends the hand outward (up when the arm is raised)
    p("ParamArmRB", -150, 150, 0);
    p("ParamHairFront", -10, 10, 0);
    p("ParamHairSide", -10, 10, 0);
    p("ParamHairBack", -10, 10, 0);
    for (const std::string& id : itemIds(L)) p(id, 0, 1, 0);
    return out;
}

// Describes a hair swing driven by head and body movement. The input scales even out very
// different ranges: a jump to ParamBodyY 100 counts as 7, and a head turn of 10 as 8. gain scales
// all inputs together, scale only the result.
json chain(const char* id, float stiffness, float damping, const char* output, float scale, float gain) {
    return {{"id", id},
            {"stiffness", stiffness},
            {"damping", damping},
            {"inputs", json::array({{{"parameter", "ParamAngleX"}, {"scale", 0.8f * gain}},
                                    {{"parameter", "ParamAngleZ"}, {"scale", 1.0f * gain}},
                                    {{"parameter", "ParamBodyAngleZ"}, {"scale", 2.0f * gain}},
                                    {{"parameter", "ParamBodyAngleX"}, {"scale", 0.6f * gain}},
                                    {{"parameter", "ParamBodyY"}, {"scale", 0.07f * gain}}})},
            {"outputs", json::array({{{"parameter", output}, {"scale", scale}}})}};
}

} // namespace

ModelFiles buildModel(const CharacterSpec& c) {
    ModelFiles files;
    std::vector<PartSpec> ps = partsOf(c);
    // Holds the absolute pivots of the parts already passed, so a child can be placed relative to
    // its parent; at throws if a parent is listed too late or misspelled.
    std::map<std::string, V2> pivots;
    json parts = json::array();
    for (const PartSpec& p : ps) {
        pivots[p.id] = p.pivot;
        json part = {{"id", p.id}, {"order", p.order}};
        V2 pos = p.pivot;
        if (!p.parent.empty()) {
            part["parent"] = p.parent;
            pos = p.pivot - pivots.at(p.parent);
        }
        part["position"] = {pos.x, pos.y};
        if (p.draw) {
            Picture pic;
            // The part is left out of the model as well as the picture list, so no entry names a
            // missing file.
            if (!renderPart(p.draw, pic)) continue; // nothing drawn: the style has no such piece
            const std::string name = c.letter + "_" + p.id;
            files.model.push_back({name + ".png", std::move(pic.bytes)});
            part["picture"] = name;
            // The pivot is written as a fraction of the cropped picture, from its lower left
            // corner. A pivot at x 300 in a picture starting at 250 and 100 wide gives 0.5; a
            // joint outside the drawn box gives a value below 0 or above 1, which is expected.
            part["pivot"] = {(p.pivot.x - pic.left) / pic.width, (p.pivot.y - pic.bottom) / pic.height};
        }
        if (!p.bindings.empty()) part["bindings"] = p.bindings;
        parts.push_back(std::move(part));
    }
    json model = {
        {"format", 1},
        {"name", c.letter},
        {"canvas",
         {{"width", kCanvasW},
          {"height", kCanvasH},
          {"pixelsPerUnit", kPixelsPerUnit},
          {"origin", {kCanvasW / 2, kCanvasH / 2}}}},
        {"parameters", parameterList(c.letter)},
        {"parts", parts},
        {"blink",
         {{"parameters", {"ParamEyeLOpen", "ParamEyeROpen"}},
          {"interval", {2.4, 5.5}},
          {"close", 0.07},
          {"closed", 0.05},
          {"open", 0.11}}},
        {"breath", json::array({{{"parameter", "ParamBreath"}, {"offset", 0.5}, {"amplitude", 0.5}, {"period", 3.6}}})},
        {"lookAt",
         {{"smoothTime", 0.25},
          {"parameters", json::array({{{"parameter", "ParamAngleX"}, {"axis", "x"}, {"factor", 22}},
                                      {{"parameter", "ParamAngleY"}, {"axis", "y"}, {"factor", 18}},
                                      {{"parameter", "ParamEyeBallX"}, {"axis", "x"}, {"factor", 0.9}},
                                      {{"parameter", "ParamEyeBallY"}, {"axis", "y"}, {"factor", 0.8}},
                                      {{"parameter", "ParamBodyAngleX"}, {"axis", "x"}, {"factor", 5}}})}}},
        {"physics", json::array({chain("front", 90, 7, "ParamHairFront", 0.5f, 1),
                                 chain("side", 55, 4.5f, "ParamHairSide", 0.8f, 1),
                                 chain("back", 40, 3.6f, "ParamHairBack", 0.8f, 1)})}};
    files.model.push_back({c.letter + ".model.json", model.dump(1)});
    // Motions depend on energy alone and name only the shared parameters, never item ids, so a
    // clip does not change what the character wears.
    files.motion = buildMotions(c.energy);
    return files;
}

// ---- Motions ----------------------------------------------------------------------------

std::vector<engine::bundle::BundleFile> buildMotions(float e) {
    // Keys are pairs of time in seconds and parameter value, listed in rising time.
    auto curve = [](const char* param, std::vector<std::pair<float, float>> k) {
        json keysJ = json::array();
        for (auto [t, v] : k) keysJ.push_back({t, v});
        return json{{"parameter", param}, {"keys", keysJ}};
    };
    auto clip = [](float duration, bool loop, float fadeIn, float fadeOut, json curves) {
        return json{{"format", 1},      {"duration", duration}, {"loop", loop},
                    {"fadeIn", fadeIn}, {"fadeOut", fadeOut},   {"curves", curves}};
    };
    std::vector<engine::bundle::BundleFile> out;

    // Each curve ends on its starting value, so the loop has no jump. The head tilts against the
    // body's sway, and only the sway and tilt grow with energy.
    json idle =
        clip(4.0f, true, 0.5f, 0.5f,
             json::array({curve("ParamBodyAngleZ", {{0, 0}, {1, 1.6f * e}, {2, 0}, {3, -1.6f * e}, {4, 0}}),
                          curve("ParamAngleZ", {{0, 0}, {1, -2.5f * e}, {2, 0}, {3, 2.5f * e}, {4, 0}}),
                          curve("ParamAngleX", {{0, 0}, {2, 3}, {4, 0}}), curve("ParamArmLA", {{0, 2}, {2, 4}, {4, 2}}),
                          curve("ParamArmRA", {{0, 2}, {2, 4}, {4, 2}}), curve("ParamArmLB", {{0, 6}, {2, 10}, {4, 6}}),
                          curve("ParamArmRB", {{0, 6}, {2, 10}, {4, 6}})}));
    out.push_back({"1.motion.json", idle.dump(1)});

    // The forearm swings four times between 8 and 42, one swing each half second: the first pair
    // falls at 0.7 and 0.95, the last at 2.2 and 2.45. All of it must fit before 2.8, when the
    // upper arm starts to drop from 135.
    std::vector<std::pair<float, float>> forearm = {{0, 0}, {0.45f, 35}};
    for (int i = 0; i < 4; ++i) {
        forearm.push_back({0.7f + i * 0.5f, 8});
        forearm.push_back({0.95f + i * 0.5f, 42});
    }
    forearm.push_back({2.9f, 20});
    forearm.push_back({3.3f, 0});
    forearm.push_back({4.2f, 0});
    // Only the left arm waves; the right stays near its idle pose. Energy is not used in this
    // clip, so it has the same size for every character.
    json wave = clip(4.2f, true, 0.3f, 0.4f,
                     json::array({curve("ParamArmLA", {{0, 0}, {0.45f, 135}, {2.8f, 135}, {3.3f, 2}, {4.2f, 2}}),
                                  curve("ParamArmLB", forearm),
                                  curve("ParamAngleZ", {{0, 0}, {0.5f, 6}, {2.8f, 6}, {3.3f, 0}, {4.2f, 0}}),
                                  curve("ParamBodyAngleZ", {{0, 0}, {0.5f, -2}, {2.8f, -2}, {3.3f, 0}}),
                                  curve("ParamMouthOpenY", {{0, 0}, {0.4f, 0.7f}, {2.7f, 0.7f}, {3.1f, 0}}),
                                  curve("ParamEyeSmile", {{0, 0}, {0.4f, 1}, {2.7f, 1}, {3.1f, 0}}),
                                  curve("ParamCheek", {{0, 0}, {0.5f, 1}, {2.8f, 1}, {3.3f, 0}}),
                                  curve("ParamArmRA", {{0, 2}, {4.2f, 2}}), curve("ParamArmRB", {{0, 6}, {4.2f, 6}})}));
    out.push_back({"2.motion.json", wave.dump(1)});

    // Two dips, the second a little smaller, with a slight lift between them. The face is back at
    // rest by 1.5, and the remaining time is a pause before the loop repeats.
    json nod = clip(3.2f, true, 0.25f, 0.3f,
                    json::array({curve("ParamAngleY",
                                       {{0, 0}, {0.28f, -14 * e}, {0.52f, 2}, {0.8f, -12 * e}, {1.08f, 0}, {3.2f, 0}}),
                                 curve("ParamAngleZ", {{0, 0}, {0.5f, -3}, {1.2f, 0}, {2.2f, 1.5f}, {3.2f, 0}}),
                                 curve("ParamEyeSmile", {{0, 0}, {0.25f, 0.85f}, {1.1f, 0.85f}, {1.4f, 0}}),
                                 curve("ParamMouthOpenY", {{0, 0}, {0.3f, 0.35f}, {0.9f, 0.35f}, {1.2f, 0}}),
                                 curve("ParamBrowY", {{0, 0}, {0.3f, 0.6f}, {1.2f, 0.6f}, {1.5f, 0}}),
                                 curve("ParamBodyAngleZ", {{0, 0}, {1.2f, 0}, {2.2f, 1}, {3.2f, 0}}),
                                 curve("ParamArmLA", {{0, 2}, {3.2f, 2}}), curve("ParamArmRA", {{0, 2}, {3.2f, 2}}),
                                 curve("ParamArmLB", {{0, 6}, {3.2f, 6}}), curve("ParamArmRB", {{0, 6}, {3.2f, 6}})}));
    out.push_back({"3.motion.json", nod.dump(1)});

    // Squash and height share their key times: crouch at 0.25, take-off at 0.4, landing at 0.95.
    // Moving one without the other would flatten the body in mid-air. Energy scales only the peak,
    // 150 at energy 1, against a ParamBodyY limit of 250. Everything rests from 1.9 on.
    json jump = clip(
        2.8f, true, 0.2f, 0.3f,
        json::array(
            {curve("ParamSquash",
                   {{0, 0}, {0.25f, -0.8f}, {0.4f, 0.6f}, {0.75f, 0.3f}, {0.95f, -0.9f}, {1.15f, 0.2f}, {1.35f, 0}}),
             curve("ParamBodyY",
                   {{0, 0}, {0.25f, -12}, {0.4f, 10}, {0.62f, 150 * e}, {0.85f, 20}, {0.95f, -14}, {1.15f, 0}}),
             curve("ParamArmLA", {{0, 2}, {0.3f, -10}, {0.55f, 150}, {0.85f, 60}, {1.15f, 2}, {2.8f, 2}}),
             curve("ParamArmRA", {{0, 2}, {0.3f, -10}, {0.55f, 150}, {0.85f, 60}, {1.15f, 2}, {2.8f, 2}}),
             curve("ParamArmLB", {{0, 6}, {0.55f, 25}, {1.15f, 6}}),
             curve("ParamArmRB", {{0, 6}, {0.55f, 25}, {1.15f, 6}}),
             curve("ParamEyeSmile", {{0, 0}, {0.4f, 1}, {1.3f, 1}, {1.6f, 0}}),
             curve("ParamMouthOpenY", {{0, 0}, {0.45f, 0.9f}, {1.1f, 0.4f}, {1.4f, 0}}),
             curve("ParamCheek", {{0, 0}, {0.4f, 1}, {1.5f, 1}, {1.9f, 0}}),
             curve("ParamAngleY", {{0, 0}, {0.25f, -6}, {0.6f, 8}, {1.0f, -4}, {1.3f, 0}})}));
    out.push_back({"4.motion.json", jump.dump(1)});
    return out;
}

} // namespace content
