/*
 * Works out how long an utterance would last and sets its end on the device's clock when it
 * begins.
 */
#include "engine/speech/headless/HeadlessSpeech.h"

#include <algorithm>

namespace engine::speech {

namespace {
constexpr double kCharactersPerWord = 5;
constexpr double kShortest = 0.2; // seconds: even one syllable takes a moment
} // namespace

double HeadlessSpeech::Duration(const Utterance& utterance) {
    std::size_t characters = 0;
    for (unsigned char c : utterance.text)
        if ((c & 0xC0) != 0x80 && c != ' ' && c != '\t' && c != '\n' && c != '\r') ++characters;
    // At 175 words a minute this makes about 14.6 characters a second, so 35 characters last 2.4
    // s.
    const double rate = std::clamp(utterance.voice.rate, 80, 450);
    return std::max(kShortest, double(characters) / (rate * kCharactersPerWord / 60.0));
}

bool HeadlessSpeech::begin(const Utterance& utterance) {
    m_endsAt = m_time + Duration(utterance);
    return true;
}

} // namespace engine::speech
