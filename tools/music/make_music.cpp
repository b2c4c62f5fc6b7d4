// Writes the demo's music: an 80-second piece in A minor at 120 beats per minute, synthesised from
// simple oscillators, filters and envelopes, as a 44.1 kHz 16-bit stereo WAV with a 44-byte header.
// The hi-hats and the snare's noise go through the player's own 257-tap high-pass, the pad through its
// chorus and the melody through its reverb, so what is heard comes from the player's synthesiser.
// The output depends on nothing but this file and those routines, so every build writes the same piece.
//
// Usage: make_music <output.wav>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sound/synth_kernels.h"

namespace {

constexpr int kRate = 44100;
constexpr double kPi = 3.14159265358979323846;
constexpr double kBeat = 0.5;  // 120 beats per minute
constexpr double kBar = 4 * kBeat;
constexpr double kEighth = kBeat / 2;
constexpr double kSixteenth = kBeat / 4;
constexpr int kBars = 40;
// At 2 s a bar, 40 bars give 80 s, so kFrames is 80 × 44,100 = 3,528,000: the length of every Bus
// channel.
constexpr double kLength = kBars * kBar;  // 80 s
constexpr int kFrames = static_cast<int>(kLength * kRate);

// --- small building blocks ---

// Constant-power gains of a position from -1 (left) to 1 (right).
struct Pan {
    double left, right;
};

// The angle runs from 0 at -1 to π/2 at 1, so -1 gives (1, 0), 0 gives about (0.707, 0.707) and 1
// gives (0, 1); since cos² + sin² = 1, the summed power stays the same wherever a sound is placed.
Pan PanOf(double position) {
    const double angle = (position + 1.0) * kPi / 4.0;
    return {std::cos(angle), std::sin(angle)};
}

const Pan kCentre = PanOf(0.0);

struct Bus {
    // Two zeroed full-length channels that instruments sum into; the buses are mixed together only
    // at the end of main.
    std::vector<float> left = std::vector<float>(kFrames, 0.0f);
    std::vector<float> right = std::vector<float>(kFrames, 0.0f);

