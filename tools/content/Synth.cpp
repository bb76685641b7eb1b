// Instruments, drums, reverb, tracks, effects and encoders. See Synth.h.
#include "tools/content/Synth.h"

#include "engine/media/audio/Audio.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <sstream>
#include <stdexcept>

namespace content {

using nlohmann::json;

namespace {

// Synthesises music loops and sound effects as float samples and encodes them as 16-bit WAV.
// renderMusic turns a JSON track into notes, has voice() render each into its own buffer, and
// mixes them with addAt into one bus per layer; the summed buses pass through reverb, are folded
// into a loop and normalised. renderEffect builds its recipes from the same oscillators, filters
// and reverb. Noise is drawn from generators seeded by the caller, so the order of the draws is
// part of the result.
const double kTau = 6.283185307179586;
const float kRate = float(kSampleRate);

// Equal temperament around note 69 at 440 Hz; twelve notes up double it, so 81 gives 880 Hz.
float midiHz(float note) { return 440.0f * std::pow(2.0f, (note - 69.0f) / 12.0f); }

// Xorshift generator. The multiply and add spread the seed over the whole word, because callers
// pass neighbouring seeds (voiceSeed + 1, seed + k) that would otherwise start from similar
// states.
struct Noise {
    std::uint32_t s;
    explicit Noise(std::uint32_t seed) : s(seed * 747796405u + 2891336453u) {}
    float next() { // −1 … 1
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        // Keeps the low 24 bits, as many as a float can hold exactly.
        return float(s & 0xffffff) / float(0x7fffff) - 1.0f;
    }
};

// Mixes by adding, so overlapping sounds sum. A negative time is moved to 0, and `out` grows when
// the sound runs past its end; callers that need a fixed length have to cut it back afterwards.
void addAt(Samples& out, double time, const Samples& s, float gain) {
    std::size_t start = std::size_t(std::max(0.0, time) * kRate);
    if (out.size() < start + s.size()) out.resize(start + s.size(), 0.0f);
    for (std::size_t i = 0; i < s.size(); ++i) out[start + i] += s[i] * gain;
}

// Attack and release around a held note (seconds).
float ar(float t, float dur, float attack, float release) {
    // An attack of 0, as pluck uses, would divide 0 by 0 at the first sample, hence the separate
    // case.
    float a = attack > 0 ? std::min(1.0f, t / attack) : 1.0f;
    // Falls in a straight line from `dur` to `dur + release`. Each instrument allocates more than
    // that, so its buffer ends in silence. The attack keeps rising meanwhile, so a note shorter
    // than its attack stays below full level.
    float r = t <= dur ? 1.0f : std::max(0.0f, 1.0f - (t - dur) / release);
    return a * r;
}

// One-pole low pass in place.
void lowpass(Samples& s, float cutoff) {
    // Turns the cutoff in Hz into the share of the gap between input and output that is closed per
    // sample.
    float a = 1.0f - std::exp(-float(kTau) * cutoff / kRate);
    float y = 0;
    for (float& x : s) x = y += a * (x - y);
}

void highpass(Samples& s, float cutoff) {
    float a = 1.0f - std::exp(-float(kTau) * cutoff / kRate);
    float y = 0;
    for (float& x : s) {
        // Tracks the low part exactly as lowpass does and subtracts it, which leaves what lies
        // above the cutoff.
        y += a * (x - y);
        x -= y;
    }
}

// A band-limited saw (polyBLEP).
struct Saw {
    // Position within the cycle, 0 to 1, kept between calls so that the pitch may change on each
    // sample without a jump in the wave; the door creak and the meow rely on this.
    double phase = 0;
    float next(float hz) {
        double dt = hz / kRate;
        phase += dt;
        if (phase >= 1) phase -= 1;
        float v = float(2 * phase - 1);
        // Rounds off the saw's jump within one sample step on either side of the wrap. At t = 0
        // the raw value is -1 and the correction -1, giving 0; just before 1 they are both close
        // to 1, again giving 0, so the two sides meet.
        auto blep = [dt](double t) -> float {
            if (t < dt) {
                t /= dt;
                return float(t + t - t * t - 1);
            }
            if (t > 1 - dt) {
                t = (t - 1) / dt;
                return float(t * t + t + t + 1);
            }
            return 0.0f;
        };
        return v - blep(phase);
    }
};

Samples piano(float note, float dur, float vel) {
    float f = midiHz(note);
    float len = dur + 1.2f;
    Samples s(std::size_t(len * kRate));
    const float amps[] = {1.0f, 0.55f, 0.32f, 0.2f, 0.12f, 0.07f};
    // Higher notes die away sooner: the time constant is 1.3 s at 220 Hz and about 0.8 s at 880
    // Hz.
    float tau = 1.3f * std::pow(220.0f / f, 0.35f);
    for (std::size_t i = 0; i < s.size(); ++i) {
        float t = float(i) / kRate;
        float v = 0;
        for (int h = 0; h < 6; ++h) {
            // Partials are stretched slightly above whole multiples, by 1% for the sixth (h = 5),
            // as stiff strings do.
            float fh = f * (h + 1) * (1 + 0.0004f * h * h);
            // Partials near half the sample rate would alias to wrong pitches. fh rises with h, so
            // the rest can be dropped together.
            if (fh > kRate * 0.45f) break;
            v += amps[h] * std::exp(-t * (1 + 0.6f * h) / tau) * float(std::sin(kTau * fh * t));
        }
        s[i] = v * vel * 0.5f * ar(t, dur, 0.004f, 0.25f);
    }
    return s;
}

Samples epiano(float note, float dur, float vel) {
    float f = midiHz(note);
    Samples s(std::size_t((dur + 1.0f) * kRate));
    for (std::size_t i = 0; i < s.size(); ++i) {
        float t = float(i) / kRate;
        // Depth of the phase modulation. It fades within the note and grows with velocity, so hard
        // notes start brighter and all of them mellow towards a plain sine.
        float index = 1.5f * std::exp(-t / 0.35f) * vel;
        float m = float(std::sin(kTau * f * t));
        float v = float(std::sin(kTau * f * t + index * m));
        v += 0.18f * float(std::sin(kTau * f * 4.0 * t)) * std::exp(-t / 0.12f);
        float trem = 1 + 0.06f * float(std::sin(kTau * 4.6 * t));
        s[i] = v * std::exp(-t / 1.6f) * trem * vel * 0.5f * ar(t, dur, 0.003f, 0.35f);
    }
    return s;
}

Samples pad(float note, float dur, float vel) {
    float f = midiHz(note);
    Samples s(std::size_t((dur + 1.2f) * kRate));
    Saw a, b, c;
    // The three saws are detuned by 0.4% and start at different phases, so they do not begin as
    // one loud edge in step.
    b.phase = 0.33;
    c.phase = 0.66;
    for (std::size_t i = 0; i < s.size(); ++i) {
        float t = float(i) / kRate;
        float v = a.next(f * 0.996f) + b.next(f) + c.next(f * 1.004f);
        s[i] = v * 0.25f * vel * ar(t, dur, 0.7f, 1.0f);
    }
    // Two one-pole filters in series cut the highs more steeply than one could.
    lowpass(s, 1400);
    lowpass(s, 2200);
    return s;
}

Samples bass(float note, float dur, float vel) {
    float f = midiHz(note);
    Samples s(std::size_t((dur + 0.3f) * kRate));
    for (std::size_t i = 0; i < s.size(); ++i) {
        float t = float(i) / kRate;
        float v = float(std::sin(kTau * f * t)) + 0.35f * float(std::sin(kTau * 2 * f * t)) +
                  0.12f * float(std::sin(kTau * 3 * f * t));
        // Soft saturation: it keeps the wave within ±1 and adds overtones before the envelope is
        // applied.
        v = std::tanh(v * 1.4f);
        s[i] = v * vel * 0.55f * std::exp(-t / 0.6f) * ar(t, dur, 0.006f, 0.08f);
    }
    return s;
}

// Karplus-Strong string: a ring one period long is filled with noise and read round and round.
// Each pass replaces a sample by the mean of itself and its neighbour, so high partials fade first
// and a pitched tone remains.
Samples pluck(float note, float dur, float vel, std::uint32_t seed) {
    float f = midiHz(note);
    Samples s(std::size_t((dur + 1.0f) * kRate));
    // Whole samples per cycle, and at least 2, since with 1 the neighbour in the averaging step
    // would be the sample itself.
    std::size_t period = std::max<std::size_t>(2, std::size_t(kRate / f));
    std::vector<float> ring(period);
    Noise n(seed);
    for (float& r : ring) r = n.next();
    std::size_t k = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        float t = float(i) / kRate;
        float cur = ring[k], nxt = ring[(k + 1) % period];
        // The factor 0.996 sets the overall decay. `cur` was read before this write, and it is the
        // old value that is heard.
        ring[k] = 0.996f * 0.5f * (cur + nxt);
        k = (k + 1) % period;
        s[i] = cur * vel * 0.5f * ar(t, dur, 0.0f, 0.2f);
    }
    return s;
}

Samples bell(float note, float dur, float vel) {
    float f = midiHz(note);
    Samples s(std::size_t((dur + 1.6f) * kRate));
    for (std::size_t i = 0; i < s.size(); ++i) {
        float t = float(i) / kRate;
        float index = 2.2f * std::exp(-t / 0.5f);
        // The modulator runs at 3.5 times the pitch. That ratio is not a whole number, so the side
        // tones fall between the harmonics and sound metallic.
        float v = float(std::sin(kTau * f * t + index * std::sin(kTau * f * 3.5 * t)));
        // The envelope holds for dur + 1 s, so a bell rings on past its written length; with the
        // 0.5 s release it ends 0.1 s before the buffer does.
        s[i] = v * vel * 0.4f * std::exp(-t / 0.9f) * ar(t, dur + 1.0f, 0.002f, 0.5f);
    }
    return s;
}

Samples lead(float note, float dur, float vel) {
    float f = midiHz(note);
    Samples s(std::size_t((dur + 0.4f) * kRate));
    double ph = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        float t = float(i) / kRate;
        float vib = t > 0.2f ? 1 + 0.006f * float(std::sin(kTau * 5.5 * t)) : 1.0f;
        // The phase is accumulated rather than computed from f * t, so the vibrato that sets in
        // after 0.2 s bends the pitch without breaking the wave.
        ph += f * vib / kRate;
        ph -= std::floor(ph);
        // Triangle from the phase: 1 at phase 0, -1 at 0.5, and back to 1.
        float tri = float(4 * std::fabs(ph - 0.5) - 1);
        float sq = ph < 0.5 ? 1.0f : -1.0f;
        s[i] = (0.8f * tri + 0.12f * sq) * vel * 0.4f * ar(t, dur, 0.02f, 0.15f);
    }
    lowpass(s, 3200);
    return s;
}

