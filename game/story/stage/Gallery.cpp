#include "game/story/stage/Gallery.h"

#include "engine/core/Log.h"
#include "engine/storage/Prefs.h"
#include "game/server/Endpoints.h"
#include "game/server/Request.h"
#include "game/server/ServerTool.h"
#include "game/story/progress/StoryManager.h"

namespace game {

std::string IllustrationKey(std::string_view ch, std::string_view illust) {
    return std::string(ch) + "_" + std::string(illust);
}

engine::Task PostGallery(std::string illust) {
    // The character the illustration was unlocked for is the one sent, even if a story jump
    // changes the story position before the answer arrives.
    const std::string ch = StoryManager::ch;
    Fields form;
    form.emplace_back("mode", "setGallery");
    form.emplace_back("uid", ServerTool::GetUID());
    form.emplace_back("service", ServerTool::Service());
    form.emplace_back("illustration", illust);
    form.emplace_back("ch", ch);
    ServerAnswer answer(co_await ServerPost(Endpoint::SetProceed, std::move(form)));
    if (answer.Failed("PostGallery")) co_return;
    if (!answer.Is("ok")) {
        engine::logWarning("PostGallery: fail (" + illust + ")");
        co_return;
    }
    auto& prefs = engine::storage::Prefs::current();
    prefs.setString(IllustrationKey(ch, illust), "True");
    prefs.save();
}

} // namespace game
