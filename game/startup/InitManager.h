// The start-up screen "Init": network and device checks, the account (or sign-up with a name
// and two consents), the stored app version, then the intro movie once both the account and
// the model bundles are ready, after which "Main" opens. Its class-wide fields are the
// results other screens read: the player's names, the tester flag and the asset base.
#pragma once
#include "engine/core/Task.h"
#include "engine/scene/Controller.h"
#include "engine/scene/Widgets.h"

#include <string>
#include <vector>

namespace game {

class ServerAnswer;

class InitManager : public engine::scene::ControllerOf<InitManager> {
public:
    static void describe(engine::scene::Operations<InitManager>& ops);

    // ---- class-wide results ----
    static inline std::string userName; // last name + first name; replaces "김티티" in story text
    static inline std::string firstName;
    static inline std::string lastName; // replaces "티티" in story text
    static inline bool isAdmin = false; // tester device: reads the test scripts and content
    static inline std::string assetUrl; // asset base address (from the configuration query)

    // ---- the screen ----
    engine::scene::Node* SignUpBox = nullptr;
    engine::scene::Node* SignUpBox2 = nullptr;
    engine::scene::Node* NickPopup = nullptr;
    engine::scene::InputField* first = nullptr;
    engine::scene::InputField* last = nullptr;
    engine::scene::Label* getName = nullptr;
    engine::scene::Node* Popup = nullptr;
    engine::scene::Label* popupTitleText = nullptr;
    engine::scene::Label* popupContentText = nullptr;
    engine::scene::Node* loading = nullptr;
    engine::scene::Node* IntroMovie = nullptr;
    engine::scene::Node* NetworkPopup = nullptr;
    engine::scene::Button* Submit = nullptr;
    engine::scene::Button* Submit2 = nullptr;

    bool state1 = false; // the account is ready
    bool state2 = false; // every model bundle is loaded
    bool isCheck = false, isCheck2 = false;
    std::string f, l; // the confirmed first and last name
    std::vector<std::string> adminArr, BlackUserArr;

    void created() override;
    void started() override;

    // ---- controls ----
    void CheckboxToggle();
    void CheckboxToggle2();
    void SubmitBtn();
    void ShowNickPopup();
    void HideNickPopup();
    void SetNickName();
    void SubmitBtn2();
    void ClosePopup();
    void Exit();

    // Shows the movie when the account and the models are both ready; else nothing.
    void StartIntroMovie();

    // ---- the steps (public for tests and the model loader) ----
    engine::Task GetBlackUser();
    engine::Task GetTestuid();
    engine::Task CheckNetwork();
    engine::Task GetUser();
    engine::Task UpdateVersion();
    engine::Task SignUp(std::string firstName, std::string lastName);
    // Takes the names from an account answer; false (logged) when it has none.
    bool GetLastName(const ServerAnswer& parse);
    void showSignup();

    bool Blocked() const { return m_blocked; }

private:
    enum class Step { BlackUser, Testuid, Network, User, Version };
    // A step that failed: the shared popup with the network message; its OK runs the failed
    // steps again.
    void StepFailed(Step step);
    void RetryFailedSteps();
    void ShowOwnPopup(const std::string& title, const std::string& text);
    void SetSubmitPressable(bool pressable);

    std::vector<Step> m_failed;
    bool m_blocked = false;
    bool m_movieStarted = false;
};

} // namespace game