Samples kick(float vel) {
    Samples s(std::size_t(0.45f * kRate));
    double ph = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        float t = float(i) / kRate;
        // The pitch drops from 141 Hz towards 46 Hz, which makes the thump; summing the phase
        // keeps the sweep smooth.
        float f = 46 + 95 * std::exp(-t / 0.045f);
        ph += f / kRate;
        s[i] = float(std::sin(kTau * ph)) * std::exp(-t / 0.16f) * vel;
    }
    return s;
}

Samples snare(float vel, std::uint32_t seed) {
    Samples s(std::size_t(0.3f * kRate));
    Noise n(seed);
    for (std::size_t i = 0; i < s.size(); ++i) {
        float t = float(i) / kRate;
        s[i] =
            (0.7f * n.next() * std::exp(-t / 0.07f) + 0.5f * float(std::sin(kTau * 190 * t)) * std::exp(-t / 0.05f)) *
            vel;
    }
    highpass(s, 600);
    return s;
}

// `decay` is the noise's time constant in seconds: the default gives the closed hat, and
// renderMusic passes 0.12 for the open one.
Samples hat(float vel, std::uint32_t seed, float decay = 0.03f) {
    Samples s(std::size_t(0.15f * kRate));
    Noise n(seed);
    for (std::size_t i = 0; i < s.size(); ++i) s[i] = n.next() * std::exp(-float(i) / kRate / decay) * vel * 0.5f;
    highpass(s, 6000);
    highpass(s, 6000);
    return s;
}

