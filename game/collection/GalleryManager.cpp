// The gallery: the unlocked illustrations of one character, page by page.
#include "game/collection/GalleryManager.h"

#include "engine/core/Log.h"
#include "engine/scene/SceneManager.h"
#include "game/server/Endpoints.h"
#include "game/server/Request.h"
#include "game/server/ServerTool.h"
#include "game/server/Settings.h"
#include "game/startup/InitManager.h"

#include <algorithm>

namespace game {

using engine::Task;
using namespace engine::scene;

namespace {

// Shows one character's unlocked illustrations, six thumbnails to a page. SelectCharacter starts
// GetIllust, whose answer ParseData turns into ids; ShowPage then resets the slots and starts
// SetIllust, which downloads the page's pictures in turn. ImageList and PortaitImageList run
// parallel to the slots, and ShowOriginImage reads them to open the full-screen views. The two
// task ids let a new character or page stop the work of the one before, so late pictures do not
// land in the wrong slots.
const Color kUnselected{150 / 255.0f, 150 / 255.0f, 150 / 255.0f, 1};

} // namespace

void GalleryManager::describe(Operations<GalleryManager>& ops) {
    ops.add("SelectCharacter", &GalleryManager::SelectCharacter);
    ops.add("ShowOriginImage", &GalleryManager::ShowOriginImage);
    ops.add("RotateOriginImage", &GalleryManager::RotateOriginImage);
    ops.add("DeActiveImage", &GalleryManager::DeActiveImage);
    ops.add("ClickBack", &GalleryManager::ClickBack);
    ops.add("PageMove", &GalleryManager::PageMove);
}

void GalleryManager::created() {
    for (int i = 0; i < kSlots; ++i) GalleryList[std::size_t(i)] = &widget<Image>("GalleryList" + std::to_string(i));
    GalleryImage = widget<Image>("GalleryImage").sprite;
    for (int i = 0; i < kCharacters; ++i) galleryImg[std::size_t(i)] = &nodeNamed("galleryImg" + std::to_string(i));
    nameText = &widget<Label>("nameText");
    for (const auto& child : nodeNamed("charaterNames").children())
        if (auto* l = child->get<Label>()) charaterNames.push_back(l->text);
    // A wrong count is only logged; SelectCharacter checks the size before it reads a name.
    if (charaterNames.size() != std::size_t(kCharacters))
        engine::logError("GalleryManager: charaterNames holds " + std::to_string(charaterNames.size()) +
                         " names, not 7");
    OriginImage = &widget<Image>("OriginImage");
    PortaitOriginImage = &nodeNamed("PortaitOriginImage");
    if (!PortaitOriginImage->children().empty()) portraitView = PortaitOriginImage->children().front()->get<Image>();
    if (!portraitView) {
        engine::logError("GalleryManager: PortaitOriginImage has no picture child");
        // Without a picture child the holder node itself carries the portrait, so portraitView is
        // not null afterwards.
        portraitView = &PortaitOriginImage->add<Image>();
    }
    OriginViewer = &nodeNamed("OriginViewer");
    RotateBtn = &nodeNamed("RotateBtn");
    CloseBtn = &nodeNamed("CloseBtn");
    loading = &nodeNamed("loading");
    PagePrev = &nodeNamed("PagePrev");
    PageNext = &nodeNamed("PageNext");
    PagePrev->setShown(false);
    PageNext->setShown(false);

    // Must come after the lookups above, because it already uses galleryImg, nameText and loading.
    SelectCharacter(1);
    loading->setShown(true);
}

void GalleryManager::started() {
    // The built-in portrait pictures, each named by its illustration id.
    for (const auto& child : nodeNamed("portraitPictures").children())
        if (auto* im = child->get<Image>(); im && im->sprite) portraits[im->sprite->name] = im->sprite;
    ShowViews(false, false);
}

bool GalleryManager::back() {
    ClickBack();
    return true;
}

void GalleryManager::SelectCharacter(int num) {
    if (num < 1 || num > kCharacters) {
        engine::logWarning("SelectCharacter: no character " + std::to_string(num));
        return;
    }
    // All tabs are dimmed first, so the previous choice need not be remembered.
    for (Node* n : galleryImg) n->color = kUnselected;
    galleryImg[std::size_t(num - 1)]->color = Color{1, 1, 1, 1};
    if (std::size_t(num - 1) < charaterNames.size()) nameText->text = charaterNames[std::size_t(num - 1)];

    // The old character's page must not land on this one.
    StopPageTasks();
    loading->setShown(true);
    m_listTask = startTask(GetIllust(std::to_string(num)));
}

void GalleryManager::StopPageTasks() {
    if (m_listTask) stopTask(m_listTask);
    if (m_pictureTask) stopTask(m_pictureTask);
    // 0 stands for no task, which is what the checks above test.
    m_listTask = m_pictureTask = 0;
}

Task GalleryManager::GetIllust(std::string SelectedCh) {
    Fields query;
    query.emplace_back("mode", "getGallery");
    query.emplace_back("uid", ServerTool::GetUID());
    query.emplace_back("ch", SelectedCh);
    ServerAnswer answer(co_await ServerGet(Endpoint::GetUser, query));
    if (answer.Failed("GetIllust", FailureEffect::NetworkPopup)) {
        // Emptying ids makes ShowPage draw placeholders only and hide the loading sign, so the
        // previous character's pictures do not stay under the new name.
        ids.clear();
        ShowPage();
        co_return;
    }
    engine::logInfo("GetIllust: " + answer.Trimmed());
    ParseData(answer.Body());
}

void GalleryManager::ParseData(const std::string& parse) {
    ids.clear();
    page = 0;
    // The body is wrapped in a fresh 200 response so that ServerAnswer's own parsing can be used
    // on plain text.
    engine::net::HttpResponse response;
    response.status = 200;
    response.body = parse;
    ServerAnswer answer(std::move(response));
    if (!answer.Is("noData")) {
        auto rows = answer.Rows("ParseData");
        // Json is asked for only when Rows accepted the answer; if either yields nothing, the
        // popup appears and the page stays empty.
        const nlohmann::json* doc = rows ? answer.Json("ParseData") : nullptr;
        if (!doc) {
            ShowSharedPopup("네트워크", "네트워크가 원할하지 않습니다.");
        } else {
            for (const auto& id : doc->at("data")) {
                // Ids may be strings or integers: 12 and "12" both become "12". Anything else is
                // logged and left out, and the ids after it move up a slot.
                if (id.is_string() && !id.get<std::string>().empty()) ids.push_back(id.get<std::string>());
                else if (id.is_number_integer()) ids.push_back(std::to_string(id.get<long long>()));
                else engine::logWarning("ParseData: not an illustration id: " + id.dump());
            }
        }
    }
    ShowPage();
}

void GalleryManager::PageMove(int step) {
    // Rounds up: 13 ids give (13 + 5) / 6 = 3 pages and 12 give 2. With no ids it gives 0 pages,
    // so every step is refused.
    int pages = int((ids.size() + kSlots - 1) / kSlots);
    int to = page + step;
    if (to < 0 || to >= pages || to == page) return;
    page = to;
    ShowPage();
}

void GalleryManager::ClearPage() {
    ImageList.clear();
    PortaitImageList.clear();
    for (Image* slot : GalleryList) slot->sprite = GalleryImage;
}

// Placeholders in every slot, then the page's pictures one after another.
void GalleryManager::ShowPage() {
    // Stopped before ClearPage empties the lists, because SetIllust writes into them by index.
    if (m_pictureTask) stopTask(m_pictureTask);
    m_pictureTask = 0;
    ClearPage();
    bool paged = ids.size() > std::size_t(kSlots);
    int pages = int((ids.size() + kSlots - 1) / kSlots);
    // With 13 ids the first page shows only PageNext, the second both and the third only PagePrev.
    // Six ids or fewer show neither.
    PagePrev->setShown(paged && page > 0);
    PageNext->setShown(paged && page + 1 < pages);

    // The last of 13 ids on page 2 gives 13 - 12 = 1. The inner min keeps the unsigned subtraction
    // from wrapping when page lies past the end, as when ids was emptied on page 2: 0 - 0 = 0.
    int count = int(std::min<std::size_t>(kSlots, ids.size() - std::min(ids.size(), std::size_t(page) * kSlots)));
    // The new entries are null until their download succeeds, and ShowOriginImage ignores a null
    // one.
    ImageList.resize(std::size_t(count));
    PortaitImageList.resize(std::size_t(count));
    if (count == 0) {
        loading->setShown(false);
        return;
    }
    loading->setShown(true);
    m_pictureTask = startTask(SetIllust(count));
}

Task GalleryManager::SetIllust(int param) {
    if (InitManager::assetUrl.empty()) InitManager::assetUrl = Settings::current().asset_base;
    const std::size_t first = std::size_t(page) * kSlots;
    for (int i = 0; i < param; ++i) {
        // This reference is used again after the download. GetIllust and ParseData change ids, but
        // both go straight on to ShowPage, which stops this task before it could resume.
        const std::string& id = ids[first + std::size_t(i)];
        // The id stays one segment of the address, whatever it holds.
        std::string url = InitManager::assetUrl + "illust/" + engine::net::percentEncode(id) + ".png";
        auto response = co_await FetchUrl(url);
        auto sprite = PictureFromAnswer(response, url, "SetIllust");
        // A failed picture leaves its placeholder and null entry in place, and the remaining slots
        // still load.
        if (!sprite) continue;
        GalleryList[std::size_t(i)]->sprite = sprite;
        ImageList[std::size_t(i)] = sprite;
        auto portrait = portraits.find(id);
        if (portrait != portraits.end()) PortaitImageList[std::size_t(i)] = portrait->second;
        else engine::logWarning("SetIllust: no built-in portrait picture " + id);
        // The loading sign goes with the first picture that arrives; the call after the loop
        // covers a page where none did.
        loading->setShown(false);
    }
    loading->setShown(false);
    // Reset so that the next ShowPage does not try to stop a finished task.
    m_pictureTask = 0;
}

void GalleryManager::ShowOriginImage(int n) {
    // Covers slots past the end of a short page as well as pictures still loading or failed.
    if (n < 0 || std::size_t(n) >= ImageList.size() || !ImageList[std::size_t(n)]) return;
    OriginImage->sprite = ImageList[std::size_t(n)];
    // Without its own portrait picture the portrait view shows the landscape one.
    portraitView->sprite =
        PortaitImageList[std::size_t(n)] ? PortaitImageList[std::size_t(n)] : ImageList[std::size_t(n)];
    // The view opens in landscape, so the rotate control's first press always turns it.
    isLandscape = true;
    ShowViews(true, false);
}

void GalleryManager::RotateOriginImage() {
    isLandscape = !isLandscape;
    ShowViews(isLandscape, !isLandscape);
}

void GalleryManager::DeActiveImage() { ShowViews(false, false); }

// Sole place that switches the full-screen parts: (true, false) is landscape, (false, true)
// portrait, and (false, false) closes everything, since backdrop and buttons follow either view.
void GalleryManager::ShowViews(bool landscape, bool portrait) {
    OriginViewer->setShown(landscape || portrait);
    OriginImage->node().setShown(landscape);
    PortaitOriginImage->setShown(portrait);
    RotateBtn->setShown(landscape || portrait);
    CloseBtn->setShown(landscape || portrait);
}

void GalleryManager::ClickBack() { SceneManager::current().load("Main"); }

} // namespace game
