// Attendance: calendar, progress and claims; the server grants the rewards.
#include "game/collection/AttendanceManager.h"

#include "engine/core/Log.h"
#include "engine/scene/NodeCopy.h"
#include "game/server/CoinState.h"
#include "game/server/Endpoints.h"
#include "game/server/Request.h"
#include "game/server/ServerTool.h"
#include "game/server/Settings.h"
#include "game/startup/MainManager.h"

#include <algorithm>
#include <ctime>

namespace game {

using engine::Task;
using namespace engine::scene;

namespace {

// Runs a seven-slot attendance calendar backed by the server. OpenAttendance starts two separate
// requests: Get_Info sets the title, the slot pictures and the click listeners, while
// Get_User_Info places the stamps, decides which days can be pressed and shows the panel. A press
// goes through ClickDay to CompleteAtt, which posts the claim and then runs Get_User_Info again,
// so the screen follows the server's record. m_claiming is the state shared between presses and
// keeps a second claim from starting while one waits.
constexpr const char* kStampName = "stamp";

void NetworkPopup() { ShowSharedPopup("네트워크", "네트워크가 원할하지 않습니다."); }

} // namespace

void AttendanceManager::describe(Operations<AttendanceManager>& ops) {
    ops.add("OpenAttendance", &AttendanceManager::OpenAttendance);
    ops.add("HideAttBox", &AttendanceManager::HideAttBox);
}

// An override outside 1 to 12 falls through to the clock. tm_mon counts from 0, so January is 0 +
// 1 = 1.
int AttendanceManager::DeviceMonth() {
    if (monthOverride >= 1 && monthOverride <= 12) return monthOverride;
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    return tm.tm_mon + 1;
}

void AttendanceManager::created() {
    for (int i = 0; i < kDays; ++i) {
        days[std::size_t(i)] = &widget<Button>("days" + std::to_string(i));
        dayImages[std::size_t(i)] = days[std::size_t(i)]->node().get<Image>();
        // A slot without a picture component gets one here, so GetImg can write to dayImages
        // without a null check.
        if (!dayImages[std::size_t(i)]) dayImages[std::size_t(i)] = &days[std::size_t(i)]->node().add<Image>();
        completePos[std::size_t(i)] = &nodeNamed("completePos" + std::to_string(i));
    }
    AttendanceUI = &nodeNamed("AttendanceUI");
    complete = &nodeNamed("complete");
    title = &widget<Label>("AttendanceUI/title");
    // The template itself stays hidden; Get_User_Info shows each copy it makes.
    complete->setShown(false);
}

// Either request may finish first. They touch different things, listeners and pictures on one
// side, stamps and interactable on the other, so their order does not matter.
void AttendanceManager::OpenAttendance() {
    startTask(Get_Info());
    startTask(Get_User_Info());
}

void AttendanceManager::HideAttBox() { AttendanceUI->setShown(false); }

Task AttendanceManager::Get_Info() {
    Fields query;
    query.emplace_back("mode", "get_info");
    ServerAnswer answer(co_await ServerGet(Endpoint::GetAttendance, query));
    if (answer.Failed("Get_Info", FailureEffect::NetworkPopup)) co_return;

    // Each calendar replaces the slots' claims of the one before.
    for (Button* b : days) b->onClick.clearListeners();
    if (answer.Is("noData")) {
        title->text = "준비중입니다.";
        co_return;
    }
    auto rows = answer.Rows("Get_Info");
    if (!rows || rows->empty()) {
        NetworkPopup();
        co_return;
    }
    auto month = rows->front().Integer("month");
    // A calendar for another month stops here with the listeners already cleared, so pressing a
    // slot claims nothing. In May the title begins with "5월".
    if (!month || *month != DeviceMonth()) {
        title->text = std::to_string(DeviceMonth()) + "월 출석보상 이벤트 종료!";
        co_return;
    }
    title->text = rows->front().Text("title").value_or("");
    if (rows->size() > std::size_t(kDays)) engine::logWarning("Get_Info: more than seven days; the rest are left out");
    for (std::size_t i = 0; i < rows->size() && i < std::size_t(kDays); ++i) {
        const AnswerRow& row = (*rows)[i];
        std::string img = row.Text("img").value_or("");
        auto day = row.Integer("day");
        std::string content = row.Text("content").value_or("");
        std::string type = row.Text("type").value_or("");
        if (!day) {
            engine::logWarning("Get_Info: entry " + std::to_string(i) + " has no day number");
            continue;
        }
        // Rows fill the slots by position, but the claim sends the row's own day number, so i and
        // d need not agree.
        int d = int(*day);
        // The lambda holds copies, because the rows are gone once this task ends and a press comes
        // later.
        days[i]->onClick.listen([this, d, type, content](const std::string&) { ClickDay(d, type, content); });
        if (!img.empty()) startTask(GetImg(img, int(i)));
    }
}

// param is taken by value so that the task owns its text across the download.
Task AttendanceManager::GetImg(std::string param, int i) {
    std::string url = Settings::current().attendance_image_base + engine::net::percentEncode(param);
    auto response = co_await FetchUrl(url);
    if (auto sprite = PictureFromAnswer(response, url, "GetImg")) dayImages[std::size_t(i)]->sprite = sprite;
}

void AttendanceManager::ClearStamps() {
    for (Node* pos : completePos)
        while (Node* stamp = pos->child(kStampName)) stamp->detach();
}

Task AttendanceManager::Get_User_Info() {
    Fields query;
    query.emplace_back("mode", "get_user_info");
    query.emplace_back("uid", ServerTool::GetUID());
    ServerAnswer answer(co_await ServerGet(Endpoint::GetAttendance, query));
    if (answer.Failed("Get_User_Info", FailureEffect::NetworkPopup)) co_return;

    long long claimed = 0;
    // noData means nothing has been claimed yet, so claimed stays 0 and no stamp is placed.
    if (!answer.Is("noData")) {
        auto rows = answer.Rows("Get_User_Info");
        auto n = rows && !rows->empty() ? rows->front().Integer("day") : std::nullopt;
        if (!n) {
            engine::logWarning("Get_User_Info: no claimed count");
            NetworkPopup();
            co_return;
        }
        // The clamp keeps d - 1 inside completePos: an answer of 9 becomes 7, and -1 becomes 0.
        claimed = std::clamp<long long>(*n, 0, kDays);
    }
    // Cleared only after a usable answer, so a failed request leaves the old stamps standing.
    // Without it, each reload would stack another stamp on the same day.
    ClearStamps();
    for (int d = 1; d <= claimed; ++d) {
        Node& stamp = completePos[std::size_t(d - 1)]->addChild(copyNode(*complete));
        stamp.name = kStampName;
        stamp.setShown(true);
        stamp.rect.scale = Vec2{1, 1};
        stamp.rect.position = Vec2{0, 0};
    }
    // With 3 days claimed only day 4 can be pressed; with 7 claimed the due day would be 8, so
    // none can. A noData answer leaves all seven pressable.
    for (int d = 1; d <= kDays; ++d) days[std::size_t(d - 1)]->interactable = answer.Is("noData") || d == claimed + 1;
    AttendanceUI->setShown(true);
}

void AttendanceManager::ClickDay(int day, const std::string& type, const std::string& content) {
    engine::logInfo("ClickDay: " + std::to_string(day) + " " + type + " " + content);
    // The range check protects the array index in CompleteAtt, since day comes from the server's
    // row.
    if (m_claiming || day < 1 || day > kDays) return;
    startTask(CompleteAtt(day, content, type));
}

Task AttendanceManager::CompleteAtt(int day, std::string content, std::string type) {
    m_claiming = true;
    days[std::size_t(day - 1)]->interactable = false;
    Fields form;
    form.emplace_back("mode", "complete");
    form.emplace_back("uid", ServerTool::GetUID());
    form.emplace_back("day", std::to_string(day));
    form.emplace_back("type", type);
    form.emplace_back("content", content);
    ServerAnswer answer(co_await ServerPost(Endpoint::GetAttendance, std::move(form)));
    // Released as soon as the answer is in, before any branch, so a failed claim does not block
    // the next one.
    m_claiming = false;
    if (!answer.Failed("CompleteAtt", FailureEffect::NetworkPopup)) {
        if (answer.Is("fail")) {
            engine::logWarning("CompleteAtt: fail");
            ShowSharedPopup("출석 보상", "출석 보상을 받지 못했습니다. 내일 다시 시도해주세요.");
        } else {
            engine::logInfo("CompleteAtt: ok");
            if (CoinState::ins) CoinState::ins->RefreshCoin();
            if (MainManager::ins) MainManager::ins->RefreshCoin(); // the panel sits over the main screen's balance
        }
    }
    // What the server recorded, whatever the answer: the stamps and the pressable day follow it.
    co_await Get_User_Info();
}

} // namespace game
