// Read-aloud: utterances spoken one after another, each in the voice it names, until cut.
// Backends: espeak/ (synthesised speech played through the audio device) and headless/
// (says nothing, takes about as long as speech would, for tests and --headless). Every
// utterance that began is kept in the record, with whether it was cut.
#pragma once
#include "engine/core/Current.h"

#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace engine::speech {

struct Voice {
    std::string language = "ko"; // a language tag ("ko", "en")
    int pitch = 50;              // 0 … 100; 50 is the voice's own
    int rate = 175;              // words a minute, 80 … 450
    bool operator==(const Voice&) const = default;
};

struct Utterance {
    std::string text; // plain text, UTF-8
    Voice voice;
    float volume = 1; // 0 … 1
};

struct Spoken {
    Utterance utterance;
    bool cut = false; // stopped before its end
};

class SpeechDevice : public Current<SpeechDevice> {
public:
    virtual ~SpeechDevice() = default;
    // Queued behind what is being said; begins at once when nothing is. Empty text is skipped.
    void say(Utterance utterance);
    // Stops what is being said and forgets what waits.
    void cut();
    // Something is being said or waits to be.
    bool speaking() const { return m_active || !m_queue.empty(); }
    // Once a frame, with the real seconds since the last frame: the next utterance begins
    // when the one before has ended.
    void update(double realDeltaSeconds);

    const std::vector<Spoken>& spoken() const { return m_spoken; }
    void clearSpoken() { m_spoken.clear(); }

protected:
    // Starts saying it; false when it cannot be said (it is passed over).
    virtual bool begin(const Utterance& utterance) = 0;
    // Stops what begin started.
    virtual void end() = 0;
    // What begin started is still being said.
    virtual bool saying() = 0;
    virtual void advance(double /*realDeltaSeconds*/) {}

private:
    void beginNext();
    std::deque<Utterance> m_queue;
    bool m_active = false;
    std::vector<Spoken> m_spoken;
};

// The synthesising device, or the headless one when headless is asked for or no voice data
// can be loaded (then with a warning in the log).
std::unique_ptr<SpeechDevice> createSpeechDevice(bool headless);

} // namespace engine::speech
