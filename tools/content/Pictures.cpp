// The flat pictures of the demo. See Pictures.h.
#include "tools/content/Pictures.h"

#include "engine/model2d/Model.h"
#include "tools/content/ModelPainter.h"
#include "tools/content/Scenes.h"

#include <cmath>
#include <stdexcept>

namespace content {

using nlohmann::json;

namespace {

const float kPi = 3.14159265f;

// The alpha falls from strength at the centre to zero at radius r, so the disc has no visible rim.
// Screen blending can lighten what is below but not darken it, so a glow has to be drawn after the
// things it should light up.
void glow(Image& im, V2 c, float r, Color col, float strength) {
    im.fill(circle(c, r), radial(c, r, {{0, withAlpha(col, strength)}, {1, withAlpha(col, 0)}}),
            soft(0, 1, Blend::Screen));
}

// Crosses two thin ellipses, each 0.16 as wide as it is long, to make a four-pointed twinkle. They
// are united into one shape before filling, because two separate fills would lay a translucent
// colour twice where they cross.
void sparkle(Image& im, V2 p, float r, Color c) {
    im.fill(unite({ellipse(p, r * 0.16f, r), ellipse(p, r, r * 0.16f)}), c, soft(r * 0.08f));
    glow(im, p, r * 1.2f, c, 0.35f);
}

// Pose presets: parameter values that read as one gesture.
const std::map<std::string, std::map<std::string, float>>& poses() {
    static const std::map<std::string, std::map<std::string, float>> p = {
        {"calm", {{"ParamCheek", 0.5f}, {"ParamAngleZ", 3}}},
        {"smile", {{"ParamEyeSmile", 1}, {"ParamMouthOpenY", 0.35f}, {"ParamCheek", 0.9f}, {"ParamAngleZ", 6}}},
        {"wave",
         {{"ParamArmLA", 135},
          {"ParamArmLB", 35},
          {"ParamEyeSmile", 1},
          {"ParamMouthOpenY", 0.7f},
          {"ParamCheek", 1},
          {"ParamAngleZ", 6}}},
        {"dance",
         {{"ParamArmLA", 150},
          {"ParamArmLB", 25},
          {"ParamArmRA", 70},
          {"ParamArmRB", 40},
          {"ParamBodyAngleZ", -6},
          {"ParamAngleZ", 9},
          {"ParamMouthOpenY", 0.45f},
          {"ParamCheek", 0.7f},
          {"ParamHairBack", 8},
          {"ParamHairSide", 6},
          {"ParamEyeBallX", -0.4f}}},
        {"sing",
         {{"ParamArmRA", 8},
          {"ParamArmRB", -128},
          {"ParamEyeLOpen", 0},
          {"ParamEyeROpen", 0},
          {"ParamMouthOpenY", 0.8f},
          {"ParamAngleZ", -5},
          {"ParamAngleY", 10},
          {"ParamCheek", 0.6f}}},
        {"shy",
         {{"ParamArmLA", 6},
          {"ParamArmLB", -112},
          {"ParamArmRA", 6},
          {"ParamArmRB", -112},
          {"ParamAngleZ", -8},
          {"ParamCheek", 1},
          {"ParamEyeBallX", -0.6f},
          {"ParamAngleX", -10},
          {"ParamBrowY", 0.5f}}},
        {"cheer",
         {{"ParamArmLA", 160},
          {"ParamArmRA", 160},
          {"ParamArmLB", 15},
          {"ParamArmRB", 15},
          {"ParamMouthOpenY", 1},
          {"ParamEyeSmile", 1},
          {"ParamCheek", 1},
          {"ParamHairBack", -6}}},
        {"hold",
         {{"ParamArmLA", 2},
          {"ParamArmRA", 2},
          {"ParamArmLB", -96},
          {"ParamArmRB", -96},
          {"ParamEyeSmile", 0.8f},
          {"ParamMouthOpenY", 0.25f},
          {"ParamCheek", 0.8f},
          {"ParamAngleZ", 5}}},
        {"look",
         {{"ParamAngleX", 18},
          {"ParamEyeBallX", 0.8f},
          {"ParamBodyAngleX", 5},
          {"ParamAngleZ", -4},
          {"ParamCheek", 0.4f}}},
        {"piano",
         {{"ParamArmLA", 14},
          {"ParamArmRA", 14},
          {"ParamArmLB", -78},
          {"ParamArmRB", -78},
          {"ParamAngleY", -12},
          {"ParamEyeSmile", 0.7f},
          {"ParamCheek", 0.7f},
          {"ParamAngleZ", -4}}},
    };
    return p;
}

// A missing key gives the fallback, but a key that is present with a non-string value throws from
// get, so a wrongly typed colour is not silently replaced.
Color jcolor(const json& j, const char* key, const char* fallback) {
    return hex(j.contains(key) ? j.at(key).get<std::string>() : std::string(fallback));
}

// ---- Props and effects (design space, y down) -------------------------------------------

void drawCat(Image& im, V2 base, float s, Color fur) {
    Color dark = shade(fur, -0.3f), line = shade(fur, -0.6f);
    // Maps the cat's own units to the picture. With base (290, 810) and s 1.7, the head centre
    // P(0, -210) lands at (290, 453). Sizes do not pass through P, so radii and line widths need
    // their own factor s.
    auto P = [&](float x, float y) { return base + V2{x * s, y * s}; };
    Style st = edged(line, 3 * s);
    // Tail, body, head, ears.
    Path tail;
    tail.move(P(60, -20)).quad(P(150, -30), P(130, -130));
    im.fill(tail.line(22 * s, 14 * s), fur, st);
    im.fill(ellipse(P(0, -70), 92 * s, 80 * s), fur, st);
    im.fill(ellipse(P(0, -40), 60 * s, 44 * s), shade(fur, 0.35f));
    for (int k : {-1, 1}) im.fill(ellipse(P(30.0f * k, -6), 24 * s, 14 * s), fur, st);
    // The factor k mirrors a shape about the cat's middle line; the same -1, 1 loop serves the
    // paws, ears, eyes and whiskers.
    for (int k : {-1, 1}) im.fill(polygon({P(62.0f * k, -230), P(38.0f * k, -300), P(10.0f * k, -240)}), fur, st);
    im.fill(ellipse(P(0, -210), 82 * s, 66 * s), fur, st);
    for (int k : {-1, 1})
        im.fill(polygon({P(52.0f * k, -238), P(38.0f * k, -282), P(22.0f * k, -244)}), hex("#f6b7c1"));
    // Stripes, face.
    Style in;
    // Repeats the head ellipse as a clip. The outer stripes start at y -276, which is the top of
    // the head only at x 0, so at x 22 their ends would otherwise stick out above the fur. If the
    // head changes size, this has to change with it.
    in.clip = ellipse(P(0, -210), 82 * s, 66 * s);
    for (float x : {-22.0f, 0.0f, 22.0f}) im.fill(stroke({P(x, -276), P(x * 0.8f, -250)}, 6 * s, 2 * s), dark, in);
    for (int k : {-1, 1}) {
        im.fill(ellipse(P(28.0f * k, -214), 10 * s, 13 * s), hex("#3b3a2c"));
        // The -3 is outside the mirrored part, so both highlights sit to the left of their pupils,
        // as if lit from one side, rather than facing each other.
        im.fill(circle(P(28.0f * k - 3, -218), 3.5f * s), hex("#ffffff"));
        // The whiskers fan out: dy is doubled at the outer end, so a pair 10 units apart at the
        // cheek is 20 apart at the tips.
        for (float dy : {-4.0f, 6.0f})
            im.fill(stroke({P(50.0f * k, -196 + dy), P(92.0f * k, -200 + dy * 2)}, 2 * s), withAlpha(line, 0.7f));
    }
    im.fill(polygon({P(-7, -196), P(7, -196), P(0, -188)}), hex("#e58a9a"));
    Path mouth;
    mouth.move(P(-12, -182)).quad(P(-6, -176), P(0, -186)).quad(P(6, -176), P(12, -182));
    im.fill(mouth.line(2.4f * s), line);
}

void drawDrink(Image& im, V2 c, float s, Color color) {
    im.fill(rect(c, {20 * s, 30 * s}, 6 * s), color, edged(shade(color, -0.5f), 2.5f * s));
    im.fill(rect(c + V2{0, -22 * s}, {20 * s, 6 * s}, 3 * s), hex("#dfe3ea"));
    im.fill(stroke({c + V2{6 * s, -28 * s}, c + V2{10 * s, -54 * s}}, 4 * s), hex("#ff8a9a"));
    im.fill(heart(c + V2{0, 4 * s}, 8 * s), withAlpha(hex("#ffffff"), 0.85f));
}

void drawNotebookProp(Image& im, V2 c, float s) {
    im.fill(rect(c, {70 * s, 50 * s}, 6 * s, -8), hex("#2f8f7c"), edged(hex("#1e5c50"), 3 * s));
    im.fill(rect(c + V2{4 * s, -3 * s}, {62 * s, 42 * s}, 4 * s, -8), hex("#fffaf0"));
    for (int k = 0; k < 4; ++k)
        im.fill(stroke({c + V2{-40 * s, (-20.0f + k * 12) * s}, c + V2{40 * s, (-28.0f + k * 12) * s}}, 1.6f * s),
                withAlpha(hex("#7fb0c9"), 0.8f));
    im.fill(star(c + V2{30 * s, 20 * s}, 9 * s), hex("#ffd43b"));
}

// The point top is the centre of the microphone's head, not the foot of the stand. The stand is
// drawn first so that the capsule and head cover its upper end, and it runs 700 * s downwards,
// which may pass the bottom edge of the picture.
void drawMic(Image& im, V2 top, float s) {
    im.fill(stroke({top + V2{0, 30 * s}, top + V2{0, 700 * s}}, 7 * s), hex("#3a3d4a"));
    im.fill(capsule(top, top + V2{0, 40 * s}, 16 * s), hex("#c9ced8"), edged(hex("#6f7888"), 3 * s));
    im.fill(ellipse(top, 18 * s, 20 * s), hex("#9aa2ad"), edged(hex("#6f7888"), 3 * s));
}

// Runs the effects in list order, one over the other. They share one generator, so putting a
// random effect earlier in the list, or changing how many numbers it draws, moves the shapes of
// those after it. The spotlight, glow and dim effects draw no numbers and leave the sequence as it
// is.
void fxPass(Image& im, const json& fx, std::uint32_t seed) {
    Rng r(seed);
    for (const json& f : fx) {
        // An effect is either a bare name or an object with a "kind". The options x, y and color
        // can be given only in the object form; a bare name gets the defaults.
        const std::string kind = f.is_string() ? f.get<std::string>() : f.at("kind").get<std::string>();
        if (kind == "spotlight") {
            // Only x can be moved. The beam starts above the top edge, 120 wide, and widens to 660
            // below the bottom edge, so neither end of the polygon shows inside the 720 by 1280
            // picture.
            V2 at{f.is_object() ? f.value("x", 360.0f) : 360.0f, 0};
            im.fill(polygon({at + V2{-60, -20}, at + V2{60, -20}, at + V2{330, 1300}, at + V2{-330, 1300}}),
                    linear({0, 0}, {0, 1280},
                           {{0, withAlpha(hex("#fff4d6"), 0.45f)}, {1, withAlpha(hex("#fff4d6"), 0.05f)}}),
                    soft(40, 1, Blend::Screen));
        } else if (kind == "sparkles") {
            for (int k = 0; k < 26; ++k)
                sparkle(im, {r.uniform(30, 690), r.uniform(80, 950)}, r.uniform(6, 18),
                        withAlpha(hex("#ffffff"), r.uniform(0.6f, 1)));
        } else if (kind == "confetti") {
            const char* cols[] = {"#ff8a73", "#7cc4f2", "#7fd6c2", "#b79be8", "#ffe066", "#f08aa4"};
            for (int k = 0; k < 90; ++k) {
                V2 p{r.uniform(0, 720), r.uniform(0, 1000)};
                // The size passed to rect is half the width and half the height, so a piece is 10
                // to 18 wide and 18 to 28 long. Colours go round in turn, which gives 15 pieces of
                // each of the six.
                im.fill(rect(p, {r.uniform(5, 9), r.uniform(9, 14)}, 2, r.uniform(0, 180)), hex(cols[k % 6]));
            }
        } else if (kind == "notes") {
            for (int k = 0; k < 9; ++k) {
                V2 p{r.uniform(60, 660), r.uniform(120, 800)};
                float s = r.uniform(0.7f, 1.3f);
                Color c = withAlpha(hex("#ffffff"), 0.9f);
                im.fill(ellipse(p, 13 * s, 9 * s, -20), c, soft(1));
                // The stem's centre is 26 * s above the head's and its half height is 26 * s, so
                // it runs from the head's centre line up to -52 * s, where the flag below begins.
                // Moving one means moving the other.
                im.fill(rect(p + V2{11 * s, -26 * s}, {2.5f * s, 26 * s}), c);
                im.fill(polygon({p + V2{11 * s, -52 * s}, p + V2{28 * s, -40 * s}, p + V2{28 * s, -32 * s},
                                 p + V2{11 * s, -44 * s}}),
                        c);
                glow(im, p, 30 * s, hex("#fff1c2"), 0.3f);
            }
        } else if (kind == "hearts") {
            for (int k = 0; k < 8; ++k) {
                V2 p{r.uniform(60, 660), r.uniform(150, 700)};
                float s = r.uniform(10, 20);
                // The heart is built at the origin and the flip is applied before the translation,
                // so it turns over about its own centre. With the two swapped, p.y would be
                // negated as well and the heart would land above the picture.
                im.fill(transformed(heart({0, 0}, s), Xf::translate(p.x, p.y) * Xf::scaling(1, -1)),
                        withAlpha(hex("#ff9fb0"), 0.85f));
            }
        } else if (kind == "stars") {
            for (int k = 0; k < 14; ++k) {
                V2 p{r.uniform(40, 680), r.uniform(80, 900)};
                im.fill(star(p, r.uniform(8, 18), 0.45f, r.uniform(0, 72)), withAlpha(hex("#ffe066"), 0.95f),
                        edged(hex("#ff9f43"), 2));
            }
        } else if (kind == "glow") {
            V2 c{f.is_object() ? f.value("x", 360.0f) : 360.0f, f.is_object() ? f.value("y", 600.0f) : 600.0f};
            // A bare name has no keys to read, so an empty object stands in for it and jcolor
            // returns the default colour.
            glow(im, c, 520, jcolor(f.is_object() ? f : json::object(), "color", "#ffe6c8"), 0.35f);
        } else if (kind == "petals") {
            for (int k = 0; k < 40; ++k)
                im.fill(ellipse({r.uniform(0, 720), r.uniform(0, 1200)}, 7, 4, r.uniform(0, 180)),
                        withAlpha(hex("#ffc4d6"), 0.9f));
        } else if (kind == "dim") {
            // Reaches 10 units past the picture on each side so that the smoothed edge of the
            // rectangle falls outside and leaves no lighter border.
            im.fill(rectLTRB(-10, -10, 730, 1290), withAlpha(hex("#1a1030"), 0.3f));
        } else {
            // A misspelt effect stops the run instead of being left out of the picture unnoticed.
            throw std::runtime_error("unknown effect " + kind);
        }
    }
}

} // namespace

// Takes over the picture data without checking it. Sections and entries are looked up when a
// picture is asked for, so a missing one shows up as an exception from that call and not here.
Art::Art(json pictures, std::map<std::string, CharacterSpec> specs,
         std::map<std::string, std::shared_ptr<const engine::model2d::ModelTemplate>> models)
    : m_pics(std::move(pictures)), m_specs(std::move(specs)), m_models(std::move(models)) {}

// Gives false for an unknown name, but throws if the whole "places" section is absent. The two
// tests below behave the same way with their own sections.
bool Art::isPlace(const std::string& n) const { return m_pics.at("places").contains(n); }
bool Art::isSubImage(const std::string& n) const { return m_pics.at("subimages").contains(n); }
bool Art::isIllustration(const std::string& n) const { return m_pics.at("illustrations").contains(n); }

// The names come out sorted, since nlohmann::json keeps object keys in order; the order of the
// source text is lost.
std::vector<std::string> Art::illustrationNames() const {
    std::vector<std::string> out;
    for (auto& [k, v] : m_pics.at("illustrations").items()) out.push_back(k);
    return out;
}

std::vector<std::string> Art::subImageNames() const {
    std::vector<std::string> out;
    for (auto& [k, v] : m_pics.at("subimages").items()) out.push_back(k);
    return out;
}

// Draws one posed figure with its model origin at the point at, where height is the drawn height
// of the full model canvas, not of the visible body. A new Model is made for each call, so no
// parameter carries over from an earlier figure.
void Art::drawModel(Image& im, const std::string& letter, const std::map<std::string, float>& params, V2 at,
                    float height) const {
    auto it = m_models.find(letter);
    if (it == m_models.end()) throw std::runtime_error("no model " + letter);
    engine::model2d::Model m(it->second, 3);
    pose(m, params);
    const float unitPx = height / (kCanvasH / kPixelsPerUnit); // design pixels per model unit
    const Xf& toPixels = im.transform();
    // Scales model units to design units and negates y, because the model's y axis points up and
    // the picture's points down. The image's own transform is multiplied in afterwards, so figures
    // land in the same coordinates as shapes drawn with fill.
    Xf modelToDesign{unitPx, 0, 0, -unitPx, at.x, at.y};
    ModelPainter painter;
    painter.paint(m, im, toPixels * modelToDesign);
}

// Builds the parameters in layers, where a later one overwrites an earlier one: the pose preset,
// the outfit, the items, then explicit "params". An entry can therefore take a preset and change
// one value, such as "ParamAngleZ", without a new pose.
std::map<std::string, float> Art::poseOf(const std::string& L, const json& who) const {
    std::map<std::string, float> v;
    const std::string p = who.value("pose", std::string("calm"));
    auto it = poses().find(p);
    if (it == poses().end()) throw std::runtime_error("unknown pose " + p);
    v = it->second;
    int outfit = who.value("outfit", 1);
    // Outfit 1 is the default and adds nothing. For letter A, outfit 3 sets both A_1_p and A_3_p
    // to 1; thumbnail sets the same pair for its outfit cards, so keep the two in step.
    if (outfit > 1) {
        v[L + "_1_p"] = 1;
        v[L + "_" + std::to_string(outfit) + "_p"] = 1;
    }
    for (const json& item : who.value("items", json::array())) v[item.get<std::string>()] = 1;
    // Held in a named variable because items() only refers to the object it is called on; value
    // returns a temporary, which could be gone before the loop ran.
    const json params = who.value("params", json::object());
    for (auto& [k, val] : params.items()) v[k] = val.get<float>();
    return v;
}

// Draws in list order, so a later entry stands in front of an earlier one. The keys ch, x, y and
// height are required and throw when missing; poseOf has defaults for the rest.
void Art::drawCast(Image& im, const json& cast) const {
    for (const json& who : cast) {
        const std::string L = who.at("ch").get<std::string>();
        drawModel(im, L, poseOf(L, who), {who.at("x").get<float>(), who.at("y").get<float>()},
                  who.at("height").get<float>());
    }
}

// Paints from back to front: the place, the "under" effects, the "back" cast, cats, the main cast,
// the other props, the "fx" effects and last the vignette. Moving a step changes what covers what.
void Art::composeIllustration(Image& im, const std::string& name) const {
    const json& d = m_pics.at("illustrations").at(name);
    const json& place = m_pics.at("places").at(d.at("place").get<std::string>());
    paintScene(im, place.at("scene"), place.at("time"));
    std::uint32_t seed = 0;
    // Derives the seed from the name, so rendering a picture again scatters its effects the same
    // way, while renaming it moves them. For "ab" it is 97 * 31 + 98 = 3105. The unsigned type
    // lets long names wrap harmlessly, and the byte cast makes non-ASCII letters count the same
    // whether char is signed or not.
    for (char ch : name) seed = seed * 31 + std::uint8_t(ch);
    if (d.contains("under")) fxPass(im, d.at("under"), seed);
    drawCast(im, d.value("back", json::array()));
    // The props are walked twice. This pass draws the cats, which sit behind the main cast, and
    // passes over other kinds; the second pass draws those in front and rejects unknown ones.
    for (const json& prop : d.value("props", json::array())) {
        const std::string k = prop.at("kind");
        V2 p{prop.at("x").get<float>(), prop.at("y").get<float>()};
        float s = prop.value("scale", 1.0f);
        if (k == "cat") drawCat(im, p, s, jcolor(prop, "color", "#9aa0ac"));
    }
    drawCast(im, d.value("cast", json::array()));
    for (const json& prop : d.value("props", json::array())) {
        const std::string k = prop.at("kind");
        V2 p{prop.at("x").get<float>(), prop.at("y").get<float>()};
        float s = prop.value("scale", 1.0f);
        if (k == "drink") drawDrink(im, p, s, jcolor(prop, "color", "#ffb3c1"));
        else if (k == "mic") drawMic(im, p, s);
        else if (k == "notebook") drawNotebookProp(im, p, s);
        else if (k != "cat") throw std::runtime_error("unknown prop " + k);
    }
    // The seed differs from that of the "under" pass so that an effect named in both lists does
    // not put its shapes in the same spots twice.
    fxPass(im, d.value("fx", json::array()), seed + 1);
    vignette(im, 0.25f);
}

// Illustrations are looked up first, so one that shares its name with a place hides that place. A
// name in neither section throws from at.
Image Art::background(const std::string& name) const {
    Image im{int(kDesignW), int(kDesignH)};
    if (isIllustration(name)) {
        composeIllustration(im, name);
        return im;
    }
    const json& p = m_pics.at("places").at(name);
    if (!paintScene(im, p.at("scene"), p.at("time")))
        throw std::runtime_error("place " + name + ": unknown scene or time");
    return im;
}

Image Art::illustrationWide(const std::string& name) const {
    // A gallery card: the whole portrait picture, framed, over a soft enlargement of
    // itself, with its title beside it.
    const json& d = m_pics.at("illustrations").at(name);
    Image tall = background(name);
    Image im(1280, 720);
    // 320 by 569 keeps the 720 by 1280 proportions, and drawing it at 4.0 fills the full 1280
    // width. Blurring the small copy by 10 looks like a blur of 40 on the card with far fewer
    // pixels to process.
    Image small = tall.scaled(320, 569);
    small.blur(10);
    // Turns the design row "focusY" into a row of the small copy, which the next line brings to
    // the middle of the card. For 520 that is about 231, and the copy is drawn from y 360 - 925 =
    // -565. The enlargement covers the whole card for focusY from about 203 to 1077.
    const float focus = d.value("focusY", 520.0f) / kDesignH * 569;
    im.draw(small, 0, 360 - focus * 4, 4.0f);
    im.fill(rectLTRB(-10, -10, 1290, 730),
            linear({0, 0}, {1280, 0}, {{0, withAlpha(hex("#140c24"), 0.35f)}, {1, withAlpha(hex("#140c24"), 0.65f)}}));
    // The framed picture is 360 by 640, leaving 40 above and below. Its right edge is at 510, so
    // the text column tx starts at 600.
    const float h = 640, w = h * kDesignW / kDesignH, x = 150, y = 40;
    im.fill(rect({x + w / 2 + 8, y + h / 2 + 12}, {w / 2 + 10, h / 2 + 10}, 18), withAlpha(hex("#000000"), 0.35f),
            soft(16));
    im.fill(rect({x + w / 2, y + h / 2}, {w / 2 + 8, h / 2 + 8}, 16), hex("#fffaf4"));
    im.draw(tall, x, y, h / kDesignH);
    std::string who;
    // The last cast entry, the one drawn frontmost, gives the subtitle its name. With no cast, or
    // a letter that has no spec, who stays empty and the subtitle is left out.
    if (d.contains("cast") && !d.at("cast").empty()) {
        auto it = m_specs.find(d.at("cast").back().at("ch").get<std::string>());
        if (it != m_specs.end()) who = it->second.name;
    }
    const float tx = x + w + 90;
    drawText(im, d.value("title", name), {tx, 330}, {Font::Myeongjo, 56, hex("#ffffff"), 0, {}, 0});
    im.fill(rectLTRB(tx, 362, tx + 120, 366), withAlpha(hex("#ffffff"), 0.7f));
    if (!who.empty()) drawText(im, who + "의 이야기", {tx, 412}, {Font::SquareRound, 30, hex("#ffe3ec"), 0, {}, 0});
    // A fixed seed keeps the sparkles in place between runs. Names of equal length with the same
    // first letter get the same pattern.
    Rng r(static_cast<std::uint32_t>(name.size() * 977 + name[0]));
    for (int k = 0; k < 12; ++k)
        sparkle(im, {r.uniform(tx - 20, 1240), r.uniform(80, 680)}, r.uniform(5, 12), withAlpha(hex("#ffffff"), 0.8f));
    return im;
}

// Each kind has its own branch that draws and returns, so a new kind needs its own return before
// the throw at the end.
Image Art::subImage(const std::string& name) const {
    const json& d = m_pics.at("subimages").at(name);
    const std::string kind = d.at("kind");
    Image im(600, 870);
    if (kind == "character") {
        // A supporting character, head to waist.
        const std::string L = d.at("ch");
        json who = d;
        // The figure's canvas is 1300 tall on an image of 870, so the edge of the image cuts off
        // the lower part of the body.
        drawModel(im, L, poseOf(L, who), {300, 600}, 1300);
        return im;
    }
    if (kind == "cat") {
        im.fill(ellipse({300, 820}, 180, 26), withAlpha(hex("#000000"), 0.18f), soft(14));
        drawCat(im, {290, 810}, 1.7f, jcolor(d, "color", "#9aa0ac"));
        return im;
    }
    if (kind == "phone") {
        ShapeP body = rect({300, 440}, {230, 420}, 46);
        im.fill(offset(body, 4), withAlpha(hex("#000000"), 0.25f), soft(18));
        im.fill(body, linear({0, 20}, {0, 860}, {{0, hex("#3a3d4a")}, {1, hex("#23252e")}}), edged(hex("#15161c"), 3));
        ShapeP screen = rect({300, 444}, {206, 386}, 30);
        im.fill(screen, linear({0, 60}, {0, 830}, {{0, hex("#dfe9f5")}, {1, hex("#c9d6ea")}}));
        im.fill(rect({300, 72}, {50, 10}, 8), hex("#15161c"));
        Style in;
        // The header bar and the input field are filled through this clip, so their corners follow
        // the rounded screen. The header spans exactly the screen's width, 94 to 506, and would
        // otherwise cover the rounded corners at the top.
        in.clip = screen;
        im.fill(rectLTRB(94, 58, 506, 150), hex("#ffffff"), in);
        drawText(im, d.value("title", std::string("단톡방")), {300, 118}, {Font::GothicBold, 28, hex("#2a2d3a")});
        drawText(im, "9:41", {130, 96}, {Font::GothicBold, 18, hex("#2a2d3a"), 0, {}, 0});
        float y = 200;
        for (const json& msg : d.at("messages")) {
            const std::string who = msg.at("who"), text = msg.at("text");
            // The sender "나" means the phone's owner, whose messages go on the right without a
            // face or a name.
            bool me = who == "나";
            TextStyle ts{Font::Gothic, 24, hex("#2a2d3a"), 0, {}, 0};
            // Adds 18 of padding on both sides, up to a width of 300. A text 100 wide gives a
            // bubble of 136, which starts at 350 for the owner, so that it ends at 486, and at 160
            // for others.
            float w = std::min(300.0f, textWidth(text, ts) + 36);
            float x0 = me ? 486 - w : 160;
            Color bubble = me ? hex("#ffe066") : hex("#ffffff");
            if (!me) {
                // Without "ch" the sender gets a grey face; a letter that is given must have a
                // spec, or at throws.
                const std::string L = msg.value("ch", std::string(""));
                Color face = L.empty() ? hex("#c9ced8") : m_specs.at(L).main;
                im.fill(circle({128, y + 14}, 24), face, edged(shade(face, -0.4f), 2));
                drawText(im, who, {x0 + 4, y - 6}, {Font::GothicBold, 18, hex("#5a5f70"), 0, {}, 0});
            }
            im.fill(rect({x0 + w / 2, y + 26}, {w / 2, 24}, 18), bubble, edged(shade(bubble, -0.15f), 1.5f));
            drawText(im, text, {x0 + 18, y + 35}, ts);
            // The last style value is the alignment: 1 ends the time 8 units before the owner's
            // bubble, and 0 starts it 8 units after anyone else's.
            drawText(im, msg.value("time", std::string("")), {me ? x0 - 8 : x0 + w + 8, y + 48},
                     {Font::Gothic, 15, hex("#7a8090"), 0, {}, me ? 1.0f : 0.0f});
            // Rows are 96 apart from y 200, so six messages fit. A seventh would start at 776,
            // where the input field, which begins at 764 and is drawn later, covers it.
            y += 96;
        }
        im.fill(rect({300, 790}, {190, 26}, 22), hex("#ffffff"), in);
        drawText(im, "메시지 입력", {130, 798}, {Font::Gothic, 20, hex("#a0a6b5"), 0, {}, 0});
        return im;
    }
    if (kind == "notebook") {
        im.fill(rect({300, 450}, {270, 330}, 20, -3), withAlpha(hex("#000000"), 0.25f), soft(20));
        ShapeP cover = rect({300, 440}, {266, 320}, 16, -3);
        im.fill(cover, hex("#2f8f7c"), edged(hex("#1e5c50"), 4));
        for (int s : {-1, 1}) {
            ShapeP page = rect({300.0f + s * 128, 440}, {124, 300}, 8, -3);
            im.fill(page, linear({0, 140}, {0, 740}, {{0, hex("#fffaf0")}, {1, hex("#f6eddc")}}),
                    edged(hex("#d8ccb4"), 2));
        }
        for (float y = 200; y < 730; y += 34)
            for (int s : {-1, 1})
                im.fill(stroke({{300.0f + s * 14, y + s * 0.0f}, {300.0f + s * 240, y - 12.0f * s}}, 1.4f),
                        withAlpha(hex("#9cc2d6"), 0.7f));
        im.fill(stroke({{300, 126}, {300, 756}}, 5), hex("#1e5c50"));
        float y = 220;
        for (const json& line : d.at("lines")) {
            const std::string t = line.get<std::string>();
            // A leading ~ marks a crossed-out line. It is removed before drawing, and the width
            // returned by drawText sets how far the stroke runs.
            bool struck = !t.empty() && t[0] == '~';
            std::string text = struck ? t.substr(1) : t;
            // The variable y runs on across both pages. The values 220 to 428 give five lines on
            // the left; the sixth, at 480, goes to the right page at 480 - 250 = 230.
            float x = y < 470 ? 54 : 330;
            float yy = y < 470 ? y : y - 250;
            TextStyle ts{Font::Myeongjo, 18, hex("#3a3046"), 0, {}, 0};
            float w = drawText(im, text, {x, yy}, ts);
            if (struck) im.fill(stroke({{x - 4, yy - 7}, {x + w + 4, yy - 9}}, 2.4f), withAlpha(hex("#e0607e"), 0.85f));
            y += 52;
        }
        for (V2 p : {V2{520, 200}, V2{90, 690}, V2{480, 660}})
            im.fill(star(p, 20), hex("#ffe066"), edged(hex("#ff9f43"), 2));
        im.fill(transformed(heart({0, 0}, 16), Xf::translate(140, 170) * Xf::scaling(1, -1)), hex("#ff9fb0"));
        return im;
    }
    throw std::runtime_error("sub-image " + name + ": unknown kind " + kind);
}

// Ids that start with b_ are room backgrounds. The rest read as letter, number and kind, as in
// A_12_p, and are also the names of the model parameters that switch the item on. The letter b
// therefore cannot be used for a character here.
Image Art::thumbnail(const std::string& item, const std::string& caption) const {
    const int S = 200;
    Image im(S, S);
    if (item.rfind("b_", 0) == 0) {
        Image bg = roomBackground(item);
        Image card(S, S);
        // Scales the room to the card's width and centres it vertically. At 200 / 720 it is about
        // 356 tall, so it is drawn from y -78 and loses as much at the top as at the bottom.
        card.draw(bg, 0, -(1280 * (float(S) / 720) - S) / 2, float(S) / 720);
        im.fill(rect({100, 100}, {96, 96}, 22), hex("#ffffff"));
        Style in;
        in.clip = rect({100, 100}, {92, 92}, 20);
        im.draw(card, 0, 0);
        // Keep only the rounded card.
        Image out(S, S);
        // The white card is 4 units larger on each side than the mask below, and what remains
        // visible is the rim.
        out.fill(rect({100, 100}, {96, 96}, 22), hex("#ffffff"));
        Image masked(S, S);
        for (int y = 0; y < S; ++y)
            for (int x = 0; x < S; ++x) {
                // The distance is negative inside the shape, so this is the share of the pixel
                // that is covered: 1 from half a pixel inside, 0.5 on the outline and 0 from half
                // a pixel outside. The 0.5 added to x and y measures from the pixel's centre.
                float inside =
                    std::clamp(0.5f - rect({100, 100}, {92, 92}, 20)->distance({x + 0.5f, y + 0.5f}), 0.0f, 1.0f);
                const float* p = im.pixel(x, y);
                // Pixels hold colour already multiplied by alpha, so the colour channels are
                // scaled together with the alpha. Scaling the alpha alone would leave bright
                // fringes round the corners.
                for (int k = 0; k < 4; ++k) masked.pixel(x, y)[k] = p[k] * inside;
            }
        out.draw(masked, 0, 0);
        drawText(out, caption, {100, 186}, {Font::GothicBold, 20, hex("#ffffff"), 3, hex("#3a3046")});
        return out;
    }
    const std::string L = item.substr(0, 1);
    const CharacterSpec& c = m_specs.at(L);
    im.fill(rect({100, 100}, {96, 96}, 22), linear({0, 0}, {0, 200}, {{0, c.light}, {1, shade(c.main, 0.25f)}}),
            edged(shade(c.main, -0.2f), 3));
    Style dots;
    dots.clip = rect({100, 100}, {94, 94}, 21);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x)
            im.fill(circle({18.0f + x * 34 + (y % 2) * 17, 18.0f + y * 34}, 4), withAlpha(hex("#ffffff"), 0.35f), dots);
    // A copy, so the item keys added below do not end up in the shared pose table.
    std::map<std::string, float> v = poses().at("smile");
    const char kind = item.back();
    // Reads the digits between the first two underscores, so A_12_p gives 12. An id without a
    // number there makes stoi throw.
    int n = std::stoi(item.substr(2, item.find('_', 2) - 2));
    if (kind == 'p') {
        if (n > 1) {
            v[L + "_1_p"] = 1;
            v[item] = 1;
        }
        Image fig(S, S);
        fig.setTransform(Xf::translate(0, 0));
        drawModel(fig, L, v, {100, 100}, 186);
        im.draw(fig, 0, 0);
    } else {
        v[item] = 1;
        Image fig(S, S);
        // Head close-up: the head's centre (canvas 300, 930) to the middle of the card.
        const float height = 560;
        const float unit = height / 2;
        // The head's centre is 330 canvas units above the model origin, so the origin is moved
        // down by that distance at the drawn scale. Taking half the height as one model unit
        // relies on a canvas two units tall, while drawModel works out its scale from kCanvasH, so
        // the two must agree.
        V2 at{100, 100 + (930 - 600) / kPixelsPerUnit * unit};
        drawModel(fig, L, v, at, height);
        // At this size the figure is far larger than the card, so it is drawn on its own image and
        // cut to the rounded shape before it is laid over the dots.
        Image masked(S, S);
        for (int y = 0; y < S; ++y)
            for (int x = 0; x < S; ++x) {
                float inside =
                    std::clamp(0.5f - rect({100, 100}, {94, 94}, 21)->distance({x + 0.5f, y + 0.5f}), 0.0f, 1.0f);
                const float* p = fig.pixel(x, y);
                for (int k = 0; k < 4; ++k) masked.pixel(x, y)[k] = p[k] * inside;
            }
        im.draw(masked, 0, 0);
    }
    drawText(im, caption, {100, 188}, {Font::GothicBold, 19, hex("#ffffff"), 3, shade(c.main, -0.55f)});
    return im;
}

