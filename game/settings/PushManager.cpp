// Push registration and the forced-update check.
#include "game/settings/PushManager.h"

#include "engine/core/Log.h"
#include "engine/device/Device.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/World.h"
#include "game/server/Endpoints.h"
#include "game/server/Request.h"
#include "game/server/ServerTool.h"
#include "game/server/Settings.h"
#include "game/startup/InitManager.h"

#include <algorithm>
#include <cctype>

namespace game {

using engine::Task;
using namespace engine::scene;
namespace device = engine::device;

namespace {

// The parts stay text and are compared by length and then by characters, so no number conversion
// is needed. A parsed Version has at least one part, which CompareVersions relies on when it reads
// parts[0].
struct Version {
    std::vector<std::string> parts; // digits only, leading zeros dropped
};

std::optional<Version> ParseVersion(const std::string& text) {
    Version v;
    std::string part;
    // Runs one step past the end so that the last part is closed by the same branch as a point.
    // "1.2" gives "1" and "2"; an empty text, "1." and "1..2" are refused for their empty part.
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == '.') {
            if (part.empty() || part.size() > 18) return std::nullopt;
            // "007" becomes "7". For "000" the search finds nothing, and the minimum with size - 1
            // keeps one zero, so a part is never emptied.
            part.erase(0, std::min(part.find_first_not_of('0'), part.size() - 1));
            v.parts.push_back(part);
            part.clear();
        } else if (std::isdigit(static_cast<unsigned char>(text[i]))) {
            part += text[i];
        } else {
            return std::nullopt;
        }
    }
    return v;
}

// Whole numbers in decimal text without leading zeros.
int CompareWhole(const std::string& a, const std::string& b) {
    // Without leading zeros the longer number is the larger one, as 10 against 9. At equal length,
    // character order is number order.
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    return a < b ? -1 : a > b ? 1 : 0;
}

} // namespace

std::optional<int> PushManager::CompareVersions(const std::string& app, const std::string& required) {
    auto a = ParseVersion(app), b = ParseVersion(required);
    if (!a || !b) return std::nullopt;
    // A single longer version moves both to the part-by-part rule: 1.10 is below 1.9 here, but
    // above 1.9.0 further down.
    if (a->parts.size() <= 2 && b->parts.size() <= 2) {
        // Decimal numbers: 1.10 is below 1.9.
        if (int c = CompareWhole(a->parts[0], b->parts[0])) return c;
        // The fraction comes from the original text because ParseVersion drops leading zeros,
        // which count here: 1.05 would turn into 1.5.
        std::string fa = a->parts.size() > 1 ? app.substr(app.find('.') + 1) : "";
        std::string fb = b->parts.size() > 1 ? required.substr(required.find('.') + 1) : "";
        // Padding on the right makes text order the order of the fractions: for 1.9 and 1.10, "90"
        // is above "10", and 1.5 equals 1.50.
        std::size_t n = std::max(fa.size(), fb.size());
        fa.resize(n, '0');
        fb.resize(n, '0');
        return fa < fb ? -1 : fa > fb ? 1 : 0;
    }
    // Versions with more than one point: each part a whole number, missing parts 0.
    std::size_t n = std::max(a->parts.size(), b->parts.size());
    a->parts.resize(n, "0");
    b->parts.resize(n, "0");
    for (std::size_t i = 0; i < n; ++i)
        if (int c = CompareWhole(a->parts[i], b->parts[i])) return c;
    return 0;
}

void PushManager::describe(Operations<PushManager>& ops) { ops.add("OnMacket", &PushManager::OnMacket); }

void PushManager::created() {
    popup = &nodeNamed("UpdatePopup");
    UpdatePopupText = &widget<Label>("UpdatePopupText");
    // The popup has to be found and hidden before InitAPI starts, because FreezeForUpdate may show
    // it when the answer arrives.
    popup->setShown(false);
    startTask(InitAPI());
}