Samples clap(float vel, std::uint32_t seed) {
    Samples s(std::size_t(0.25f * kRate));
    Noise n(seed);
    for (std::size_t i = 0; i < s.size(); ++i) {
        float t = float(i) / kRate;
        float env = 0;
        // Three quick bursts 11 ms apart, like hands that do not quite land together; a longer,
        // softer tail follows at 30 ms.
        for (float d : {0.0f, 0.011f, 0.022f}) env += t >= d ? std::exp(-(t - d) / 0.008f) : 0.0f;
        env += t >= 0.03f ? 0.6f * std::exp(-(t - 0.03f) / 0.08f) : 0.0f;
        s[i] = n.next() * env * vel * 0.5f;
    }
    highpass(s, 900);
    lowpass(s, 5000);
    return s;
}

// Small room reverb: four damped combs into two all-passes.
Samples reverb(const Samples& in, float mix, float size) {
    // Delays in samples, all different so that the echoes do not fall on the same spots.
    const int combs[] = {557, 593, 641, 677};
    const int alls[] = {113, 171};
    Samples wet(in.size(), 0.0f);
    for (int d0 : combs) {
        // `size` scales the comb delays: 557 at 0.6 becomes 334. It must leave at least 1 sample,
        // because d is the ring length and the divisor of the index.
        int d = int(d0 * size);
        std::vector<float> buf(d, 0.0f);
        float damp = 0;
        for (std::size_t i = 0, k = 0; i < in.size(); ++i, k = (k + 1) % d) {
            float out = buf[k];
            // Smooths the echo before it is fed back, so highs fade faster than lows. The feedback
            // of 0.8 has to stay below 1 or the tail would not die out.
            damp = out * 0.7f + damp * 0.3f;
            buf[k] = in[i] + damp * 0.8f;
            wet[i] += out * 0.25f;
        }
    }
    for (int d : alls) {
        std::vector<float> buf(d, 0.0f);
        for (std::size_t i = 0, k = 0; i < wet.size(); ++i, k = (k + 1) % d) {
            float b = buf[k];
            float x = wet[i];
            buf[k] = x + b * 0.5f;
            // Thickens the echoes: a single click comes out as -0.5 at once, then 1, 0.5, 0.25 and
            // so on at intervals of d samples.
            wet[i] = b - x * 0.5f;
        }
    }
    Samples out(in.size());
    // A mix of 0.3 keeps 0.88 of the dry sound and adds 0.3 of the wet. The result is as long as
    // the input, so any tail has to fit in room the caller left at the end.
    for (std::size_t i = 0; i < in.size(); ++i) out[i] = in[i] * (1 - mix * 0.4f) + wet[i] * mix;
    return out;
}

