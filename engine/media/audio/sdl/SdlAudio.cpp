// The SDL_mixer audio backend.
#include "engine/media/audio/sdl/SdlAudio.h"

#include "engine/core/Log.h"
#include "engine/core/SubsystemLock.h"
#include "engine/media/audio/sdl/LibraryChatter.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <cmath>

namespace engine::media {

namespace {
constexpr int kFirstChannels = 16;
constexpr int kMaxChannels = 256;
bool g_open = false;
// Goes up with each successful open, so chunks cached on a clip by an earlier device are not taken
// for the current one's.
std::uint64_t g_generation = 0;

// Scales 0..1 to the mixer's 0..MIX_MAX_VOLUME (128), rounded: 0.5 gives 64. NaN becomes 0 first,
// since clamp would pass it on to lround.
int mixVolume(float v) {
    if (v != v) v = 0;
    return int(std::lround(std::clamp(v, 0.0f, 1.0f) * MIX_MAX_VOLUME));
}
} // namespace

// A clip decoded for one opened device; a failed decode is remembered as a null chunk.
struct SdlAudio::Decoded {
    std::uint64_t generation = 0;
    Mix_Chunk* chunk = nullptr;
    ~Decoded() {
        if (chunk) Mix_FreeChunk(chunk);
    }
};

std::unique_ptr<SdlAudio> SdlAudio::open(std::string* error) {
    auto fail = [error](std::string text) {
        if (error) *error = std::move(text);
        return nullptr;
    };
    if (g_open) return fail("the sound device is already open");
    int initialised = 0, opened = 0;
    std::lock_guard lock(subsystemLock());
    std::vector<std::string> chatter = catchStderrLines("ALSA lib", [&] {
        initialised = SDL_InitSubSystem(SDL_INIT_AUDIO);
        // Leaves opened at 0, which reads as success, so initialised has to be checked first
        // below.
        if (initialised != 0) return;
        Mix_Init(MIX_INIT_OGG);
        opened = Mix_OpenAudio(MIX_DEFAULT_FREQUENCY, MIX_DEFAULT_FORMAT, 2, 2048);
    });
    if (!chatter.empty())
        logInfo("sound: " + std::to_string(chatter.size()) +
                " lines from ALSA while opening the device, the last: " + chatter.back().substr(0, 160));
    if (initialised != 0) return fail(std::string("SDL audio: ") + SDL_GetError());
    if (opened != 0) {
        // The text is copied before the shutdown calls, which could replace the mixer's last
        // error.
        std::string text = std::string("mixer: ") + Mix_GetError();
        Mix_Quit();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return fail(text);
    }
    g_open = true;
    return std::unique_ptr<SdlAudio>(new SdlAudio(++g_generation));
}

SdlAudio::SdlAudio(std::uint64_t generation) : m_generation(generation) {
    // Sized by the count the mixer reports, because the table's length also serves as
    // channelCount().
    m_channelVoice.assign(std::size_t(Mix_AllocateChannels(kFirstChannels)), 0);
}

SdlAudio::~SdlAudio() {
    // Teardown runs from the top down: all channels (-1) halt, then the mixer closes, then the SDL
    // subsystem under it is released.
    Mix_HaltChannel(-1);
    Mix_CloseAudio();
    Mix_Quit();
    std::lock_guard lock(subsystemLock());
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    g_open = false;
}

// The result is cached on the clip itself, tagged with this device's generation. A matching tag
// returns the stored chunk even when it is null, so a clip that does not decode is logged once per
// device and not tried again at each play.
Mix_Chunk* SdlAudio::chunkOf(const AudioClip& clip) {
    if (auto* cached = static_cast<Decoded*>(clip.backendData.get()); cached && cached->generation == m_generation)
        return cached->chunk;
    auto decoded = std::make_shared<Decoded>();
    decoded->generation = m_generation;
    // SDL takes the length as an int; a longer clip skips decoding and is remembered as failed.
    if (clip.encoded.size() <= std::size_t(SDL_MAX_SINT32)) {
        if (SDL_RWops* rw = SDL_RWFromConstMem(clip.encoded.data(), int(clip.encoded.size())))
            decoded->chunk = Mix_LoadWAV_RW(rw, 1);
    }
    if (!decoded->chunk) logError("cannot decode sound " + clip.name + ": " + Mix_GetError());
    clip.backendData = decoded;
    return decoded->chunk;
}

// Gives the first idle channel, or else doubles the pool: with 16 busy it asks for 32 and returns
// 16, the first new one. Returns -1 at kMaxChannels or when the mixer grants no more.
int SdlAudio::freeChannel() {
    for (int c = 0; c < channelCount(); ++c)
        if (!Mix_Playing(c)) return c;
    if (channelCount() >= kMaxChannels) return -1;
    int before = channelCount();
    int now = Mix_AllocateChannels(std::min(before * 2, kMaxChannels));
    m_channelVoice.resize(std::size_t(now), 0);
    return now > before ? before : -1;
}

VoiceId SdlAudio::play(const std::shared_ptr<const AudioClip>& clip, float volume, bool loop) {
    if (!clip) return 0;
    Mix_Chunk* chunk = chunkOf(*clip);
    if (!chunk) return 0;
    int channel = freeChannel();
    if (channel < 0) {
        logWarning("no free sound channel for " + clip->name);
        return 0;
    }
    // Set before the sound starts, since the channel still has the volume of whatever it played
    // last.
    Mix_Volume(channel, mixVolume(volume));
    if (Mix_PlayChannel(channel, chunk, loop ? -1 : 0) < 0) {
        logError("cannot play sound " + clip->name + ": " + Mix_GetError());
        return 0;
    }
    VoiceId id = m_nextId++;
    // Replaces the id of a voice that ended here since the last update(), so that the old id no
    // longer finds this channel.
    m_channelVoice[std::size_t(channel)] = id;
    return id;
}

int SdlAudio::channelOf(VoiceId voice) const {
    // 0 marks an unused channel in the table, so searching for it would match one.
    if (!voice) return -1;
    auto it = std::find(m_channelVoice.begin(), m_channelVoice.end(), voice);
    return it == m_channelVoice.end() ? -1 : int(it - m_channelVoice.begin());
}

void SdlAudio::stop(VoiceId voice) {
    int c = channelOf(voice);
    if (c < 0) return;
    Mix_HaltChannel(c);
    m_channelVoice[std::size_t(c)] = 0;
}

void SdlAudio::setVolume(VoiceId voice, float volume) {
    int c = channelOf(voice);
    if (c >= 0 && Mix_Playing(c)) Mix_Volume(c, mixVolume(volume));
}

bool SdlAudio::isPlaying(VoiceId voice) const {
    int c = channelOf(voice);
    return c >= 0 && Mix_Playing(c);
}

// The mixer plays on its own, so the time step is not needed; this only forgets voices whose
// channel has gone quiet.
void SdlAudio::update(double) {
    for (int c = 0; c < channelCount(); ++c)
        if (m_channelVoice[std::size_t(c)] && !Mix_Playing(c)) m_channelVoice[std::size_t(c)] = 0;
}

} // namespace engine::media