// The blur comes before the wash and the stars, so the scene goes soft while the stars stay sharp.
// Their seed is fixed, which puts them in the same places in every room that asks for them.
Image Art::roomBackground(const std::string& id) const {
    const json& d = m_pics.at("room").at(id);
    Image im{int(kDesignW), int(kDesignH)};
    if (!paintScene(im, d.at("scene"), d.at("time")))
        throw std::runtime_error("room background " + id + ": unknown scene");
    im.blur(d.value("blur", 3.0f));
    im.fill(rectLTRB(-10, -10, 730, 1290), withAlpha(jcolor(d, "wash", "#ffffff"), d.value("washAmount", 0.15f)));
    if (d.value("stars", false)) fxPass(im, json::array({"stars"}), 77);
    return im;
}

Image Art::attendance(const std::string& file) const {
    const json& d = m_pics.at("attendance").at(file);
    Image im(160, 160);
    im.fill(rect({80, 80}, {76, 76}, 22), linear({0, 0}, {0, 160}, {{0, hex("#fff8ec")}, {1, hex("#ffe9d2")}}),
            edged(hex("#f2c79a"), 3));
    const std::string kind = d.at("kind");
    // Any kind other than "coin" gets the smiling star, without an error.
    if (kind == "coin") {
        int count = d.value("count", 1);
        // Counts down so that coin 0, the leftmost and lowest, is drawn last and lies on top. With
        // three coins the centres are (102, 62), (80, 66) and (58, 70), which keeps the row
        // centred on 80. A count of 0 draws none.
        for (int k = count - 1; k >= 0; --k) {
            V2 c{80.0f + (k - (count - 1) / 2.0f) * 22, 70.0f - k * 4};
            im.fill(circle(c, 34), linear({0, c.y - 34}, {0, c.y + 34}, {{0, hex("#ffe38a")}, {1, hex("#f4b13c")}}),
                    edged(hex("#c98a1c"), 3));
            // The fill is fully transparent, so just its edge shows, as a ring inside the coin.
            im.fill(circle(c, 24), withAlpha(hex("#ffffff"), 0.0f), edged(withAlpha(hex("#fff2c2"), 0.9f), 2));
            im.fill(star(c, 14), hex("#fff6d8"));
        }
    } else {
        im.fill(star({80, 70}, 40, 0.48f, 6), linear({0, 30}, {0, 110}, {{0, hex("#ffe066")}, {1, hex("#ff9f43")}}),
                edged(hex("#d9772a"), 3));
        im.fill(circle({66, 62}, 4), hex("#3a3046"));
        im.fill(circle({94, 62}, 4), hex("#3a3046"));
        Path smile;
        smile.move({70, 78}).quad({80, 88}, {90, 78});
        im.fill(smile.line(3), hex("#3a3046"));
    }
    drawText(im, d.at("label").get<std::string>(), {80, 146}, {Font::SquareRoundBold, 24, hex("#8a4b2a")});
    return im;
}

