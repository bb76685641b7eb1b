#include "game/story/stage/Gallery.h"

#include "engine/core/Json.h"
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

namespace {

// The unlocks the server has not answered yet, kept in the preferences as a JSON list of
// [character, illustration] pairs, so a failed post (or a run that ends first) is not lost.
constexpr const char* kPendingKey = "gallery_pending";

std::vector<std::pair<std::string, std::string>> ReadPending() {
    std::vector<std::pair<std::string, std::string>> out;
    auto doc = engine::parseJson(engine::storage::Prefs::current().getString(kPendingKey, "[]"));
    if (!doc.is_array()) return out;
    for (const auto& e : doc)
        if (e.is_array() && e.size() == 2 && e[0].is_string() && e[1].is_string())
            out.emplace_back(e[0].get<std::string>(), e[1].get<std::string>());
    return out;
}

void WritePending(const std::vector<std::pair<std::string, std::string>>& pending) {
    auto& prefs = engine::storage::Prefs::current();
    if (pending.empty()) {
        prefs.deleteKey(kPendingKey);
        return;
    }
    nlohmann::json doc = nlohmann::json::array();
    for (const auto& [ch, illust] : pending) doc.push_back({ch, illust});
    prefs.setString(kPendingKey, doc.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

void AddPending(const std::string& ch, const std::string& illust) {
    auto pending = ReadPending();
    for (const auto& p : pending)
        if (p.first == ch && p.second == illust) return;
    pending.emplace_back(ch, illust);
    WritePending(pending);
}

void RemovePending(const std::string& ch, const std::string& illust) {
    auto pending = ReadPending();
    std::erase_if(pending, [&](const auto& p) { return p.first == ch && p.second == illust; });
    WritePending(pending);
}

} // namespace

engine::Task PostGallery(std::string illust) {
    // The character the illustration was unlocked for is the one sent, even if a story jump
    // changes the story position before the answer arrives.
    return PostGalleryFor(StoryManager::ch, std::move(illust));
}

engine::Task PostGalleryFor(std::string ch, std::string illust) {
    AddPending(ch, illust);
    Fields form;
    form.emplace_back("mode", "setGallery");
    form.emplace_back("uid", ServerTool::GetUID());
    form.emplace_back("service", ServerTool::Service());
    form.emplace_back("illustration", illust);
    form.emplace_back("ch", ch);
    ServerAnswer answer(co_await ServerPost(Endpoint::SetProceed, std::move(form)));
    // Unanswered: kept for the next scene start.
    if (answer.Failed("PostGallery")) co_return;
    // Answered, either way: not sent again.
    RemovePending(ch, illust);
    auto& prefs = engine::storage::Prefs::current();
    if (!answer.Is("ok")) {
        engine::logWarning("PostGallery: fail (" + illust + ")");
        prefs.save();
        co_return;
    }
    prefs.setString(IllustrationKey(ch, illust), "True");
    prefs.save();
}

std::vector<std::pair<std::string, std::string>> PendingGalleryPosts() { return ReadPending(); }

} // namespace game