// Only a clear "older" stops the game. A failed request, an answer that is not an object, or a
// version that cannot be compared lets it go on.
Task PushManager::InitAPI() {
    ServerAnswer answer(co_await FetchUrl(Settings::current().push_init_url));
    if (answer.Failed("InitAPI")) co_return;
    engine::logInfo("InitAPI: " + answer.Trimmed());
    const nlohmann::json* parsed = answer.Json("InitAPI");
    if (!parsed || !parsed->is_object()) co_return;
    // Kept beyond this task: OnMacket reads the store address from it when the popup's button is
    // pressed.
    json = *parsed;
    std::string required;
    // The version may come as text or as a number; 1.2 is dumped as "1.2". When the key is absent,
    // required stays empty and CompareVersions gives nothing.
    if (auto it = json.find("update"); it != json.end() && (it->is_string() || it->is_number()))
        required = it->is_string() ? it->get<std::string>() : it->dump();
    std::optional<int> order = CompareVersions(ServerTool::Version(), required);
    if (!order) {
        engine::logWarning("InitAPI: cannot compare the app version " + ServerTool::Version() + " with \"" + required +
                           "\"; the game goes on");
        co_return;
    }
    if (*order < 0) FreezeForUpdate();
}

void PushManager::FreezeForUpdate() {
    engine::logInfo("InitAPI: this version must be updated");
    // Start-up is stopped as well as the clock, so that its tasks do not carry on behind the
    // popup. There may be no InitManager at this point.
    if (InitManager::ins) InitManager::ins->stopAllTasks();
    World::current().clock().setTimeScale(0);
    popup->setShown(true);
}

void PushManager::OnMacket() {
    std::string store;
    if (auto it = json.find("A_app"); it != json.end() && it->is_string()) store = it->get<std::string>();
    // An empty address is not handed to openUrl. The game quits only after the store has opened;
    // otherwise the popup stays and its text shows the address.
    if (store.empty() || !engine::device::Device::current().openUrl(store)) {
        // The player can still go to the store by hand.
        engine::logError("OnMacket: cannot open the store address \"" + store + "\"");
        UpdatePopupText->text = store.empty() ? "스토어 주소가 없습니다." : store;
        return;
    }
    engine::device::Device::current().requestQuit();
}

// ---- push ---------------------------------------------------------------------------------

void PushManager::started() {
    device::PushClient* client = device::PushClient::currentOrNull();
    if (!client) {
        engine::logWarning("push: this platform has no push client");
        return;
    }
    m_subscription = client->subscribe([this](const std::string& token) { OnTokenReceived(token); },
                                       [this](const device::PushMessage& m) { OnMessageReceived(m); });
    // Answers at once on the desktop; a later answer would find the subscription's owner alive,
    // as the persistent node lives for the whole run.
    client->checkDependencies([](device::PushDependency status) {
        if (status != device::PushDependency::Available)
            engine::logError(std::string("push: dependencies not available: ") + device::toString(status));
    });
}

void PushManager::OnTokenReceived(const std::string& token) {
    // The token is masked so that the log does not hold it in full.
    engine::logInfo("push token received: " + engine::maskSecret(token));
    startTask(UpdatePushToken(token));
}

void PushManager::OnMessageReceived(const device::PushMessage& message) {
    engine::logInfo("push message from " + message.from);
    for (const auto& [key, value] : message.data) engine::logInfo("push data " + key + ": " + value);
}

// Takes the token by value: the task outlives its caller's string, and AccountReady passes
// pendingToken, which may change while the request is on its way.
Task PushManager::UpdatePushToken(std::string tokenValue) {
    // Remembered before the wait, so that the end of the task can tell whether the account became
    // known in the meantime.
    const bool knownWhenSent = accountKnown;
    // A count and not a flag, since requests for several tokens can overlap. While it is above
    // zero, AccountReady starts no request of its own.
    ++m_sending;
    Fields query{
        {"mode", "setToken"}, {"service", ServerTool::Service()}, {"uid", ServerTool::GetUID()}, {"token", tokenValue}};
    ServerAnswer answer(co_await ServerGet(Endpoint::GetUser, query));
    --m_sending;
    if (!answer.Failed("UpdatePushToken") && !answer.Is("fail")) {
        // Another token may have been put aside during the wait; success with this one must not
        // erase it.
        if (pendingToken == tokenValue) pendingToken.clear();
        co_return;
    }
    if (answer.Is("fail")) engine::logWarning("UpdatePushToken: fail (the account may not exist yet)");
    // Reached after a failed request as well as after the answer "fail".
    pendingToken = tokenValue;
    // The account appeared while this request was on its way: send once more.
    if (!knownWhenSent && accountKnown) startTask(UpdatePushToken(tokenValue));
}

void PushManager::AccountReady() {
    // Set even when there is no instance or nothing to send, because UpdatePushToken reads it.
    // With a request under way, the resend is left to the end of that task.
    accountKnown = true;
    if (ins && !ins->m_sending && !pendingToken.empty()) ins->startTask(ins->UpdatePushToken(pendingToken));
}

} // namespace game
