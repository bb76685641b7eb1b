#include "game/story/player/TextBoxLook.h"

#include "engine/scene/Widgets.h"
#include "game/story/player/GetScript.h"

#include <algorithm>

namespace game {

using namespace engine::scene;

namespace {

constexpr Color kBlack{0, 0, 0, 1};
constexpr Color kWhite{1, 1, 1, 1};
// The text box never climbs over the top three quarters of the screen, whatever the line.
constexpr float kTallestBox = 0.75f;

} // namespace

void TextBoxLook::Capture(GetScript& player) {
    m_player = &player;
    m_scriptFont = player.ScriptText->fontSize;
    m_whoFont = player.whoText->fontSize;
    m_logFont = player.logText->fontSize;
    for (std::size_t k = 0; k < kAnswers; ++k) {
        m_answerFont[k] = player.Answer[k]->fontSize;
        m_answerSize[k] = player.AnswerBox[k]->rect.size;
        m_answerPos[k] = player.AnswerBox[k]->rect.position;
    }
    m_boxHeight = player.ScriptBox->rect.size.y;
    m_whoSize = player.whoBox->rect.size;
    m_selectSize = player.SelectBox->rect.size;
    m_boxColor = player.ScriptBox->color;
    m_textColor = player.ScriptText->node().color;
    m_whoColor = player.whoBox->color;
    m_whoTextColor = player.whoText->node().color;
    m_applied = false;
}

bool TextBoxLook::Follow(float textSize, bool highContrast) {
    if (!m_player || (m_applied && textSize == m_size && highContrast == m_highContrast)) return false;
    m_applied = true;
    m_size = textSize;
    m_highContrast = highContrast;
    GetScript& p = *m_player;
    p.ScriptText->fontSize = m_scriptFont * textSize;
    p.whoText->fontSize = m_whoFont * textSize;
    p.logText->fontSize = m_logFont * textSize;
    for (std::size_t k = 0; k < kAnswers; ++k) p.Answer[k]->fontSize = m_answerFont[k] * textSize;
    // The plate hangs above the box from its bottom edge: it grows upward and to the right.
    p.whoBox->rect.size = Vec2{m_whoSize.x * textSize, m_whoSize.y * textSize};
    p.ScriptBox->color = highContrast ? kBlack : m_boxColor;
    p.ScriptText->node().color = highContrast ? kWhite : m_textColor;
    p.whoBox->color = highContrast ? kBlack : m_whoColor;
    p.whoText->node().color = highContrast ? kWhite : m_whoTextColor;
    return true;
}

void TextBoxLook::FitText(const std::string& text) {
    if (!m_player) return;
    Node& box = *m_player->ScriptBox;
    Label& label = *m_player->ScriptText;
    // The label keeps its margins inside the box; the box grows by what the text lacks.
    const float margins = box.worldRect().height - label.node().worldRect().height;
    const float needed = text.empty() ? 0 : label.preferredHeightOf(text) + margins;
    float tallest = m_boxHeight;
    if (Node* parent = box.parent()) tallest = std::max(tallest, parent->worldRect().height * kTallestBox);
    box.rect.size.y = std::clamp(needed, m_boxHeight, tallest);
}

void TextBoxLook::LayOutAnswers() {
    if (!m_player) return;
    GetScript& p = *m_player;
    // The layout's gap between two buttons, and the inner margin of a caption in its button.
    const float gap = kAnswers > 1 ? m_answerPos[1].y - m_answerPos[0].y - m_answerSize[0].y : 0;
    float y = m_answerPos[0].y, bottom = 0;
    for (std::size_t k = 0; k < kAnswers; ++k) {
        Node& button = *p.AnswerBox[k];
        Label& caption = *p.Answer[k];
        const float margins = m_answerSize[k].y - m_answerFont[k] * 1.25f;
        const float needed = caption.text.empty() ? 0 : caption.preferredHeight() + margins;
        button.rect.size.y = std::max(m_answerSize[k].y, needed);
        button.rect.position.y = y;
        if (button.shownSelf()) bottom = y + button.rect.size.y;
        y += button.rect.size.y + gap;
    }
    p.SelectBox->rect.size.y = std::max(m_selectSize.y, bottom + m_answerPos[0].y);
}

} // namespace game
