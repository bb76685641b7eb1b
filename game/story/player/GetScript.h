// The script player of the story scene: fetches the episode's script, cuts it into lines and
// plays it one tap at a time. One tap applies every stage command up to the next text, then
// shows that text (typed, or at once in fast mode), a question with its answers, or the end
// of the episode. Also automatic advance, speed factors, skipping, the backlog and the two
// progress displays.
#pragma once
#include "engine/core/Task.h"
#include "engine/media/Image.h"
#include "engine/scene/Controller.h"
#include "engine/scene/Widgets.h"
#include "game/story/player/StageCommands.h"
#include "game/story/player/TextBoxLook.h"

#include <array>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <vector>

namespace game {

class GetScript : public engine::scene::ControllerOf<GetScript> {
public:
    static void describe(engine::scene::Operations<GetScript>& ops);

    static constexpr int kAnswerButtons = 6;

    // ---- class-wide: the line cursor and the stage state (saved in slots, restored on load) ----
    static inline std::int32_t touchCount = 0; // index of the next line to process
    static inline std::string curPlace, curBg, curSound, curSub, curCh;
    static inline std::string curClothes, curClothes2, curClothes3, curClothes4, curClothes5, curClothes6, curClothes7;
    static inline std::int32_t SelectBoxCount = 0; // cursor of the last "질문@" line
    // What stage commands do to the stage (filled in by the stage media code).
    static inline StageCommands stage = StageCommands::LogOnly();
    // What a run reaches, for content tools (quorvel --trace-lines); unset hooks cost nothing.
    struct Trace {
        std::function<void(std::int32_t line)> line;                   // the line at this index is processed
        std::function<void(std::int32_t question, int answer)> answer; // answer n of the question at that index
        std::function<void()> end;                                     // the episode ended
    };
    static inline Trace trace;

    // The stage-state field of a costume letter "A" … "G"; null for any other letter.
    static std::string* ClothesField(std::string_view letter);

    // ---- widgets ----
    engine::scene::Label* ScriptText = nullptr;
    engine::scene::Node* whoBox = nullptr;
    engine::scene::Label* whoText = nullptr;
    engine::scene::Button* TouchButton = nullptr;
    engine::scene::Node* blinkButton = nullptr;
    engine::scene::Node* EndingCavas = nullptr;
    engine::scene::Label* endingText = nullptr;
    engine::scene::Label* speedBtnText = nullptr; // shows the speed factor
    engine::scene::Toggle* autoBtn = nullptr;
    engine::scene::Image* autoBtnImage = nullptr; // the first image on or below autoBtn
    std::shared_ptr<const engine::media::Sprite> auto_on, auto_off;
    engine::scene::Node* autoSppeedUI = nullptr;
    engine::scene::Node* skipNoticePopup = nullptr;
    engine::scene::Node* skipWarningPopup = nullptr;
    engine::scene::Label* logText = nullptr;
    engine::scene::ScrollView* logRect = nullptr;
    engine::scene::Node* logPanel = nullptr; // the backlog window around logRect
    engine::scene::Slider* Progressbar = nullptr;
    engine::scene::Image* progressBar = nullptr;
    engine::scene::Node* progressBox = nullptr;
    engine::scene::Node* SelectBox = nullptr;
    std::array<engine::scene::Node*, kAnswerButtons> AnswerBox{};
    std::array<engine::scene::Label*, kAnswerButtons> Answer{};
    engine::scene::Node* ScriptBox = nullptr;
    engine::scene::Node* viewSelectbg = nullptr;
    engine::scene::Node* placeBox = nullptr;
    engine::scene::Node* lodintUI1 = nullptr;
    engine::scene::Node* lodintUI2 = nullptr;

    // ---- the script ----
    std::vector<std::string> tBuf; // the lines, filled once when the script arrives
    bool isSelect = false;         // the script asks a question or shows an illustration

    // ---- interpreter and presentation ----
    std::string orignText;      // the text of the last text line, placeholders replaced
    std::int32_t textCount = 0; // 16-bit units of orignText typed so far
    float delay = 0.04f;
    float currentSpeed = 1;
    float maxSpeed = 3;
    float autoTime = 2;
    bool auto_toggle = false;
    bool isPrintText = false;
    engine::TaskId printCoroutine = 0; // the typing task last started (0: never)
    std::string printText;             // the text last handed to typing or shown in fast mode
    bool isTouch = true;               // typing may start (false while answers are shown)