Image Art::banner(const std::string& file) const {
    const json& d = m_pics.at("banners").at(file);
    Image im(680, 240);
    Image bg{int(kDesignW), int(kDesignH)};
    const json& place = m_pics.at("places").at(d.at("place").get<std::string>());
    paintScene(bg, place.at("scene"), place.at("time"));
    // Fits the 720 wide scene to 680 and moves row "cropY" to the top. The default 300 shows
    // design rows 300 to about 554.
    im.draw(bg, 0, -d.value("cropY", 300.0f) * (680.0f / 720), 680.0f / 720);
    // The dark tint is strongest at the left, under the text, and has faded by 0.6 of the width,
    // about x 408, leaving the figure clear.
    im.fill(rectLTRB(0, 0, 680, 240),
            linear({0, 0}, {680, 0}, {{0, withAlpha(hex("#1a1030"), 0.75f)}, {0.6f, withAlpha(hex("#1a1030"), 0.1f)}}));
    if (d.contains("ch")) {
        const std::string L = d.at("ch");
        // The banner entry doubles as the figure's description, so "pose", "outfit", "items" and
        // "params" can stand directly in it; position and size are fixed here.
        json who = d;
        Image fig(680, 240);
        drawModel(fig, L, poseOf(L, who), {560, 340}, 900);
        im.draw(fig, 0, 0);
    }
    drawText(im, d.at("title").get<std::string>(), {36, 100},
             {Font::SquareRoundBold, 44, hex("#ffffff"), 3, hex("#3a2040"), 0});
    drawText(im, d.at("text").get<std::string>(), {38, 150}, {Font::SquareRound, 24, hex("#ffe6ee"), 0, {}, 0});
    Color tag = jcolor(d, "color", "#ff8a73");
    im.fill(rect({110, 196}, {72, 20}, 18), tag);
    drawText(im, d.value("tag", std::string("NEW")), {110, 205}, {Font::GothicBold, 20, hex("#ffffff")});
    Image out(680, 240);
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 680; ++x) {
            float inside =
                std::clamp(0.5f - rect({340, 120}, {340, 120}, 24)->distance({x + 0.5f, y + 0.5f}), 0.0f, 1.0f);
            // Cut last, after the text and the tag, so that everything on the banner shares the
            // same rounded, transparent corners.
            for (int k = 0; k < 4; ++k) out.pixel(x, y)[k] = im.pixel(x, y)[k] * inside;
        }
    return out;
}

