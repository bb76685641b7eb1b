// The motion player families, built-in clips and the look-at target.
#include "game/characters/Motion.h"

#include "engine/core/Log.h"
#include "engine/model2d/BundleAssets.h"
#include "engine/scene/ModelComponent.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/World.h"
#include "engine/storage/Files.h"
#include "game/assets/Model_Down_New.h"

#include <map>

namespace game {

using engine::model2d::MotionClip;
using engine::model2d::MotionController;

// ---- every player ---------------------------------------------------------------------

void MotionPlayerBase::ChangeMotion(const std::string& motionName, const std::string& motionFile) {
    // The request is stored even if the controller is not found yet; a letter's player then starts
    // it from started(), at idle priority. If ClipFor gives null, Animation becomes null and no
    // play request is sent.
    engine::logInfo(motionName + "/" + motionFile);
    Animation = ClipFor(motionName, motionFile);
    PlayMotion();
}

void MotionPlayerBase::PlayMotion() {
    if (_motionController && Animation) Request(MotionController::kPriorityNormal, true);
}

// A node without a model component leaves the controller null, which turns later play requests
// into no-ops.
void MotionPlayerBase::FindController(engine::scene::Node& node) {
    auto* component = node.get<engine::scene::ModelComponent>();
    _motionController = component ? &component->model().motions() : nullptr;
}

void MotionPlayerBase::Request(int priority, bool loop) {
    if (_motionController && Animation) _motionController->play(Animation, priority, loop, 1.0f, 0);
}

// ---- the seven letters ----------------------------------------------------------------

namespace {
// Clips of one letter's motion bundle, parsed on first use; a newly loaded bundle replaces them.
struct LetterClips {
    // Holding the bundle keeps its address from being reused, so the pointer comparison in Clip
    // reliably tells a newly loaded bundle from the cached one.
    std::shared_ptr<engine::bundle::Bundle> bundle;
    std::unique_ptr<engine::model2d::MotionLibrary> library;
};
} // namespace

template <char L> std::shared_ptr<const MotionClip> MotionPlayer<L>::Clip(std::string_view name) {
    // Each letter's instantiation has its own static, shared by all players of that letter. While
    // no bundle is available the cache is left as it is, so the same bundle coming back reuses its
    // parsed clips.
    static LetterClips clips;
    auto bundle = Model_Down_New::MotionBundleOf(std::string(1, L));
    if (!bundle) return nullptr;
    if (bundle != clips.bundle) {
        clips.bundle = bundle;
        clips.library = std::make_unique<engine::model2d::MotionLibrary>(bundle);
    }
    return clips.library->clip(name);
}

template <char L> void MotionPlayer<L>::started() {
    FindController(this->node());
    if (auto* component = this->node().template get<engine::scene::ModelComponent>())
        LookTarget::AttachTo(component->model());
    // Plays whatever Animation holds by now: clip "1" from created(), or the clip of an earlier
    // ChangeMotion. With no clip it does nothing.
    Request(MotionController::kPriorityIdle, true);
}

template <char L>
std::shared_ptr<const MotionClip> MotionPlayer<L>::ClipFor(const std::string&, const std::string& motionFile) {
    // The first argument is ignored because L already fixes the bundle. The result is null when
    // "1" is missing as well.
    if (auto clip = Clip(motionFile)) return clip;
    return Clip("1");
}

// The member definitions above are visible in this source file alone, so each letter has to be
// instantiated here for other code to link against it.
template class MotionPlayer<'A'>;
template class MotionPlayer<'B'>;
template class MotionPlayer<'C'>;
template class MotionPlayer<'D'>;
template class MotionPlayer<'E'>;
template class MotionPlayer<'F'>;
template class MotionPlayer<'G'>;

MotionPlayerBase* MotionPlayerOf(std::string_view letter) {
    return LiveMemberOf<MotionPlayerBase, MotionPlayer>(CharacterLetter(letter));
}

// ---- built-in clips -------------------------------------------------------------------

namespace {
struct BuiltIns {
    std::string folder;
    // The transparent comparator lets find take a string_view without building a string.
    std::map<std::string, std::shared_ptr<const MotionClip>, std::less<>> clips; // null: absent
};
BuiltIns& AllBuiltIns() {
    static BuiltIns b;
    return b;
}

// Plain names joined by "/": no empty, "." or ".." segment and no backslash or colon.
bool PlainPath(std::string_view path) {
    if (path.empty() || path.find_first_of("\\:") != std::string_view::npos) return false;
    std::size_t start = 0;
    // The test is <= so that a trailing slash is caught: for "W/", start reaches 2, the size, and
    // the empty last segment is refused. For "W/1" the segments are "W" and "1", then start is 4
    // and the loop ends.
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        std::string_view segment = path.substr(start, end - start);
        if (segment.empty() || segment == "." || segment == "..") return false;
        start = end + 1;
    }
    return true;
}
} // namespace

