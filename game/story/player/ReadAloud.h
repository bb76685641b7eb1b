// Read-aloud in the story scene: each line is spoken as it is shown, in its speaker's voice
// (pitch and rate from the world's character table, found by the name on the name plate),
// narration in a neutral voice and the player's own lines in the player's chosen voice; the
// answers of a question are spoken when they appear. What is being said stops when the
// player moves on. Nothing is said while the setting is off.
#pragma once
#include "engine/core/Task.h"
#include "engine/scene/Controller.h"
#include "engine/speech/Speech.h"

#include <map>
#include <string>
#include <vector>

namespace game {

class ReadAloud : public engine::scene::ControllerOf<ReadAloud> {
public:
    enum class Who { Narrator, Player, Speaker };

    // ---- class-wide: the character table's voices by shown name, fetched once a run ----
    static inline std::map<std::string, engine::speech::Voice> voices;
    static inline bool voicesFetched = false;

    // The voice a line is spoken in (the language follows the story's).
    static engine::speech::Voice VoiceOf(Who who, const std::string& name);
    // Reads the table ({"characters": [{"names": [...], "voice": {"pitch", "rate"}}]});
    // false when it is not one.
    static bool ReadVoices(const std::string& json);

    void created() override;
    ~ReadAloud() override;

    // Speaks a line shown now (its text as shown: placeholders replaced, markup dropped).
    void SayLine(Who who, const std::string& name, const std::string& text);
    void SayAnswers(const std::vector<std::string>& captions);
    // Stops what is being said and what waits.
    void Cut();
    bool Speaking() const;

    engine::Task GetVoices();

private:
    void FetchVoicesOnce();
    engine::TaskId m_fetch = 0;
};

} // namespace game
