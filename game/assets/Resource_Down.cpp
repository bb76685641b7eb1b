/*
 * Builds the four bundle addresses from the episode's asset key, then fills the instance fields
 * from the class-wide `values` map and downloads what is absent. The four download methods share
 * one coroutine, which stores its bundle and advances the slider. Two routes lead to the end: the
 * slider reaching 100 when nothing failed, or the last download finishing when something did. Both
 * go through `ValueChangeCheck`, which hides the panel or first has the story player restore its
 * position.
 */
#include "game/assets/Resource_Down.h"

#include "engine/core/Log.h"
#include "game/assets/Instantiate_Model.h"
#include "game/assets/SceneCalls.h"
#include "game/server/Request.h"
#include "game/server/Settings.h"
#include "game/startup/InitManager.h"
#include "game/story/progress/StoryManager.h"

namespace game {

using engine::bundle::Bundle;
using engine::scene::Label;
using engine::scene::Slider;

// Pointers to members let one `Fetch` and the loops in `started` serve all four kinds; each row
// names the instance fields that hold its address and its bundle.
struct Resource_Down::Kind {
    std::string_view suffix;
    std::string Resource_Down::*url;
    BundlePtr Resource_Down::*field;
    const char* task;
    const char* label; // for the player, when it could not be fetched
    bool popup;        // a failure is shown in the shared popup
};

namespace {
using R = Resource_Down;
// In the order the downloads start.
const R::Kind kKinds[] = {
    {R::kBacksound, &R::BacksoundBundleURL, &R::backsoundbundle, "BacksoundDownload", "배경음악", false},
    {R::kEffectsound, &R::EffectsoundBundleURL, &R::effectsoundbundle, "EffectsoundDownload", "효과음", false},
    {R::kBackground, &R::BackgroundBundleURL, &R::backgroundbundle, "BackgroundDownload", "배경", true},
    {R::kSubImg, &R::SubImgBundleURL, &R::subImgbundle, "SubImgDownload", "이미지", false},
};
// The order of the rows is a contract: the four download methods pick theirs by index, 0 to 3, so
// moving a row means changing them too.
const R::Kind* Kinds() { return kKinds; }
} // namespace

Resource_Down::BundlePtr Resource_Down::Held(std::string_view suffix) {
    auto it = values.find(StoryManager::assetUrl + std::string(suffix));
    return it == values.end() ? nullptr : it->second;
}

// With key "ep1" and suffix "-subimg" the address is the base followed by "assets/ep1/ep1-subimg".
// No separator is put between base and folder, so the base has to end with its own slash.
std::string Resource_Down::AddressOf(std::string_view suffix) {
    const std::string& key = StoryManager::assetUrl;
    std::string folder = InitManager::isAdmin ? "assets_test" : "assets";
    return InitManager::assetUrl + folder + "/" + key + "/" + key + std::string(suffix);
}

void Resource_Down::describe(engine::scene::Operations<Resource_Down>& ops) {
    ops.add("HideLoading", &Resource_Down::HideLoading);
    ops.add("LoadSet", &Resource_Down::LoadSet);
}

void Resource_Down::created() {
    // A base that is already set wins; the configured one only fills an empty field, and this must
    // come before the addresses are built.
    if (InitManager::assetUrl.empty()) InitManager::assetUrl = Settings::current().asset_base;
    assetsFolder = InitManager::isAdmin ? "assets_test" : "assets";
    BackgroundBundleURL = AddressOf(kBackground);
    BacksoundBundleURL = AddressOf(kBacksound);
    EffectsoundBundleURL = AddressOf(kEffectsound);
    SubImgBundleURL = AddressOf(kSubImg);

    // The story scene's first loading overlay is this loader's panel.
    LoadingUI = findNode("lodintUI1");
    if (!LoadingUI) LoadingUI = &nodeNamed("LoadingUI");
    // May be null in a layout without this box, which is why `ShowLoading` tests it.
    loadingBox = findNode("resourceLoading");
    Loading_progress = &widget<Slider>("Loading_progress");
    resourceNote = &nodeNamed("resourceNote");
    resourceNoteText = &widget<Label>("resourceNoteText");
    resourceNote->setShown(false);
    if (StoryManager::assetUrl.empty()) {
        // No episode (a scene opened without a story position): there is nothing to fetch.
        engine::logInfo("Resource_Down: no episode asset key; nothing to fetch");
        return;
    }
    ShowLoading(true);
    Loading_progress->minValue = 0;
    Loading_progress->maxValue = 100;
    Loading_progress->setValueWithoutNotify(0);
}

void Resource_Down::started() {
    if (StoryManager::assetUrl.empty()) return;
    // The map outlives the scene, so a new controller picks up here what earlier ones fetched.
    // Absent kinds become null, which is what the checks below go by.
    for (int i = 0; i < 4; ++i) this->*Kinds()[i].field = Held(Kinds()[i].suffix);
    engine::logInfo("Resource_Down: " + StoryManager::assetUrl + " held: background " +
                    (backgroundbundle ? "yes" : "no") + ", subimg " + (subImgbundle ? "yes" : "no") + ", backsound " +
                    (backsoundbundle ? "yes" : "no") + ", effectsound " + (effectsoundbundle ? "yes" : "no"));
    engine::logInfo("Resource_Down: " + BackgroundBundleURL + " " + SubImgBundleURL + " " + BacksoundBundleURL + " " +
                    EffectsoundBundleURL);

    // A complete set is never fetched again in the run; of an incomplete one (an earlier
    // download failed) only the missing kinds are, each counting its 25 as before.
    int held = 0;
    for (int i = 0; i < 4; ++i) held += this->*Kinds()[i].field ? 1 : 0;
    if (held < 4) {
        // Set before any task starts, because `Finished` compares its count with this number to
        // recognise the last download.
        m_started = 4 - held;
        // With two kinds held the slider starts at 50, and the two downloads bring it to 100.
        Loading_progress->setValueWithoutNotify(kStep * float(held));
        // The exact comparison works because steps of 25 add up without rounding. After a failure
        // the slider stops short of 100, and `Finished` ends the loading instead.
        Loading_progress->onValueChanged.listen([this](const std::string&) {
            if (Loading_progress->value() == 100) ValueChangeCheck();
        });
        if (!backsoundbundle) startTask(BacksoundDownload());
        if (!effectsoundbundle) startTask(EffectsoundDownload());
        if (!backgroundbundle) startTask(BackgroundDownload());
        if (!subImgbundle) startTask(SubImgDownload());
        return;
    }
    if (!StoryManager::isload) {
        ShowLoading(false);
        return;
    }
    LoadSet();
    if (Instantiate_Model::ins) Instantiate_Model::ins->aa = true;
}

engine::Task Resource_Down::BacksoundDownload() { return Fetch(Kinds()[0]); }
engine::Task Resource_Down::EffectsoundDownload() { return Fetch(Kinds()[1]); }
engine::Task Resource_Down::BackgroundDownload() { return Fetch(Kinds()[2]); }
engine::Task Resource_Down::SubImgDownload() { return Fetch(Kinds()[3]); }

engine::Task Resource_Down::Fetch(const Kind& kind) {
    ShowLoading(true);
    // Address and key are copied before the wait, so the bundle is filed under the episode the
    // download began with even if the current key changes meanwhile.
    std::string url = this->*kind.url;
    std::string key = StoryManager::assetUrl + std::string(kind.suffix);
    engine::net::HttpResponse response = co_await FetchUrl(url, AnswerKind::Bundle);
    ServerAnswer answer(std::move(response));
    FailureEffect effect = kind.popup ? FailureEffect::ErrorPopup : FailureEffect::LogOnly;
    if (answer.Failed(kind.task, effect)) {
        m_failed.push_back(kind.label);
        Finished();
        co_return;
    }
    std::string error;
    BundlePtr bundle = Bundle::fromBytes(answer.Body(), key, &error);
    if (!bundle) {
        // An answer that is not a bundle counts as a failed download.
        engine::logWarning(std::string(kind.task) + ": " + error);
        if (kind.popup) ShowSharedPopup("error", "네트워크가 원할하지 않습니다.");
        m_failed.push_back(kind.label);
        Finished();
        co_return;
    }
    // Field and map are filled before the slider moves, since the step to 100 can start the
    // restore, which should find the bundle held.
    this->*kind.field = bundle;
    engine::logInfo(key + " download");
    values[key] = bundle;
    Loading_progress->setValue(Loading_progress->value() + kStep);
    Finished();
}

void Resource_Down::Finished() {
    // With four started and one failed, the first three calls return here and the fourth goes on.
    // Without failures every call returns, as the slider's listener has already ended the loading.
    if (++m_finished < m_started || m_failed.empty()) return;
    // Not everything arrived: say what is missing and let the episode play with the rest.
    std::string text = "불러오지 못한 리소스: ";
    for (std::size_t i = 0; i < m_failed.size(); ++i) text += (i ? ", " : "") + m_failed[i];
    engine::logWarning("Resource_Down: " + text);
    resourceNoteText->text = text;
    resourceNote->setShown(true);
    callLater(kNoteSeconds, [this] { resourceNote->setShown(false); });
    ValueChangeCheck();
}

void Resource_Down::ValueChangeCheck() {
    if (!StoryManager::isload) {
        ShowLoading(false);
        return;
    }
    LoadSet();
    // The panel stays up for another 1.5 seconds to cover the restore.
    callLater(1.5, [this] { HideLoading(); });
}

void Resource_Down::HideLoading() { ShowLoading(false); }

void Resource_Down::LoadSet() { CallSceneOperation("GetScript", "LoadSet"); }

void Resource_Down::ShowLoading(bool shown) {
    LoadingUI->setShown(shown);
    if (loadingBox) loadingBox->setShown(shown);
}

} // namespace game
