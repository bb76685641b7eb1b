// The slideshow: a sync of the unlocked illustrations from the server into the preference
// store, then a cross-fade between two image layers every few seconds.
#include "game/collection/IllustManager.h"

#include "engine/core/Log.h"
#include "engine/scene/World.h"
#include "engine/storage/Prefs.h"
#include "game/server/Endpoints.h"
#include "game/server/Request.h"
#include "game/server/ServerTool.h"
#include "game/story/stage/Gallery.h"

#include <algorithm>

namespace game {

using engine::Task;
using namespace engine::scene;

// Plays a slideshow of the unlocked pictures of one character behind a title image. The layout
// supplies the character and the built-in pictures, with illustNumbers and illustPictures filled
// in step so that one index serves both. Run first syncs unlocks from the server into the
// preferences, then picks the unlocked pictures from there and hands them to ChangeIllust. That
// loop swaps two image layers, fading one out while the other fades in.
void IllustManager::created() {
    mainTitle = &widget<Image>("mainTitle");
    mainIllust[0] = &widget<Image>("mainIllust0");
    mainIllust[1] = &widget<Image>("mainIllust1");
    if (Node* ch = findNode("illustCh"))
        if (auto* l = ch->get<Label>(); l && !Trim(l->text).empty()) illustCh = Trim(l->text);
    if (Node* list = findNode("illustPictures"))
        for (const auto& child : list->children())
            if (auto* im = child->get<Image>(); im && im->sprite) {
                illustNumbers.push_back(child->name);
                illustPictures.push_back(im->sprite);
            }
}

void IllustManager::started() { startTask(Run()); }

Task IllustManager::Run() {
    // Waited for, so that new unlocks are stored before the preferences are read below. If the
    // sync fails it just returns, and unlocks stored earlier still play.
    co_await GetIllust(illustCh);

    for (Image* im : mainIllust) im->node().setShown(false);
    mainTitle->node().setShown(true);
    mainTitle->node().color = Color{1, 1, 1, 1};

    auto& prefs = engine::storage::Prefs::current();
    hasIllust.clear();
    for (std::size_t i = 0; i < illustNumbers.size(); ++i)
        if (prefs.getString(IllustrationKey(illustCh, illustNumbers[i]), "") == "True")
            hasIllust.push_back(illustPictures[i]);

    co_await ChangeIllust();
}

Task IllustManager::GetIllust(std::string SelectedCh) {
    Fields query;
    query.emplace_back("mode", "getGallery");
    query.emplace_back("uid", ServerTool::GetUID());
    query.emplace_back("ch", SelectedCh);
    ServerAnswer answer(co_await ServerGet(Endpoint::GetUser, query));
    if (answer.Failed("IllustManager.GetIllust")) co_return;
    if (answer.Is("noData")) co_return;
    const nlohmann::json* doc =
        answer.Rows("IllustManager.GetIllust") ? answer.Json("IllustManager.GetIllust") : nullptr;
    if (!doc) co_return;
    auto& prefs = engine::storage::Prefs::current();
    for (const auto& id : doc->at("data")) {
        std::string text = id.is_string()           ? id.get<std::string>()
                           : id.is_number_integer() ? std::to_string(id.get<long long>())
                                                    : "";
        // The sync only adds "True" marks; an id absent from the answer keeps the mark it had.
        if (!text.empty()) prefs.setString(IllustrationKey(SelectedCh, text), "True");
    }
    prefs.save();
}

Task IllustManager::ChangeIllust() {
    if (hasIllust.empty()) co_return;
    illustCount = 0;
    layer = 0;
    mainIllust[0]->sprite = hasIllust[0];
    startTask(PlayFadeIn(mainIllust[0]));
    co_await engine::waitSeconds(firstHold);
    startTask(PlayFadeOut(mainTitle));
    // A single picture has nothing to change to, so it stays on layer 0 and the loop is not
    // entered.
    if (hasIllust.size() < 2) co_return;
    for (;;) {
        co_await engine::waitSeconds(interval);
        startTask(PlayFadeOut(mainIllust[std::size_t(layer)]));
        // With three pictures the index runs 0, 1, 2, 0; layer flips between 0 and 1 beside it, so
        // the new picture is not put on the layer that is fading out.
        illustCount = (illustCount + 1) % int(hasIllust.size());
        layer = 1 - layer;
        mainIllust[std::size_t(layer)]->sprite = hasIllust[std::size_t(illustCount)];
        startTask(PlayFadeIn(mainIllust[std::size_t(layer)]));
    }
}

// The part of a fade this frame covers (a fade of no length ends at once).
float IllustManager::Step() const {
    // With animTime 2 a frame of 0.02 s gives 0.01, so a fade takes about 100 frames.
    return animTime > 0 ? float(World::current().clock().deltaTime()) / animTime : 1.0f;
}

// The clamp absorbs the overshoot of the last frame: t = 1.03 still gives end, and t = -0.01 gives
// start.
float IllustManager::AlphaAt(float t) const { return start + (end - start) * std::clamp(t, 0.0f, 1.0f); }

Task IllustManager::PlayFadeIn(Image* fadeImg) {
    Node& n = fadeImg->node();
    n.setShown(true);
    // The clock is a member shared by all fade-ins, so two must not overlap; with the default
    // values a fade takes 2 seconds and changes come 10 apart.
    time = 0;
    n.color.a = AlphaAt(time);
    while (n.color.a < 1 && time < 1) {
        co_await engine::nextFrame();
        time += Step();
        n.color.a = AlphaAt(time);
    }
}

Task IllustManager::PlayFadeOut(Image* fadeImg) {
    Node& n = fadeImg->node();
    n.setShown(true);
    // Runs on its own clock from 1 down to 0, which lets it play beside a fade-in.
    time2 = 1;
    n.color.a = AlphaAt(time2);
    while (n.color.a > 0 && time2 > 0) {
        co_await engine::nextFrame();
        time2 -= Step();
        n.color.a = AlphaAt(time2);
    }
    // Hidden once the fade has ended; the next PlayFadeIn shows the layer again.
    n.setShown(false);
}

} // namespace game
