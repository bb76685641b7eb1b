// Drawing the pieces of a character figure on the model canvas (600 × 1200, y up): the
// body and face, eyes and mouth, hair, garments and accessories. Shared by the model
// builder (one picture per part) and nothing else; geometry constants live here so that
// pivots and pictures agree.
#pragma once
#include "tools/content/ModelArt.h"
#include "tools/content/Raster.h"

namespace content::figure {

inline constexpr float kCx = 300;
inline constexpr float kFeet = 30, kAnkle = 72, kKnee = 262, kHip = 470, kWaist = 565, kShoulder = 722;
inline constexpr float kNeck = 760; // where the head turns
inline constexpr V2 kSkull{300, 928};
inline constexpr float kSkullRx = 134, kSkullRy = 140;
inline constexpr float kEyeY = 866, kEyeDx = 57, kBrowY = 944, kMouthY = 808;

// Joints of the arm on the viewer's left; the right arm mirrors them (x → 600 − x).
inline constexpr V2 kShoulderJoint{229, 706}, kElbow{215, 566}, kWrist{209, 436};

inline V2 mirror(V2 p) { return {2 * kCx - p.x, p.y}; }
inline V2 side(V2 p, int s) { return s < 0 ? p : mirror(p); } // s −1: viewer's left, +1: right

// Outline colour that goes with a fill: a deeper shade of it, never black.
Color lineOf(Color fill);
Style outlined(Color fill, float width = 3.2f);

// The parts that make the tie points and hair outline of a style.
struct HairAnchors {
    V2 tie{0, 0};     // ponytail tie or the top of a bun
    V2 tieR{0, 0};    // the second tie of twin tails
    float top = 1084; // top of the hair
};
HairAnchors hairAnchors(const CharacterSpec& c);

// Body.
void drawLegs(Image& im, const CharacterSpec& c);
void drawTorso(Image& im, const CharacterSpec& c);
void drawUpperArm(Image& im, const CharacterSpec& c, int s);
void drawForearm(Image& im, const CharacterSpec& c, int s);

// Head.
void drawFace(Image& im, const CharacterSpec& c);
void drawBlush(Image& im, const CharacterSpec& c);
void drawEyeWhite(Image& im, const CharacterSpec& c, int s);
void drawIris(Image& im, const CharacterSpec& c, int s);
void drawLashes(Image& im, const CharacterSpec& c, int s);
void drawEyeClosed(Image& im, const CharacterSpec& c, int s);
void drawEyeSmile(Image& im, const CharacterSpec& c, int s);
void drawBrow(Image& im, const CharacterSpec& c, int s);
void drawMouthClosed(Image& im, const CharacterSpec& c);
void drawMouthOpen(Image& im, const CharacterSpec& c);

// Hair.
void drawHairBack(Image& im, const CharacterSpec& c);
// Tails hanging from the tie points (ponytail: s 0; twin tails: −1 and +1).
void drawHairTail(Image& im, const CharacterSpec& c, int s);
void drawHairFront(Image& im, const CharacterSpec& c);
void drawSideLock(Image& im, const CharacterSpec& c, int s);
bool hasTails(const CharacterSpec& c);

// Garments of one outfit.
void drawOutfitLegs(Image& im, const CharacterSpec& c, const Outfit& o);
void drawOutfitTorso(Image& im, const CharacterSpec& c, const Outfit& o);
// Sleeve on the upper arm and on the forearm; false when the outfit has none there.
bool hasUpperSleeve(const Outfit& o);
bool hasLowerSleeve(const Outfit& o);
void drawUpperSleeve(Image& im, const CharacterSpec& c, const Outfit& o, int s);
void drawLowerSleeve(Image& im, const CharacterSpec& c, const Outfit& o, int s);

// Accessories; `behind` asks for the piece of a hair item that sits behind the hair.
void drawHairItem(Image& im, const CharacterSpec& c, const Accessory& a);
void drawFaceItem(Image& im, const CharacterSpec& c, const Accessory& a);

} // namespace content::figure
