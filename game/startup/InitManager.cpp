// The start-up screen.
#include "game/startup/InitManager.h"

#include "engine/core/Log.h"
#include "engine/device/Device.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/World.h"
#include "game/assets/Model_Down_New.h"
#include "game/server/Endpoints.h"
#include "game/server/NameRule.h"
#include "game/server/Request.h"
#include "game/server/ServerTool.h"
#include "game/settings/PushManager.h"
#include "game/startup/PopupManager.h"

#include <algorithm>

namespace game {

using engine::Task;
using namespace engine::scene;

namespace {

const char* const kNetworkTitle = "네트워크";
const char* const kNetworkText = "네트워크가 원할하지 않습니다.";
const char* const kSignUpTitle = "회원가입";

// Pieces between line feeds, as they are (a carriage return stays part of its piece).
std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> pieces;
    std::size_t begin = 0;
    for (;;) {
        // The text "a\nb\n" gives "a", "b" and a last empty piece; an empty text gives one empty
        // piece, so the result never has zero entries.
        std::size_t end = text.find('\n', begin);
        pieces.push_back(text.substr(begin, end == std::string::npos ? std::string::npos : end - begin));
        if (end == std::string::npos) return pieces;
        begin = end + 1;
    }
}

// The identities of a list answer: data[0]."content", one per line. Nullopt (logged) when the
// request failed or the answer holds no list.
std::optional<std::vector<std::string>> IdentityList(const ServerAnswer& answer, std::string_view task) {
    if (answer.Failed(task)) return std::nullopt;
    auto rows = answer.Rows(task);
    if (!rows) return std::nullopt;
    // No rows at all counts as a failed answer, not as an empty list, so the caller repeats the
    // step. An empty list has to arrive as a row whose "content" is present.
    auto content = rows->empty() ? std::nullopt : rows->front().Text("content");
    if (!content) {
        engine::logWarning(std::string(task) + ": no \"content\" in the first row");
        return std::nullopt;
    }
    return SplitLines(*content);
}

bool Contains(const std::vector<std::string>& list, const std::string& value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

} // namespace

void InitManager::describe(Operations<InitManager>& ops) {
    ops.add("CheckboxToggle", &InitManager::CheckboxToggle);
    ops.add("CheckboxToggle2", &InitManager::CheckboxToggle2);
    ops.add("SubmitBtn", &InitManager::SubmitBtn);
    ops.add("ShowNickPopup", &InitManager::ShowNickPopup);
    ops.add("HideNickPopup", &InitManager::HideNickPopup);
    ops.add("SetNickName", &InitManager::SetNickName);
    ops.add("SubmitBtn2", &InitManager::SubmitBtn2);
    ops.add("ClosePopup", &InitManager::ClosePopup);
    ops.add("StartIntroMovie", &InitManager::StartIntroMovie);
    ops.add("Exit", &InitManager::Exit);
}

// ---- life ---------------------------------------------------------------------------------

void InitManager::created() {
    SignUpBox = &nodeNamed("SignUpBox");
    SignUpBox2 = &nodeNamed("SignUpBox2");
    NickPopup = &nodeNamed("NickPopup");
    first = &widget<InputField>("first");
    last = &widget<InputField>("last");
    getName = &widget<Label>("getName");
    Popup = &nodeNamed("Popup");
    popupTitleText = &widget<Label>("popupTitleText");
    popupContentText = &widget<Label>("popupContentText");
    loading = &nodeNamed("loading");
    IntroMovie = &nodeNamed("IntroMovie");
    NetworkPopup = &nodeNamed("NetworkPopup");
    Submit = &widget<Button>("Submit");
    Submit2 = &widget<Button>("Submit2");
    if (Node* v = findNode("VersionText"))
        if (Label* label = v->get<Label>()) label->text = "v" + ServerTool::Version();

    // The model loader reports here when every bundle is in.
    Model_Down_New::modelsReady = [] {
        // The callback is static and may be called when this screen is gone, so it goes through
        // ins instead of capturing this.
        if (!ins) return;
        ins->state2 = true;
        ins->StartIntroMovie();
    };

    // Without a connection none of the start-up requests is sent: the network popup is shown and
    // game time stands still.
    if (!engine::device::Device::current().isReachable()) {
        NetworkPopup->setShown(true);
        World::current().clock().setTimeScale(0);
        return;
    }
    // Two chains run side by side. This one goes through CheckNetwork and GetUser, with
    // UpdateVersion or the sign-up where needed, and ends in state1. The other fetches the
    // testers, lets the model loader go on and ends in state2. The intro waits for both.
    startTask(GetBlackUser());
    startTask(GetTestuid());
}

void InitManager::started() {
    loading->setShown(true);
    SignUpBox->setShown(false);
    SignUpBox2->setShown(false);
    IntroMovie->setShown(false);
}

// ---- start-up -----------------------------------------------------------------------------

Task InitManager::GetBlackUser() {
    Fields query{{"mode", "blackuser"}};
    ServerAnswer answer(co_await ServerGet(Endpoint::GetScriptTest, query));
    auto blocked = IdentityList(answer, "GetBlackUser");
    // The step fails before anything is added to BlackUserArr, so a retry does not enter the same
    // identities twice.
    if (!blocked) co_return StepFailed(Step::BlackUser);
    BlackUserArr.insert(BlackUserArr.end(), blocked->begin(), blocked->end());
    if (Contains(BlackUserArr, ServerTool::GetUID())) {
        engine::logWarning("GetBlackUser: this device is blocked");
        // m_blocked is set first because StepFailed and RetryFailedSteps both check it: from here
        // on no popup offers a retry and no step is started again. Stopping the tasks also ends
        // the other chain if it is still waiting for its answer.
        m_blocked = true;
        m_failed.clear();
        ShowSharedPopup("이용 불가", "이용이 불가한 계정입니다.\n 문의 바랍니다.");
        stopAllTasks();
        co_return;
    }
    // The account steps start only after the block list has been read and does not hold this
    // device.
    startTask(CheckNetwork());
}

Task InitManager::GetTestuid() {
    Fields query{{"mode", "testuid"}};
    ServerAnswer answer(co_await ServerGet(Endpoint::GetScriptTest, query));
    auto testers = IdentityList(answer, "GetTestuid");
    if (!testers) co_return StepFailed(Step::Testuid);
    adminArr = std::move(*testers);
    // isAdmin is settled before the model loader is told to go on, so it already has its final
    // value when ModelReady() runs.
    isAdmin = Contains(adminArr, ServerTool::GetUID());
    if (isAdmin) engine::logInfo("관리자입니다");
    if (Model_Down_New::ins) Model_Down_New::ins->ModelReady();
    else engine::logError("GetTestuid: no model loader in this scene");
}

Task InitManager::CheckNetwork() {
    loading->setShown(true);
    // Only whether the server answers matters here; the content of the answer is not used.
    ServerAnswer answer(co_await engine::net::httpGet(ServerTool::DataURL()));
    if (answer.Failed("CheckNetwork")) {
        engine::logWarning("네크워크가 원할하지 않습니다.");
        // Someone who started the client by hand learns what it needs, not only that it failed.
        engine::logWarning("no game server answers at " + ServerTool::DataURL() +
                           ": start one (./play, or gameserver/play-server.sh), or give --config FILE naming yours "
                           "(app/settings.example.json)");
        co_return StepFailed(Step::Network);
    }
    startTask(GetUser());
}

Task InitManager::GetUser() {
    Fields query{{"uid", ServerTool::GetUID()}, {"service", ServerTool::Service()}};
    ServerAnswer answer(co_await ServerGet(Endpoint::GetUser, query));
    if (answer.Failed("GetUser")) co_return StepFailed(Step::User);
    // "fail" here means there is no account to load, so it leads to the sign-up pages and not to a
    // retry. Failed() above covers a request that did not succeed.
    if (answer.Is("fail")) co_return showSignup();
    auto rows = answer.Rows("GetUser");
    std::optional<std::string> version;
    if (rows && !rows->empty()) version = rows->front().Text("version");
    if (!version) {
        engine::logWarning("GetUser: the account has no version");
        co_return StepFailed(Step::User);
    }
    // Any difference counts, whether the stored version is older or newer. The start-up then
    // continues in UpdateVersion, whose own answer supplies the name.
    if (*version != ServerTool::Version()) {
        startTask(UpdateVersion());
        co_return;
    }
    // An account without a name is treated like a failed request: the popup appears and a retry
    // asks for the account again.
    if (!GetLastName(answer)) StepFailed(Step::User);
}

Task InitManager::UpdateVersion() {
    Fields form;
    form.emplace_back("uid", ServerTool::GetUID());
    form.emplace_back("mode", "updateVersion");
    form.emplace_back("service", ServerTool::Service());
    form.emplace_back("version", ServerTool::Version());
    ServerAnswer answer(co_await ServerPost(Endpoint::GetUser, std::move(form)));
    if (answer.Failed("UpdateVersion")) co_return StepFailed(Step::Version);
    if (answer.Is("fail")) {
        engine::logWarning("UpdateVersion: fail");
        co_return StepFailed(Step::Version);
    }
    // The names are read from the answer to the update, so that answer must carry first_name and
    // last_name too. A retry repeats the update, not GetUser.
    if (!GetLastName(answer)) StepFailed(Step::Version);
}

// The common end of GetUser, UpdateVersion and SignUp. It returns false before changing any member
// when the row or one of the names is missing; otherwise it stores the names and completes the
// account half of the start-up.
bool InitManager::GetLastName(const ServerAnswer& parse) {
    auto rows = parse.Rows("GetLastName");
    if (!rows || rows->empty()) return false;
    auto firstName_ = rows->front().Text("first_name");
    auto lastName_ = rows->front().Text("last_name");
    if (!firstName_ || !lastName_) {
        engine::logWarning("GetLastName: the account has no name");
        return false;
    }
    firstName = *firstName_;
    lastName = *lastName_;
    userName = DisplayName(firstName, lastName);
    engine::logInfo(userName);
    loading->setShown(false);
    // state1 must be set before StartIntroMovie() below, which returns at once without it. If the
    // models are not in yet, that call does nothing and the modelsReady callback makes the one
    // that counts.
    state1 = true;
    PushManager::AccountReady();
    StartIntroMovie();
    SetSubmitPressable(true);
    return true;
}

void InitManager::showSignup() {
    loading->setShown(false);
    SignUpBox->setShown(true);
}

void InitManager::StartIntroMovie() {
    // Called from both chains, in whichever order they finish, so the first call normally returns
    // here. m_movieStarted keeps a further call from starting the intro again.
    if (!state1 || !state2 || m_movieStarted) return;
    m_movieStarted = true;
    IntroMovie->setShown(true);
}

void InitManager::StepFailed(Step step) {
    if (m_blocked) return;
    // Both chains can fail before the player answers the popup. Each step is listed once, and one
    // confirmation retries everything in the list.
    if (std::find(m_failed.begin(), m_failed.end(), step) == m_failed.end()) m_failed.push_back(step);
    PopupManager::Show(kNetworkTitle, kNetworkText, [] {
        if (ins) ins->RetryFailedSteps();
    });
}

void InitManager::RetryFailedSteps() {
    if (m_blocked) return;
    std::vector<Step> steps;
    // The list is emptied before any step restarts, so a step that fails again is recorded for the
    // next popup and does not change the list being walked. With Network and Testuid in it, only
    // CheckNetwork and GetTestuid run again; the block list is not fetched a second time.
    steps.swap(m_failed);
    for (Step step : steps) {
        engine::logInfo("start-up: trying again");
        switch (step) {
        case Step::BlackUser: startTask(GetBlackUser()); break;
        case Step::Testuid: startTask(GetTestuid()); break;
        case Step::Network: startTask(CheckNetwork()); break;
        case Step::User: startTask(GetUser()); break;
        case Step::Version: startTask(UpdateVersion()); break;
        }
    }
}

// ---- sign-up ------------------------------------------------------------------------------

void InitManager::CheckboxToggle() { isCheck = !isCheck; }

void InitManager::CheckboxToggle2() { isCheck2 = !isCheck2; }

void InitManager::SubmitBtn() {
    // Both boxes must be ticked before the second sign-up page opens.
    if (isCheck && isCheck2) SignUpBox2->setShown(true);
    else ShowOwnPopup(kSignUpTitle, "체크박스에 동의를 해주셔야합니다.");
}

void InitManager::ShowNickPopup() { NickPopup->setShown(true); }

void InitManager::HideNickPopup() { NickPopup->setShown(false); }

void InitManager::SetNickName() {
    if (first->text().empty() || last->text().empty()) {
        ShowOwnPopup(kSignUpTitle, "성과 이름 모두 입력해주세요.");
        return;
    }
    if (!IsAcceptedNamePart(first->text()) || !IsAcceptedNamePart(last->text())) {
        ShowOwnPopup(kSignUpTitle, std::string(kNameRuleText));
        return;
    }
    // f and l change only after both parts have passed the checks, so a rejected entry leaves the
    // previously accepted name in place. The label filled below also serves as the signature that
    // SubmitBtn2 looks for.
    f = first->text();
    l = last->text();
    getName->text = DisplayName(f, l);
    NickPopup->setShown(false);
}

void InitManager::SubmitBtn2() {
    // The label is tested, not the input fields: text typed but not confirmed through SetNickName
    // does not count as a signature.
    if (getName->text.empty()) {
        ShowOwnPopup(kSignUpTitle, "서명란에 서명을 해주셔야합니다.");
        return;
    }
    startTask(SignUp(f, l));
}

// The names are taken by value because the coroutine outlives the call, and f and l may be changed
// by another SetNickName while the request is under way.
Task InitManager::SignUp(std::string firstName_, std::string lastName_) {
    // Both buttons are off while the request runs, so a second press cannot send another sign-up.
    // Each way out turns them on again; on success GetLastName does it.
    SetSubmitPressable(false);
    Fields form;
    form.emplace_back("uid", ServerTool::GetUID());
    form.emplace_back("service", ServerTool::Service());
    // The server decides the starting balance; the field stays for servers that read it.
    form.emplace_back("coin", "60");
    form.emplace_back("first_name", firstName_);
    form.emplace_back("last_name", lastName_);
    form.emplace_back("version", ServerTool::Version());
    ServerAnswer answer(co_await ServerPost(Endpoint::Signup, std::move(form)));
    // A refused or failed sign-up leaves the pages as they are and the buttons pressable,
    // so the player can send it again.
    if (answer.Failed("SignUp")) {
        SetSubmitPressable(true);
        co_return ShowOwnPopup(kSignUpTitle, "네트워크가 원할하지 않습니다.\n다시 시도해주세요.");
    }
    // GetLastName is reached only when the answer is not "fail". When it returns true it has
    // already stored the name and moved the start-up on, so success needs no further code here.
    if (answer.Is("fail") || !GetLastName(answer)) {
        engine::logWarning("회원가입 오류");
        SetSubmitPressable(true);
        ShowOwnPopup(kSignUpTitle, "회원가입에 실패했습니다.\n다시 시도해주세요.");
    }
}

void InitManager::ShowOwnPopup(const std::string& title, const std::string& text) {
    popupTitleText->text = title;
    popupContentText->text = text;
    Popup->setShown(true);
}

void InitManager::ClosePopup() { Popup->setShown(false); }

void InitManager::SetSubmitPressable(bool pressable) {
    Submit->interactable = pressable;
    Submit2->interactable = pressable;
}

void InitManager::Exit() { engine::device::Device::current().requestQuit(); }

} // namespace game
