// How the story screen's texts read as the player set them: the text box, the name plate, the
// answers and the backlog at one of three text sizes, and the high-contrast text box (opaque,
// white on black). Nothing is clipped at any size: the text box grows upward to hold its whole
// line, the name plate with its name, and the answer buttons grow and spread downward.
#pragma once
#include "engine/scene/Node.h"

#include <array>
#include <string>

namespace game {

class GetScript;

class TextBoxLook {
public:
    // Remembers the layout's sizes and colours; once, when the script player is created.
    void Capture(GetScript& player);
    // Shows this size and contrast; false when they are what is shown already.
    bool Follow(float textSize, bool highContrast);
    // The text box as tall as `text` needs, measured as it stands once it is all typed, so the
    // box does not move while it types. Never shorter than the layout's box.
    void FitText(const std::string& text);
    // The answer buttons as tall as their captions need, one below the other.
    void LayOutAnswers();
    float TextSize() const { return m_size; }

private:
    static constexpr std::size_t kAnswers = 6;
    GetScript* m_player = nullptr;
    float m_size = 1;
    bool m_highContrast = false;
    bool m_applied = false;

    float m_scriptFont = 30, m_whoFont = 30, m_logFont = 26;
    std::array<float, kAnswers> m_answerFont{};
    float m_boxHeight = 300;
    engine::scene::Vec2 m_whoSize{260, 64};
    std::array<engine::scene::Vec2, kAnswers> m_answerSize{}, m_answerPos{};
    engine::scene::Vec2 m_selectSize{640, 700};
    engine::scene::Color m_boxColor, m_textColor, m_whoColor, m_whoTextColor;
};

} // namespace game
