// The story screen's keys: what a desktop player presses instead of tapping.
#include "engine/scene/SceneManager.h"
#include "engine/scene/World.h"
#include "game/story/player/GetScript.h"

#include <vector>

namespace game {

using namespace engine::scene;

namespace {

// Clicks only a button that is shown and interactable, so a key does nothing on a hidden or
// disabled one. False leaves the key unhandled.
bool PressIfReady(Node* n) {
    if (!n || !n->shown()) return false;
    auto* b = n->get<Button>();
    if (!b || !b->interactable) return false;
    b->click();
    return true;
}

} // namespace

bool GetScript::key(const KeyPress& k) {
    Input& input = World::current().input();
    // Tested first, so an open backlog keeps the arrows from the answers and Space from the text.
    if (logPanel->shown()) {
        // The backlog is read with the wheel; moving down past its end closes it.
        if (k.key == Key::WheelDown) CloseLog();
        return k.key == Key::WheelDown || k.key == Key::WheelUp;
    }
    if (SelectBox->shown()) {
        std::vector<Node*> answers;
        for (Node* a : AnswerBox)
            if (a && a->shown()) answers.push_back(a);
        bool forward = k.key == Key::Down || k.key == Key::Right || (k.key == Key::Tab && !k.shift);
        bool backward = k.key == Key::Up || k.key == Key::Left || (k.key == Key::Tab && k.shift);
        // Enter and Space also leave here unhandled, so they never reach TouchButton while a
        // question is open.
        if (answers.empty() || !(forward || backward)) return false;
        Node* focus = input.keyFocus(SceneManager::current());
        std::size_t at = answers.size();
        for (std::size_t i = 0; i < answers.size(); ++i)
            if (answers[i] == focus) at = i;
        std::size_t next = 0;
        // Without a focused answer, forward starts at the first and backward at the last.
        // Otherwise the step wraps: with three answers, back from 0 is (0 + 2) % 3 = 2. Adding
        // size - 1 avoids going below zero in an unsigned index.
        if (at == answers.size()) next = forward ? 0 : answers.size() - 1;
        else next = (at + (forward ? 1 : answers.size() - 1)) % answers.size();
        input.setKeyFocus(answers[next]);
        return true;
    }
    switch (k.key) {
    case Key::Enter:
    case Key::Space: return PressIfReady(&TouchButton->node());
    case Key::WheelUp:
        if (skipNoticePopup->shown() || skipWarningPopup->shown()) return false;
        ShowLog();
        return true;
    case Key::Menu: return PressIfReady(findNode("MenuBtn"));
    default: return false;
    }
}

// One press closes one layer, the backlog before a skip question.
bool GetScript::back() {
    if (logPanel->shown()) {
        CloseLog();
        return true;
    }
    if (skipNoticePopup->shown() || skipWarningPopup->shown()) {
        CloseSkipPopup();
        return true;
    }
    return false;
}

} // namespace game