// ---- Notation ---------------------------------------------------------------------------

std::vector<std::string> words(const std::string& s) {
    std::vector<std::string> out;
    // Bar marks are for the reader only: "0 2 | 4 ." gives four words.
    std::istringstream in(s);
    for (std::string w; in >> w;)
        if (w != "|") out.push_back(w);
    return out;
}

// Only pluck uses the seed, but callers advance theirs for every note whatever the instrument.
Samples voice(const std::string& instrument, float note, float dur, float vel, std::uint32_t seed) {
    if (instrument == "piano") return piano(note, dur, vel);
    if (instrument == "epiano") return epiano(note, dur, vel);
    if (instrument == "pad") return pad(note, dur, vel);
    if (instrument == "bass") return bass(note, dur, vel);
    if (instrument == "pluck") return pluck(note, dur, vel, seed);
    if (instrument == "bell") return bell(note, dur, vel);
    if (instrument == "lead") return lead(note, dur, vel);
    throw std::runtime_error("unknown instrument " + instrument);
}

} // namespace

// Turns a note name into its MIDI number, or -1 if it cannot be read: "C4" is 12 * (4 + 1) + 0 =
// 60, "F#3" is 54. An octave is required, and callers take any negative result as a bad name.
int noteNumber(const std::string& name) {
    if (name.size() < 2) return -1;
    static const std::map<char, int> base = {{'C', 0}, {'D', 2}, {'E', 4}, {'F', 5}, {'G', 7}, {'A', 9}, {'B', 11}};
    auto it = base.find(name[0]);
    if (it == base.end()) return -1;
    int n = it->second;
    std::size_t i = 1;
    if (name[i] == '#') n++, i++;
    else if (name[i] == 'b') n--, i++;
    if (i >= name.size()) return -1;
    int octave = 0;
    bool neg = name[i] == '-';
    if (neg) ++i;
    for (; i < name.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(name[i]))) return -1;
        octave = octave * 10 + (name[i] - '0');
    }
    if (neg) octave = -octave;
    return 12 * (octave + 1) + n;
}

