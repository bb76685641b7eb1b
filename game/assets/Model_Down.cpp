/*
 * Drives one loading phase from addresses to placed models. created() builds the addresses and
 * finds the nodes; started() either reuses bundles from `live` or starts two downloads. Each
 * success moves the slider by 10, and reaching 20 starts the placement; Finished() starts it when
 * a download failed. The placement task adds the models, waits a frame and half a second, then
 * calls HideLoading().
 */
#include "game/assets/Model_Down.h"

#include "engine/core/Log.h"
#include "engine/model2d/BundleAssets.h"
#include "engine/scene/SceneManager.h"
#include "game/assets/ModelBundleTable.h"
#include "game/assets/ModelPlacement.h"
#include "game/assets/Resource_Down.h"
#include "game/assets/SceneCalls.h"
#include "game/server/Request.h"
#include "game/server/Settings.h"
#include "game/startup/InitManager.h"
#include "game/story/progress/StoryManager.h"

namespace game {

using engine::scene::Node;
using engine::scene::SceneManager;
using engine::scene::Slider;

namespace {

// Places the letter's template from this loader's own model bundle; null (logged) without one.
Node* PlaceFrom(const Model_Down::BundlePtr& bundle, char letter, Node& parent, Placement p) {
    std::string l(1, letter);
    if (!bundle) {
        engine::logWarning("Model_Down: no bundle for " + l + "; not placed");
        return nullptr;
    }
    // The template is parsed anew on each call; Model_Down_New's template cache is not used here.
    std::string error;
    auto t = engine::model2d::loadTemplate(*bundle, l, &error);
    if (!t) {
        engine::logWarning("Model_Down: " + error);
        return nullptr;
    }
    return &InstanceModel(letter, std::move(t), parent, p, false);
}

} // namespace

void Model_Down::describe(engine::scene::Operations<Model_Down>& ops) {
    ops.add("HideLoading", &Model_Down::HideLoading);
}

// Returns the address of this instance's own field, so callers can assign through it: "b_motion"
// is index 3, giving `b_motion_bundle`. Callers looping over kModelBundleNames can skip the null
// test.
Model_Down::BundlePtr* Model_Down::BundleField(std::string_view name) {
    int i = ModelBundleIndex(name);
    return i < 0 ? nullptr : &(this->*ModelBundleFields<Model_Down>()[std::size_t(i)]);
}

std::string* Model_Down::UrlField(std::string_view name) {
    int i = ModelBundleIndex(name);
    return i < 0 ? nullptr : &(this->*ModelUrlFields<Model_Down>()[std::size_t(i)]);
}

void Model_Down::created() {
    if (InitManager::assetUrl.empty()) InitManager::assetUrl = Settings::current().asset_base;
    assetsFolder = InitManager::isAdmin ? "assets_test" : "assets";
    // Nothing is put between the base address and the folder, so the base has to end with its own
    // slash.
    for (std::string_view name : kModelBundleNames)
        *UrlField(name) = InitManager::assetUrl + assetsFolder + "/live2d/" + std::string(name);
    LoadingUI = findNode("lodintUI2");
    if (!LoadingUI) LoadingUI = &nodeNamed("LoadingUI");
    Loading_progress = &widget<Slider>("Loading_progress");
    Slider_Obj = &nodeNamed("Slider_Obj");
    ModelPos = &nodeNamed("ModelPos");
    PreviewPos = findNode("PreviewPos");
    LoadingUI->setShown(true);
    if (SceneManager::current().sceneName() == "MyMaid") Slider_Obj->setShown(true);
    Loading_progress->minValue = 0;
    Loading_progress->maxValue = 100;
    Loading_progress->setValueWithoutNotify(0);
}

void Model_Down::started() {
    bool any = false;
    for (std::string_view name : kModelBundleNames) {
        // `live` compares with std::less<>, so a string_view is looked up without building a
        // string.
        auto it = live.find(name);
        *BundleField(name) = it == live.end() ? nullptr : it->second;
        any = any || *BundleField(name);
    }
    // One bundle found in `live` is enough to go straight to placing, without any download.
    if (any) {
        ValueChangeCheck();
        return;
    }
    startTask(A_Download());
    startTask(A_MotionDownload());
    Loading_progress->onValueChanged.listen([this](const std::string&) {
        // The exact comparison holds because 0 + 10 + 10 is exact in float; after a single success
        // the value is 10 and nothing starts.
        if (Loading_progress->value() == kBoth) ValueChangeCheck();
    });
}

engine::Task Model_Down::A_Download() { return Fetch(A_Url, "a", &Model_Down::a_bundle); }
engine::Task Model_Down::A_MotionDownload() { return Fetch(A_Motion_Url, "a_motion", &Model_Down::a_motion_bundle); }

// `url` and `key` are taken by value because the coroutine goes on after its caller has returned,
// when references could dangle.
engine::Task Model_Down::Fetch(std::string url, std::string key, BundlePtr Model_Down::*into) {
    engine::net::HttpResponse response = co_await FetchUrl(url, AnswerKind::Bundle);
    ServerAnswer answer(std::move(response));
    if (answer.Failed("Model_Down " + key, FailureEffect::ErrorPopup)) {
        Finished();
        co_return;
    }
    std::string error;
    BundlePtr bundle = engine::bundle::Bundle::fromBytes(answer.Body(), key, &error);
    if (!bundle) {
        engine::logWarning("Model_Down " + key + ": " + error);
        ShowSharedPopup("error", "네트워크가 원할하지 않습니다.");
        Finished();
        co_return;
    }
    // The field must be set before the slider moves: the second step to 20 starts the placement,
    // which reads these fields. The copy in `live` serves later instances.
    this->*into = bundle;
    live[key] = bundle;
    Loading_progress->setValue(Loading_progress->value() + kStep);
    Finished();
}

// Each way out of Fetch calls this once, so a count of 2 means both downloads have ended. With one
// failure the slider stands at 10, below 20, and placing starts here; with two successes the
// slider's listener does it.
void Model_Down::Finished() {
    // After a failure the placement goes on with what arrived, so the scene is not left loading.
    if (++m_finished == 2 && Loading_progress->value() < kBoth) ValueChangeCheck();
}

// Reached from started(), the slider's listener and Finished(); `m_placing` lets only the first
// call start a placement, as a second would add the models twice.
void Model_Down::ValueChangeCheck() {
    if (m_placing) return;
    m_placing = true;
    if (SceneManager::current().sceneName() == "MyMaid") startTask(Instantiate_Model_MyMaid());
    else startTask(Instantiate_Model_Story());
}

engine::Task Model_Down::Instantiate_Model_Story() {
    // A stands at its own position here, y 0.1 instead of the table's -0.61. Without a usable
    // bundle the list stays empty and loading still ends.
    if (Node* m = PlaceFrom(a_bundle, 'A', *ModelPos, Placement{0, 0.1f, 6})) ModelBundle.push_back(m);
    co_await engine::nextFrame();
    co_await engine::waitSeconds(0.5);
    HideLoading();
}

engine::Task Model_Down::Instantiate_Model_MyMaid() {
    // Only A's bundle is ever fetched by this loader; B … E are placed when held.
    BundlePtr* bundles[] = {&a_bundle, &b_bundle, &c_bundle, &d_bundle, &e_bundle};
    for (std::size_t i = 0; i < std::size(bundles); ++i) {
        char letter = kLetters[i];
        Node* m = PlaceFrom(*bundles[i], letter, *ModelPos, PlacementOf(Stage::Room, letter));
        // Only placed models are listed, so an index here is not a letter's slot: with just A and
        // C held, C is at index 1.
        if (m) Maids.push_back(m);
    }
    co_await engine::nextFrame();
    co_await engine::waitSeconds(0.5);
    HideLoading();
}

// Ends loading by scene. With a restore pending, the story models are left as they are and LoadSet
// is called; otherwise the placed models are hidden. The panel goes in every case.
void Model_Down::HideLoading() {
    const std::string& scene = SceneManager::current().sceneName();
    if (scene == "Story") {
        if (StoryManager::isload) {
            CallSceneOperation("GetScript", "LoadSet");
            callLater(1.5, [this] { foo(); });
        } else {
            for (Node* m : ModelBundle) m->setShown(false);
        }
    } else if (scene == "MyMaid") {
        for (Node* m : Maids) m->setShown(false);
        // Called after the hiding loop, so a model shown by this call is not hidden again.
        CallSceneOperation("SelectMaid", "SelectCharacter", "0");
        Slider_Obj->setShown(false);
    } else {
        for (Node* m : ModelBundle) m->setShown(false);
    }
    LoadingUI->setShown(false);
}

void Model_Down::foo() {
    if (Resource_Down::ins) Resource_Down::ins->HideLoading();
}

} // namespace game