Image Art::houseBanner(const std::string& file) const {
    const json& d = m_pics.at("house_banners").at(file);
    Image im(720, 100);
    Image bg{int(kDesignW), int(kDesignH)};
    const json& place = m_pics.at("places").at(d.at("place").get<std::string>());
    paintScene(bg, place.at("scene"), place.at("time"));
    // The banner is as wide as the scene, so nothing is scaled: "cropY" is the first row shown and
    // the strip covers 100 rows. Unlike banner, the corners stay square.
    im.draw(bg, 0, -d.value("cropY", 400.0f), 1.0f);
    Color c = jcolor(d, "color", "#ff8a73");
    im.fill(
        rectLTRB(0, 0, 720, 100),
        linear({0, 0}, {720, 0}, {{0, withAlpha(shade(c, -0.55f), 0.9f)}, {0.7f, withAlpha(shade(c, -0.3f), 0.35f)}}));
    drawText(im, d.at("title").get<std::string>(), {24, 46},
             {Font::SquareRoundBold, 34, hex("#ffffff"), 2, shade(c, -0.6f), 0});
    drawText(im, d.at("text").get<std::string>(), {26, 82}, {Font::SquareRound, 20, hex("#ffeef4"), 0, {}, 0});
    im.fill(rect({672, 50}, {30, 18}, 14), c);
    drawText(im, d.value("tag", std::string("AD")), {672, 58}, {Font::GothicBold, 18, hex("#ffffff")});
    return im;
}

