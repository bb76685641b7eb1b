/*
 * Keeps a start-up copy of each listed static field and writes the copies back on request, so that
 * one process can play several runs from the same beginning. Each list entry pairs a reference to
 * a field with its first value. The list is built once, during static initialisation, and
 * ResetClassWideState then walks it in order. A field that is not listed keeps whatever the last
 * run left in it, unless ForgetAll clears it.
 */
#include "game/ClassWideState.h"

#include "game/assets/Model_Down.h"
#include "game/assets/Model_Down_New.h"
#include "game/assets/Resource_Down.h"
#include "game/collection/AttendanceManager.h"
#include "game/room/SelectMaid.h"
#include "game/server/CoinState.h"
#include "game/settings/PushManager.h"
#include "game/settings/SettingManager.h"
#include "game/startup/InitManager.h"
#include "game/startup/MainManager.h"
#include "game/story/player/GetScript.h"
#include "game/story/player/ReadAloud.h"
#include "game/story/progress/StoryManager.h"

#include <functional>
#include <vector>

namespace game {

namespace {

// One field and the value it held at start-up. Built during static initialisation of this
// file, after the inline fields it copies (each is defined earlier in this translation unit).
class Remembered {
public:
    // Captures the field by reference and its present value by copy: a field that was 1 here and
    // is 4 later goes back to 1. The copy is const inside the lambda, so restoring copies from it
    // and can be repeated. The field must outlive this object, as a static one does.
    template <class T> explicit Remembered(T& field) : m_restore([&field, initial = field] { field = initial; }) {}
    void Restore() const { m_restore(); }

private:
    // Hides the field's type, so that fields of different types fit in one vector.
    std::function<void()> m_restore;
};

const std::vector<Remembered>& AllRemembered() {
    // Built on the first call only, which kRememberedAtStartUp below makes at start-up. Were the
    // first call the one from ResetClassWideState, the values a run had already changed would be
    // remembered as the initial ones. An entry needs a field that can be copied and assigned.
    static const std::vector<Remembered> fields{
        Remembered(InitManager::userName),
        Remembered(InitManager::firstName),
        Remembered(InitManager::lastName),
        Remembered(InitManager::isAdmin),
        Remembered(InitManager::assetUrl),
        Remembered(MainManager::NewStart),
        Remembered(PushManager::pendingToken),
        Remembered(PushManager::accountKnown),
        Remembered(MainManager::Lang),
        Remembered(MainManager::isFree),
        Remembered(MainManager::dateOverride),
        Remembered(CoinState::CurCoin),
        Remembered(StoryManager::story),
        Remembered(StoryManager::ch),
        Remembered(StoryManager::ep),
        Remembered(StoryManager::title),
        Remembered(StoryManager::assetUrl),
        Remembered(StoryManager::previousStory),
        Remembered(StoryManager::previousCh),
        Remembered(StoryManager::previousEp),
        Remembered(StoryManager::previousTitle),
        Remembered(StoryManager::previousAssetUrl),
        Remembered(StoryManager::previousNewStory),
        Remembered(StoryManager::isSkipSkip),
        Remembered(StoryManager::isload),
        Remembered(StoryManager::Choice_Ch_Prologue),
        Remembered(GetScript::touchCount),
        Remembered(GetScript::curPlace),
        Remembered(GetScript::curBg),
        Remembered(GetScript::curSound),
        Remembered(GetScript::curSub),
        Remembered(GetScript::curCh),
        Remembered(GetScript::curClothes),
        Remembered(GetScript::curClothes2),
        Remembered(GetScript::curClothes3),
        Remembered(GetScript::curClothes4),
        Remembered(GetScript::curClothes5),
        Remembered(GetScript::curClothes6),
        Remembered(GetScript::curClothes7),
        Remembered(GetScript::SelectBoxCount),
        Remembered(SettingManager::BackVolume),
        Remembered(SettingManager::EffectVolume),
        Remembered(SettingManager::ScriptSpeed),
        Remembered(SettingManager::paidNameChange),
        Remembered(SettingManager::TextSize),
        Remembered(SettingManager::HighContrast),
        Remembered(SettingManager::ReadAloud),
        Remembered(SettingManager::PlayerVoice),
        Remembered(Resource_Down::values),
        Remembered(Model_Down::live),
        Remembered(Model_Down_New::modelsReady),
        Remembered(AttendanceManager::monthOverride),
        Remembered(SelectMaid::paidNotSaved),
        Remembered(ReadAloud::voices),
        Remembered(ReadAloud::voicesFetched),
    };
    return fields;
}

// Taken at start-up, before any test or scene changes a field.
[[maybe_unused]] const bool kRememberedAtStartUp = !AllRemembered().empty();

} // namespace

void ResetClassWideState() {
    for (const Remembered& r : AllRemembered()) r.Restore();
    Model_Down_New::ForgetAll(); // its bundle fields and the templates parsed from them
}

} // namespace game
