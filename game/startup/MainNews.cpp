// The main screen's news box: banner items from the server, each opening its address, and
// the toggle that keeps the box closed for the rest of the day.
#include "engine/core/Log.h"
#include "engine/device/Device.h"
#include "engine/net/Http.h"
#include "engine/scene/NodeCopy.h"
#include "engine/storage/Prefs.h"
#include "game/server/Endpoints.h"
#include "game/server/Request.h"
#include "game/server/Settings.h"
#include "game/startup/MainManager.h"

#include <cstdio>

namespace game {

using engine::Task;
using namespace engine::scene;

namespace {

// "MM" and "dd" of the local date.
std::pair<std::string, std::string> MonthAndDay(std::time_t when) {
    std::tm local{};
    localtime_r(&when, &local);
    char month[8], day[8];
    std::snprintf(month, sizeof month, "%02d", local.tm_mon + 1);
    std::snprintf(day, sizeof day, "%02d", local.tm_mday);
    return {std::string(month), std::string(day)};
}

std::time_t Today() { return MainManager::dateOverride ? MainManager::dateOverride : std::time(nullptr); }

} // namespace

void MainManager::DescribeNews(Operations<MainManager>& ops) {
    ops.add("ShowNewsPopup", &MainManager::ShowNewsPopup);
    ops.add("DayOffCheck", &MainManager::DayOffCheck);
    ops.add("HideNewsBox", &MainManager::HideNewsBox);
    ops.add("Get_News", &MainManager::Get_News);
    ops.add("ClickBanner", &MainManager::ClickBanner);
}

void MainManager::BindNews() {
    NewsBox = &nodeNamed("NewsBox");
    ItemPos = &nodeNamed("ItemPos");
    ItemObj = &nodeNamed("ItemObj");
    DayOffToggle = &widget<Toggle>("DayOffToggle");
    ItemObj->setShown(false);
    NewsBox->setShown(false);
}

void MainManager::ShowNewsPopup() {
    // The toggle shows what is stored; dayoff follows the toggle (DayOffCheck on its change).
    bool on = engine::storage::Prefs::current().getString("dayoff") == "on";
    DayOffToggle->setIsOn(on);
    dayoff = DayOffToggle->isOn();
    NewsBox->setShown(true);
}

// Each change of the toggle. Its state is read rather than flipped, so a change that did not
// come from a press (ShowNewsPopup setting it) cannot leave the two apart.
void MainManager::DayOffCheck() { dayoff = DayOffToggle->isOn(); }

void MainManager::HideNewsBox() {
    auto& prefs = engine::storage::Prefs::current();
    if (dayoff) {
        auto [month, day] = MonthAndDay(Today());
        prefs.setString("dayoff", "on");
        prefs.setString("dayoffM", month);
        prefs.setString("dayoffD", day);
    } else {
        prefs.setString("dayoff", "off");
    }
    NewsBox->setShown(false);
}

bool MainManager::DayOffToday() const {
    auto& prefs = engine::storage::Prefs::current();
    auto [month, day] = MonthAndDay(Today());
    return prefs.getString("dayoff") == "on" && prefs.getString("dayoffM") == month &&
           prefs.getString("dayoffD") == day;
}

void MainManager::ClearItems(Node& container, std::vector<engine::TaskId>& pictureTasks) {
    // A picture still on its way must not land on the item that replaces its own.
    for (engine::TaskId id : pictureTasks) stopTask(id);
    pictureTasks.clear();
    while (!container.children().empty()) container.children().back()->detach();
}

void MainManager::Get_News(const std::string& mode) {
    // A second request starts the list over instead of adding to it.
    if (m_newsTask) stopTask(m_newsTask);
    m_newsTask = startTask(NewsRequest(mode));
}

Task MainManager::NewsRequest(std::string mode) {
    ClearItems(*ItemPos, m_bannerTasks);
    Fields query;
    query.emplace_back("mode", mode);
    ServerAnswer answer(co_await ServerGet(Endpoint::GetScriptTest, query));
    m_newsTask = 0;
    if (answer.Failed("Get_News")) co_return;
    engine::logInfo("Get_News: " + answer.Body().substr(0, 400));
    if (answer.Is("없다")) {
        NewsBox->setShown(false);
        co_return;
    }
    auto rows = answer.Rows("Get_News");
    if (!rows) co_return;
    float y = 0;
    for (const AnswerRow& row : *rows) {
        auto note = row.Text("note");
        auto content = row.Text("content");
        // A row without them ends the list there; the items before it stay.
        if (!note || !content) {
            engine::logWarning("Get_News: a news row without \"note\" or \"content\"");
            break;
        }
        Node& item = ItemPos->addChild(copyNode(*ItemObj));
        item.name = "ItemObj" + std::to_string(ItemPos->children().size() - 1);
        item.setShown(true);
        item.rect.scale = Vec2{1, 1};
        item.rect.position.y += y;
        y += item.rect.size.y + 20;
        if (!item.get<Button>()) item.add<Button>();
        item.get<Button>()->onClick.listen([this, url = *content](const std::string&) { ClickBanner(url); });
        m_bannerTasks.push_back(startTask(SetBanner(*note, item.name)));
    }
    if (!ItemPos->children().empty() && !DayOffToday()) ShowNewsPopup();
}

Task MainManager::SetBanner(std::string param, std::string item) {
    // The file name stays one segment under the banner base.
    std::string url = Settings::current().banner_base + engine::net::percentEncode(param);
    // One task, not a task awaiting another: stopping it must stop the download too.
    return SetItemPicture(url, *ItemPos, item, "SetBanner");
}

// A downloaded picture onto a list item, if the item is still there; "fail" or a failure
// leaves it without one.
Task MainManager::SetItemPicture(std::string url, Node& container, std::string item, std::string task) {
    auto response = co_await FetchUrl(url);
    auto sprite = PictureFromAnswer(response, url, task);
    Node* entry = container.child(item);
    if (!sprite || !entry) co_return;
    if (auto* image = entry->get<Image>()) image->sprite = sprite;
    else entry->add<Image>().sprite = sprite;
}

void MainManager::ClickBanner(const std::string& url) {
    if (!engine::device::Device::current().openUrl(url)) engine::logWarning("ClickBanner: cannot open " + url);
}

} // namespace game
