// The script player: fetching, the interpreter, presentation, skipping, backlog and choices.
#include "game/story/player/GetScript.h"

#include "engine/core/Log.h"
#include "engine/scene/Layout.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/World.h"
#include "engine/storage/Prefs.h"
#include "game/server/Endpoints.h"
#include "game/server/Request.h"
#include "game/settings/SettingManager.h"
#include "game/startup/FadeAni.h"
#include "game/startup/InitManager.h"
#include "game/startup/MainManager.h"
#include "game/startup/PopupManager.h"
#include "game/story/player/ReadAloud.h"
#include "game/story/player/ScriptLine.h"
#include "game/story/progress/StoryManager.h"

#include <algorithm>
#include <climits>

namespace game {

using engine::Task;
using namespace engine::scene;

namespace {

constexpr float kLogEntryHeight = 50;

double Now() { return engine::Scheduler::current().time; }

// Waits until game time reaches `due`; a due time already past costs no frame.
struct UntilTime {
    double due;
    bool await_ready() const noexcept { return Now() >= due; }
    void await_suspend(Task::Handle h) noexcept { engine::waitSeconds(due - Now()).await_suspend(h); }
    void await_resume() noexcept {}
};

// Read-aloud is saying something (the line shown, or the answers).
bool Speaking() { return ReadAloud::ins && ReadAloud::ins->Speaking(); }

Image* FirstImageAtOrBelow(Node& n) {
    Image* found = nullptr;
    n.visit([&](Node& x) {
        if (!found) found = x.get<Image>();
    });
    return found;
}

} // namespace

void GetScript::describe(Operations<GetScript>& ops) {
    ops.add("TouchScript", &GetScript::TouchScript);
    ops.add("GoMain", &GetScript::GoMain);
    ops.add("FastAuto", &GetScript::FastAuto);
    ops.add("Click_AutoBtn", &GetScript::Click_AutoBtn);
    ops.add("SpeedUp", &GetScript::SpeedUp);
    ops.add("AutoSpeedUp", &GetScript::AutoSpeedUp);
    ops.add("CheckSkipEpisode", &GetScript::CheckSkipEpisode);
    ops.add("SkipEpisode", &GetScript::SkipEpisode);
    ops.add("RefreshLog", &GetScript::RefreshLog);
    ops.add("SelectedBtn", &GetScript::SelectedBtn);
    ops.add("ShowLog", &GetScript::ShowLog);
    ops.add("CloseLog", &GetScript::CloseLog);
    ops.add("CloseSkipPopup", &GetScript::CloseSkipPopup);
    ops.add("LoadSet", &GetScript::LoadSet);
    ops.add("IsLoad", &GetScript::IsLoad);
    ops.add("BackEpisode", &GetScript::BackEpisode);
}

std::string* GetScript::ClothesField(std::string_view letter) {
    static const std::array<std::string*, 7> fields{&curClothes,  &curClothes2, &curClothes3, &curClothes4,
                                                    &curClothes5, &curClothes6, &curClothes7};
    if (letter.size() != 1 || letter[0] < 'A' || letter[0] > 'G') return nullptr;
    return fields[std::size_t(letter[0] - 'A')];
}

// ---- life ---------------------------------------------------------------------------------

void GetScript::created() {
    ScriptText = &widget<Label>("ScriptText");
    whoBox = &nodeNamed("whoBox");
    whoText = &widget<Label>("whoText");
    TouchButton = &widget<Button>("TouchButton");
    blinkButton = &nodeNamed("blinkButton");
    EndingCavas = &nodeNamed("EndingCavas");
    endingText = &widget<Label>("endingText");
    speedBtnText = &widget<Label>("speedBtnText");
    autoBtn = &widget<Toggle>("autoBtn");
    autoBtnImage = FirstImageAtOrBelow(autoBtn->node());
    if (!autoBtnImage) autoBtnImage = &autoBtn->node().add<Image>();
    auto_on = SpriteLibrary::get("auto_on");
    auto_off = SpriteLibrary::get("auto_off");
    autoSppeedUI = &nodeNamed("autoSppeedUI");
    skipNoticePopup = &nodeNamed("skipNoticePopup");
    skipWarningPopup = &nodeNamed("skipWarningPopup");
    logText = &widget<Label>("logText");
    logRect = &widget<ScrollView>("logRect");
    logPanel = &nodeNamed("logPanel");
    Progressbar = &widget<Slider>("Progressbar");
    progressBar = &widget<Image>("progressBar");
    progressBox = &nodeNamed("progressBox");
    SelectBox = &nodeNamed("SelectBox");
    for (int k = 0; k < kAnswerButtons; ++k) {
        AnswerBox[std::size_t(k)] = &nodeNamed("AnswerBox" + std::to_string(k));
        Answer[std::size_t(k)] = &widget<Label>("Answer" + std::to_string(k));
    }
    ScriptBox = &nodeNamed("ScriptBox");
    viewSelectbg = &nodeNamed("viewSelectbg");
    placeBox = &nodeNamed("placeBox");
    lodintUI1 = &nodeNamed("lodintUI1");
    lodintUI2 = &nodeNamed("lodintUI2");

    m_look.Capture(*this);
    blinkButton->setShown(false);
    Progressbar->minValue = 0;
    Progressbar->maxValue = 100;
    isSelect = false;

    m_script = InitManager::isAdmin ? Endpoint::GetScriptTest : Endpoint::GetScript;
    m_mode = MainManager::Lang != "ko" ? "get_global" : "";
    m_skippedAtStart = StoryManager::isSkipSkip;
    m_fetch = startTask(GetStory(m_script, StoryManager::story, StoryManager::ch, StoryManager::ep, m_mode));
}

void GetScript::started() {
    skipNoticePopup->setShown(false);
    viewSelectbg->setShown(false);
    placeBox->setShown(false);
    EndingCavas->setShown(false);
    isPrintText = false;
    logText->text.clear();
    m_logHeight = 0;

    auto& prefs = engine::storage::Prefs::current();
    SettingManager::ScriptSpeed = prefs.hasKey("scriptspeed") ? prefs.getString("scriptspeed", "normal") : "normal";
    SettingManager::LoadReadingAids();
    FollowReadingAids();

    if (StoryManager::isSkipSkip) {
        // The episode flow's own skip: it ends the episode before any line has arrived.
        m_flowSkip = true;
        SkipEpisode();
        m_flowSkip = false;
        StoryManager::isSkipSkip = false;
    }
}

void GetScript::update() {
    FollowReadingAids();
    // The speed button names the factor in force, however it was set.
    std::string speed = std::to_string(int(currentSpeed)) + "배속";
    if (speedBtnText->text != speed) speedBtnText->text = speed;
}

void GetScript::FollowReadingAids() {
    if (!m_look.Follow(SettingManager::TextSize, SettingManager::HighContrast)) return;
    m_look.FitText(orignText);
    m_look.LayOutAnswers();
    // The backlog is laid out again at the new size.
    m_logHeight = logText->preferredHeight();
    logText->node().rect.size.y = std::max(logText->node().rect.size.y, m_logHeight);
    logRect->setContentHeight(m_logHeight);
}

// ---- the script ---------------------------------------------------------------------------

Task GetScript::GetStory(std::string script, std::string story, std::string ch, std::string ep, std::string mode) {
    Fields query;
    query.emplace_back("mode", mode);
    query.emplace_back("story", story);
    query.emplace_back("character", ch);
    query.emplace_back("episode", ep);
    ServerAnswer answer(co_await ServerGet(script, query));
    // The flow's skip ends the episode at the scene's start: its script must not play behind
    // the next-episode screen, and a failed fetch is nothing to report.
    if (m_skippedAtStart) co_return;
    if (answer.Failed("GetStory")) {
        ScriptFailed();
        co_return;
    }
    if (answer.Body() == "fail") {
        engine::logWarning("GetStory: " + answer.Body());
        ScriptFailed();
        co_return;
    }
    // The scene's start (backlog emptied, speed read, a pending skip) comes before the script.
    if (!hasStarted()) co_await engine::waitUntil([this] { return hasStarted(); });
    GetContents(answer.Body());
    if (!m_scriptArrived) ScriptFailed();
}

void GetScript::ScriptFailed() {
    // The player is told and may ask again; until a script arrives the episode cannot end
    // as played (a tap on the empty stage does nothing).
    PopupManager::Show("네트워크", "네트워크가 원할하지 않습니다.", [] {
        if (GetScript::ins) GetScript::ins->RetryScript();
    });
}

void GetScript::RetryScript() {
    if (m_scriptArrived || (m_fetch != 0 && engine::Scheduler::current().alive(m_fetch))) return;
    m_fetch = startTask(GetStory(m_script, StoryManager::story, StoryManager::ch, StoryManager::ep, m_mode));
}

void GetScript::GetContents(const std::string& jsonString) {
    if (m_scriptArrived) return; // one script per scene
    engine::net::HttpResponse response;
    response.status = 200;
    response.body = jsonString;
    ServerAnswer answer(std::move(response));
    auto rows = answer.Rows("GetContents");
    if (!rows) return;
    if (rows->empty()) {
        engine::logWarning("GetContents: no rows");
        return;
    }
    const AnswerRow& row = rows->front();
    // A script without content (a row of nulls, say) is a failed answer, not an empty episode.
    if (!row.Has("content") || row.IsNull("content")) {
        engine::logWarning("GetContents: no \"content\"");
        return;
    }
    // Each member is taken in turn; a missing one ends the handling there.
    auto take = [&](const char* member, std::string& into) {
        auto v = row.Text(member);
        if (!v) engine::logWarning(std::string("GetContents: no \"") + member + "\"");
        else into = *v;
        return v.has_value();
    };
    if (!take("story", StoryManager::story) || !take("character", StoryManager::ch) ||
        !take("episode", StoryManager::ep) || !take("title", StoryManager::title))
        return;

    logText->text += "<b>" + StoryManager::title + "</b>";
    m_logHeight = logText->preferredHeightOf(logText->text);
    GrowLog(kLogEntryHeight);
    logRect->setContentHeight(logRect->contentHeight() + kLogEntryHeight);

    std::string content;
    if (!take("content", content)) return;
    for (std::string& line : SplitScript(content)) {
        if (AsksBeforeSkip(line)) isSelect = true;
        tBuf.push_back(std::move(line));
    }
    m_scriptArrived = true;
    Progressbar->maxValue = float(tBuf.size());
    Progressbar->setValueWithoutNotify(Progressbar->value());

    if (!MainManager::NewStart && std::int64_t(touchCount) + 1 >= std::int64_t(tBuf.size())) {
        cancelDelayedCalls();
        EndEpisode();
    }
    if (touchCount == 0) startTask(WaitLoading());
}

Task GetScript::WaitLoading() {
    // The episode's bundles are in once the first overlay goes. The first tap's pictures are
    // decoded on threads while frames go on (the window's first ones among them), not in the
    // tap's frame (a background takes ~15 ms).
    co_await engine::waitUntil([this] { return !lodintUI1->shown(); });
    for (const auto& decoding : DecodeFirstPicturesAhead()) co_await engine::waitForWork(decoding);
    // The first line is typed while the model placer's panel still stands (it goes half a
    // second after the placement, and leaves a character the first lines showed on stage).
    TouchScript();
    co_await engine::waitUntil([this] { return !lodintUI2->shown(); });
}

std::vector<std::shared_future<void>> GetScript::DecodeFirstPicturesAhead() {
    std::vector<std::shared_future<void>> decoding;
    for (std::int32_t i = std::max(touchCount, 0); i < LineCount(); ++i) {
        ScriptLine parsed = ParseLine(tBuf[std::size_t(i)]);
        std::string arg(parsed.argument);
        switch (parsed.kind) {
        case LineKind::Background:
            if (stage.decodeBackgroundAhead) decoding.push_back(stage.decodeBackgroundAhead(*this, arg));
            break;
        case LineKind::Supporting:
        case LineKind::Picture:
            if (stage.decodeSubImageAhead) decoding.push_back(stage.decodeSubImageAhead(*this, arg));
            break;
        case LineKind::Character:
        case LineKind::Place:
        case LineKind::Effect:
        case LineKind::Music:
        case LineKind::Costume:
        case LineKind::Arrest: break; // processed with them in the same tap
        default: return decoding;     // the first text (or a question, an ending…) ends the tap
        }
    }
    return decoding;
}

// ---- the interpreter ----------------------------------------------------------------------

void GetScript::TouchScript() {
    if (isPrintText && printCoroutine != 0) {
        stopTask(printCoroutine);
        isPrintText = false;
        ScriptText->text = orignText;
        // The stopped task would have advanced in automatic mode; keep automatic mode going.
        if (auto_toggle) ScheduleAdvance(autoTime / currentSpeed);
        return;
    }
    // Whoever called, the advance that was pending is stale: the line it would show is being
    // processed now, and what follows schedules its own. What was being said is cut with it.
    ++m_advance;
    if (ReadAloud::ins) ReadAloud::ins->Cut();
    bool chained = false;
    for (;;) {
        if (touchCount < 0) touchCount = 0;
        UpdateProgress();
        ScriptText->text.clear();
        textCount = 0;
        if (touchCount >= LineCount()) {
            if (!m_scriptArrived && !m_flowSkip) return; // nothing was played: nothing ends
            cancelDelayedCalls();
            EndEpisode();
            if (chained) Present();
            return;
        }
        if (trace.line) trace.line(touchCount);
        switch (Dispatch(tBuf[std::size_t(touchCount)])) {
        case Outcome::Text:
            ++touchCount;
            Present();
            return;
        case Outcome::Continue:
            ++touchCount;
            chained = true;
            break;
        case Outcome::Again: // the cursor was moved: process the line there
            chained = true;
            break;
        case Outcome::Stay: Present(); return;
        case Outcome::End: return;
        }
    }
}

GetScript::Outcome GetScript::Dispatch(const std::string& line) {
    ScriptLine parsed = ParseLine(line);
    std::string arg(parsed.argument);
    auto showText = [&](std::string_view text, ReadAloud::Who who = ReadAloud::Who::Narrator) {
        orignText = ReplacePlaceholders(text, InitManager::userName, InitManager::lastName);
        m_look.FitText(orignText);
        if (ReadAloud::ins) ReadAloud::ins->SayLine(who, whoText->text, orignText);
        printText.clear(); // a new line is always shown, even when it repeats the last one
        m_freshText = true;
        RefreshLog(line);
        return Outcome::Text;
    };
    switch (parsed.kind) {
    case LineKind::Player:
        whoBox->setShown(true);
        whoText->text = InitManager::userName;
        return showText(parsed.text, ReadAloud::Who::Player);
    case LineKind::Speaker:
        if (parsed.malformed) return Outcome::Continue;
        whoBox->setShown(true);
        whoText->text = std::string(parsed.name);
        return showText(parsed.text, ReadAloud::Who::Speaker);
    case LineKind::Character: {
        if (arg == "99") {
            curCh = arg;
            if (stage.hideCharacters) stage.hideCharacters(*this);
            return Outcome::Continue;
        }
        auto pieces = SplitAt(arg, '_');
        if (pieces.size() < 2) return Outcome::Continue;
        curCh = arg;
        if (stage.character) stage.character(*this, std::string(pieces[0]), std::string(pieces[1]));
        return Outcome::Continue;
    }
    case LineKind::Place:
        curPlace = arg;
        if (stage.place) stage.place(*this, arg);
        return Outcome::Continue;
    case LineKind::Background:
        curBg = arg;
        if (stage.background) stage.background(*this, arg);
        return Outcome::Continue;
    case LineKind::Supporting:
    case LineKind::Picture:
        curSub = arg;
        if (stage.subImage) stage.subImage(*this, arg);
        return Outcome::Continue;
    case LineKind::Effect:
        if (stage.effectSound) stage.effectSound(*this, arg);
        return Outcome::Continue;
    case LineKind::Music:
        curSound = arg;
        if (stage.music) stage.music(*this, arg);
        return Outcome::Continue;
    case LineKind::Question:
        blinkButton->setShown(false);
        progressBox->setShown(false);
        for (Node* box : AnswerBox) box->setShown(false);
        viewSelectbg->setShown(false);
        SelectBoxCount = touchCount;
        return Outcome::Continue;
    case LineKind::Answer:
    case LineKind::QuestionEnd:
        if (selectOn) {
            // The chosen branch is over: go on after the question.
            touchCount = std::min(endAnswerPoint + 1, LineCount());
            selectOn = false;
            SelectIng = false;
            answerIndex.clear();
            return Outcome::Again;
        }
        if (parsed.kind == LineKind::QuestionEnd) return CloseQuestion();
        if (answerCount == 0) answerIndex.clear();
        if (answerCount < kAnswerButtons) {
            answerIndex.push_back(touchCount);
            Answer[std::size_t(answerCount)]->text = arg;
            AnswerBox[std::size_t(answerCount)]->setShown(true);
            ++answerCount;
        } // answers beyond the sixth are passed over with their branches
        GetAnswerScript();
        if (touchCount >= LineCount()) return CloseQuestion(); // the end of the script closes it
        return Outcome::Again;
    case LineKind::Illustration:
        curBg = arg;
        if (stage.illustration) stage.illustration(*this, arg);
        return Outcome::Continue;
    case LineKind::Arrest: SceneManager::current().load("Main"); return Outcome::Stay;
    case LineKind::Costume: {
        auto pieces = SplitAt(arg, '_');
        if (pieces.size() < 2) return Outcome::Continue;
        std::string* field = ClothesField(pieces[0]);
        if (!field) return Outcome::Continue;
        *field = arg;
        if (stage.costume) stage.costume(*this, std::string(pieces[0]), std::string(pieces[1]), arg);
        return Outcome::Continue;
    }
    case LineKind::StoryJump: return StoryJump(arg) ? Outcome::End : Outcome::Continue;
    case LineKind::Ending:
        endingText->text = arg;
        EndingCavas->setShown(true);
        if (FadeAni::ins) FadeAni::ins->StartFadeOutAnim();
        return Outcome::Stay;
    case LineKind::Narration:
        whoBox->setShown(false);
        whoText->text.clear();
        return showText(parsed.text);
    }
    return Outcome::Continue;
}

bool GetScript::StoryJump(std::string_view argument) {
    auto pieces = SplitAt(argument, '-');
    if (pieces.size() < 3) return false;
    auto episode = ParseDecimal(Trim(pieces[2]));
    if (!episode || *episode < INT32_MIN + 1LL || *episode > INT32_MAX) return false;
    if (pieces[0] == "a") StoryManager::story = "another";
    else if (pieces[0] == "m") StoryManager::story = "main";
    StoryManager::ch = std::string(pieces[1]);
    StoryManager::ep = std::to_string(*episode - 1);
    if (stage.storyPreview) stage.storyPreview(*this);
    EndEpisode();
    return true;
}

GetScript::Outcome GetScript::CloseQuestion() {
    if (answerIndex.empty()) {
        // No answer to offer: nothing to ask, and the progress the question hid comes back.
        progressBox->setShown(true);
        return Outcome::Continue;
    }
    SelectBox->setShown(true);
    m_look.LayOutAnswers();
    if (ReadAloud::ins) {
        std::vector<std::string> captions;
        for (std::size_t k = 0; k < answerIndex.size() && k < Answer.size(); ++k) captions.push_back(Answer[k]->text);
        ReadAloud::ins->SayAnswers(captions);
    }
    answerCount = 0;
    endAnswerPoint = touchCount;
    autoActive = autoBtn->isOn();
    if (autoActive) autoBtn->setIsOn(false);
    autoBtn->node().setShown(false);
    isTouch = false;
    TouchButton->interactable = false;
    return Outcome::Stay;
}

void GetScript::GetAnswerScript() {
    while (touchCount < LineCount()) {
        ++touchCount;
        if (touchCount >= LineCount()) return;
        auto kind = ParseLine(tBuf[std::size_t(touchCount)]).kind;
        if (kind == LineKind::Answer || kind == LineKind::QuestionEnd) return;
    }
}

void GetScript::SelectedBtn(int n) {
    if (n < 0 || std::size_t(n) >= answerIndex.size()) {
        engine::logWarning("SelectedBtn: no answer " + std::to_string(n));
        return;
    }
    if (trace.answer) trace.answer(SelectBoxCount, n);
    if (auto* world = World::currentOrNull()) world->input().setKeyFocus(nullptr);
    if (StoryManager::story == "prologue") StoryManager::Choice_Ch_Prologue = std::to_string(n + 1);
    touchCount = answerIndex[std::size_t(n)] + 1;
    selectOn = true;
    SelectIng = true;
    SelectBox->setShown(false);
    viewSelectbg->setShown(false);
    ScriptBox->setShown(true);
    blinkButton->setShown(true);
    progressBox->setShown(true);
    autoBtn->node().setShown(true);
    autoBtn->setIsOn(autoActive);
    isTouch = true;
    TouchButton->interactable = !autoActive;
    TouchScript();
}

void GetScript::GoMain() { SceneManager::current().load("Main"); }

void GetScript::EndEpisode() {
    if (trace.end) trace.end();
    if (StoryManager::endEpisode) StoryManager::endEpisode();
}

// ---- presentation -------------------------------------------------------------------------

void GetScript::Present() {
    // Only a line this call has just reached is presented anew; a repeated step (a chain, a
    // question waiting, the ending) shows what is there without typing or advancing again.
    const bool fresh = m_freshText;
    m_freshText = false;
    if (SettingManager::ScriptSpeed == "fast") {
        blinkButton->setShown(true);
        ScriptText->text = orignText;
        if (auto_toggle && fresh) ScheduleAdvance(1.0, true);
        printText = orignText;
        return;
    }
    if (!fresh || !isTouch) return;
    if (!orignText.empty()) {
        // An earlier typing task may still wait to advance: the new line replaces it.
        if (printCoroutine != 0) stopTask(printCoroutine);
        printCoroutine = startTask(PrintCoroutine());
        return;
    }
    // An empty line has nothing to type: it is complete at once, and automatic mode goes on.
    printText = orignText;
    blinkButton->setShown(true);
    if (auto_toggle) ScheduleAdvance(autoTime / currentSpeed);
}

void GetScript::ScheduleAdvance(double seconds, bool fast) {
    const std::uint64_t mine = ++m_advance;
    // A line being read aloud is heard to its end before the pause begins.
    if (Speaking()) {
        startTask(AdvanceAfterSpeech(mine, seconds, fast));
        return;
    }
    callLater(seconds, [this, mine, fast] {
        if (mine != m_advance) return; // replaced by a newer advance or a processed line
        if (fast) FastAuto();
        else TouchScript();
    });
}

Task GetScript::AdvanceAfterSpeech(std::uint64_t mine, double seconds, bool fast) {
    co_await engine::waitUntil([this, mine] { return !Speaking() || mine != m_advance; });
    if (mine != m_advance) co_return;
    callLater(seconds, [this, mine, fast] {
        if (mine != m_advance) return;
        if (fast) FastAuto();
        else TouchScript();
    });
}

Task GetScript::PrintCoroutine() {
    isPrintText = true;
    printText = orignText;
    blinkButton->setShown(false);
    delay = SettingManager::ScriptSpeed == "slow" ? 0.04f : 0.02f;
    const std::vector<std::size_t> ends = Utf16UnitEnds(orignText);
    const auto units = std::int32_t(ends.size() - 1);
    // Due times add up from the start, so a pause shorter than a frame still types at its rate.
    double due = Now() + delay;
    co_await UntilTime{due};
    for (;;) {
        if (textCount >= units) {
            isPrintText = false;
            blinkButton->setShown(true);
            if (!auto_toggle) co_return;
            // This wait is the one pending advance: any other one is dropped, and a line
            // processed meanwhile drops this one. A line read aloud is heard to its end first.
            const std::uint64_t mine = ++m_advance;
            if (Speaking()) {
                co_await engine::waitUntil([this, mine] { return !Speaking() || mine != m_advance; });
                if (mine != m_advance) co_return;
                due = std::max(due, Now());
            }
            due += autoTime / currentSpeed;
            co_await UntilTime{due};
            if (mine == m_advance) TouchScript();
            co_return;
        }
        ++textCount;
        ScriptText->text = orignText.substr(0, ends[std::size_t(std::clamp(textCount, 0, units))]);
        due += delay / currentSpeed;
        co_await UntilTime{due};
    }
}

void GetScript::FastAuto() { TouchScript(); }

void GetScript::Click_AutoBtn() {
    auto_toggle = !auto_toggle;
    if (!auto_toggle) {
        autoSppeedUI->setShown(false);
        TouchButton->interactable = true;
        currentSpeed = 1;
        if (printCoroutine != 0) stopTask(printCoroutine);
        autoBtnImage->sprite = auto_off;
        ++m_advance;
        cancelDelayedCalls();
        return;
    }
    TouchButton->interactable = false;
    autoSppeedUI->setShown(true);
    autoBtnImage->sprite = auto_on;
    ScheduleAdvance(1.0);
    const std::string& speed = SettingManager::ScriptSpeed;
    autoTime = speed == "fast" ? 1.0f : speed == "slow" ? 2.5f : 2.0f;
}

void GetScript::SpeedUp() { currentSpeed = float(int(currentSpeed) % int(maxSpeed) + 1); }

void GetScript::AutoSpeedUp(int speed) {
    if (speed < 1 || float(speed) > maxSpeed) {
        engine::logWarning("AutoSpeedUp: no speed " + std::to_string(speed));
        return;
    }
    currentSpeed = float(speed);
    autoSppeedUI->setShown(false);
}

// ---- skipping -----------------------------------------------------------------------------

void GetScript::CheckSkipEpisode() {
    if (StoryManager::story == "another") skipWarningPopup->setShown(true);
    else if (isSelect) skipNoticePopup->setShown(true);
    else SkipEpisode();
}

void GetScript::SkipEpisode() {
    CloseSkipPopup();
    // A line being typed would swallow the call: the skip ends the episode in any case.
    if (isPrintText) {
        if (printCoroutine != 0) stopTask(printCoroutine);
        isPrintText = false;
    }
    touchCount = LineCount();
    TouchScript();
}

void GetScript::CloseSkipPopup() {
    skipNoticePopup->setShown(false);
    skipWarningPopup->setShown(false);
}

// ---- backlog and progress -----------------------------------------------------------------

void GetScript::GrowLog(float height) { logText->node().rect.size.y += height; }

void GetScript::RefreshLog(const std::string&) {
    if (touchCount < 0 || touchCount >= LineCount()) return;
    const std::string& raw = tBuf[std::size_t(touchCount)];
    logText->text += "\n" + raw;
    // The text above is laid out already: only the new line is measured (a line of its own,
    // so an empty one still takes a line's height). The label never grows by less than the
    // line needs at a larger text size.
    const float measured = logText->preferredHeightOf(raw.empty() ? std::string_view(" ") : std::string_view(raw));
    GrowLog(std::max(BacklogGrowth(raw), measured));
    m_logHeight += measured;
    logRect->setContentHeight(m_logHeight);
}

void GetScript::ShowLog() {
    // The backlog opens at the latest line, its bottom edge on a line's end.
    logRect->scroll = 1;
    logPanel->setShown(true);
}

void GetScript::CloseLog() { logPanel->setShown(false); }

void GetScript::UpdateProgress() {
    const std::int32_t count = LineCount();
    progressBar->fillAmount = count > 0 ? std::clamp(float(touchCount) / float(count), 0.0f, 1.0f) : 0.0f;
    // Lines passed, the branches of answers not chosen included: counting only the lines
    // processed left the slider short of its end when the bar beside it was full.
    Progressbar->setValue(float(touchCount) + 1);
}

} // namespace game