    // ---- choices ----
    std::vector<std::int32_t> answerIndex; // cursor of each "답@" of the open question
    std::int32_t answerCount = 0;
    std::int32_t endAnswerPoint = 0; // cursor of the open question's "질문끝@"
    bool selectOn = false;
    bool SelectIng = false; // read by the in-story menu: no saving while set
    bool autoActive = false;

    void created() override;
    void started() override;
    // Follows the reading aids of the settings (they may change while the scene runs).
    void update() override;
    // Desktop keys (StoryKeys.cpp): Space / Enter tap on, the arrows and Tab move between the
    // answers of a question, the wheel opens and closes the backlog, the right click opens
    // the in-story menu; the back key closes the backlog or a skip question.
    bool key(const engine::scene::KeyPress& k) override;
    bool back() override;

    // Processes the line at the cursor, and the following ones up to one text, a question
    // or the end of the episode. A call while a line is being typed completes it instead.
    void TouchScript();
    void GoMain();
    void FastAuto();
    void Click_AutoBtn();
    void SpeedUp();
    void AutoSpeedUp(int speed);
    void CheckSkipEpisode();
    void SkipEpisode();
    // Appends the raw line at the cursor to the backlog (the argument is not used).
    void RefreshLog(const std::string& text);
    // Passes over the branch of the answer at the cursor: stops on the next "답@" or
    // "질문끝@" line, or at the end of the script.
    void GetAnswerScript();
    void SelectedBtn(int n);
    // Handles the script answer: the episode identity, the lines, and the first line.
    void GetContents(const std::string& jsonString);
    void ShowLog();
    void CloseLog();
    void CloseSkipPopup();
    // Rebuilds the stage from the stage state and steps the cursor back to the saved line
    // (once per scene, however many loaders call it); IsLoad follows 1.5 s later.
    void LoadSet();
    // Ends the restore: clears StoryManager::isload.
    void IsLoad();
    // The previous-episode control: nothing in a new game.
    void BackEpisode();

    engine::Task GetStory(std::string script, std::string story, std::string ch, std::string ep, std::string mode);
    engine::Task WaitLoading();
    // Starts decoding, on threads, the pictures of the stage commands before the first text at
    // the cursor; returns what to wait for.
    std::vector<std::shared_future<void>> DecodeFirstPicturesAhead();
    engine::Task PrintCoroutine();
    engine::Task AdvanceAfterSpeech(std::uint64_t advance, double seconds, bool fast);

    std::int32_t LineCount() const { return static_cast<std::int32_t>(tBuf.size()); }
    // The episode's script has arrived (and is in tBuf). Until then the episode never ends
    // as played, except by the episode flow's own skip at scene start (isSkipSkip).
    bool ScriptArrived() const { return m_scriptArrived; }
    // The flow's skip ends this scene's episode at its start, before (and without) its script.
    bool SkippedAtStart() const { return m_skippedAtStart; }
    // Fetches the script again after a failed fetch (the popup's retry); nothing once it arrived.
    void RetryScript();

private:
    enum class Outcome { Text, Continue, Again, Stay, End };
    Outcome Dispatch(const std::string& line);
    Outcome CloseQuestion();
    void Present();
    void UpdateProgress();
    void EndEpisode();
    void GrowLog(float height);
    void FollowReadingAids();
    TextBoxLook m_look;
    bool m_cursorRestored = false; // LoadSet has stepped the cursor back in this scene
    // The one pending automatic advance: a newer one, or any processed line, replaces it.
    void ScheduleAdvance(double seconds, bool fast = false);

    void ScriptFailed();

    std::string m_script, m_mode; // how the script is fetched, for a retry
    engine::TaskId m_fetch = 0;
    bool m_scriptArrived = false;
    bool m_flowSkip = false;
    bool m_skippedAtStart = false; // the flow's skip ends this scene's episode before its script comes
    std::uint64_t m_advance = 0;   // generation of the pending automatic advance
    bool m_freshText = false;      // a text line was reached and not yet presented
    float m_logHeight = 0;         // the backlog text's height, grown line by line
    bool StoryJump(std::string_view argument);
};

} // namespace game
