#include "game/assets/Instantiate_Model.h"

#include "engine/core/Log.h"
#include "engine/media/audio/Audio.h"
#include "engine/scene/SceneManager.h"
#include "game/assets/ModelPlacement.h"
#include "game/assets/Model_Down_New.h"
#include "game/assets/Resource_Down.h"
#include "game/assets/SceneCalls.h"
#include "game/characters/Costume.h"
#include "game/story/progress/StoryManager.h"

namespace game {

using engine::scene::Node;
using engine::scene::SceneManager;

namespace {

// The node of that name; made under `parentName` (or `fallbackParent`) when the layout lacks it.
Node* EnsureNode(engine::scene::Controller& c, std::string_view name, std::string_view parentName,
                 Node& fallbackParent) {
    if (Node* n = c.findNode(name)) return n;
    Node* parent = parentName.empty() ? nullptr : c.findNode(parentName);
    if (!parent) parent = &fallbackParent;
    engine::logInfo("Instantiate_Model: " + std::string(name) + " made under " + parent->name);
    Node& n = parent->createChild(std::string(name));
    n.rect.anchorMin = {0, 0};
    n.rect.anchorMax = {1, 1};
    n.rect.size = {0, 0};
    return &n;
}

} // namespace

void Instantiate_Model::describe(engine::scene::Operations<Instantiate_Model>& ops) {
    ops.add("HideLoading", &Instantiate_Model::HideLoading);
    ops.add("Instantiate_Model_Story_Preview", &Instantiate_Model::Instantiate_Model_Story_Preview);
}

void Instantiate_Model::created() {
    // The story scene's second loading overlay is this placer's panel.
    LoadingUI = findNode("lodintUI2");
    if (!LoadingUI) LoadingUI = &nodeNamed("LoadingUI");
    // On the story stage the models live in the stage's model container.
    ModelPos = EnsureNode(*this, "ModelPos", "ModelBox", node());
    PreviewPos = EnsureNode(*this, "PreviewPos", "", node());
}

void Instantiate_Model::started() {
    bool anyModel = false;
    for (char letter : kLetters) anyModel = anyModel || Model_Down_New::ModelBundleOf(std::string(1, letter));
    // Without any model bundle there is nothing to prepare: the panel would only hold up the scene.
    if (anyModel) LoadingUI->setShown(true);
    else engine::logWarning("Instantiate_Model: no model bundle is loaded");
    if (SceneManager::current().sceneName() == "MyMaid") startTask(Instantiate_Model_MyQuorvel());
    else startTask(Instantiate_Model_Story());
}

engine::Task Instantiate_Model::Instantiate_Model_Story() {
    // The flow's skip ends the episode at the scene's start and places the preview first.
    const bool previewFirst = !PreviewPos->children().empty();
    std::array<Node*, 7> placed{};
    for (std::size_t i = 0; i < kLetters.size(); ++i) {
        placed[i] = InstanceLoadedModel(kLetters[i], *ModelPos, PlacementOf(Stage::Story, kLetters[i]), false);
        if (placed[i]) ModelBundle.push_back(placed[i]);
    }
    // The controllers' class-wide instance is the one placed last: the preview models must stay
    // the live ones, as the preview menu restarts their motion through it.
    if (previewFirst) Instantiate_Model_Story_Preview();
    // The character whose story this is wears the outfit chosen in the room.
    const std::string& ch = StoryManager::ch;
    if (ch.size() == 1 && ch[0] >= '1' && ch[0] <= '7') {
        std::size_t i = std::size_t(ch[0] - '1');
        StageCostume* costume = placed[i] ? placed[i]->get<StageCostume>() : nullptr;
        if (costume) costume->ViewrSetting(ch);
        else engine::logWarning("Instantiate_Model: no stage costume controller for character " + ch);
    }
    co_await engine::nextFrame();
    PrepareSoundWhileWaiting();
    co_await engine::waitSeconds(0.5);
    HideLoading();
}

engine::Task Instantiate_Model::Instantiate_Model_MyQuorvel() {
    for (std::size_t i = 0; i < kLetters.size(); ++i)
        Maids[i] = InstanceLoadedModel(kLetters[i], *ModelPos, PlacementOf(Stage::Room, kLetters[i]), false);
    co_await engine::nextFrame();
    PrepareSoundWhileWaiting();
    co_await engine::waitSeconds(0.5);
    HideLoading();
}

void Instantiate_Model::Instantiate_Model_Story_Preview() {
    for (const auto& child : PreviewPos->children()) child->destroyLater();
    for (std::size_t i = 0; i < kLetters.size(); ++i) {
        Node* m = InstanceLoadedModel(kLetters[i], *PreviewPos, PlacementOf(Stage::Preview, kLetters[i]), true);
        if (m) m->setShown(false);
        Model_Preview[i] = m;
    }
}

// The sound device opens on a thread while the models are being prepared; the first line's
// sounds, which may come before it is open, start once it is.
void Instantiate_Model::PrepareSoundWhileWaiting() {
    callLater(0, [] {
        if (auto* audio = engine::media::AudioDevice::currentOrNull()) audio->prepare();
    });
}

void Instantiate_Model::HideLoading() {
    const std::string& scene = SceneManager::current().sceneName();
    if (scene == "Story") {
        if (StoryManager::isload && aa) {
            CallSceneOperation("GetScript", "LoadSet");
            callLater(1.5, [this] { foo(); });
        } else if (!StoryManager::isload && !modelsSetByScript) {
            HideAll(ModelBundle);
        }
        // A restore whose bundles are being fetched: the resource loader's LoadSet decides
        // which model shows. Hiding them here would undo it when the bundles came first.
    } else if (scene == "MyMaid") {
        for (Node* m : Maids)
            if (m) m->setShown(false);
        CallSceneOperation("SelectMaid", "SelectCharacter", "0");
    } else {
        HideAll(ModelBundle);
    }
    LoadingUI->setShown(false);
}

void Instantiate_Model::foo() {
    if (Resource_Down::ins) Resource_Down::ins->HideLoading();
    aa = false;
}

Node* Instantiate_Model::StageModel(std::string_view letter) {
    if (!ins) return nullptr;
    for (Node* m : ins->ModelBundle)
        if (m->name == letter) return m;
    return nullptr;
}

void Instantiate_Model::HideAll(const std::vector<Node*>& models) {
    for (Node* m : models) m->setShown(false);
}

} // namespace game