    void Add(int frame, double value, Pan pan) {
        // Frames outside 0..kFrames-1 are dropped, so a tail that rings past 80 s, such as the
        // pad's release in the last bar, is cut off instead of being written out of range.
        if (frame < 0 || frame >= kFrames) return;
        left[frame] += static_cast<float>(value * pan.left);
        right[frame] += static_cast<float>(value * pan.right);
    }
};

// A deterministic noise source, -1..1.
class Noise {
public:
    explicit Noise(std::uint32_t seed) : state_(seed) {}
    double Next() {
        // A 32-bit linear congruential step that wraps modulo 2^32. The top 24 bits
        // (0..16,777,215) divided by 8,388,608 give 0 to just under 2, so the result runs from -1
        // to just under 1.
        state_ = state_ * 1664525u + 1013904223u;
        return static_cast<double>(state_ >> 8) / 8388608.0 - 1.0;
    }

private:
    std::uint32_t state_;
};

// One-pole low-pass.
class LowPass {
public:
    // Coefficient a = 1 - e^(-2π·hz/rate): at 4,000 Hz, 2π·4000/44100 ≈ 0.570 and e^-0.570 ≈
    // 0.566, which gives a ≈ 0.434.
    void SetCutoff(double hz) { a_ = 1.0 - std::exp(-2.0 * kPi * hz / kRate); }
    // Each call moves the output a fraction a of the way toward the input and returns the new
    // output.
    double Run(double x) { return y_ += a_ * (x - y_); }

private:
    // With a of 1, Run passes its input straight through until SetCutoff is called.
    double a_ = 1.0;
    double y_ = 0.0;
};

// Runs a block of samples (about -1..1) through one of the player's synthesiser kernels, which work on
// 16-bit samples: `scale` is the sample value of 1.0.
template <class Kernel>
void ThroughSynth(std::vector<float>& block, double scale, Kernel kernel) {
    std::vector<std::int16_t> samples(block.size());
    // With a scale of 32,767, a value of 1.0 maps to full scale. With 16,384, as the chorus and
    // reverb use, 1.0 maps to half scale, which leaves room for values up to about 2.
    for (std::size_t i = 0; i < block.size(); ++i) samples[i] = StoreClamped(block[i] * scale);
    // The kernel gets the same buffer as source and destination, so it works in place.
    kernel(samples.data(), samples.data(), static_cast<std::int32_t>(samples.size()));
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<float>(samples[i] / scale);
}

// Noise through the synthesiser's high-pass with its cutoff in Hz.
std::vector<float> HighPassNoise(Noise& noise, int frames, double cutoff) {
    std::vector<float> block(static_cast<std::size_t>(frames));
    // The noise is halved before scaling, so its samples span about ±16,383; callers multiply the
    // block by 2 afterwards to restore the level.
    for (float& v : block) v = static_cast<float>(noise.Next() * 0.5);
    ThroughSynth(block, 32767.0, [&](std::int16_t* src, std::int16_t* dst, std::int32_t count) {
        HighPassFir(src, dst, count, cutoff);
    });
    return block;
}

// Band-limited edges for the saw and pulse waves.
double PolyBlep(double t, double dt) {
    // t is the phase (0..1) and dt the phase step per sample. In the step just after the wrap,
    // t/dt runs from 0 to 1 and 2t - t² - 1 runs from -1 to 0; in the step just before it, t runs
    // from -1 to 0 and t² + 2t + 1 runs from 0 to 1. Everywhere else there is no correction.
    if (t < dt) {
        t /= dt;
        return t + t - t * t - 1.0;
    }
    if (t > 1.0 - dt) {
        t = (t - 1.0) / dt;
        return t * t + t + t + 1.0;
    }
    return 0.0;
}

// The naive ramp 2p - 1 jumps from 1 to -1 at the wrap; subtracting the correction rounds off that
// jump over about one sample on each side.
double Saw(double phase, double dt) { return 2.0 * phase - 1.0 - PolyBlep(phase, dt); }

double Pulse(double phase, double dt, double width) {
    // p2 is the phase shifted so that the falling edge at phase = width falls on p2's wrap: at
    // phase = width, p2 = 1, which wraps to 0.
    double p2 = phase + (1.0 - width);
    p2 -= std::floor(p2);
    // Centred: a narrow pulse would otherwise carry an offset of 2 x width - 1.
    return (phase < width ? 1.0 : -1.0) + PolyBlep(phase, dt) - PolyBlep(p2, dt) - (2.0 * width - 1.0);
}

// -1 at phase 0, 1 at phase 0.5, back to -1 at phase 1.
double Triangle(double phase) { return phase < 0.5 ? 4.0 * phase - 1.0 : 3.0 - 4.0 * phase; }

// Note 69 is 440 Hz and each 12 notes double the frequency, so note 57 gives 220 Hz. Fractional
// notes (the pad's detune, the lead's vibrato) give pitches between semitones.
double MidiHz(double note) { return 440.0 * std::pow(2.0, (note - 69.0) / 12.0); }

// Rounds to the nearest frame: 0.25 s is frame 11,025.
int FrameAt(double seconds) { return static_cast<int>(std::lround(seconds * kRate)); }

// Attack, decay to sustain, then a linear release that starts `hold` seconds in.
double Adsr(double t, double hold, double attack, double decay, double sustain, double release) {
    if (t > hold) {
        // The recursive call has t equal to hold, which is not greater than hold, so it recurses
        // only once. It gives the level reached at hold, which then falls linearly to 0 over
        // `release` and is held at 0 after that. If hold comes before the attack ends, the release
        // starts from that partial level.
        const double atRelease = Adsr(hold, hold, attack, decay, sustain, release);
        return std::max(0.0, atRelease * (1.0 - (t - hold) / release));
    }
    if (t < attack) return t / attack;
    // For example, with attack 0.004, decay 0.12 and sustain 0.75, t = 0.064 gives 1 - 0.25 × 0.06
    // / 0.12 = 0.875.
    if (t < attack + decay) return 1.0 - (1.0 - sustain) * (t - attack) / decay;
    return sustain;
}

// --- the score ---

// "E5", "G#4", "Bb3" -> MIDI note number.
int ParseNote(std::string_view name) {
    static constexpr int kSteps[7] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
    // The letter must be an upper-case A..G. Its semitone within the octave is taken with C as 0.
    int note = kSteps[name[0] - 'A'];
    std::size_t i = 1;
    if (i < name.size() && name[i] == '#') ++note, ++i;
    if (i < name.size() && name[i] == 'b') --note, ++i;
    // The octave is a single digit. E5 gives 4 + 12 × 6 = 76, A4 gives 69 (440 Hz in MidiHz), G#4
    // gives 68 and Bb3 gives 58.
    const int octave = name[i] - '0';
    return note + 12 * (octave + 1);
}

struct Note {
    double start;   // seconds
    double length;  // seconds
    int pitch;      // MIDI; -1 for a rest
};

// A melody line: tokens "NOTE:eighths" or "-:eighths", one string per bar.
std::vector<Note> ParseLine(const std::vector<std::string>& bars, int firstBar) {
    std::vector<Note> notes;
    for (std::size_t b = 0; b < bars.size(); ++b) {
        // Each bar starts at its own time whatever its tokens add up to; every bar here holds 8
        // eighths × 0.25 s = 2 s, exactly one bar.
        double t = (firstBar + static_cast<int>(b)) * kBar;
        std::istringstream in(bars[b]);
        std::string token;
        while (in >> token) {
            const std::size_t colon = token.find(':');
            const double eighths = std::stod(token.substr(colon + 1));
            const std::string name = token.substr(0, colon);
            const int pitch = name == "-" ? -1 : ParseNote(name);
            // A rest only moves the time forward; it adds no Note.
            if (pitch >= 0) notes.push_back({t, eighths * kEighth, pitch});
            t += eighths * kEighth;
        }
    }
    return notes;
}

// Played in bars 4 to 11 and 24 to 31; kMelodyB is played in bars 12 to 19 and, with its last bar
// replaced, in bars 32 to 39.
const std::vector<std::string> kMelodyA = {
    "E5:2 A5:2 G5:1 E5:1 D5:2", "C5:3 D5:1 E5:2 C5:2",      "G4:2 C5:2 E5:1 D5:1 C5:2", "D5:4 B4:2 G4:2",
    "E5:2 A5:2 G5:1 E5:1 D5:2", "C5:2 F5:2 E5:1 D5:1 C5:2", "E5:2 G5:2 C6:1 B5:1 G5:2", "B5:2 A5:4 -:2",
};
const std::vector<std::string> kMelodyB = {
    "F5:3 E5:1 D5:2 A4:2",      "C5:3 B4:1 A4:2 E5:2", "F5:2 E5:1 F5:1 A5:2 F5:2", "G#5:4 E5:2 B4:2",
    "D5:2 F5:2 A5:2 G5:1 F5:1", "E5:4 C5:2 A4:2",      "A4:2 C5:2 F5:2 E5:1 D5:1", "E5:2 G#4:2 B4:2 D5:2",
};

struct Chord {
    int root;      // bass note (octave 2)
    int tones[3];  // pad voicing
};

// The roots and tones are MIDI notes for MidiHz: kAm's root of 45 gives 110 Hz.
const Chord kAm = {45, {57, 60, 64}};
const Chord kF = {41, {53, 57, 60}};
const Chord kC = {48, {55, 60, 64}};
const Chord kG = {43, {55, 59, 62}};
const Chord kDm = {38, {53, 57, 62}};
const Chord kE = {40, {56, 59, 64}};

Chord ChordOfBar(int bar) {
    static const Chord kVerse[4] = {kAm, kF, kC, kG};
    static const Chord kBridge[4] = {kDm, kAm, kF, kE};
    // Bar 39 always resolves on Am. Bars 12 to 19 and 32 to 38 follow the bridge progression and
    // the rest follow the verse; bar % 4 picks the chord, so bar 6 is C and bar 13 is Am.
    if (bar == kBars - 1) return kAm;
    const bool bridge = (bar >= 12 && bar < 20) || bar >= 32;
    return bridge ? kBridge[bar % 4] : kVerse[bar % 4];
}

// --- instruments ---

void Kick(Bus& bus, double t0, double gain) {
    const int f0 = FrameAt(t0);
    double phase = 0.0;
    for (int i = 0; i < FrameAt(0.4); ++i) {
        const double t = static_cast<double>(i) / kRate;
        // The pitch falls from 158 Hz at the start toward 48 Hz. The phase adds up hz/rate each
        // frame, so the sweep stays continuous.
        const double hz = 48.0 + 110.0 * std::exp(-t * 28.0);
        phase += hz / kRate;
        // A 4 ms click that falls linearly from 0.3 marks the attack.
        const double click = t < 0.004 ? (1.0 - t / 0.004) * 0.3 : 0.0;
        const double v = (std::sin(2.0 * kPi * phase) * std::exp(-t * 7.0) + click) * gain;
        bus.Add(f0 + i, v, kCentre);
    }
}

void Snare(Bus& bus, Noise& noise, double t0, double gain) {
    const int f0 = FrameAt(t0);
    const Pan pan = PanOf(-0.1);
    // All 0.3 s of noise (13,230 values) is taken from the shared source before the tone is made.
    const std::vector<float> bright = HighPassNoise(noise, FrameAt(0.3), 1800.0);
    double phase = 0.0;
    for (int i = 0; i < FrameAt(0.3); ++i) {
        const double t = static_cast<double>(i) / kRate;
        phase += (175.0 + 60.0 * std::exp(-t * 40.0)) / kRate;
        const double body = std::sin(2.0 * kPi * phase) * std::exp(-t * 30.0);
        // The factor of 2 undoes the halving in HighPassNoise; the result is 55% decaying noise
        // and 45% falling tone.
        const double v = (bright[static_cast<std::size_t>(i)] * 2.0 * std::exp(-t * 18.0) * 0.55 + body * 0.45) * gain;
        bus.Add(f0 + i, v, pan);
    }
}

void Hat(Bus& bus, Noise& noise, double t0, double gain, bool open) {
    const int f0 = FrameAt(t0);
    // The open hat decays more slowly (11 per second against 65) and is rendered for 0.35 s
    // instead of 0.08 s.
    const double decay = open ? 11.0 : 65.0;
    const Pan pan = PanOf(0.3);
    const int frames = FrameAt(open ? 0.35 : 0.08);
    const std::vector<float> bright = HighPassNoise(noise, frames, 7000.0);
    for (int i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / kRate;
        bus.Add(f0 + i, bright[static_cast<std::size_t>(i)] * 2.0 * std::exp(-t * decay) * gain, pan);
    }
}

void Crash(Bus& bus, Noise& noise, double t0, double gain) {
    const int f0 = FrameAt(t0);
    LowPass lpL, lpR;
    lpL.SetCutoff(4000.0);
    lpR.SetCutoff(4000.0);
    for (int i = 0; i < FrameAt(2.5); ++i) {
        const double t = static_cast<double>(i) / kRate;
        const double env = std::exp(-t * 2.2) * gain;
        const double nl = noise.Next();
        const double nr = noise.Next();
        // Input minus its low-pass is a one-pole high-pass near 4 kHz. Separate noise for each
        // side gives width, and Pan{1, 0} and Pan{0, 1} send each side to one channel only. This
        // takes two noise values per frame for 110,250 frames.
        bus.Add(f0 + i, (nl - lpL.Run(nl)) * env, Pan{1.0, 0.0});
        bus.Add(f0 + i, (nr - lpR.Run(nr)) * env, Pan{0.0, 1.0});
    }
}

// A bar of rising filtered noise leading into the next section.
void Riser(Bus& bus, Noise& noise, double t0, double length, double gain) {
    const int f0 = FrameAt(t0);
    LowPass lp;
    for (int i = 0; i < FrameAt(length); ++i) {
        // x runs from 0 to 1 across the riser. The cutoff (300 to 6,300 Hz) and the level both
        // follow x², and sin(12x) swings the pan about 1.9 times.
        const double x = static_cast<double>(i) / FrameAt(length);
        lp.SetCutoff(300.0 + 6000.0 * x * x);
        const double v = lp.Run(noise.Next()) * x * x * gain;
        bus.Add(f0 + i, v, PanOf(std::sin(x * 12.0) * 0.6));
    }
}

void Bass(Bus& bus, double t0, double length, int pitch, double gain) {
    const int f0 = FrameAt(t0);
    const double hz = MidiHz(pitch);
    const double dt = hz / kRate;
    LowPass lp1, lp2;
    double phase = 0.0;
    const double release = 0.03;
    // The note runs past its length by the release, so the 30 ms tail is heard.
    for (int i = 0; i < FrameAt(length + release); ++i) {
        const double t = static_cast<double>(i) / kRate;
        const double env = Adsr(t, length, 0.004, 0.12, 0.75, release);
        // The cutoff falls from 1,650 Hz toward 250 Hz. Two one-pole filters in series give a
        // steeper slope than one.
        const double cutoff = 250.0 + 1400.0 * std::exp(-t * 14.0);
        lp1.SetCutoff(cutoff);
        lp2.SetCutoff(cutoff);
        const double raw = 0.6 * Saw(phase, dt) + 0.4 * std::sin(2.0 * kPi * phase);
        phase += dt;
        // The phase is wrapped to 0..1, which the saw and PolyBlep expect.
        phase -= std::floor(phase);
        bus.Add(f0 + i, lp2.Run(lp1.Run(raw)) * env * gain, kCentre);
    }
}

void Pad(Bus& bus, double t0, double length, const Chord& chord, double gain, double brightness) {
    const int f0 = FrameAt(t0);
    const double attack = 0.35, release = 0.6;
    static constexpr double kDetune[3] = {-0.09, 0.0, 0.08};  // semitones, one voice left, centre, right
    constexpr int kVoices = 9;
    double phase[kVoices], step[kVoices];
    LowPass lp[kVoices];
    Pan pan[kVoices];
    for (int v = 0; v < kVoices; ++v) {
        // Nine voices: v / 3 picks the chord tone and v % 3 picks the detune, so pans of (d - 1) ×
        // 0.7 put each tone at -0.7, 0 and 0.7. The start phases are staggered by 0.13 per voice.
        const int k = v / 3, d = v % 3;
        step[v] = MidiHz(chord.tones[k] + kDetune[d]) / kRate;
        phase[v] = 0.13 * v;
        // Brightness 0..1 maps the cutoff to 600..2,200 Hz. Main passes bar / 4 for the intro, 0.3
        // for the breakdown and 0.8 elsewhere.
        lp[v].SetCutoff(600.0 + 1600.0 * brightness);
        pan[v] = PanOf((d - 1) * 0.7);
    }
    for (int i = 0; i < FrameAt(length + release); ++i) {
        const double t = static_cast<double>(i) / kRate;
        // Dividing by the nine voices keeps their sum near the level of a single voice.
        const double env = Adsr(t, length, attack, 0.5, 0.8, release) * gain / kVoices;
        double l = 0.0, r = 0.0;
        for (int v = 0; v < kVoices; ++v) {
            const double x = lp[v].Run(Saw(phase[v], step[v]));
            phase[v] += step[v];
            if (phase[v] >= 1.0) phase[v] -= 1.0;
            l += x * pan[v].left;
            r += x * pan[v].right;
        }
        // l and r already carry each voice's pan, so they go straight to one channel each.
        bus.Add(f0 + i, env * l, Pan{1.0, 0.0});
        bus.Add(f0 + i, env * r, Pan{0.0, 1.0});
    }
}

void Pluck(Bus& bus, double t0, int pitch, double gain, Pan pan) {
    const int f0 = FrameAt(t0);
    const double dt = MidiHz(pitch) / kRate;
    double phase = 0.0;
    LowPass lp;
    for (int i = 0; i < FrameAt(0.25); ++i) {
        const double t = static_cast<double>(i) / kRate;
        lp.SetCutoff(800.0 + 5000.0 * std::exp(-t * 25.0));
        const double raw = 0.5 * Pulse(phase, dt, 0.3) + 0.5 * Triangle(phase);
        phase += dt;
        phase -= std::floor(phase);
        // A 2 ms linear attack, then an exponential decay across the 0.25 s pluck, while the
        // filter closes from 5,800 Hz toward 800 Hz.
        const double env = std::min(1.0, t / 0.002) * std::exp(-t * 16.0);
        bus.Add(f0 + i, lp.Run(raw) * env * gain, pan);
    }
}

void Lead(Bus& bus, const Note& note, double gain) {
    const int f0 = FrameAt(note.start);
    const double release = 0.15;
    // Holding for 92% of the note leaves a short gap before the next note; the 0.15 s release can
    // overlap it.
    const double hold = note.length * 0.92;
    LowPass lp;
    lp.SetCutoff(3200.0);
    double phase = 0.0;
    for (int i = 0; i < FrameAt(hold + release); ++i) {
        const double t = static_cast<double>(i) / kRate;
        // No vibrato for 0.18 s; it then grows over 0.3 s to ±0.18 semitone at 5.5 Hz. The
        // frequency is recomputed each frame and the phase adds it up, so the pitch bends
        // smoothly.
        const double vibratoDepth = std::min(1.0, std::max(0.0, (t - 0.18) / 0.3)) * 0.18;
        const double hz = MidiHz(note.pitch + vibratoDepth * std::sin(2.0 * kPi * 5.5 * t));
        const double dt = hz / kRate;
        const double raw = 0.55 * Pulse(phase, dt, 0.5) + 0.45 * Triangle(phase);
        phase += dt;
        phase -= std::floor(phase);
        const double env = Adsr(t, hold, 0.012, 0.2, 0.65, release);
        bus.Add(f0 + i, lp.Run(raw) * env * gain, kCentre);
    }
}

// Ping-pong echo of `in`, added to `out`.
void Echo(const Bus& in, Bus& out, double time, double feedback, double wet) {
    const int delay = FrameAt(time);
    // For 0.375 s, delay is lround(16,537.5) = 16,538 frames. Each slot is read before it is
    // overwritten, so it holds what was written exactly `delay` frames earlier.
    std::vector<float> dl(delay, 0.0f), dr(delay, 0.0f);  // the last `delay` frames of each line
    for (int i = 0; i < kFrames; ++i) {
        const int slot = i % delay;
        const double fromL = dl[slot];
        const double fromR = dr[slot];
        const double mono = 0.5 * (in.left[i] + in.right[i]);
        // The left line takes the mono input plus the right line's feedback and the right line
        // takes only the left's, so repeats alternate left, right, left, each scaled by
        // `feedback`. Only the delayed signal is added to `out`.
        dl[slot] = static_cast<float>(mono + fromR * feedback);
        dr[slot] = static_cast<float>(fromL * feedback);
        out.left[i] += static_cast<float>(fromL * wet);
        out.right[i] += static_cast<float>(fromR * wet);
    }
}

// --- the arrangement ---

struct Section {
    bool drums, bass, arp;
};

Section SectionOfBar(int bar) {
    // Bars 0 to 3: intro, arpeggio from bar 2. Bars 4 to 19: drums and bass, arpeggio from bar 12.
    // Bars 20 to 23: arpeggio only. Bars 24 to 37: all three. Bars 38 and 39: bass, with the
    // arpeggio only in bar 38.
    if (bar < 4) return {false, false, bar >= 2};  // intro
    if (bar < 20) return {true, true, bar >= 12};  // verse, bridge
    if (bar < 24) return {false, false, true};     // breakdown
    if (bar < 38) return {true, true, true};       // verse again, bridge again
    return {false, true, bar < 39};                // ending
}

std::int16_t ToPcm16(double v) {
    // Values are clamped before rounding, so ±1.0 becomes ±32,767 and nothing wraps.
    const double clamped = std::clamp(v, -1.0, 1.0);
    return static_cast<std::int16_t>(std::lround(clamped * 32767.0));
}

void PutU16(std::vector<std::uint8_t>& out, std::uint32_t v) {
    // Little-endian: low byte first, as WAV requires; PutU32 likewise writes the low half first.
    out.push_back(static_cast<std::uint8_t>(v & 0xFF));
    out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
}

void PutU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    PutU16(out, v & 0xFFFF);
    PutU16(out, v >> 16);
}

