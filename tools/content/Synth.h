// Sound for the demo: a few synthesised instruments and drums, a small reverb, music tracks
// written as chord progressions and melodies (content/sounds.json), and sound effects
// (door, phone, applause, footsteps, chime, meow, sparkle). Mono, 22050 Hz. Music loops
// seamlessly (the reverb tail wraps to the start). Encoded as 16-bit WAV here and as Ogg Vorbis by tools/encode.
#pragma once
#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace content {

inline constexpr int kSampleRate = 22050;

using Samples = std::vector<float>;

// A music track from its description; throws std::runtime_error on a bad description.
Samples renderMusic(const nlohmann::json& track, std::uint32_t seed);
// A sound effect by recipe name; throws for an unknown recipe.
Samples renderEffect(const std::string& recipe, std::uint32_t seed);
bool isEffectRecipe(const std::string& recipe);

// Scales so the loudest sample is at `peak` (0..1).
void normalise(Samples& s, float peak);

// 16-bit WAV of the samples (the engine's writer). Ogg Vorbis: encode::oggVorbis.
std::string encodeWav(const Samples& s, int rate = kSampleRate);

// "C4" → MIDI note number; −1 for a bad name.
int noteNumber(const std::string& name);
// Chord symbol ("Fmaj7", "Am", "G7", "Dm9", "Csus4", "E/G#") → MIDI notes around octave 4.
std::vector<int> chordNotes(const std::string& symbol);

} // namespace content
