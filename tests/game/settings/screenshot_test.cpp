// Screenshots: the direct capture (permission, hidden interface, file names, failures) and
// the gallery capture with its preview, on a small screen whose parts have their own colours.
#include "game/settings/ScreenShot.h"
#include "engine/media/Image.h"
#include "engine/render/sdl/SdlRenderer.h"
#include "engine/storage/Files.h"
#include "tests/support/TestWorld.h"

#include <gtest/gtest.h>

#include <set>

using namespace engine;
using namespace engine::scene;
using game::ScreenShot;
using testing_support::TestWorld;
namespace fs = std::filesystem;

namespace {

// The background, the top bar, the menu button and the flash each have a colour of their own.
constexpr const char* kScreen = R"({"scene": "Shot", "include": ["Persistent"], "nodes": [
  {"name": "bg", "stretch": true, "color": "#204060ff", "panel": {}},
  {"name": "topBar", "rect": {"anchorMin": [0, 0], "anchorMax": [1, 0], "pivot": [0.5, 0], "size": [0, 140]},
   "color": "#ff0000ff", "panel": {}, "children": [
     {"name": "captureBtn", "rect": {"anchor": [0, 0], "pivot": [0, 0], "pos": [10, 10], "size": [60, 60]},
      "color": "#ff0000ff", "panel": {}, "button": {"onClick": ["ScreenShot.PressBtnCapture"]}},
     {"name": "albumCaptureBtn", "rect": {"anchor": [0, 0], "pivot": [0, 0], "pos": [80, 10], "size": [60, 60]},
      "color": "#ff0000ff", "panel": {}, "button": {"onClick": ["ScreenShot.Capture_Button"]}}]},
  {"name": "MenuBtn", "rect": {"anchor": [1, 1], "pivot": [1, 1], "size": [100, 100]}, "color": "#00ff00ff", "panel": {}},
  {"name": "ScreenShot", "stretch": true, "order": 20,
   "controllers": [{"class": "ScreenShot", "fields": {"offUI": ["topBar", "MenuBtn"], "folderName": "quorvel",
                                                       "albumName": "quorvel"}}],
   "children": [
     {"name": "screenCap", "stretch": true, "shown": false, "color": "#ff00ffff", "panel": {"raycast": false}},
     {"name": "blink", "stretch": true, "shown": false, "color": "#ffffffb0", "panel": {"raycast": false}},
     {"name": "capturePreview", "stretch": true, "shown": false, "color": "#000000cc", "panel": {}, "children": [
       {"name": "capturePreviewPicture", "rect": {"size": [360, 640]}, "image": {"raycast": false}},
       {"name": "capturePreviewClose", "rect": {"anchor": [0.5, 1], "pivot": [0.5, 1], "size": [200, 80]},
        "panel": {}, "button": {"onClick": ["ScreenShot.ClosePreview"]}}]}]}]})";

// The fixture gives each test a fresh world with a real renderer, because the captures are checked
// pixel by pixel. Both capture kinds run over several frames, so tests press a button and then
// wait for onCapture or isGalleryCapturing to fall.
class ScreenShotTest : public ::testing::Test {
protected:
    void SetUp() override {
        render::RenderOptions o;
        // Rendering needs no visible window, so the tests can run without a display to look at.
        o.window = false;
        std::string error;
        renderer = render::SdlRenderer::create(o, error);
        ASSERT_TRUE(renderer) << error;
        // The world gets a plain pointer and the fixture keeps ownership. It is set before the
        // scene loads, so a renderer is there from the first frame.
        t.world.setRenderer(renderer.get());
        ASSERT_TRUE(t.world.scenes().loadFromText("Shot", kScreen));
        t.world.runFrames(1);
        ASSERT_NE(ScreenShot::ins, nullptr);
    }
    // Members are destroyed in reverse order, so the renderer goes before the world. Detaching it
    // here keeps the world from holding a dead pointer while it is torn down.
    void TearDown() override { t.world.setRenderer(nullptr); }