// Copies exactly the four characters, without the terminator.
void PutTag(std::vector<std::uint8_t>& out, const char* tag) { out.insert(out.end(), tag, tag + 4); }

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_music <output.wav>\n");
        return 2;
    }

    // `ducked` (bass and pad) dips under each kick; `melody` gets the echo and the reverb; the pad gets
    // the chorus before it joins `ducked`.
    Bus drums, ducked, melody, pad;
    // One noise source serves every drum and riser, so the order of calls in the loop below fixes
    // every noise value.
    Noise noise(20240607u);

    for (int bar = 0; bar < kBars; ++bar) {
        const double t = bar * kBar;
        const Section s = SectionOfBar(bar);
        const Chord chord = ChordOfBar(bar);
        const bool last = bar == kBars - 1;

        // In the last bar the pad holds for 1.8 s from 78 s; the part of its 0.6 s release that
        // falls after 80 s is dropped by Bus::Add.
        Pad(pad, t, last ? kBar * 0.9 : kBar, chord, 0.5,
            bar < 4 ? bar / 4.0 : (bar < 24 && bar >= 20 ? 0.3 : 0.8));

        if (s.drums) {
            // Busy bars (12 to 19, and from 28 on) add quiet hats on the odd sixteenths.
            const bool busy = (bar >= 12 && bar < 20) || bar >= 28;
            for (int step = 0; step < 16; ++step) {
                const double ts = t + step * kSixteenth;
                // Kicks fall on each beat (steps 0, 4, 8 and 12), plus step 14 in every fourth
                // bar; snares fall on beats two and four. The even-step hats are accented on steps
                // 2, 6, 10 and 14, and step 14 is open in odd bars.
                if (step % 4 == 0 || (step == 14 && bar % 4 == 3)) Kick(drums, ts, 0.75);
                if (step == 4 || step == 12) Snare(drums, noise, ts, 0.55);
                if (step % 2 == 0)
                    Hat(drums, noise, ts, step % 4 == 2 ? 0.22 : 0.14, step == 14 && bar % 2 == 1);
                else if (busy)
                    Hat(drums, noise, ts, 0.08, false);
            }
            // bar % 8 == 4 also matches bar 20, but that bar has no drums, so crashes open bars 4,
            // 12, 28 and 36.
            if (bar % 8 == 4) Crash(drums, noise, t, 0.3);
        }
        // Each riser fills the bar before a verse starts (bars 4 and 24).
        if (bar == 3 || bar == 23) Riser(drums, noise, t, kBar, 0.35);
        if (bar == 23) {  // snare roll into the return of the verse
            // Eight sixteenths with the gain rising from 0.12 to 0.47.
            for (int step = 8; step < 16; ++step)
                Snare(drums, noise, t + step * kSixteenth, 0.12 + 0.05 * (step - 8));
        }
        // The breakdown has no drum section, so a single kick marks each bar's downbeat.
        if (bar >= 20 && bar < 24) Kick(drums, t, 0.6);

        if (s.bass) {
            if (last) {
                Bass(ducked, t, kBar * 0.9, chord.root, 0.7);
            } else {
                // Semitone offsets from the root: the octave is 12 and the fifth is 7; each eighth
                // plays for 85% of its length.
                static constexpr int kPattern[8] = {0, 0, 12, 0, 0, 12, 0, 7};
                for (int e = 0; e < 8; ++e)
                    Bass(ducked, t + e * kEighth, kEighth * 0.85, chord.root + kPattern[e], 0.7);
            }
        } else if (bar >= 20 && bar < 24) {
            // In the breakdown, one long bass note per bar at a lower gain.
            Bass(ducked, t, kBar * 0.95, chord.root, 0.4);
        }

        if (s.arp) {
            // The chord an octave up plus its first tone two octaves up; kOrder climbs and falls,
            // and step % 8 repeats it twice a bar.
            const int tones[4] = {chord.tones[0] + 12, chord.tones[1] + 12, chord.tones[2] + 12,
                                  chord.tones[0] + 24};
            static constexpr int kOrder[8] = {0, 1, 2, 3, 2, 1, 2, 1};
            // The arpeggio starts in bar 2, so it fades in at 0.12 there and plays at 0.24 from
            // bar 3 on.
            const double gain = bar < 4 ? 0.12 * (bar - 1) : 0.24;
            for (int step = 0; step < 16; ++step) {
                Pluck(melody, t + step * kSixteenth, tones[kOrder[step % 8]], gain,
                      PanOf((step % 2) ? 0.55 : -0.55));
            }
        }
    }

    // Melody: verse at bars 4 and 24, bridge at bars 12 and 32 (the last bar resolves on A).
    std::vector<std::string> bridgeEnd = kMelodyB;
    // Bar 32 + 7 = 39: the final bridge ends on a held A4.
    bridgeEnd[7] = "A4:6 -:2";
    for (auto [lines, firstBar] :
         {std::pair{&kMelodyA, 4}, std::pair{&kMelodyB, 12}, std::pair{&kMelodyA, 24},
          std::pair<const std::vector<std::string>*, int>{&bridgeEnd, 32}}) {
        for (const Note& n : ParseLine(*lines, firstBar)) {
            Lead(melody, n, 0.4);
            // The second verse is doubled an octave lower at a lower gain.
            if (firstBar == 24) Lead(melody, {n.start, n.length, n.pitch - 12}, 0.14);  // octave below
        }
    }
    // The echo goes into the drums bus, which becomes the final mix; the dry melody is added
    // separately in the mix below.
    Echo(melody, drums, 0.375, 0.36, 0.3);

    // The synthesiser's chorus on the pad: three voices, 2 ms deep, about 0.2 Hz; the level of the
    // three voices and the dry signal (4/3) brought back to 1 by the gain of 96/128.
    for (std::vector<float>* channel : {&pad.left, &pad.right}) {
        // Each channel goes through the chorus separately at half-scale level.
        ThroughSynth(*channel, 16384.0, [](std::int16_t* src, std::int16_t* dst, std::int32_t count) {
            Chorus(src, dst, count, 3, 2, 300, 0, 96);
        });
    }
    // The pad is added after the chorus, so it ducks with the bass.
    for (int i = 0; i < kFrames; ++i) {
        ducked.left[i] += pad.left[i];
        ducked.right[i] += pad.right[i];
    }

    // The synthesiser's four-tap reverb on the melody: the wet part of each channel (output minus
    // input), with other tap spacings left and right for width.
    for (auto [channel, spacing] : {std::pair{&melody.left, 21}, std::pair{&melody.right, 26}}) {
        std::vector<float> wet = *channel;
        // The reverb runs on a copy; subtracting the dry signal afterwards keeps only the
        // reverberated part.
        ThroughSynth(wet, 16384.0, [spacing](std::int16_t* src, std::int16_t* dst, std::int32_t count) {
            FeedbackReverb(src, dst, count, spacing, 0.6, 0.0, 0.5);
        });
        // 35% of each side's wet part goes to the matching channel of the drums bus.
        for (int i = 0; i < kFrames; ++i) (channel == &melody.left ? drums.left : drums.right)[i] += 0.35f * (wet[i] - (*channel)[i]);
    }

    // Mix: the pad and bass duck under each kick.
    double peak = 0.0;
    for (int i = 0; i < kFrames; ++i) {
        const double t = static_cast<double>(i) / kRate;
        const int bar = static_cast<int>(t / kBar);
        const double sinceBeat = std::fmod(t, kBeat);
        const bool pumping = SectionOfBar(std::min(bar, kBars - 1)).drums;
        // Ducking applies only in sections with drums. The gain falls to 0.6 on each beat and
        // recovers: 0.1 s later it is 1 - 0.4 × e^-0.9 ≈ 0.84.
        const double duck = pumping ? 1.0 - 0.4 * std::exp(-sinceBeat * 9.0) : 1.0;
        double l = drums.left[i] + ducked.left[i] * duck + melody.left[i];
        double r = drums.right[i] + ducked.right[i] * duck + melody.right[i];
        // Gentle saturation, then a short fade-in and a fade over the last three seconds.
        l = std::tanh(l * 1.1);
        r = std::tanh(r * 1.1);
        // A 20 ms fade-in and a 3 s fade-out: at 78.5 s the gain is 0.5.
        const double fade = std::min(1.0, t / 0.02) * std::min(1.0, (kLength - t) / 3.0);
        // The drums bus is reused to hold the final mix.
        drums.left[i] = static_cast<float>(l * fade);
        drums.right[i] = static_cast<float>(r * fade);
        peak = std::max({peak, std::fabs(l * fade), std::fabs(r * fade)});
    }
    // Normalises the loudest sample to 0.89 of full scale; a silent mix keeps a scale of 1.
    const double scale = peak > 0.0 ? 0.89 / peak : 1.0;

    std::FILE* file = std::fopen(argv[1], "wb");
    if (!file) {
        std::fprintf(stderr, "make_music: cannot write %s\n", argv[1]);
        return 1;
    }
    // 3,528,000 frames × 2 channels × 2 bytes = 14,112,000 bytes.
    const std::uint32_t dataBytes = static_cast<std::uint32_t>(kFrames) * 4u;
    std::vector<std::uint8_t> bytes;
    PutTag(bytes, "RIFF");
    // The size after these first 8 bytes: the 4-byte "WAVE", the 8-byte header and 16 bytes of the
    // format chunk, and the 8-byte data header come to 36 bytes.
    PutU32(bytes, dataBytes + 36);
    PutTag(bytes, "WAVE");
    PutTag(bytes, "fmt ");
    PutU32(bytes, 16);
    // Format 1 (PCM), 2 channels, 44,100 frames per second, 176,400 bytes per second, 4 bytes per
    // frame, 16 bits per sample.
    PutU16(bytes, 1);
    PutU16(bytes, 2);
    PutU32(bytes, kRate);
    PutU32(bytes, kRate * 4);
    PutU16(bytes, 4);
    PutU16(bytes, 16);
    PutTag(bytes, "data");
    PutU32(bytes, dataBytes);
    bool ok = true;
    for (int i = 0; i < kFrames; ++i) {
        PutU16(bytes, static_cast<std::uint16_t>(ToPcm16(drums.left[i] * scale)));
        PutU16(bytes, static_cast<std::uint16_t>(ToPcm16(drums.right[i] * scale)));
        // Bytes are written in blocks of at least 64 KiB, and at the last frame; the first block
        // carries the 44-byte header.
        if (bytes.size() >= 65536 || i == kFrames - 1) {
            // Once a write fails, ok stays false and the && skips the writes that follow.
            ok = ok && std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
            bytes.clear();
        }
    }
    // Closing is checked too, since writing the buffered data can fail only then.
    if (std::fclose(file) != 0 || !ok) {
        std::fprintf(stderr, "make_music: write failed for %s\n", argv[1]);
        return 1;
    }
    return 0;
}
