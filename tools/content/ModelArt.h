// Character models: a character description (palette, hair, four outfits, accessories)
// becomes a layered model template in our model format with its part pictures, plus the
// motion clips every character shares. All pictures are drawn here from shapes.
#pragma once
#include "engine/bundle/BundleWriter.h"
#include "tools/content/Raster.h"

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace content {

struct Garment {
    std::string style; // tops: tee, hoodie, cardigan, sweater, blazer, jacket, dress, idol, pajama, coach
                       // bottoms: leggings, trackpants, pleated, flare, shorts, longskirt, pants, tutu
    Color color{1, 1, 1, 1};
    Color accent{1, 1, 1, 1};
    Color trim{1, 1, 1, 1};
    std::string detail; // a small print or mark: star, heart, stripe, note, number, sparkle, none
    bool crop = false;
};

struct Outfit {
    std::string name; // shown in the room's item list (thumbnail caption)
    Garment top, bottom;
    std::string socks = "none"; // none, ankle, knee, thigh, tights
    Color socksColor{1, 1, 1, 1};
    std::string shoes = "sneakers"; // sneakers, loafers, boots, maryjanes, slippers
    Color shoesColor{1, 1, 1, 1};
};

struct Accessory {
    std::string
        kind; // hair: scrunchie, ribbon, star_pin, headband, beret, cap, flower, headphones, clips, crown
              // face: glasses_round, glasses_square, sunglasses, star_sticker, plaster, heart_sticker, glitter, mask
    Color color{1, 1, 1, 1};
    Color accent{1, 1, 1, 1};
    std::string name;
};

struct CharacterSpec {
    std::string letter; // "A" … "G"
    std::string name;
    Color skin, hair, eye, main, light, deep;
    std::string back = "long";                   // long, ponytail, twintails, bob, buns, wavy, short, bun_low
    std::string bangs = "choppy";                // straight, side, center, choppy, short
    float sideLocks = 110;                       // length in canvas pixels, 0 for none
    bool ahoge = false;                          // a strand standing up from the crown
    std::string eyeShape = "round";              // round, sharp, soft
    float energy = 1;                            // how big motions are
    std::vector<Outfit> outfits;                 // 4: base first
    std::vector<Accessory> hairItems, faceItems; // 2 each
};

// Reads one character (see content/characters.json); outfits marked "uniform" take the
// shared uniform. Throws std::runtime_error on bad input.
CharacterSpec parseCharacter(const nlohmann::json& j, const nlohmann::json& uniform);
Color parseColor(const nlohmann::json& j, const char* key, Color fallback);

// Canvas of every model: 600 × 1200 pixels, 600 pixels per unit, origin at the centre.
inline constexpr int kCanvasW = 600, kCanvasH = 1200;
inline constexpr float kPixelsPerUnit = 600;

struct ModelFiles {
    std::vector<engine::bundle::BundleFile> model;  // LETTER.model.json and its pictures
    std::vector<engine::bundle::BundleFile> motion; // 1.motion.json … 4.motion.json
};

// Builds everything of one character. Pictures are PNG.
ModelFiles buildModel(const CharacterSpec& spec);

// The shared motion clips: "1" idle, "2" wave, "3" nod, "4" jump; energy scales them.
std::vector<engine::bundle::BundleFile> buildMotions(float energy);

// Item ids of a character: L_1_p … L_4_p, L_1_h, L_2_h, L_1_f, L_2_f.
std::vector<std::string> itemIds(const std::string& letter);

} // namespace content
