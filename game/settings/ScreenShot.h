// Screenshots of the game screen, two ways:
// - the direct capture (PressBtnCapture): hides the marked interface, makes sure the app may
//   write into the pictures folder (asking, and opening the app's settings page when refused),
//   writes a PNG of the whole view into pictures folder/folderName, flashes and shows the
//   interface again;
// - the gallery capture (Capture_Button): saves the view into the photo gallery's album and
//   shows the saved picture in a preview.
#pragma once
#include "engine/device/PictureFiles.h"
#include "engine/media/Image.h"
#include "engine/scene/Controller.h"

#include <optional>
#include <string>
#include <vector>

namespace game {

class ScreenShot : public engine::scene::ControllerOf<ScreenShot> {
public:
    static void describe(engine::scene::Operations<ScreenShot>& ops);

    // Set in the layout: the names of the interface hidden while the direct capture runs,
    // the album of the gallery capture, the folder of the direct one.
    std::vector<std::string> offUINames;
    std::string albumName = "Test";
    std::string folderName;

    std::vector<engine::scene::Node*> offUI;
    engine::scene::Node* screenCap = nullptr; // the flash after a direct capture
    engine::scene::Node* blink = nullptr;     // the blink effect's template
    engine::scene::Node* capturePreview = nullptr;
    engine::scene::Image* panel = nullptr; // the preview's picture
    bool onCapture = false;
    bool isGalleryCapturing = false;

    void created() override;

    void PressBtnCapture();
    void Capture_Button();
    void BlinkUI();
    void OpenAppSetting();
    void ClosePreview();

    // Steps of the gallery capture. ScreenshotAndGallery answers the saved file.
    std::optional<std::string> ScreenshotAndGallery();
    void GetPirctureAndShowIt(const std::optional<std::string>& saved);
    static std::shared_ptr<engine::media::Sprite> GetScreenshotImage(const std::string& filePath);

    // The whole view as drawn now; nothing (logged) without a renderer.
    static std::optional<engine::device::RgbPicture> ReadScreen();

private:
    engine::Task CRSaveScreenshot();
    engine::Task captureScreenshot();
    engine::Task FadeBlink(engine::scene::Node* copy);
    // The direct capture's file; nothing (logged, the player told) when it cannot be written.
    std::optional<std::string> SaveDirect();
};

} // namespace game
