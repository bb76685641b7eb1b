// The recording speech backend: says nothing, but each utterance lasts about as long as
// synthesised speech at its rate would, on this device's own clock. Used by --headless and
// tests; the record of what was said is the base's spoken().
#pragma once
#include "engine/speech/Speech.h"

namespace engine::speech {

class HeadlessSpeech : public SpeechDevice {
public:
    // How long the utterance would be said: its characters (spaces left out) at about five
    // characters a word.
    static double Duration(const Utterance& utterance);
    double time() const { return m_time; }

protected:
    bool begin(const Utterance& utterance) override;
    void end() override { m_endsAt = m_time; }
    bool saying() override { return m_time < m_endsAt; }
    void advance(double realDeltaSeconds) override { m_time += realDeltaSeconds; }

private:
    double m_time = 0;
    double m_endsAt = 0;
};

} // namespace engine::speech
