// Registration of the character controllers and the by-letter entry points.
#include "game/characters/Characters.h"

#include "game/characters/Costume.h"
#include "game/characters/Letters.h"
#include "game/characters/Motion.h"

namespace game {

void RegisterCharacterControllers(engine::scene::ControllerRegistry& registry) {
    // The letter arrives as a template argument because it selects the controller types at compile
    // time; 'A' registers A_CostumeLastUpdate, InitCostume_A and A_MotionPlayer.
    ForEachLetter([&]<char L>() {
        const std::string letter(1, L);
        registry.add<CostumeLastUpdate<L>>(letter + "_CostumeLastUpdate");
        registry.add<InitCostume<L>>("InitCostume_" + letter);
        registry.add<MotionPlayer<L>>(letter + "_MotionPlayer");
    });
    registry.add<W_MotionPlayer>("W_MotionPlayer");
    registry.add<RenderLastUpdate>("RenderLastUpdate");
    registry.add<LookTarget>("LookTarget");
}

bool ApplyCostumeCommand(std::string_view letter, std::string_view id, const std::string& whole) {
    StageCostume* costume = StageCostumeOf(letter);
    if (!costume) return false;
    // For "A" and "3", whole is "A_3" and the parameter worn becomes "A_3_p". Id "1" never reaches
    // ChangeCostume, so no "A_1_p" is looked up.
    if (id == "1") costume->OriginCostume(whole);
    else costume->ChangeCostume(whole);
    return true;
}

bool ShowRoomOutfit(std::string_view number) {
    const char letter = LetterOfNumber(number);
    // A zero letter means the number belongs to no character. The view covers exactly one char of
    // a local without a terminator, so it must not be kept.
    StageCostume* costume = letter ? StageCostumeOf(std::string_view(&letter, 1)) : nullptr;
    if (!costume) return false;
    costume->ViewrSetting(std::string(number));
    return true;
}

} // namespace game
