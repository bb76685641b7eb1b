// The gallery scene: one page per character with six thumbnail slots of the illustrations
// the player has unlocked; a slot opens its illustration full screen, in a landscape view
// and a portrait view the player switches between. More than six illustrations make pages
// of six, turned with PagePrev / PageNext.
#pragma once
#include "engine/core/Task.h"
#include "engine/media/Image.h"
#include "engine/scene/Controller.h"
#include "engine/scene/Widgets.h"

#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace game {

class GalleryManager : public engine::scene::ControllerOf<GalleryManager> {
public:
    static void describe(engine::scene::Operations<GalleryManager>& ops);

    using SpritePtr = std::shared_ptr<const engine::media::Sprite>;
    static constexpr int kSlots = 6;
    static constexpr int kCharacters = 7;

    // ---- widgets ----
    std::array<engine::scene::Image*, kSlots> GalleryList{};    // GalleryList0 … 5
    SpritePtr GalleryImage;                                     // the empty slot's picture
    std::array<engine::scene::Node*, kCharacters> galleryImg{}; // galleryImg0 … 6
    engine::scene::Label* nameText = nullptr;
    std::vector<std::string> charaterNames; // labels below "charaterNames"
    engine::scene::Image* OriginImage = nullptr;
    engine::scene::Node* PortaitOriginImage = nullptr;
    engine::scene::Image* portraitView = nullptr; // the first child of PortaitOriginImage
    engine::scene::Node* OriginViewer = nullptr;  // the dark backdrop of both views
    engine::scene::Node* RotateBtn = nullptr;     // shown with either view
    engine::scene::Node* CloseBtn = nullptr;
    engine::scene::Node* loading = nullptr;
    engine::scene::Node* PagePrev = nullptr;
    engine::scene::Node* PageNext = nullptr;

    // ---- the page ----
    std::map<std::string, SpritePtr> portraits; // built-in portrait pictures by illustration id
    std::vector<std::string> ids;               // every id of the character, in display order
    int page = 0;                               // pages of kSlots ids
    std::vector<SpritePtr> ImageList;           // landscape pictures of the page's slots
    std::vector<SpritePtr> PortaitImageList;    // portrait pictures of the page's slots
    bool isLandscape = true;

    void created() override;
    void started() override;
    bool back() override;

    void SelectCharacter(int num); // 1 … 7
    void ShowOriginImage(int n);   // slot 0 … 5
    void RotateOriginImage();
    void DeActiveImage();
    void ClickBack();
    void PageMove(int step); // -1 or +1

    engine::Task GetIllust(std::string SelectedCh);
    void ParseData(const std::string& parse);
    engine::Task SetIllust(int param);

private:
    void ShowPage();
    void ShowViews(bool landscape, bool portrait);
    void ClearPage();
    void StopPageTasks();
    engine::TaskId m_listTask = 0;    // GetIllust of the shown character
    engine::TaskId m_pictureTask = 0; // SetIllust of the shown page
};

} // namespace game