// Needs no entry in the picture data. The card, the icon and both texts take their shades from the
// one colour passed in, so they stay matched for any colour.
Image Art::partner(const std::string& title, Color color, std::int64_t reward) const {
    Image im(560, 160);
    im.fill(rect({280, 80}, {276, 76}, 24),
            linear({0, 0}, {560, 0}, {{0, shade(color, 0.55f)}, {1, shade(color, 0.2f)}}),
            edged(shade(color, -0.2f), 3));
    im.fill(rect({86, 80}, {56, 56}, 18),
            linear({0, 24}, {0, 136}, {{0, shade(color, 0.15f)}, {1, shade(color, -0.15f)}}),
            edged(shade(color, -0.4f), 3));
    im.fill(star({86, 80}, 32), hex("#ffffff"));
    for (int k = 0; k < 3; ++k)
        im.fill(rect({70.0f + k * 16, 118}, {5, 6.0f + k * 3}, 2), withAlpha(hex("#ffffff"), 0.8f));
    drawText(im, title, {170, 78}, {Font::SquareRoundBold, 38, shade(color, -0.6f), 0, {}, 0});
    drawText(im, "설치하고 +" + std::to_string(reward) + " 코인", {172, 122},
             {Font::SquareRound, 24, shade(color, -0.45f), 0, {}, 0});
    return im;
}

