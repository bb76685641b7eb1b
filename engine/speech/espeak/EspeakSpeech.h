// The synthesising speech backend (espeak-ng): each utterance is synthesised on a worker
// thread, so a long line does not hold up the frame, and played through the audio device as
// one clip. One can be open at a time (the synthesiser is process-wide; it stays loaded until
// the process ends).
#pragma once
#include "engine/media/audio/Audio.h"
#include "engine/speech/Speech.h"

#include <atomic>
#include <cstdint>
#include <future>
#include <memory>
#include <string>
#include <vector>

namespace engine::speech {

class EspeakSpeech : public SpeechDevice {
public:
    // Loads the synthesiser and its voice data. Null and *error when it cannot.
    static std::unique_ptr<EspeakSpeech> open(std::string* error = nullptr);
    ~EspeakSpeech() override;
    EspeakSpeech(const EspeakSpeech&) = delete;
    EspeakSpeech& operator=(const EspeakSpeech&) = delete;

protected:
    bool begin(const Utterance& utterance) override;
    void end() override;
    bool saying() override;

private:
    explicit EspeakSpeech(int sampleRate) : m_sampleRate(sampleRate) {}
    int m_sampleRate;
    std::future<std::vector<std::int16_t>> m_synthesis;
    std::atomic<bool> m_cancel{false};
    media::VoiceId m_voice = 0;
    float m_volume = 1;
    std::uint64_t m_count = 0;
};

} // namespace engine::speech