// Spells a chord symbol as ascending MIDI notes, with an optional bass after a slash: "C" gives
// 60, 64, 67 and "C/E" gives 52, 60, 64, 67. A symbol it cannot read, the empty one included,
// throws.
std::vector<int> chordNotes(const std::string& symbol) {
    std::string sym = symbol;
    std::string bassNote;
    if (auto slash = sym.find('/'); slash != std::string::npos) {
        bassNote = sym.substr(slash + 1);
        sym = sym.substr(0, slash);
    }
    std::size_t i = 1;
    if (sym.size() > 1 && (sym[1] == '#' || sym[1] == 'b')) i = 2;
    int root = noteNumber(sym.substr(0, i) + "4");
    if (root < 0) throw std::runtime_error("bad chord " + symbol);
    std::string q = sym.substr(i);
    std::vector<int> iv;
    // Qualities are matched by their beginning, so the longer ones starting with "m" must be
    // tested before the plain minor "m", which would swallow them.
    if (q.rfind("maj7", 0) == 0) iv = {0, 4, 7, 11};
    else if (q.rfind("m7", 0) == 0) iv = {0, 3, 7, 10};
    else if (q.rfind("m9", 0) == 0) iv = {0, 3, 7, 10, 14};
    else if (q.rfind("add9", 0) == 0) iv = {0, 4, 7, 14};
    else if (q.rfind("sus4", 0) == 0) iv = {0, 5, 7};
    else if (q.rfind("m", 0) == 0) iv = {0, 3, 7};
    else if (q.rfind("6", 0) == 0) iv = {0, 4, 7, 9};
    else if (q.rfind("7", 0) == 0) iv = {0, 4, 7, 10};
    else if (q.rfind("9", 0) == 0) iv = {0, 4, 7, 10, 14};
    else if (q.empty()) iv = {0, 4, 7};
    else throw std::runtime_error("bad chord " + symbol);
    std::vector<int> out;
    // Keep the voicing between F3 and E5 so chord changes move little.
    for (int v : iv) {
        // The range spans 24 notes, wider than an octave, so the two loops cannot undo each other.
        int n = root + v;
        while (n > 76) n -= 12;
        while (n < 53) n += 12;
        out.push_back(n);
    }
    // Folding can break the order: G7 starts as 67, 71, 74, 77; the 77 drops to 65, and the sorted
    // chord is 65, 67, 71, 74.
    std::sort(out.begin(), out.end());
    if (!bassNote.empty()) {
        int b = noteNumber(bassNote + "3");
        if (b < 0) throw std::runtime_error("bad chord " + symbol);
        // The bass is taken from octave 3 and put in front without folding, after the sort.
        out.insert(out.begin(), b);
    }
    return out;
}

