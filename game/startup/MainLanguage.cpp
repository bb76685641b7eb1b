// The story languages on the main screen: the server's list, the stored choice restored from
// the preference "lang", and the player's choice.
#include "engine/core/Log.h"
#include "engine/scene/NodeCopy.h"
#include "engine/storage/Prefs.h"
#include "game/server/Endpoints.h"
#include "game/server/Request.h"
#include "game/startup/MainManager.h"

#include <algorithm>

namespace game {

using engine::Task;
using namespace engine::scene;

namespace {

const Color kChosen{0.5f, 0.5f, 0.5f, 1}; // grey: the language in use
const Color kOther{1, 1, 1, 1};

void Tint(Node& item, const Color& c) { item.color = Color{c.r, c.g, c.b, item.color.a}; }

} // namespace

void MainManager::DescribeLanguages(Operations<MainManager>& ops) {
    ops.add("GetGlobalList", &MainManager::GetGlobalList);
    ops.add("SelectLanguage", &MainManager::SelectLanguage);
    ops.add("OpenLangPanel", &MainManager::OpenLangPanel);
}

void MainManager::BindLanguages() {
    LangPanel = &nodeNamed("LangPanel");
    LangBg = &nodeNamed("LangBg");
    LangPos = &nodeNamed("LangPos");
    langObj = &nodeNamed("langObj");
    langObj->setShown(false);
    LangPanel->setShown(false);
    LangBg->setShown(false);
}

void MainManager::GetGlobalList() {
    if (m_langTask) stopTask(m_langTask);
    m_langTask = startTask(GlobalListRequest());
}

// The language button: the list again, with the choice in use grey.
void MainManager::OpenLangPanel() {
    m_askLanguage = true;
    GetGlobalList();
}

Task MainManager::GlobalListRequest() {
    const bool asked = m_askLanguage;
    m_askLanguage = false;
    ClearItems(*LangPos, m_langTasks);
    ServerAnswer answer(co_await ServerGet(Endpoint::LangInfo));
    m_langTask = 0;
    if (answer.Failed("GetGlobalList")) co_return;
    const nlohmann::json* body = answer.Json("GetGlobalList");
    if (!body || !body->is_object() || !body->contains("lang") || !(*body)["lang"].is_array()) {
        engine::logWarning("GetGlobalList: no language list");
        co_return;
    }
    const std::string stored = engine::storage::Prefs::current().getString("lang");
    // Items fill LangPos row by row.
    const float gap = 24;
    const int columns = std::max(1, int((LangPos->rect.size.x + gap) / (langObj->rect.size.x + gap)));
    for (const nlohmann::json& entry : (*body)["lang"]) {
        AnswerRow row(&entry);
        auto state = row.Text("state");
        auto img = row.Text("img");
        // A row without them ends the list there; the items before it stay.
        if (!state || !img) {
            engine::logWarning("GetGlobalList: a language row without \"state\" or \"img\"");
            break;
        }
        Node& item = LangPos->addChild(copyNode(*langObj));
        item.name = *state;
        item.setShown(true);
        item.rect.scale = Vec2{1, 1};
        const int index = int(LangPos->children().size()) - 1;
        item.rect.position.x += float(index % columns) * (item.rect.size.x + gap);
        item.rect.position.y += float(index / columns) * (item.rect.size.y + gap);
        if (!item.get<Button>()) item.add<Button>();
        item.get<Button>()->onClick.listen([this, s = *state](const std::string&) { SelectLanguage(s); });
        m_langTasks.push_back(startTask(SetLangImg(*img, *state)));
        if (!stored.empty() && stored == *state) {
            Tint(item, kChosen);
            Lang = *state;
        }
    }
    // No choice stored yet, or the language button: the player picks one. The panel opens
    // only over a list it can be closed from (a choice closes it).
    if ((stored.empty() || asked) && !LangPos->children().empty()) {
        LangPanel->setShown(true);
        LangBg->setShown(true);
    }
}

Task MainManager::SetLangImg(std::string param, std::string item) {
    return SetItemPicture(param, *LangPos, item, "SetLangImg");
}

void MainManager::SelectLanguage(const std::string& state) {
    engine::logInfo("SelectLanguage: " + state);
    Lang = state;
    for (const auto& item : LangPos->children()) {
        if (item->name == state) {
            Tint(*item, kChosen);
            engine::storage::Prefs::current().setString("lang", state);
        } else {
            Tint(*item, kOther);
        }
    }
    LangPanel->setShown(false);
    LangBg->setShown(false);
}

} // namespace game