    ScreenShot& shot() { return *ScreenShot::ins; }
    fs::path folder() const { return t.pictures.folder / "quorvel"; }
    std::vector<fs::path> files() const {
        std::vector<fs::path> out;
        // A missing folder sets the error code instead of throwing, and the list is then simply
        // empty.
        std::error_code ec;
        for (fs::directory_iterator it(folder(), ec), end; !ec && it != end; it.increment(ec))
            out.push_back(it->path());
        // Directory order is unspecified; sorting makes the lists comparable.
        std::sort(out.begin(), out.end());
        return out;
    }
    bool shown(const char* name) { return t.find(name)->shown(); }
    // An ASSERT inside a helper leaves only the helper, so the calling test goes on after a
    // failure here.
    void runDirect() {
        ASSERT_TRUE(t.press("captureBtn"));
        ASSERT_TRUE(t.world.runUntil([&] { return !shot().onCapture; }));
    }
    // Empty when the popup is hidden, so text left in the label from earlier is not taken for a
    // new message.
    std::string popupText() {
        Node* popup = t.find("KeepGoingObject/popup");
        return popup && popup->shown() ? t.widget<Label>("PopupText")->text : "";
    }

    TestWorld t;
    std::unique_ptr<render::SdlRenderer> renderer;
};

} // namespace

TEST_F(ScreenShotTest, DirectCaptureWritesTheViewWithoutTheHiddenInterfaceOrTheFlash) {
    // The folder must be absent now, or the test could not show that the capture creates it.
    ASSERT_FALSE(fs::exists(folder()));
    bool flashSeen = false, barHiddenDuring = false;
    ASSERT_TRUE(t.press("captureBtn"));
    // The flash and the hidden bar last only part of the capture, so each poll adds to the flags;
    // looking once at the end would miss both.
    ASSERT_TRUE(t.world.runUntil([&] {
        flashSeen = flashSeen || shown("screenCap");
        barHiddenDuring = barHiddenDuring || !shown("topBar");
        return !shot().onCapture;
    }));
    EXPECT_TRUE(flashSeen);
    EXPECT_TRUE(barHiddenDuring);
    EXPECT_TRUE(shown("topBar") && shown("MenuBtn")) << "the interface comes back";
    EXPECT_FALSE(shown("screenCap"));

    auto written = files();
    ASSERT_EQ(written.size(), 1u) << "the folder is created on the first capture";
    std::string name = written[0].filename().string();
    EXPECT_TRUE(name.starts_with("quorvel_")) << name;
    // The time stamp changes from run to run, so only the length is compared: 8 characters of
    // prefix, 14 digits and 4 of extension make 26.
    EXPECT_EQ(name.size(), std::string("quorvel_20260101000000.png").size()) << name;
    // The gallery must be told about the very file that was written, and only once.
    EXPECT_EQ(t.pictures.announced, std::vector<fs::path>{written[0]});

    auto texture = media::decodeImage(*storage::readFile(written[0]), "shot");
    ASSERT_TRUE(texture);
    EXPECT_EQ(texture->width, 720);
    EXPECT_EQ(texture->height, 1280);
    // Collects the distinct colours of the whole picture, so a single pixel of a hidden part is
    // enough to fail the test.
    std::set<std::uint32_t> colours;
    // Four bytes per pixel; alpha is left out and the rest packed as red, green, blue: 0x20, 0x40,
    // 0x60 gives 0x204060.
    for (std::size_t i = 0; i < texture->rgba.size(); i += 4)
        colours.insert(std::uint32_t(texture->rgba[i]) << 16 | std::uint32_t(texture->rgba[i + 1]) << 8 |
                       texture->rgba[i + 2]);
    EXPECT_TRUE(colours.count(0x204060)) << "the background";
    EXPECT_FALSE(colours.count(0xff0000)) << "the top bar was hidden";
    EXPECT_FALSE(colours.count(0x00ff00)) << "the menu button was hidden";
    EXPECT_FALSE(colours.count(0xff00ff)) << "the flash came after the picture";
}

TEST_F(ScreenShotTest, OneCaptureAtATimeAndNoFileReplaced) {
    ASSERT_TRUE(t.press("captureBtn"));
    // Called directly and not through the button, which sits in the bar that a capture hides. So
    // it is the method's own guard that has to refuse the second start.
    shot().PressBtnCapture(); // pressed again while it runs
    ASSERT_TRUE(t.world.runUntil([&] { return !shot().onCapture; }));
    EXPECT_EQ(files().size(), 1u) << "the second press was ignored";
    runDirect();
    auto written = files();
    ASSERT_EQ(written.size(), 2u) << "a second capture, in the same second or not, gets its own file";
    // Names carry a time stamp with seconds, so two quick captures could ask for the same one; the
    // second has to get a different name.
    EXPECT_NE(written[0], written[1]);
}

