// The main screen's notice bar: the server's notice, the popup that shows it whole, and the
// FAQ link beside it.
#include "engine/core/Log.h"
#include "engine/device/Device.h"
#include "game/server/Endpoints.h"
#include "game/server/Request.h"
#include "game/server/Settings.h"
#include "game/startup/MainManager.h"

namespace game {

using engine::Task;
using namespace engine::scene;

void MainManager::DescribeNotice(Operations<MainManager>& ops) {
    ops.field("notice", &MainManager::notice);
    ops.add("GetNotice_Ios", &MainManager::GetNotice_Ios);
    ops.add("ShowNoticePopup", &MainManager::ShowNoticePopup);
    ops.add("GoFaq", &MainManager::GoFaq);
}

void MainManager::BindNotice() {
    newsbar = &widget<Label>("newsbar/newsbarText");
    // The bar shows the layout's notice until the server's arrives, and keeps it when none does.
    if (notice.empty()) notice = newsbar->text;
    newsbar->text = notice;
}

void MainManager::GetNotice_Ios() { startTask(GetNotice("getNotice_ios")); }

// GetNotice_Android ("getNotice") and GetNotice_Ios: the first row's "content" goes on the bar.
Task MainManager::GetNotice(std::string mode) {
    const std::string task = mode == "getNotice" ? "GetNotice_Android" : "GetNotice_Ios";
    Fields query;
    query.emplace_back("mode", mode);
    ServerAnswer answer(co_await ServerGet(Endpoint::GetScriptTest, query));
    if (answer.Failed(task)) co_return;
    auto rows = answer.Is("fail") ? std::nullopt : answer.Rows(task);
    auto content = rows && !rows->empty() ? rows->front().Text("content") : std::nullopt;
    if (!content || content->empty()) {
        engine::logWarning(task + ": no notice (" + answer.Trimmed().substr(0, 80) + ")");
        co_return;
    }
    newsbar->text = *content;
}

void MainManager::ShowNoticePopup() { ShowMessage("공지사항", newsbar->text); }

void MainManager::GoFaq() {
    const std::string& faq = Settings::current().faq_url;
    if (!engine::device::Device::current().openUrl(faq)) engine::logWarning("GoFaq: cannot open " + faq);
}

} // namespace game
