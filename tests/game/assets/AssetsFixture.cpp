/*
 * Supplies the asset tests with the recorders' method bodies and the JSON scene layouts they load.
 * Each recorder method notes the state of the model stage at the moment a loader calls it, so a
 * test can check what had already happened by then as well as how often it was called. The story
 * layout is joined from a scene name, its own nodes and a block of loader nodes; the other layouts
 * are single literals, apart from the scene name in one of them.
 */
#include "AssetsFixture.h"

#include "engine/scene/World.h"

namespace assets_test {

void RecordingStoryPlayer::LoadSet() {
    // Both vectors grow by one per call, so the same index in calls and placed describes the same
    // call.
    calls.push_back(engine::scene::World::current().clock().time());
    placed.push_back(game::Instantiate_Model::ins ? game::Instantiate_Model::ins->ModelBundle.size() : 0);
}

void RecordingRoom::SelectCharacter(int n) {
    selected.push_back(n);
    bool any = false;
    // With no instance the answer stays false, so false means that no model was shown, not that
    // models existed and were hidden. Slots may be null and are skipped.
    if (game::Instantiate_Model::ins)
        for (auto* m : game::Instantiate_Model::ins->Maids) any = any || (m && m->shownSelf());
    anyModelShown.push_back(any);
}

namespace {

// A run of array elements without the enclosing brackets and without a comma at either end;
// StoryLayout supplies the comma before it and the closing brackets after it.
const char* const kLoaderNodes = R"(
  { "name": "Resource_Down", "stretch": true, "order": 11, "controllers": ["Resource_Down"],
    "children": [
      { "name": "resourceLoading", "shown": false, "children": [
        { "name": "Loading_progress", "slider": { "min": 0, "max": 100, "value": 0, "interactable": false } } ] },
      { "name": "resourceNote", "shown": false, "panel": { "raycast": false }, "children": [
        { "name": "resourceNoteText", "label": { "text": "" } } ] } ] },
  { "name": "Backsound_Load", "audio": { "loop": true }, "controllers": ["Backsound_Load"] },
  { "name": "Effectsound_Load", "audio": { "loop": false }, "controllers": ["Effectsound_Load"] },
  { "name": "Instantiate_Model", "stretch": true, "controllers": ["Instantiate_Model"],
    "children": [ { "name": "PreviewPos", "stretch": true } ] })";

} // namespace

std::string StoryLayout(const std::string& scene) {
    // The name goes into the JSON as it stands, so it must contain nothing that needs escaping.
    return std::string(R"({ "scene": ")") + scene + R"(", "include": ["Persistent"], "nodes": [
  { "name": "BackCanvas", "stretch": true, "children": [ { "name": "ModelBox", "stretch": true } ] },
  { "name": "lodintUI1", "stretch": true, "shown": false, "panel": {} },
  { "name": "lodintUI2", "stretch": true, "shown": false, "panel": {} },
  { "name": "GetScript", "controllers": ["GetScript"] },)" +
           kLoaderNodes + "\n] }";
}

std::string RoomLayout() {
    return R"({ "scene": "MyMaid", "include": ["Persistent"], "nodes": [
  { "name": "ModelPos", "stretch": true },
  { "name": "LoadingUI", "stretch": true, "shown": false, "panel": {} },
  { "name": "SelectMaid", "controllers": ["SelectMaid"] },
  { "name": "Instantiate_Model", "stretch": true, "controllers": ["Instantiate_Model"] } ] })";
}

std::string ModelDownLayout(const std::string& scene) {
    return std::string(R"({ "scene": ")") + scene + R"(", "include": ["Persistent"], "nodes": [
  { "name": "ModelPos", "stretch": true },
  { "name": "LoadingUI", "stretch": true, "shown": false, "panel": {} },
  { "name": "Slider_Obj", "shown": false, "children": [
    { "name": "Loading_progress", "slider": { "min": 0, "max": 100, "value": 0 } } ] },
  { "name": "GetScript", "controllers": ["GetScript"] },
  { "name": "SelectMaid", "controllers": ["SelectMaid"] },
  { "name": "Model_Down", "controllers": ["Model_Down"] } ] })";
}

std::string ModelLoaderLayout() {
    return R"({ "scene": "Boot", "include": ["Persistent"], "nodes": [
  { "name": "LoadingUI", "stretch": true, "shown": false, "panel": {}, "children": [
    { "name": "Loading_progress", "slider": { "min": 0, "max": 98, "value": 0, "interactable": false } } ] },
  { "name": "Model_Down_New", "controllers": ["Model_Down_New"] } ] })";
}

} // namespace assets_test
