// The shared message popup, child "popup" of the persistent root "KeepGoingObject": a title,
// a text and an OK control. Request tasks report through it and never wait for it.
#pragma once
#include "engine/scene/Controller.h"
#include "engine/scene/Widgets.h"

#include <functional>
#include <string>

namespace game {

class PopupManager : public engine::scene::ControllerOf<PopupManager> {
public:
    static void describe(engine::scene::Operations<PopupManager>& ops);
    ~PopupManager() override;

    engine::scene::Node* Popup = nullptr;
    engine::scene::Label* PopupTitle = nullptr;
    engine::scene::Label* PopupText = nullptr;

    void created() override;
    void OkBtn();
    // While shown it is over everything: the back key, Enter and Space are its OK, and the
    // story keys do not reach the screen behind it.
    bool back() override;
    bool key(const engine::scene::KeyPress& k) override;

    // Shows "KeepGoingObject/popup" with the title and text (the shared popup of every screen).
    static void Show(const std::string& title, const std::string& text);
    // The same, and OK then runs `onOk` once (a retry); a later Show without one drops it.
    static void Show(const std::string& title, const std::string& text, std::function<void()> onOk);

private:
    std::function<void()> m_onOk;
};

} // namespace game
