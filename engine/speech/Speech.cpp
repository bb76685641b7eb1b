// The utterance queue every backend shares, and the choice of backend at start-up.
#include "engine/speech/Speech.h"

#include "engine/core/Log.h"
#include "engine/speech/espeak/EspeakSpeech.h"
#include "engine/speech/headless/HeadlessSpeech.h"

namespace engine::speech {

// Blank text is dropped before it reaches a backend. Anything else starts at once when nothing is
// active, or waits its turn.
void SpeechDevice::say(Utterance utterance) {
    if (utterance.text.find_first_not_of(" \t\r\n") == std::string::npos) return;
    m_queue.push_back(std::move(utterance));
    if (!m_active) beginNext();
}

// An utterance the backend refuses is dropped and the next one tried, so a failure does not stall
// the queue.
void SpeechDevice::beginNext() {
    while (!m_queue.empty()) {
        Utterance next = std::move(m_queue.front());
        m_queue.pop_front();
        if (begin(next)) {
            m_active = true;
            m_spoken.push_back({std::move(next), false});
            return;
        }
    }
}

void SpeechDevice::cut() {
    m_queue.clear();
    if (!m_active) return;
    end();
    m_active = false;
    // beginNext appends the entry when it sets m_active, so the last one is the utterance being
    // cut.
    m_spoken.back().cut = true;
}

void SpeechDevice::update(double realDeltaSeconds) {
    advance(realDeltaSeconds);
    // Checked after advance, so the next utterance starts in the same update that ends the
    // previous one.
    if (m_active && !saying()) {
        m_active = false;
        beginNext();
    }
}

std::unique_ptr<SpeechDevice> createSpeechDevice(bool headless) {
    if (!headless) {
        std::string error;
        if (auto synthesis = EspeakSpeech::open(&error)) return synthesis;
        logWarning("speech synthesis unavailable, read-aloud is recorded only: " + error);
    }
    return std::make_unique<HeadlessSpeech>();
}

} // namespace engine::speech