Image Art::language(const std::string& state) const {
    const json& d = m_pics.at("languages").at(state);
    Image im(280, 96);
    Color c = jcolor(d, "color", "#7cc4f2");
    im.fill(rect({140, 48}, {134, 42}, 40), linear({0, 6}, {0, 90}, {{0, shade(c, 0.3f)}, {1, c}}),
            edged(shade(c, -0.35f), 3));
    drawText(im, d.at("label").get<std::string>(), {140, 60},
             {Font::SquareRoundBold, 34, hex("#ffffff"), 2, shade(c, -0.5f)});
    return im;
}

Image Art::portrait(const std::string& L) const {
    Image im(256, 256);
    const CharacterSpec& c = m_specs.at(L);
    im.fill(circle({128, 128}, 124), radial({128, 100}, 150, {{0, c.light}, {1, shade(c.main, 0.1f)}}),
            edged(shade(c.main, -0.3f), 4));
    Image fig(256, 256);
    const float height = 700;
    // The same head placement as in thumbnail, but with the head's centre at y 150, a little below
    // the middle of the circle.
    drawModel(fig, L, poses().at("smile"), {128, 150 + (930 - 600) / kPixelsPerUnit * (height / 2)}, height);
    Image out = im;
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            // The mask radius is 120 against the backdrop's 124, so the figure stays inside the
            // coloured edge.
            float inside = std::clamp(0.5f - (std::hypot(x + 0.5f - 128, y + 0.5f - 128) - 120), 0.0f, 1.0f);
            const float* p = fig.pixel(x, y);
            float* d = out.pixel(x, y);
            float a = p[3] * inside;
            // Lays the figure over a copy of the backdrop with colours already multiplied by
            // alpha. A figure value of 0.4 at alpha 0.5 over 0.8 gives 0.4 + 0.8 * 0.5 = 0.8.
            // Where the mask is 0 the backdrop is left as it was.
            for (int k = 0; k < 3; ++k) d[k] = p[k] * inside + d[k] * (1 - a);
            d[3] = a + d[3] * (1 - a);
        }
    return out;
}

} // namespace content
