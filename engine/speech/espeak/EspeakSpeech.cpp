/*
 * Turns text into 16-bit samples on a worker thread, then hands them to the audio device as one
 * clip. A started utterance passes through two stages that saying() tells apart: while m_synthesis
 * is valid its samples have not been collected, and afterwards m_voice names the playing clip. The
 * synthesiser's state is shared by the process, so open() lets one device exist at a time and
 * skips initialisation once it has succeeded.
 */
#include "engine/speech/espeak/EspeakSpeech.h"

#include "engine/core/Log.h"

#include <espeak-ng/speak_lib.h>

#include <algorithm>
#include <chrono>
#include <set>

namespace engine::speech {

namespace {

bool g_open = false;
int g_sampleRate = 0; // the synthesiser is loaded once a process: unloading it can hang

struct Job {
    std::vector<std::int16_t>* samples;
    const std::atomic<bool>* cancel;
};

// Runs on the worker inside espeak_Synth, for one piece of sound after another; the closing call
// brings a null wav.
int onSamples(short* wav, int count, espeak_EVENT* events) {
    const Job* job = events ? static_cast<const Job*>(events->user_data) : nullptr;
    if (!job) return 0;
    if (wav && count > 0) job->samples->insert(job->samples->end(), wav, wav + count);
    return job->cancel->load() ? 1 : 0; // 1 stops the synthesis
}

std::vector<std::int16_t> synthesise(Utterance u, const std::atomic<bool>* cancel) {
    std::vector<std::int16_t> samples;
    if (espeak_SetVoiceByName(u.voice.language.c_str()) != EE_OK) {
        // Said once a language: synthesis runs one utterance at a time, so this needs no lock.
        static std::set<std::string> warned;
        if (warned.insert(u.voice.language).second)
            logWarning("speech: no voice for language " + u.voice.language + "; the default voice speaks");
        espeak_SetVoiceByName("en");
    }
    espeak_SetParameter(espeakRATE, std::clamp(u.voice.rate, 80, 450), 0);
    espeak_SetParameter(espeakPITCH, std::clamp(u.voice.pitch, 0, 100), 0);
    // The job can live on the stack because in synchronous mode espeak_Synth returns only after
    // its last callback.
    Job job{&samples, cancel};
    espeak_Synth(u.text.c_str(), u.text.size() + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8, nullptr, &job);
    return samples;
}

} // namespace

std::unique_ptr<EspeakSpeech> EspeakSpeech::open(std::string* error) {
    if (g_open) {
        if (error) *error = "the synthesiser is open already";
        return nullptr;
    }
    if (g_sampleRate <= 0) {
        // Without DONT_EXIT the library would end the process when its data is missing.
        g_sampleRate = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, nullptr, espeakINITIALIZE_DONT_EXIT);
        if (g_sampleRate <= 0) {
            if (error) *error = "espeak-ng could not load its voice data";
            return nullptr;
        }
        espeak_SetSynthCallback(onSamples);
    }
    g_open = true;
    return std::unique_ptr<EspeakSpeech>(new EspeakSpeech(g_sampleRate));
}

EspeakSpeech::~EspeakSpeech() {
    end();
    g_open = false;
}

bool EspeakSpeech::begin(const Utterance& utterance) {
    m_cancel = false;
    m_volume = utterance.volume;
    m_voice = 0;
    // The task gets its own copy of the utterance but only a pointer to m_cancel, so the device
    // must not go before the task has finished.
    m_synthesis = std::async(std::launch::async, synthesise, utterance, &m_cancel);
    return true;
}

void EspeakSpeech::end() {
    // Set before get(), which would otherwise wait for the whole text.
    m_cancel = true;
    if (m_synthesis.valid()) m_synthesis.get(); // stops at its next piece of sound
    if (m_voice != 0)
        if (auto* audio = media::AudioDevice::currentOrNull()) audio->stop(m_voice);
    m_voice = 0;
    m_cancel = false;
}

bool EspeakSpeech::saying() {
    media::AudioDevice* audio = media::AudioDevice::currentOrNull();
    if (m_synthesis.valid()) {
        if (m_synthesis.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return true;
        // get() empties the future, so later calls skip this block and the clip is started once.
        std::vector<std::int16_t> samples = m_synthesis.get();
        if (samples.empty() || !audio) return false;
        auto clip = media::clipFromSamples("speech " + std::to_string(++m_count), samples, m_sampleRate);
        m_voice = audio->play(clip, m_volume, false);
    }
    return m_voice != 0 && audio && audio->isPlaying(m_voice);
}

} // namespace engine::speech