// Renders a track as a seamless loop with one chord per bar. "tempo", "chords" and "layers" must
// be present, or the JSON lookup throws; the other track settings have defaults. At tempo 120 with
// 4 beats a bar, 8 chords last 8 * 4 * 0.5 = 16 s.
Samples renderMusic(const json& track, std::uint32_t seed) {
    const float tempo = track.at("tempo").get<float>();
    const int beatsPerBar = track.value("beatsPerBar", 4);
    const std::vector<std::string> chords = track.at("chords").get<std::vector<std::string>>();
    const int bars = int(chords.size());
    const float beat = 60.0f / tempo;
    const float length = bars * beatsPerBar * beat;
    // The 3 extra seconds catch released notes and the reverb tail, which are folded back at the
    // end.
    Samples mix(std::size_t((length + 3.0f) * kRate), 0.0f);
    // Advanced for each note and each noisy drum hit, so repeats do not share the same noise. It
    // runs on across layers: a note added to an early layer changes the noise of the later ones.
    std::uint32_t voiceSeed = seed;
    for (const json& layer : track.at("layers")) {
        const std::string inst = layer.value("instrument", std::string("piano"));
        const std::string part = layer.at("part").get<std::string>();
        const float gain = layer.value("gain", 0.3f);
        const int octave = layer.value("octave", 0);
        Samples bus(mix.size(), 0.0f);
        if (part == "chords") {
            for (int b = 0; b < bars; ++b)
                for (int n : chordNotes(chords[b]))
                    addAt(bus, b * beatsPerBar * beat,
                          voice(inst, float(n + 12 * octave), beatsPerBar * beat * 0.98f, 0.8f, ++voiceSeed), 1);
        } else if (part == "arp" || part == "comp") {
            const auto pattern = words(layer.at("pattern").get<std::string>());
            const float step = layer.value("step", 0.5f) * beat;
            // Rounded because the float division may land just under a whole number: 4 beats at a
            // step of 0.5 make 8 steps.
            int steps = int(std::lround(beatsPerBar * beat / step));
            for (int b = 0; b < bars; ++b) {
                auto notes = chordNotes(chords[b]);
                for (int k = 0; k < steps; ++k) {
                    // The pattern starts afresh in each bar and repeats if it is shorter than the
                    // bar; words beyond the bar's steps go unused. It needs at least one word,
                    // since its size is the divisor.
                    const std::string& w = pattern[k % pattern.size()];
                    if (w == ".") continue;
                    double t = b * beatsPerBar * beat + k * step;
                    float vel = 0.65f + 0.25f * float(k % 2 == 0);
                    // For "comp" any word other than "." strikes the whole chord; for "arp" the
                    // word must be a number.
                    if (part == "comp") {
                        for (int n : notes)
                            addAt(bus, t, voice(inst, float(n + 12 * octave), step * 0.9f, vel, ++voiceSeed), 1);
                    } else {
                        int idx = std::stoi(w);
                        // Numbers count chord notes from 0 and go up an octave when they run past
                        // the chord: with C (60, 64, 67), 4 picks 4 % 3 = 1, which is 64, plus 12,
                        // giving 76.
                        int n = notes[idx % notes.size()] + 12 * (idx / int(notes.size()));
                        addAt(bus, t, voice(inst, float(n + 12 * octave), step * 1.6f, vel, ++voiceSeed), 1);
                    }
                }
            }
        } else if (part == "root") {
            const auto pattern = words(layer.at("pattern").get<std::string>());
            const float step = layer.value("step", 0.5f) * beat;
            int steps = int(std::lround(beatsPerBar * beat / step));
            for (int b = 0; b < bars; ++b) {
                auto notes = chordNotes(chords[b]);
                int root = notes[0];
                while (root > 52) root -= 12; // below E3
                for (int k = 0; k < steps; ++k) {
                    const std::string& w = pattern[k % pattern.size()];
                    if (w == ".") continue;
                    // Words "5", "8" and "3" move up from the base note; any other word except "."
                    // plays the base note itself. "3" uses the gap between the chord's two lowest
                    // entries, or 4 if there is only one.
                    int n = root + (w == "5"   ? 7
                                    : w == "8" ? 12
                                    : w == "3" ? (notes.size() > 1 ? notes[1] - notes[0] : 4)
                                               : 0);
                    addAt(bus, b * beatsPerBar * beat + k * step,
                          voice(inst, float(n + 12 * octave), step * 0.9f, 0.9f, ++voiceSeed), 1);
                }
            }
        } else if (part == "melody") {
            // The melody keeps its own clock and ignores bar lines, so the note lengths alone keep
            // it in step with the chords.
            double t = 0;
            for (const std::string& w : words(layer.at("notes").get<std::string>())) {
                auto colon = w.find(':');
                std::string name = w.substr(0, colon);
                // "C4:1.5" lasts 1.5 beats and a bare "C4" lasts one. A rest "r:2" sounds nothing
                // but still moves the time on.
                float beats = colon == std::string::npos ? 1.0f : std::stof(w.substr(colon + 1));
                if (name != "r") {
                    int n = noteNumber(name);
                    if (n < 0) throw std::runtime_error("bad note " + name);
                    addAt(bus, t, voice(inst, float(n + 12 * octave), beats * beat * 0.92f, 0.85f, ++voiceSeed), 1);
                }
                t += beats * beat;
            }
        } else if (part == "drums") {
            const json& pat = layer.at("pattern");
            const float step = layer.value("step", 0.25f) * beat;
            for (auto& [drum, p] : pat.items()) {
                std::string s = p.get<std::string>();
                for (int b = 0; b < bars; ++b)
                    for (std::size_t k = 0; k < s.size(); ++k) {
                        char c = s[k];
                        if (c == '.') continue;
                        float vel = c == 'X' ? 1.0f : 0.7f;
                        double t = b * beatsPerBar * beat + k * step;
                        Samples hit = drum == "kick"    ? kick(vel)
                                      : drum == "snare" ? snare(vel, ++voiceSeed)
                                      : drum == "clap"  ? clap(vel, ++voiceSeed)
                                      : drum == "hat"   ? hat(vel, ++voiceSeed)
                                      : drum == "open"  ? hat(vel, ++voiceSeed, 0.12f)
                                                        : Samples{};
                        // An unknown name yields an empty buffer, so it is noticed at its first
                        // hit.
                        if (hit.empty()) throw std::runtime_error("unknown drum " + drum);
                        addAt(bus, t, hit, 1);
                    }
            }
        } else {
            throw std::runtime_error("unknown part " + part);
        }
        // Notes near the end may have made the bus longer; it is cut back to the length of the
        // mix.
        bus.resize(mix.size());
        for (std::size_t i = 0; i < mix.size(); ++i) mix[i] += bus[i] * gain;
    }
    // Must come before the folding, so that the reverb's tail is carried over to the start as
    // well.
    mix = reverb(mix, track.value("reverb", 0.3f), track.value("room", 1.0f));
    // Fold the tail onto the start so the loop has no seam.
    std::size_t loop = std::size_t(length * kRate);
    // In a 16 s loop, what sounds at 16.5 s is added at 0.5 s, where it would be heard if the loop
    // had already played once.
    for (std::size_t i = loop; i < mix.size(); ++i) mix[i - loop] += mix[i];
    mix.resize(loop);
    // Done last because folding adds samples together and can raise the peak.
    normalise(mix, 0.8f);
    return mix;
}

