// The costume families and the render opacity controller.
#include "game/characters/Costume.h"

#include "engine/model2d/BundleAssets.h"

#include "engine/scene/ModelComponent.h"
#include "engine/scene/SceneManager.h"
#include "engine/storage/Prefs.h"

namespace game {

using engine::model2d::Model;
using engine::storage::Prefs;

namespace {

Model* ModelOn(engine::scene::Node& node) {
    auto* component = node.get<engine::scene::ModelComponent>();
    return component ? &component->model() : nullptr;
}

// Index lookups that miss give kNoParameter, and this check absorbs it, so callers can pass a
// lookup result straight on without testing it first.
void SetParameter(Model& model, int parameter, float value) {
    if (parameter != kNoParameter) model.setParameter(parameter, value);
}

// Sets the item with this id, when it is one and the model has it.
void SetParameter(Model& model, const std::string& id, float value) {
    // An empty id, such as a preference that was not set, counts as no item and leaves the model
    // untouched.
    if (!id.empty()) SetParameter(model, model.paramIndex(id), value);
}

} // namespace

// ---- story stage ----------------------------------------------------------------------

StageCostume::StageCostume(char letter) : m_letter(letter), m_baseId(BaseOutfitId(letter)) {}

// Just records the request; ApplyAfterAnimation puts it on the model. "A_3" is stored as "A_3_p".
// The viewer flag is left alone, but the scripted outfit is tested first and so takes precedence
// while both are set.
void StageCostume::ChangeCostume(const std::string& str) {
    ParameterID = str + "_p";
    change = true;
}

// Clears the flags but keeps before_costume, acce and acc2: the next ApplyAfterAnimation needs
// them to know which parameters to switch off.
void StageCostume::OriginCostume(const std::string&) {
    change = false;
    viewer = false;
}

// Takes effect once no scripted outfit is in force, because ApplyAfterAnimation checks change
// before viewer.
void StageCostume::ViewrSetting(const std::string& str) {
    curCh = str;
    viewer = true;
}

bool StageCostume::FindId(const std::string& str) const { return _model && _model->hasParameter(str); }

void StageCostume::FindModel(engine::scene::Node& node) { _model = ModelOn(node); }

// Picks one of three modes in falling precedence: scripted, viewer, plain. The first two write
// their values again on every call, since the clips may have set the same parameters earlier in
// the frame.
void StageCostume::ApplyAfterAnimation() {
    if (!_model) return;
    Model& model = *_model;
    const int base = model.paramIndex(m_baseId);

    if (change) {
        costume = model.paramIndex(ParameterID);
        if (costume == kNoParameter) { // an outfit this model lacks: the base one shows
            // Storing the base id here makes worn come out as 0 below, and later frames find the
            // base outfit directly instead of missing again.
            ParameterID = m_baseId;
            costume = base;
        }
        // The old outfit goes off before the new one goes on. While the same outfit stays on,
        // before_costume equals costume, so it is set to 0 and then back to 1; in the opposite
        // order it would vanish from the second frame.
        SetParameter(model, before_costume, 0);
        // The base parameter is 1 while another outfit is worn and 0 for the base outfit itself.
        // For letter A, "A_3_p" sets both "A_1_p" and "A_3_p" to 1, while "A_1_p" sets that one
        // parameter to 0.
        const float worn = ParameterID != m_baseId ? 1.0f : 0.0f;
        SetParameter(model, base, worn);
        SetParameter(model, costume, worn);
        before_costume = costume;
        return;
    }

    if (viewer) {
        Prefs& prefs = Prefs::current();
        // The preferences are read on every call, so a new choice for curCh shows on the next
        // frame without another ViewrSetting.
        const std::string clothes = prefs.getString("clothes_" + curCh);
        // Only an outfit the model can show replaces the base one.
        if (int outfit = clothes.empty() || clothes == m_baseId ? kNoParameter : model.paramIndex(clothes);
            outfit != kNoParameter) {
            costume = outfit;
            SetParameter(model, base, 1);
            SetParameter(model, costume, 1);
            before_costume = costume;
        }
        if (const std::string hair = prefs.getString("hair_" + curCh); !hair.empty()) {
            // The index is kept so that plain mode can switch the accessory off later; hair uses
            // acc2 and face uses acce.
            acc2 = model.paramIndex(hair);
            SetParameter(model, acc2, 1);
        }
        if (const std::string face = prefs.getString("face_" + curCh); !face.empty()) {
            acce = model.paramIndex(face);
            SetParameter(model, acce, 1);
        }
        return;
    }

    // Plain: switch off once what the last mode wore, then leave the model alone.
    if (before_costume != kNoParameter) {
        // Resetting before_costume below makes this run for a single frame after a mode ends. From
        // then on the clips alone decide these parameters.
        SetParameter(model, base, 0);
        SetParameter(model, before_costume, 0);
        before_costume = kNoParameter;
    }
    SetParameter(model, acc2, 0);
    SetParameter(model, acce, 0);
    acc2 = acce = kNoParameter;
}

StageCostume* StageCostumeOf(std::string_view letter) {
    return LiveMemberOf<StageCostume, CostumeLastUpdate>(CharacterLetter(letter));
}

// ---- room -----------------------------------------------------------------------------

RoomCostume::RoomCostume(char letter) : m_letter(letter), m_baseId(BaseOutfitId(letter)) {}

void RoomCostume::FindModel(engine::scene::Node& node) { _model = ModelOn(node); }

// In any other scene init stays false, so ApplyAfterAnimation returns at once. The number matches
// the preference keys: letter 'C' gives ch "3" and therefore "clothes_3".
void RoomCostume::Start(engine::scene::Node& node) {
    FindModel(node);
    if (engine::scene::SceneManager::current().sceneName() == "MyMaid") {
        init = true;
        ch = NumberOfLetter(m_letter);
    }
}

void RoomCostume::ApplyAfterAnimation() {
    if (!init || !_model) return;
    Model& model = *_model;
    Prefs& prefs = Prefs::current();

    // Switching off comes before switching on, so an item both remembered and worn ends at 1.
    const std::string clothes = prefs.getString("clothes_" + ch);
    SetParameter(model, init_clo, 0);
    SetParameter(model, before_clo, 0);
    // kNoParameter has two causes here, the base outfit being chosen or the model lacking the
    // chosen one, which is why the else branch below tests the string again. For letter B, "B_1_p"
    // sets the base parameter to 0, while a "B_4_p" the model has sets both to 1.
    const int outfit = clothes.empty() || clothes == m_baseId ? kNoParameter : model.paramIndex(clothes);
    if (outfit != kNoParameter) {
        SetParameter(model, m_baseId, 1);
        SetParameter(model, outfit, 1);
    } else if (clothes.empty() || clothes == m_baseId) {
        SetParameter(model, m_baseId, 0);
    } // an outfit the model lacks is skipped: the base one stays as animated

    SetParameter(model, init_hair, 0);
    SetParameter(model, before_hair, 0);
    SetParameter(model, prefs.getString("hair_" + ch), 1);

    SetParameter(model, init_face, 0);
    SetParameter(model, before_face, 0);
    SetParameter(model, prefs.getString("face_" + ch), 1);
}

RoomCostume* RoomCostumeOf(std::string_view letter) {
    return LiveMemberOf<RoomCostume, InitCostume>(CharacterLetter(letter));
}

// ---- render opacity -------------------------------------------------------------------

void RenderLastUpdate::describe(engine::scene::Operations<RenderLastUpdate>& ops) {
    ops.add("ShowLive", &RenderLastUpdate::ShowLive);
    ops.add("HideLive", &RenderLastUpdate::HideLive);
    ops.add("ActiveFalse", &RenderLastUpdate::ActiveFalse);
}

void RenderLastUpdate::started() {
    _renderController = ModelOn(node());
    if (!_renderController) return;
    // Matches the initial show == false at once, without waiting for the first lateUpdate.
    _renderController->setOpacity(0);
    // The handler is stored with the model's motions and holds a raw this. m_alive dies with this
    // controller, so an expired pointer tells the handler to return before touching it.
    std::weak_ptr<int> alive = m_alive;
    _renderController->motions().setEventHandler(
        [this, alive](const engine::model2d::MotionClip&, std::string_view event) {
            if (alive.expired()) return;
            if (event == "ShowLive") ShowLive();
            else if (event == "HideLive") HideLive();
            else if (event == "ActiveFalse") ActiveFalse();
        });
}

// show keeps its value, so if it is still true, the next lateUpdate brings the opacity back to 1.
void RenderLastUpdate::hidden() {
    if (_renderController) _renderController->setOpacity(0);
}

void RenderLastUpdate::lateUpdate() {
    if (_renderController) _renderController->setOpacity(show ? 1.0f : 0.0f);
}

bool RenderLastUpdate::UsedBy(const std::shared_ptr<engine::bundle::Bundle>& motionBundle) {
    if (!motionBundle) return false;
    // Weak pointers let the cache remember an answer without keeping a bundle loaded. A negative
    // answer is stored too, so a bundle without these events is also scanned once.
    static std::vector<std::pair<std::weak_ptr<engine::bundle::Bundle>, bool>> known;
    std::erase_if(known, [](const auto& k) { return k.first.expired(); });
    for (const auto& [bundle, used] : known)
        if (bundle.lock() == motionBundle) return used;
    bool used = false;
    engine::model2d::MotionLibrary clips(motionBundle);
    for (const std::string& clipName : clips.clipNames()) {
        auto clip = clips.clip(clipName);
        if (!clip) continue;
        for (const auto& e : clip->events)
            used = used || e.name == "ShowLive" || e.name == "HideLive" || e.name == "ActiveFalse";
        if (used) break;
    }
    known.emplace_back(motionBundle, used);
    return used;
}

void RenderLastUpdate::ShowLive() { show = true; }
void RenderLastUpdate::HideLive() { show = false; }
void RenderLastUpdate::ActiveFalse() { node().setShown(false); }

} // namespace game