void BuiltInMotions::SetFolder(std::string folder) {
    AllBuiltIns().folder = std::move(folder);
    // Cached entries, absent ones included, belong to the previous folder. Players still holding a
    // clip keep it alive through their own shared pointer.
    AllBuiltIns().clips.clear();
}

std::shared_ptr<const MotionClip> BuiltInMotions::Clip(std::string_view path) {
    if (!PlainPath(path)) {
        engine::logWarning("built-in motion refused: " + std::string(path));
        return nullptr;
    }
    BuiltIns& b = AllBuiltIns();
    // A stored null is returned as well, so a missing or malformed file is read, and its error
    // logged, once per folder setting.
    if (auto it = b.clips.find(path); it != b.clips.end()) return it->second;
    std::shared_ptr<const MotionClip> clip;
    if (!b.folder.empty()) {
        if (auto text = engine::storage::readFile(b.folder + "/" + std::string(path) + ".motion.json")) {
            std::string error;
            // The clip is named after the last path segment: "W/1" gives "1", and a path without a
            // slash is used whole.
            std::string name(path.substr(path.rfind('/') == std::string_view::npos ? 0 : path.rfind('/') + 1));
            clip = MotionClip::parse(*text, name, &error);
            if (!clip) engine::logError("built-in motion " + std::string(path) + ": " + error);
        }
    }
    b.clips.emplace(std::string(path), clip);
    return clip;
}

// ---- W --------------------------------------------------------------------------------

void W_MotionPlayer::OnShown() {
    // Every show starts again from "W/1", replacing a clip chosen by an earlier ChangeMotion.
    FindController(node());
    Animation = BuiltInMotions::Clip("W/1");
    Request(MotionController::kPriorityNormal, false);
}

void W_MotionPlayer::started() {
    // The first show comes before the start.
    OnShown();
    // Makes the shown() call that follows skip its work, which would otherwise request the opening
    // clip a second time.
    m_skipShown = true;
    if (auto* component = node().get<engine::scene::ModelComponent>()) LookTarget::AttachTo(component->model());
    Request(MotionController::kPriorityIdle, true);
}

void W_MotionPlayer::shown() {
    if (m_skipShown) { // handled by started()
        m_skipShown = false;
        return;
    }
    OnShown();
}

std::shared_ptr<const MotionClip> W_MotionPlayer::ClipFor(const std::string& motionName,
                                                          const std::string& motionFile) {
    // Here motionName acts as the folder part of the path. An empty one gives a path such as "/1",
    // which Clip refuses because of its empty first segment, so "W/1" plays.
    if (auto clip = BuiltInMotions::Clip(motionName + "/" + motionFile)) return clip;
    return BuiltInMotions::Clip("W/1");
}

// ---- look-at target -------------------------------------------------------------------

Vec3 LookTarget::GetPosition() const {
    auto& input = engine::scene::World::current().input();
    if (!input.pointerHeld()) return {};
    const auto view = engine::scene::SceneManager::current().view();
    const auto p = input.pointerPosition();
    // View pixels (y down from the top) → viewport (0 … 1 from the bottom left), then × 2 − 1.
    const float vx = p.x / view.x, vy = 1.0f - p.y / view.y;
    // In an 800 × 600 view, a pointer at (600, 150) gives vx 0.75 and vy 0.75, hence (0.5, 0.5,
    // -1); the top left corner gives (-1, 1, -1).
    return {vx * 2 - 1, vy * 2 - 1, -1};
}

void LookTarget::AttachTo(engine::model2d::Model& model) {
    // The callback captures nothing and looks up the live target on each call, so a model can be
    // attached before a LookTarget exists and can outlast it.
    model.setLookTarget([]() -> std::optional<engine::model2d::Vec2> {
        if (!LookTarget::ins || !LookTarget::ins->IsActive()) return std::nullopt;
        Vec3 p = LookTarget::ins->GetPosition();
        return engine::model2d::Vec2{p.x, p.y};
    });
}

} // namespace game
