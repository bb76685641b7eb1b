// Screenshots: the direct capture into the pictures folder and the gallery capture.
#include "game/settings/ScreenShot.h"

#include "engine/core/Log.h"
#include "engine/device/PhotoGallery.h"
#include "engine/device/PictureStorage.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/World.h"
#include "engine/storage/Files.h"
#include "game/server/Request.h"

#include <ctime>

namespace game {

using engine::Task;
using namespace engine::scene;
namespace device = engine::device;

namespace {

constexpr const char* kGalleryPattern = "Screenshot_test {0}.png";
constexpr double kBlinkSeconds = 0.4;

void ShowSaveFailure() { ShowSharedPopup("스크린샷", "스크린샷을 저장하지 못했습니다."); }

} // namespace

void ScreenShot::describe(Operations<ScreenShot>& ops) {
    ops.add("PressBtnCapture", &ScreenShot::PressBtnCapture);
    ops.add("Capture_Button", &ScreenShot::Capture_Button);
    ops.add("BlinkUI", &ScreenShot::BlinkUI);
    ops.add("OpenAppSetting", &ScreenShot::OpenAppSetting);
    ops.add("ClosePreview", &ScreenShot::ClosePreview);
    // The layout's "offUI" fills the list of names, offUINames; the member offUI holds the nodes
    // that created() finds for them.
    ops.field("offUI", &ScreenShot::offUINames);
    ops.field("albumName", &ScreenShot::albumName);
    ops.field("folderName", &ScreenShot::folderName);
}

void ScreenShot::created() {
    // A screen may lack some of the listed interface (a menu that only some scenes have).
    for (const std::string& name : offUINames) {
        // Only nodes that exist enter the list, so the capture can use its pointers without
        // testing them.
        if (Node* n = findNode(name)) offUI.push_back(n);
        else engine::logWarning("ScreenShot: no " + name + " to hide in this scene");
    }
    screenCap = &nodeNamed("screenCap");
    blink = &nodeNamed("blink");
    capturePreview = &nodeNamed("capturePreview");
    panel = &widget<Image>("capturePreviewPicture");
    screenCap->setShown(false);
    blink->setShown(false);
    capturePreview->setShown(false);
}

// ---- the direct capture -------------------------------------------------------------------

void ScreenShot::PressBtnCapture() {
    // A second run during the first would find the interface already hidden, record that as its
    // normal state and leave it hidden at the end.
    if (onCapture) return;
    startTask(CRSaveScreenshot());
}

Task ScreenShot::CRSaveScreenshot() {
    // Each way out of this task has to clear the flag, or PressBtnCapture ignores later presses.
    onCapture = true;
    co_await engine::endOfFrame();

    device::PictureStorage* storage = device::PictureStorage::currentOrNull();
    if (!storage) {
        engine::logWarning("screenshot: this platform has no picture storage");
        ShowSaveFailure();
        onCapture = false;
        co_return;
    }
    if (!storage->hasPermission()) {
        // The request returns no answer. The short wait gives the dialog time to take the focus;
        // without it the focus test could succeed before the dialog is up. The permission is then
        // read again, since returning focus does not say what the player chose.
        storage->requestPermission();
        co_await engine::waitSeconds(0.2);
        // The permission dialog has the focus until the player answers it.
        co_await engine::waitUntil([storage] { return storage->hasFocus(); });
        if (!storage->hasPermission()) {
            OpenAppSetting();
            onCapture = false;
            co_return;
        }
    }

    // Each element comes back as it was: one hidden before the capture stays hidden.
    std::vector<bool> wasShown;
    for (Node* n : offUI) {
        // Read before hiding, and stored in the order of offUI, so that the same index restores
        // the same node.
        wasShown.push_back(n->shownSelf());
        n->setShown(false);
    }
    // Lets a frame pass with the interface hidden before the screen is read.
    co_await engine::endOfFrame();

    // The picture is taken before the flash shows, so neither the hidden interface nor the
    // flash is in it.
    std::optional<std::string> file = SaveDirect();
    screenCap->setShown(true);
    if (file) storage->announceFile(*file);
    // The flash stays up until the end of a frame, so that it is drawn at least once before it is
    // hidden.
    co_await engine::endOfFrame();

    screenCap->setShown(false);
    co_await engine::waitRealSeconds(0.3);

    // Both lists have the same length here: offUI is filled in created() and not changed by the
    // capture.
    for (std::size_t i = 0; i < offUI.size(); ++i) offUI[i]->setShown(wasShown[i]);
    onCapture = false;
}

std::optional<std::string> ScreenShot::SaveDirect() {
    // Dereferenced without a test: the caller must have made sure that there is a picture storage,
    // as CRSaveScreenshot does first.
    device::PictureStorage& storage = *device::PictureStorage::currentOrNull();
    std::optional<device::RgbPicture> picture = ReadScreen();
    if (!picture) {
        ShowSaveFailure();
        return std::nullopt;
    }
    std::string why;
    std::string stem = storage.productName() + "_" + device::localTimeStamp(std::time(nullptr));
    // With an empty folderName the path is the pictures folder itself.
    auto path = device::writeNewPng(storage.picturesFolder() / folderName, stem, *picture, why);
    if (!path) {
        engine::logError("screenshot: " + why);
        ShowSaveFailure();
        return std::nullopt;
    }
    engine::logInfo("screenshot " + path->string());
    return path->string();
}

void ScreenShot::OpenAppSetting() {
    device::PictureStorage* storage = device::PictureStorage::currentOrNull();
    if (!storage || !storage->openAppSettings())
        engine::logError("screenshot: the app's settings page cannot be opened");
}

// ---- the gallery capture ------------------------------------------------------------------

void ScreenShot::Capture_Button() {
    // Drops a press while the gallery capture runs. captureScreenshot clears the flag in one
    // place, because a failed save comes back as an empty result and not as an early return.
    if (isGalleryCapturing) return;
    startTask(captureScreenshot());
}

Task ScreenShot::captureScreenshot() {
    isGalleryCapturing = true;
    co_await engine::endOfFrame();
    std::optional<std::string> saved = ScreenshotAndGallery();
    // The pixels were read before these waits, so the preview opened after them cannot be in the
    // saved picture.
    co_await engine::endOfFrame();
    co_await engine::endOfFrame();
    co_await engine::waitRealSeconds(0.3);
    GetPirctureAndShowIt(saved);
    isGalleryCapturing = false;
}

std::optional<std::string> ScreenShot::ScreenshotAndGallery() {
    device::PhotoGallery* gallery = device::PhotoGallery::currentOrNull();
    std::optional<device::RgbPicture> picture = ReadScreen();
    if (!gallery || !picture) {
        if (!gallery) engine::logWarning("screenshot: this platform has no photo gallery");
        ShowSaveFailure();
        return std::nullopt;
    }
    device::GallerySave result = gallery->save(*picture, albumName, kGalleryPattern);
    engine::logInfo(std::string("screenshot gallery permission: ") + device::toString(result.permission));
    // The permission above is only logged; whether the save counts as done is decided by this flag
    // alone.
    if (!result.saved) {
        engine::logError("screenshot: the gallery did not save the picture: " + result.error);
        ShowSaveFailure();
        return std::nullopt;
    }
    // Comes after the screen was read and the picture saved, so the blink is not in the picture
    // and does not signal a save that failed.
    BlinkUI();
    // A gallery that does not say where it saved is asked for its newest picture.
    return result.path ? result.path : gallery->lastPicturePath(albumName);
}

void ScreenShot::GetPirctureAndShowIt(const std::optional<std::string>& saved) {
    // Empty after a failed save, and also when the gallery could not name the file; the preview
    // then stays as it was.
    if (!saved) return;
    std::shared_ptr<engine::media::Sprite> sprite = GetScreenshotImage(*saved);
    if (!sprite) {
        engine::logWarning("screenshot: cannot show " + *saved);
        return;
    }
    // Opened only once the picture is decoded, so a file that cannot be read does not bring up an
    // empty preview.
    capturePreview->setShown(true);
    panel->sprite = std::move(sprite);
}

std::shared_ptr<engine::media::Sprite> ScreenShot::GetScreenshotImage(const std::string& filePath) {
    // The preview is read back from the saved file, not from the pixels in memory, so it shows
    // what was really stored.
    auto bytes = engine::storage::readFile(filePath);
    if (!bytes) return nullptr;
    std::string why;
    // The texture and sprite are named after the file without folder and extension: "a/b/shot.png"
    // gives "shot".
    std::string name = std::filesystem::path(filePath).stem().string();
    auto texture = engine::media::decodeImage(*bytes, name, &why);
    if (!texture) {
        engine::logWarning("screenshot: " + filePath + ": " + why);
        return nullptr;
    }
    return engine::media::spriteOf(texture, name);
}

void ScreenShot::ClosePreview() { capturePreview->setShown(false); }

// ---- shared ---------------------------------------------------------------------------------

std::optional<engine::device::RgbPicture> ScreenShot::ReadScreen() {
    SceneRenderer* renderer = World::current().renderer();
    if (!renderer) {
        engine::logError("screenshot: nothing draws the screen");
        return std::nullopt;
    }
    std::vector<std::uint8_t> rgba;
    int width = 0, height = 0;
    std::string why;
    if (!renderer->capture(SceneManager::current(), rgba, width, height, why)) {
        engine::logError("screenshot: " + why);
        return std::nullopt;
    }
    device::RgbPicture picture = device::RgbPicture::fromRgba(rgba, width, height);
    // An empty picture counts as a failure too, so callers that receive a value can save it
    // without a further test.
    if (picture.empty()) {
        engine::logError("screenshot: the renderer gave no picture");
        return std::nullopt;
    }
    return picture;
}

void ScreenShot::BlinkUI() {
    // The fade works on a copy: the template stays hidden with its own alpha, and blinks that
    // overlap each fade their own node.
    Node& copy = node().addChild(copyOfNode(*blink));
    copy.setShown(true);
    copy.rect.position = {0, 0};
    copy.rect.scale = {1, 1};
    startTask(FadeBlink(&copy));
}

// The blink fades out over a short real-time moment, then goes.
Task ScreenShot::FadeBlink(Node* copy) {
    const float alpha = copy->color.a;
    const double start = engine::Scheduler::current().realTime;
    for (;;) {
        // Share of the blink that has passed: 0.1 s of 0.4 s gives 0.25, so the alpha is 75% of
        // its starting value. It is worked out from the starting alpha each time, so the fade does
        // not depend on the frame rate.
        double t = (engine::Scheduler::current().realTime - start) / kBlinkSeconds;
        // Leaves before the alpha is written, so it cannot fall below zero after a long frame.
        if (t >= 1) break;
        copy->color.a = alpha * float(1 - t);
        co_await engine::nextFrame();
    }
    // The pointer must not be used after this.
    copy->destroyLater();
}

} // namespace game
