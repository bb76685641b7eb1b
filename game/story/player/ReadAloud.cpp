/*
 * Speaks story lines through the speech device, as long as one exists and the setting is on.
 * SayLine and SayAnswers strip the markup, take a voice from VoiceOf and hand the device one
 * utterance per text. The character voices come from a table that FetchVoicesOnce requests through
 * the GetVoices task, and ReadVoices turns it into the class-wide map, which outlives a scene's
 * controller. No line waits for that table: until it arrives, characters speak with the default
 * pitch and rate.
 */
#include "game/story/player/ReadAloud.h"

#include "engine/core/Json.h"
#include "engine/core/Log.h"
#include "engine/scene/Widgets.h"
#include "game/server/Request.h"
#include "game/server/Settings.h"
#include "game/settings/SettingManager.h"
#include "game/startup/InitManager.h"
#include "game/startup/MainManager.h"

#include <algorithm>

namespace game {

using engine::speech::SpeechDevice;
using engine::speech::Utterance;
using engine::speech::Voice;

namespace {

// The player's three voices: lower, the synthesiser's own, higher.
int PlayerPitch(const std::string& voice) { return voice == "low" ? 30 : voice == "high" ? 70 : 50; }

// Null when there is no speech device, so callers test the result before using it.
SpeechDevice* Device() { return SpeechDevice::currentOrNull(); }

} // namespace

Voice ReadAloud::VoiceOf(Who who, const std::string& name) {
    Voice v;
    v.language = MainManager::Lang == "ko" || MainManager::Lang.empty() ? "ko" : MainManager::Lang;
    if (who == Who::Player) {
        v.pitch = PlayerPitch(SettingManager::PlayerVoice);
    } else if (who == Who::Speaker) {
        // A name missing from the table keeps the pitch and rate a Voice starts with.
        if (auto it = voices.find(name); it != voices.end()) {
            v.pitch = it->second.pitch;
            v.rate = it->second.rate;
        }
    }
    return v;
}

bool ReadAloud::ReadVoices(const std::string& text) {
    std::string why;
    const nlohmann::json doc = engine::parseJson(text, &why);
    if (doc.is_discarded() || !doc.is_object() || !doc.contains("characters") || !doc["characters"].is_array()) {
        engine::logWarning("GetVoices: not a character table" + (why.empty() ? std::string() : ": " + why));
        return false;
    }
    // Filled aside and moved in at the end, so a document rejected above leaves the earlier voices
    // as they were. An entry without a voice object or a names array is skipped, not fatal.
    std::map<std::string, Voice> table;
    for (const auto& c : doc["characters"]) {
        if (!c.is_object() || !c.contains("voice") || !c["voice"].is_object() || !c.contains("names") ||
            !c["names"].is_array())
            continue;
        const auto& voice = c["voice"];
        Voice v;
        if (voice.contains("pitch") && voice["pitch"].is_number())
            v.pitch = std::clamp(voice["pitch"].get<int>(), 0, 100);
        // Out-of-range values are pulled to the nearest limit: a rate of 60 becomes 80, a pitch of
        // 120 becomes 100.
        if (voice.contains("rate") && voice["rate"].is_number()) v.rate = std::clamp(voice["rate"].get<int>(), 80, 450);
        for (const auto& n : c["names"])
            if (n.is_string()) table[n.get<std::string>()] = v;
    }
    voices = std::move(table);
    return true;
}

void ReadAloud::created() {
    // The table is asked for only by a player who listens (also when read-aloud is turned on
    // during the scene: then at the first line).
    SettingManager::LoadReadingAids();
    FetchVoicesOnce();
}

void ReadAloud::FetchVoicesOnce() {
    if (!SettingManager::ReadAloud || voicesFetched) return;
    // A fetch still running is not started twice. After a failed one voicesFetched is still false,
    // so the next spoken line asks again.
    if (m_fetch != 0 && engine::Scheduler::current().alive(m_fetch)) return;
    m_fetch = startTask(GetVoices());
}

// Speech must not run on after the scene's controller is gone.
ReadAloud::~ReadAloud() { Cut(); }

engine::Task ReadAloud::GetVoices() {
    if (InitManager::assetUrl.empty()) InitManager::assetUrl = Settings::current().asset_base;
    ServerAnswer answer(co_await FetchUrl(InitManager::assetUrl + "characters.json", AnswerKind::Api));
    // Without the table every character speaks in the neutral voice; the next scene asks again.
    if (answer.Failed("GetVoices")) co_return;
    voicesFetched = ReadVoices(answer.Body());
}

void ReadAloud::SayLine(Who who, const std::string& name, const std::string& text) {
    SpeechDevice* speech = Device();
    if (!SettingManager::ReadAloud || !speech) return;
    FetchVoicesOnce();
    speech->say(Utterance{engine::scene::plainText(text), VoiceOf(who, name), SettingManager::EffectVolume});
}

void ReadAloud::SayAnswers(const std::vector<std::string>& captions) {
    SpeechDevice* speech = Device();
    if (!SettingManager::ReadAloud || !speech) return;
    for (const std::string& c : captions)
        speech->say(Utterance{engine::scene::plainText(c), VoiceOf(Who::Narrator, ""), SettingManager::EffectVolume});
}

void ReadAloud::Cut() {
    if (SpeechDevice* speech = Device()) speech->cut();
}

bool ReadAloud::Speaking() const {
    SpeechDevice* speech = Device();
    return speech && speech->speaking();
}

} // namespace game