TEST_F(ScreenShotTest, PermissionAskedRefusedOrGrantedLater) {
    t.pictures.permission = false;
    // No permission yet, and the request will be turned down at once.
    t.pictures.grantOnRequest = false;
    bool barEverHidden = false;
    ASSERT_TRUE(t.press("captureBtn"));
    ASSERT_TRUE(t.world.runUntil([&] {
        // Watched during the whole run, because a bar hidden and shown again would look untouched
        // at the end.
        barEverHidden = barEverHidden || !shown("topBar");
        return !shot().onCapture;
    }));
    EXPECT_EQ(t.pictures.requests, 1);
    EXPECT_EQ(t.pictures.settingsPagesOpened, 1) << "refused: the settings page is opened";
    EXPECT_FALSE(barEverHidden) << "the interface was never hidden";
    EXPECT_TRUE(files().empty());

    // The dialog stays up for a while; the capture waits for the answer.
    t.pictures.answerAtOnce = false;
    ASSERT_TRUE(t.press("captureBtn"));
    // One second without an answer: the capture must stay open and write nothing meanwhile.
    t.world.runSeconds(1);
    EXPECT_TRUE(shot().onCapture);
    EXPECT_TRUE(files().empty());
    t.pictures.answerRequest(true);
    ASSERT_TRUE(t.world.runUntil([&] { return !shot().onCapture; }));
    EXPECT_EQ(files().size(), 1u);
    // Still 1 from the refusal before; a granted request opens no settings page.
    EXPECT_EQ(t.pictures.settingsPagesOpened, 1);
}

TEST_F(ScreenShotTest, WriteFailureIsShownAndTheInterfaceComesBack) {
    // An ordinary file stands where the pictures folder should be, so no subfolder can be created
    // in it and the write fails.
    storage::writeFile(t.dir.path() / "not-a-folder", "x");
    t.pictures.folder = t.dir.path() / "not-a-folder";
    // Hidden beforehand to show that the capture puts back each part's earlier state and does not
    // simply show everything in offUI.
    t.find("MenuBtn")->setShown(false);
    runDirect();
    EXPECT_EQ(popupText(), "스크린샷을 저장하지 못했습니다.");
    EXPECT_EQ(t.widget<Label>("PopupTitle")->text, "스크린샷");
    EXPECT_TRUE(shown("topBar"));
    EXPECT_FALSE(shown("MenuBtn")) << "hidden before the capture, hidden after it";
    EXPECT_TRUE(t.pictures.announced.empty());
    EXPECT_FALSE(shot().onCapture);
}

TEST_F(ScreenShotTest, GalleryCaptureShowsTheFileItSaved) {
    // An older picture is the gallery's newest one: the preview must still show this capture.
    t.gallery.lastPicture = "/no/such/older.png";
    ASSERT_TRUE(t.press("albumCaptureBtn"));
    shot().Capture_Button(); // ignored while it runs
    ASSERT_TRUE(t.world.runUntil([&] { return !shot().isGalleryCapturing; }));
    ASSERT_EQ(t.gallery.saves.size(), 1u);
    EXPECT_EQ(t.gallery.saves[0].album, "quorvel");
    EXPECT_EQ(t.gallery.saves[0].namePattern, "Screenshot_test {0}.png");
    // The width of the full view, so the gallery receives the picture unscaled.
    EXPECT_EQ(t.gallery.saves[0].width, 720);
    EXPECT_TRUE(shown("capturePreview"));
    // The sprite carries the saved file's name without extension, the pattern with {0} filled in.
    // A preview of the gallery's newest picture would be called "older".
    EXPECT_EQ(t.widget<Image>("capturePreviewPicture")->spriteName(), "Screenshot_test 20260102030405");
    ASSERT_TRUE(t.press("capturePreviewClose"));
    EXPECT_FALSE(shown("capturePreview"));
}

TEST_F(ScreenShotTest, FailedGallerySaveKeepsThePreviewClosed) {
    device::GallerySave refused;
    refused.permission = device::GalleryPermission::Denied;
    refused.error = "denied";
    // The fake returns this refusal for the save instead of storing a picture.
    t.gallery.failWith = refused;
    // A newest picture exists, so falling back to it would open the preview, which must not happen
    // after a failed save.
    t.gallery.lastPicture = "/older/picture.png";
    ASSERT_TRUE(t.press("albumCaptureBtn"));
    ASSERT_TRUE(t.world.runUntil([&] { return !shot().isGalleryCapturing; }));
    EXPECT_FALSE(shown("capturePreview"));
    EXPECT_EQ(popupText(), "스크린샷을 저장하지 못했습니다.");
}
