// Every flat picture of the demo apart from the places: sub-images (teacher, cat, phone,
// notebook), illustrations composed from places, posed models and effects, room item
// thumbnails, room backgrounds, reward, banner, partner and language pictures, and the
// character portraits. Described in content/pictures.json; drawn here.
#pragma once
#include "engine/model2d/ModelTemplate.h"
#include "tools/content/ModelArt.h"
#include "tools/content/Raster.h"

#include <nlohmann/json.hpp>

#include <map>
#include <memory>
#include <string>

namespace content {

class Art {
public:
    // `models` by letter: the seven characters and the supporting cast.
    Art(nlohmann::json pictures, std::map<std::string, CharacterSpec> specs,
        std::map<std::string, std::shared_ptr<const engine::model2d::ModelTemplate>> models);

    bool isPlace(const std::string& name) const;
    bool isSubImage(const std::string& name) const;
    bool isIllustration(const std::string& name) const;
    bool isBackground(const std::string& name) const { return isPlace(name) || isIllustration(name); }

    // Backgrounds and illustrations for the story: 720 × 1280, opaque.
    Image background(const std::string& name) const;
    // Sub-images: 600 × 870, transparent around the subject.
    Image subImage(const std::string& name) const;
    // Gallery picture: 1280 × 720.
    Image illustrationWide(const std::string& name) const;

    // Room: item thumbnails (200 × 200) for clothes, accessories and backgrounds, and the
    // room backgrounds themselves (720 × 1280).
    Image thumbnail(const std::string& item, const std::string& caption) const;
    Image roomBackground(const std::string& id) const;

    // Reward (160 × 160), news banner (680 × 240), partner (560 × 160) and language button
    // (280 × 96) pictures, by their recipe in pictures.json.
    Image attendance(const std::string& file) const;
    Image banner(const std::string& file) const;
    // A house advertisement banner (720 × 100): a full-width strip at the bottom of the screen.
    Image houseBanner(const std::string& file) const;
    Image partner(const std::string& title, Color color, std::int64_t reward) const;
    Image language(const std::string& state) const;
    // Round head-and-shoulders portrait of a character (256 × 256).
    Image portrait(const std::string& letter) const;

    std::vector<std::string> illustrationNames() const;
    std::vector<std::string> subImageNames() const;

private:
    void drawCast(Image& im, const nlohmann::json& cast) const;
    void drawModel(Image& im, const std::string& letter, const std::map<std::string, float>& params, V2 at,
                   float height) const;
    std::map<std::string, float> poseOf(const std::string& letter, const nlohmann::json& who) const;
    void composeIllustration(Image& im, const std::string& name) const;

    nlohmann::json m_pics;
    std::map<std::string, CharacterSpec> m_specs;
    std::map<std::string, std::shared_ptr<const engine::model2d::ModelTemplate>> m_models;
};

} // namespace content
