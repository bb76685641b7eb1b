/*
 * Fills the engine's controller registry, tying a name to each of the game's controller classes.
 * RegisterControllers adds the classes named here itself and passes the same registry on to the
 * character and collection code, which add their own. The registry is a single shared instance, so
 * the call has to come before anything looks up one of these controllers by name.
 */
#include "game/Controllers.h"

#include "engine/scene/Controller.h"
#include "game/assets/Instantiate_Model.h"
#include "game/assets/Model_Down.h"
#include "game/assets/Model_Down_New.h"
#include "game/assets/Resource_Down.h"
#include "game/assets/SoundPlayers.h"
#include "game/characters/Characters.h"
#include "game/collection/Collection.h"
#include "game/room/SelectMaid.h"
#include "game/server/CoinState.h"
#include "game/settings/BannerAdManager.h"
#include "game/settings/PushManager.h"
#include "game/settings/ScreenShot.h"
#include "game/settings/SettingManager.h"
#include "game/startup/DontDestroy.h"
#include "game/startup/EndSlide.h"
#include "game/startup/FadeAni.h"
#include "game/startup/InitManager.h"
#include "game/startup/IntroVideo.h"
#include "game/startup/MainManager.h"
#include "game/startup/PopupManager.h"
#include "game/story/player/GetScript.h"
#include "game/story/player/ReadAloud.h"
#include "game/story/progress/Menu.h"
#include "game/story/progress/Menu_InPreview.h"
#include "game/story/progress/StoryManager.h"
#include "game/story/progress/StoryManager_global.h"
#include "game/story/stage/StoryStage.h"

namespace game {

// The strings are separate from the types: renaming a class does not change its string, and
// whatever refers to a controller by name must match the string. A new controller class needs its
// own line here, or one in the two functions called below.
void RegisterControllers() {
    auto& registry = engine::scene::ControllerRegistry::instance();
    registry.add<GetScript>("GetScript");
    registry.add<ReadAloud>("ReadAloud");
    registry.add<SettingManager>("SettingManager");
    registry.add<PopupManager>("PopupManager");
    registry.add<CoinState>("CoinState");
    registry.add<InitManager>("InitManager");
    registry.add<IntroVideo>("IntroVideo");
    registry.add<MainManager>("MainManager");
    registry.add<ComingSoon>("ComingSoon");
    registry.add<FadeAni>("FadeAni");
    registry.add<DontDestroy>("DontDestroy");
    registry.add<EndSlide>("EndSlide");
    registry.add<Resource_Down>("Resource_Down");
    registry.add<Backsound_Load>("Backsound_Load");
    registry.add<Effectsound_Load>("Effectsound_Load");
    registry.add<Model_Down_New>("Model_Down_New");
    registry.add<Instantiate_Model>("Instantiate_Model");
    registry.add<Model_Down>("Model_Down");
    // These classes are not listed here, so a change to the character or collection controllers
    // belongs in these two functions.
    RegisterCharacterControllers(registry);
    RegisterCollectionControllers(registry);
    registry.add<StoryStage>("StoryStage");
    registry.add<StoryManager>("StoryManager");
    registry.add<StoryManager_global>("StoryManager_global");
    registry.add<Menu>("Menu");
    registry.add<Menu_InPreview>("Menu_InPreview");
    registry.add<ScreenShot>("ScreenShot");
    registry.add<PushManager>("PushManager");
    registry.add<BannerAdManager>("BannerAdManager");
    registry.add<SelectMaid>("SelectMaid");
}

} // namespace game