// ---- Effects ----------------------------------------------------------------------------

bool isEffectRecipe(const std::string& r) {
    // These names must match the branches of renderEffect, which throws on a recipe it does not
    // know.
    return r == "door" || r == "phone" || r == "applause" || r == "footsteps" || r == "chime" || r == "meow" ||
           r == "sparkle";
}

Samples renderEffect(const std::string& r, std::uint32_t seed) {
    Samples out;
    Noise n(seed);
    if (r == "door") {
        // Handle click, a short creak, the thud of the door meeting its frame.
        Samples click(std::size_t(0.05f * kRate));
        for (std::size_t i = 0; i < click.size(); ++i) click[i] = n.next() * std::exp(-float(i) / kRate / 0.006f);
        highpass(click, 2000);
        addAt(out, 0.0, click, 0.6f);
        Samples creak(std::size_t(0.55f * kRate));
        Saw saw;
        for (std::size_t i = 0; i < creak.size(); ++i) {
            float t = float(i) / kRate;
            float f = 260 - 80 * t + 30 * float(std::sin(kTau * 23 * t));
            // Half a sine over the 0.55 s, so the creak starts and ends at zero; the 31 Hz part
            // roughens it.
            float amp = std::sin(float(kTau) * 0.5f * t / 0.55f) * (0.6f + 0.4f * float(std::sin(kTau * 31 * t)));
            creak[i] = saw.next(f) * amp * 0.4f;
        }
        lowpass(creak, 1800);
        highpass(creak, 300);
        addAt(out, 0.08, creak, 0.8f);
        Samples thud(std::size_t(0.35f * kRate));
        for (std::size_t i = 0; i < thud.size(); ++i) {
            float t = float(i) / kRate;
            thud[i] =
                (float(std::sin(kTau * (70 + 40 * std::exp(-t / 0.03f)) * t)) + 0.4f * n.next()) * std::exp(-t / 0.07f);
        }
        lowpass(thud, 900);
        // The creak runs from 0.08 to 0.63 s, so the thud lands just as it dies away.
        addAt(out, 0.62, thud, 1.0f);
        out = reverb(out, 0.25f, 0.8f);
    } else if (r == "phone") {
        // Two soft marimba-like notes and a short buzz.
        for (auto [t, note] : {std::pair{0.0, 88.0f}, std::pair{0.16, 83.0f}, std::pair{0.42, 88.0f}}) {
            Samples s(std::size_t(0.5f * kRate));
            float f = midiHz(note);
            for (std::size_t i = 0; i < s.size(); ++i) {
                float tt = float(i) / kRate;
                s[i] = (float(std::sin(kTau * f * tt)) +
                        0.3f * float(std::sin(kTau * f * 4 * tt)) * std::exp(-tt / 0.03f)) *
                       std::exp(-tt / 0.14f);
            }
            addAt(out, t, s, 0.7f);
        }
        out = reverb(out, 0.2f, 0.6f);
    } else if (r == "applause") {
        // Many hands: short noise bursts, denser in the middle, with a warm crowd bed.
        const float len = 2.8f;
        out.assign(std::size_t(len * kRate), 0.0f);
        // Clap times come from a generator of their own, so the number of draws here does not
        // disturb the noise of the crowd bed.
        Noise pos(seed + 7);
        for (int k = 0; k < 460; ++k) {
            float t = (pos.next() * 0.5f + 0.5f) * len;
            float env = std::sin(3.14159265f * std::min(1.0f, t / len));
            // Keeps a clap with a probability equal to the envelope at its time: nearly all at 1.4
            // s, hardly any at the ends, and about 290 of the 460 overall.
            if (pos.next() * 0.5f + 0.5f > env) continue;
            Samples c = clap(0.4f + 0.4f * (pos.next() * 0.5f + 0.5f), seed + k);
            addAt(out, t, c, 0.5f);
        }
        // Claps near the end run past 2.8 s; cutting back gives the bed and the claps the same
        // length.
        out.resize(std::size_t(len * kRate));
        Samples bed(out.size());
        for (std::size_t i = 0; i < bed.size(); ++i) {
            float t = float(i) / kRate;
            bed[i] = n.next() * std::sin(3.14159265f * t / len) * 0.08f;
        }
        lowpass(bed, 700);
        for (std::size_t i = 0; i < out.size(); ++i) out[i] += bed[i];
        out = reverb(out, 0.3f, 1.2f);
    } else if (r == "footsteps") {
        for (int k = 0; k < 5; ++k) {
            Samples step(std::size_t(0.2f * kRate));
            for (std::size_t i = 0; i < step.size(); ++i) {
                float t = float(i) / kRate;
                step[i] = (0.8f * float(std::sin(kTau * 90 * t)) * std::exp(-t / 0.03f) +
                           0.5f * n.next() * std::exp(-t / 0.02f));
            }
            lowpass(step, 1500);
            // Steps are 0.42 s apart, and every second one is softer, like the two feet of a walk.
            addAt(out, 0.05 + k * 0.42, step, k % 2 ? 0.8f : 1.0f);
        }
        out = reverb(out, 0.35f, 1.3f);
    } else if (r == "chime") {
        // The school bell: four bell notes.
        double t = 0;
        for (float note : {76.0f, 72.0f, 74.0f, 67.0f}) {
            // Each bell lasts longer than the 0.42 s to the next, so the notes ring into one
            // another.
            addAt(out, t, bell(note, 0.5f, 0.9f), 0.8f);
            t += 0.42;
        }
        out = reverb(out, 0.4f, 1.4f);
    } else if (r == "meow") {
        // A glide through two formants, like a small cat.
        const float len = 0.75f;
        Samples s(std::size_t(len * kRate));
        Saw saw;
        for (std::size_t i = 0; i < s.size(); ++i) {
            float t = float(i) / kRate, u = t / len;
            // The pitch rises from 520 Hz to about 830 Hz, then sinks to 400 Hz. The cap stops the
            // sine at half a turn; beyond it the value would go negative and pull the pitch down
            // further.
            float f = 520 + 360 * std::sin(3.14159265f * std::min(1.0f, u * 1.3f)) - 120 * u;
            s[i] = saw.next(f) * std::sin(3.14159265f * u) * 0.6f;
        }
        // Formants: a band that opens from "m" toward "ow".
        Samples a = s, b = s;
        lowpass(a, 1300);
        highpass(a, 500);
        lowpass(b, 3200);
        highpass(b, 1800);
        out.assign(s.size(), 0.0f);
        for (std::size_t i = 0; i < s.size(); ++i) {
            float u = float(i) / float(s.size());
            out[i] = a[i] * (0.5f + 0.5f * u) + b[i] * 0.6f * std::sin(3.14159265f * u);
        }
        out = reverb(out, 0.15f, 0.6f);
    } else if (r == "sparkle") {
        double t = 0;
        for (float note : {84.0f, 88.0f, 91.0f, 96.0f, 100.0f}) {
            addAt(out, t, bell(note, 0.2f, 0.6f), 0.6f);
            t += 0.07;
        }
        out = reverb(out, 0.45f, 1.2f);
    } else {
        throw std::runtime_error("unknown effect recipe " + r);
    }
    // Short fade-out so nothing clicks at the end.
    std::size_t fade = std::min<std::size_t>(out.size(), std::size_t(0.02f * kRate));
    // Runs backwards from the last sample, which is multiplied by 0. The min above keeps the fade
    // within a buffer shorter than 20 ms.
    for (std::size_t i = 0; i < fade; ++i) out[out.size() - 1 - i] *= float(i) / float(fade);
    normalise(out, 0.85f);
    return out;
}

// Scales in place so that the loudest sample reaches `peak`, raising quiet sounds as well as
// lowering loud ones: a maximum of 0.4 with a target of 0.8 doubles everything. Silence is left
// alone, as it would divide by zero.
void normalise(Samples& s, float peak) {
    float m = 0;
    for (float v : s) m = std::max(m, std::fabs(v));
    if (m <= 0) return;
    float k = peak / m;
    for (float& v : s) v *= k;
}

// ---- Encoders ---------------------------------------------------------------------------

std::string encodeWav(const Samples& s, int rate) {
    std::vector<std::int16_t> pcm;
    pcm.reserve(s.size());
    // Clamped first, because a value beyond ±1 would not fit in 16 bits; ±1 maps to ±32767.
    for (float v : s) pcm.push_back(std::int16_t(std::lround(std::clamp(v, -1.0f, 1.0f) * 32767)));
    return engine::media::encodeWav(pcm, rate);
}

} // namespace content
