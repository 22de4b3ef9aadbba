// The production's music: a 120 bpm track in A minor synthesised note by note (drums, rolling
// bass, pads, arpeggio, lead, delay and reverb) and encoded as Ogg Vorbis with libvorbisenc.
#include "assets.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>

#include <vorbis/vorbisenc.h>

// 41 bars: 40 of music and one in which the last chord rings out.
const Tempo musicTempo = {120.0f, 4, 41};

static const int RATE = 44100;
static const float PI = 3.14159265358979f;

// The whole track, as stereo buses: dry mix, reverb send, delay send, and the kick's ducking.
struct Mix {
    std::vector<float> left, right;
    std::vector<float> reverbL, reverbR;
    std::vector<float> delayL, delayR;
    std::vector<float> duck;
    float beatSeconds;
};

static Mix mix;
static unsigned noiseState = 0x12345678u;

static float noise_white() {
    noiseState ^= noiseState << 13;
    noiseState ^= noiseState >> 17;
    noiseState ^= noiseState << 5;
    return (noiseState & 0xffffff) / 8388607.5f - 1.0f;
}

static float midi_hz(float note) {
    return 440.0f * powf(2.0f, (note - 69.0f) / 12.0f);
}

// Band-limited step correction of an oscillator's discontinuities.
static float osc_blep(float t, float dt) {
    if (t < dt) {
        t /= dt;
        return t + t - t * t - 1.0f;
    }
    if (t > 1.0f - dt) {
        t = (t - 1.0f) / dt;
        return t * t + t + t + 1.0f;
    }
    return 0.0f;
}

enum { WAVE_SAW, WAVE_SQUARE, WAVE_TRIANGLE, WAVE_SINE };

static float osc_sample(int wave, float phase, float dt) {
    switch (wave) {
    case WAVE_SAW:
        return 2.0f * phase - 1.0f - osc_blep(phase, dt);
    case WAVE_SQUARE: {
        float half = phase + 0.5f;
        if (half >= 1.0f) half -= 1.0f;
        return (phase < 0.5f ? 1.0f : -1.0f) + osc_blep(phase, dt) - osc_blep(half, dt);
    }
    case WAVE_TRIANGLE:
        return 4.0f * fabsf(phase - 0.5f) - 1.0f;
    default:
        return sinf(2.0f * PI * phase);
    }
}

// Topology-preserving state-variable filter.
struct Filter {
    float ic1, ic2;
    float g, k;
};

static void filter_set(Filter &f, float cutoff, float resonance) {
    if (cutoff > RATE * 0.45f) cutoff = RATE * 0.45f;
    if (cutoff < 20.0f) cutoff = 20.0f;
    f.g = tanf(PI * cutoff / RATE);
    f.k = 2.0f - 2.0f * resonance;
}

enum { FILTER_LOW, FILTER_BAND, FILTER_HIGH };

static float filter_run(Filter &f, float x, int kind) {
    float a1 = 1.0f / (1.0f + f.g * (f.g + f.k)), a2 = f.g * a1, a3 = f.g * a2;
    float v3 = x - f.ic2;
    float v1 = a1 * f.ic1 + a2 * v3, v2 = f.ic2 + a2 * f.ic1 + a3 * v3;
    f.ic1 = 2.0f * v1 - f.ic1;
    f.ic2 = 2.0f * v2 - f.ic2;
    if (kind == FILTER_LOW) return v2;
    if (kind == FILTER_BAND) return v1;
    return x - f.k * v1 - v2;
}

static void mix_add(size_t s, float value, float pan, float reverb, float delay) {
    if (s >= mix.left.size()) return;
    float l = cosf((pan + 1.0f) * PI * 0.25f), r = sinf((pan + 1.0f) * PI * 0.25f);
    mix.left[s] += value * l;
    mix.right[s] += value * r;
    mix.reverbL[s] += value * l * reverb;
    mix.reverbR[s] += value * r * reverb;
    mix.delayL[s] += value * l * delay;
    mix.delayR[s] += value * r * delay;
}

// ---------------------------------------------------------------------------------------------
// Instruments
// ---------------------------------------------------------------------------------------------

struct Instrument {
    int wave;
    int voices;             // detuned copies, spread across the stereo field
    float detune;           // cents between the outermost copies
    float spread;           // pan of the outermost copies
    float attack, decay, sustain, release;
    float cutoff, cutoffEnv, cutoffDecay, resonance;
    float vibrato;          // semitones, fading in after a quarter second
    float gain, reverb, delay;
    bool ducked;            // pumps with the kick
};

static const Instrument PAD = {WAVE_SAW, 2, 22.0f, 0.8f, 0.6f, 0.5f, 0.8f, 1.2f,
                               900.0f, 300.0f, 1.0f, 0.15f, 0.0f, 0.08f, 0.45f, 0.0f, true};
static const Instrument BASS = {WAVE_SAW, 2, 8.0f, 0.1f, 0.004f, 0.18f, 0.5f, 0.06f,
                                260.0f, 1700.0f, 0.09f, 0.35f, 0.0f, 0.22f, 0.0f, 0.0f, true};
static const Instrument ARP = {WAVE_SQUARE, 1, 0.0f, 0.0f, 0.002f, 0.16f, 0.0f, 0.08f,
                               1400.0f, 3200.0f, 0.07f, 0.3f, 0.0f, 0.07f, 0.35f, 0.3f, true};
static const Instrument LEAD = {WAVE_SAW, 2, 10.0f, 0.3f, 0.012f, 0.35f, 0.72f, 0.3f,
                                2400.0f, 2600.0f, 0.25f, 0.25f, 0.18f, 0.11f, 0.35f, 0.3f,
                                false};

static void note_play(const Instrument &ins, float start, float length, float midi,
                      float velocity, float pan) {
    size_t s0 = (size_t)lrintf(start * RATE);
    size_t n = (size_t)((length + ins.release) * RATE);
    float phases[8], steps[8];
    for (int v = 0; v < ins.voices; v++) {
        float cents = ins.voices > 1 ? ins.detune * (v / (ins.voices - 1.0f) - 0.5f) : 0.0f;
        phases[v] = v * 0.37f - floorf(v * 0.37f);
        steps[v] = midi_hz(midi + cents * 0.01f) / RATE;
    }
    Filter filter = {0, 0, 0, 0};
    float releaseLevel = -1.0f, level = velocity * ins.gain / sqrtf((float)ins.voices);
    for (size_t i = 0; i < n; i++) {
        size_t s = s0 + i;
        if (s >= mix.left.size()) break;
        float t = (float)i / RATE;
        float env;
        if (t < ins.attack) env = t / ins.attack;
        else env = ins.sustain + (1.0f - ins.sustain) * expf(-(t - ins.attack) / ins.decay * 3.0f);
        if (t >= length) {
            if (releaseLevel < 0.0f) releaseLevel = env;
            env = releaseLevel * expf(-(t - length) / ins.release * 5.0f);
        }
        if (i % 16 == 0)
            filter_set(filter, ins.cutoff + ins.cutoffEnv * expf(-t / ins.cutoffDecay),
                       ins.resonance);
        float bend = 1.0f;
        if (ins.vibrato > 0.0f)
            bend = exp2f(ins.vibrato / 12.0f * sinf(2.0f * PI * 5.5f * t) *
                         smoothstep(0.25f, 0.6f, t));
        float sum = 0.0f;
        for (int v = 0; v < ins.voices; v++) {
            float dt = steps[v] * bend;
            sum += osc_sample(ins.wave, phases[v], dt);
            phases[v] += dt;
            if (phases[v] >= 1.0f) phases[v] -= 1.0f;
        }
        float value = filter_run(filter, sum, FILTER_LOW) * env * level;
        if (ins.ducked) value *= mix.duck[s];
        mix_add(s, value, pan, ins.reverb, ins.delay);
    }
}

// A pad tone is two pairs of detuned voices, one pair on each side.
static void pad_play(float start, float length, float midi, float velocity, float brightness) {
    Instrument pair = PAD;
    pair.cutoff *= brightness;
    pair.voices = 2;
    pair.detune = PAD.detune / 3.0f;
    for (int side = -1; side <= 1; side += 2)
        note_play(pair, start, length, midi + side * PAD.detune / 3.0f * 0.01f, velocity * 0.7f,
                  side * PAD.spread);
}

static void kick_play(float start, float velocity) {
    size_t s0 = (size_t)lrintf(start * RATE);
    float phase = 0.0f;
    for (size_t i = 0; i < (size_t)(0.5f * RATE); i++) {
        float t = (float)i / RATE;
        phase += (45.0f + 120.0f * expf(-t * 28.0f)) / RATE;
        float body = sinf(2.0f * PI * phase) * expf(-t * 6.0f);
        float click = t < 0.004f ? noise_white() * (1.0f - t / 0.004f) * 0.3f : 0.0f;
        mix_add(s0 + i, tanhf(1.6f * (body + click)) * 0.55f * velocity, 0.0f, 0.02f, 0.0f);
    }
    // Everything marked ducked dips under the kick and swells back within the beat.
    for (size_t i = 0; i < (size_t)(mix.beatSeconds * RATE) && s0 + i < mix.duck.size(); i++) {
        float t = (float)i / RATE;
        float d = 1.0f - 0.65f * velocity * expf(-t / 0.11f);
        if (d < mix.duck[s0 + i]) mix.duck[s0 + i] = d;
    }
}

static void snare_play(float start, float velocity) {
    size_t s0 = (size_t)lrintf(start * RATE);
    Filter band = {0, 0, 0, 0};
    filter_set(band, 1900.0f, 0.3f);
    float phase = 0.0f;
    for (size_t i = 0; i < (size_t)(0.35f * RATE); i++) {
        float t = (float)i / RATE;
        phase += 185.0f / RATE;
        float tone = sinf(2.0f * PI * phase) * expf(-t * 35.0f);
        float hiss = filter_run(band, noise_white(), FILTER_BAND) * expf(-t * 16.0f);
        mix_add(s0 + i, (0.5f * tone + 1.1f * hiss) * 0.32f * velocity, 0.05f, 0.3f, 0.0f);
    }
}

static void hat_play(float start, float velocity, bool open, float pan) {
    size_t s0 = (size_t)lrintf(start * RATE);
    Filter high = {0, 0, 0, 0};
    filter_set(high, 7500.0f, 0.2f);
    float decay = open ? 9.0f : 55.0f;
    for (size_t i = 0; i < (size_t)((open ? 0.4f : 0.08f) * RATE); i++) {
        float t = (float)i / RATE;
        float v = filter_run(high, noise_white(), FILTER_HIGH) * expf(-t * decay);
        mix_add(s0 + i, v * 0.11f * velocity, pan, 0.1f, 0.0f);
    }
}

static void crash_play(float start) {
    size_t s0 = (size_t)lrintf(start * RATE);
    Filter high = {0, 0, 0, 0};
    filter_set(high, 4500.0f, 0.1f);
    for (size_t i = 0; i < (size_t)(2.5f * RATE); i++) {
        float t = (float)i / RATE;
        float v = filter_run(high, noise_white(), FILTER_HIGH) * expf(-t * 1.8f);
        mix_add(s0 + i, v * 0.10f, (i % 2) ? 0.3f : -0.3f, 0.35f, 0.0f);
    }
}

// Noise swept upwards through a band filter over the bars before a drop.
static void riser_play(float start, float length) {
    size_t s0 = (size_t)lrintf(start * RATE), n = (size_t)(length * RATE);
    Filter band = {0, 0, 0, 0};
    for (size_t i = 0; i < n; i++) {
        float f = (float)i / n;
        if (i % 16 == 0) filter_set(band, 300.0f * powf(30.0f, f), 0.6f);
        float v = filter_run(band, noise_white(), FILTER_BAND) * f * f * 0.22f;
        mix_add(s0 + i, v, sinf(f * 12.0f) * 0.5f, 0.4f, 0.0f);
    }
}

// ---------------------------------------------------------------------------------------------
// The score
// ---------------------------------------------------------------------------------------------

enum { AM, FM, CM, GM, DM };

static const int chordTones[5][4] = {
    {57, 60, 64, 69},   // A minor
    {57, 60, 65, 69},   // F major
    {55, 60, 64, 67},   // C major
    {55, 59, 62, 67},   // G major
    {57, 62, 65, 69},   // D minor
};
static const int chordRoot[5] = {45, 41, 48, 43, 38};

static int chord_ofBar(int bar) {
    static const int loop[4] = {AM, FM, CM, GM}, breakdown[4] = {DM, FM, GM, GM};
    if (bar >= 16 && bar < 20) return breakdown[bar - 16];
    if (bar >= 40) return AM;
    return loop[bar % 4];
}

struct MelodyNote {
    float beat, length;
    int midi;
};

// Eight bars over two rounds of A minor, F, C, G.
static const MelodyNote melodyA[] = {
    {0, 1.5f, 76},  {1.5f, 0.5f, 74}, {2, 1, 72},     {3, 1, 74},     {4, 1.5f, 72},
    {5.5f, 0.5f, 69}, {6, 2, 72},     {8, 1.5f, 67},  {9.5f, 0.5f, 72}, {10, 1, 76},
    {11, 1, 79},    {12, 2, 74},      {14, 1, 71},    {15, 1, 74},    {16, 1.5f, 76},
    {17.5f, 0.5f, 74}, {18, 1, 72},   {19, 1, 76},    {20, 1.5f, 77}, {21.5f, 0.5f, 76},
    {22, 1, 74},    {23, 1, 72},      {24, 1, 76},    {25, 1, 79},    {26, 1.5f, 84},
    {27.5f, 0.5f, 83}, {28, 1.5f, 79}, {29.5f, 0.5f, 81}, {30, 2, 83},
};

static const MelodyNote melodyB[] = {
    {0, 0.5f, 81},  {0.5f, 0.5f, 79}, {1, 0.5f, 76},  {1.5f, 1, 81},  {2.5f, 0.5f, 79},
    {3, 1, 76},     {4, 0.5f, 77},    {4.5f, 0.5f, 76}, {5, 0.5f, 72}, {5.5f, 1, 77},
    {6.5f, 0.5f, 76}, {7, 1, 72},     {8, 0.5f, 79},  {8.5f, 0.5f, 76}, {9, 0.5f, 72},
    {9.5f, 1, 79},  {10.5f, 0.5f, 81}, {11, 1, 84},   {12, 1.5f, 83}, {13.5f, 0.5f, 81},
    {14, 2, 79},    {16, 0.5f, 81},   {16.5f, 0.5f, 79}, {17, 0.5f, 76}, {17.5f, 1, 81},
    {18.5f, 0.5f, 79}, {19, 1, 76},   {20, 0.5f, 77}, {20.5f, 0.5f, 76}, {21, 0.5f, 72},
    {21.5f, 1, 77}, {22.5f, 0.5f, 76}, {23, 1, 72},   {24, 0.5f, 79}, {24.5f, 0.5f, 76},
    {25, 0.5f, 72}, {25.5f, 1, 79},   {26.5f, 0.5f, 81}, {27, 1, 84}, {28, 1, 83},
    {29, 1, 86},    {30, 2, 83},
};

template <size_t N>
static void melody_play(const MelodyNote (&notes)[N], int firstBar, float velocity, int octave) {
    float bar = mix.beatSeconds * 4.0f;
    for (const MelodyNote &n : notes) {
        float start = firstBar * bar + n.beat * mix.beatSeconds;
        note_play(LEAD, start, n.length * mix.beatSeconds * 0.92f, (float)n.midi, velocity, 0.0f);
        if (octave)
            note_play(LEAD, start, n.length * mix.beatSeconds * 0.92f, (float)(n.midi + 12),
                      velocity * 0.35f, 0.25f);
    }
}

// The drums and the crashes, in the order they are played (the noise they draw depends on it):
// every kick first, then bar by bar the snares, the roll, the hats and the crash.
std::vector<Hit> music_hits(const Tempo &tempo) {
    std::vector<Hit> hits;
    float beat = 60.0f / tempo.bpm, barLen = beat * tempo.beatsPerBar;
    auto inBars = [](int bar, int from, int to) { return bar >= from && bar < to; };
    auto groove = [&](int bar) { return inBars(bar, 4, 16) || inBars(bar, 20, 38); };
    for (int bar = 0; bar < tempo.bars; bar++)
        if (groove(bar) || bar == 19)
            for (int b = 0; b < 4; b++)
                hits.push_back({HIT_KICK, bar, bar * barLen + b * beat, bar == 19 ? 0.8f : 1.0f, false, 0.0f});
    for (int bar = 0; bar < tempo.bars; bar++) {
        float t0 = bar * barLen;
        bool full = inBars(bar, 8, 16) || inBars(bar, 20, 36);
        if (full)
            for (int b = 1; b < 4; b += 2) hits.push_back({HIT_SNARE, bar, t0 + b * beat, 1.0f, false, 0.0f});
        if (bar == 19)
            for (int s = 0; s < 16; s++)
                hits.push_back({HIT_SNARE, bar, t0 + s * beat / 4, 0.25f + 0.05f * s, false, 0.0f});
        if (inBars(bar, 6, 16) || inBars(bar, 20, 36))
            for (int e = 0; e < 8; e++) {
                bool offbeat = e % 2 == 1;
                hits.push_back({HIT_HAT, bar, t0 + e * beat / 2, offbeat ? 1.0f : 0.45f,
                                full && offbeat && bar >= 20, offbeat ? 0.25f : -0.2f});
            }
        if (bar == 8 || bar == 20 || bar == 28) hits.push_back({HIT_CRASH, bar, t0, 1.0f, false, 0.0f});
    }
    return hits;
}

static void score_play(const Tempo &tempo) {
    float beat = mix.beatSeconds, barLen = beat * tempo.beatsPerBar;
    auto inBars = [](int bar, int from, int to) { return bar >= from && bar < to; };

    auto groove = [&](int bar) { return inBars(bar, 4, 16) || inBars(bar, 20, 38); };

    // Kicks first: the ducking they write must be there before any ducked note is played.
    const std::vector<Hit> hits = music_hits(tempo);
    size_t next = 0;
    for (; next < hits.size() && hits[next].kind == HIT_KICK; next++) kick_play(hits[next].seconds, hits[next].velocity);

    for (int bar = 0; bar < tempo.bars; bar++) {
        float t0 = bar * barLen;
        int chord = chord_ofBar(bar);
        bool full = inBars(bar, 8, 16) || inBars(bar, 20, 36);

        for (; next < hits.size() && hits[next].bar == bar; next++) {
            const Hit &h = hits[next];
            if (h.kind == HIT_SNARE) snare_play(h.seconds, h.velocity);
            else if (h.kind == HIT_HAT) hat_play(h.seconds, h.velocity, h.open, h.pan);
            else crash_play(h.seconds);
        }
        if (bar == 3 || bar == 7 || bar == 19) riser_play(t0, barLen);

        // Bass: offbeat eighths while the groove builds, then a rolling sixteenth figure.
        if (groove(bar)) {
            float root = (float)chordRoot[chord];
            for (int b = 0; b < 4; b++)
                for (int s = 1; s < 4; s++) {
                    if (bar < 8 && s != 2) continue;
                    float n = (s == 2 && bar >= 8) ? root + 12.0f : root;
                    note_play(BASS, t0 + b * beat + s * beat / 4, beat / 4 * 0.8f, n,
                              s == 2 ? 1.0f : 0.8f, 0.0f);
                }
        }

        // Pads: one chord a bar, opening up through the intro and the breakdown.
        float brightness = 1.0f;
        if (bar < 4) brightness = 0.5f + 0.15f * bar;
        if (inBars(bar, 16, 20)) brightness = 0.7f + 0.25f * (bar - 16);
        float padLength = bar == tempo.bars - 1 ? barLen * 0.6f : barLen;
        for (int i = 0; i < 4; i++)
            pad_play(t0, padLength, (float)chordTones[chord][i], bar == tempo.bars - 1 ? 1.2f : 1.0f,
                     brightness);

        // Arpeggio: chord tones an octave up, sixteenths, up and down.
        if (inBars(bar, 2, 38)) {
            static const int order[8] = {0, 1, 2, 3, 2, 1, 2, 3};
            float velocity = bar < 4 ? 0.4f + 0.2f * (bar - 2) : (inBars(bar, 16, 20) ? 1.0f : 0.7f);
            for (int s = 0; s < 16; s++) {
                int tone = chordTones[chord][order[s % 8]] + 12 + (s >= 8 && full ? 12 : 0);
                note_play(ARP, t0 + s * beat / 4, beat / 4 * 0.5f, (float)tone, velocity,
                          (s % 2) ? 0.35f : -0.35f);
            }
        }
    }
    melody_play(melodyA, 8, 1.0f, 0);
    melody_play(melodyB, 20, 1.0f, 0);
    melody_play(melodyA, 28, 1.1f, 1);
}

// ---------------------------------------------------------------------------------------------
// Effects and master
// ---------------------------------------------------------------------------------------------

// Ping-pong delay of a dotted eighth.
static void delay_apply() {
    size_t n = mix.left.size(), d = (size_t)lrintf(mix.beatSeconds * 0.75f * RATE);
    std::vector<float> bufL(n, 0.0f), bufR(n, 0.0f);
    for (size_t i = 0; i < n; i++) {
        float inL = mix.delayL[i], inR = mix.delayR[i];
        float fbL = i >= d ? bufR[i - d] : 0.0f, fbR = i >= d ? bufL[i - d] : 0.0f;
        bufL[i] = inR + 0.45f * fbL;
        bufR[i] = inL + 0.45f * fbR;
        if (i >= d) {
            mix.left[i] += 0.5f * bufL[i - d];
            mix.right[i] += 0.5f * bufR[i - d];
            mix.reverbL[i] += 0.2f * bufL[i - d];
            mix.reverbR[i] += 0.2f * bufR[i - d];
        }
    }
}

// Schroeder reverb: parallel damped combs into series all-passes, per channel.
static void reverb_channel(const std::vector<float> &in, std::vector<float> &out, int spread) {
    static const int combs[8] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
    static const int passes[4] = {556, 441, 341, 225};
    size_t n = in.size();
    std::vector<float> wet(n, 0.0f);
    for (int c = 0; c < 8; c++) {
        std::vector<float> line(combs[c] + spread, 0.0f);
        size_t pos = 0;
        float store = 0.0f;
        for (size_t i = 0; i < n; i++) {
            float y = line[pos];
            store = y * 0.75f + store * 0.25f;
            line[pos] = in[i] * 0.015f + store * 0.86f;
            if (++pos == line.size()) pos = 0;
            wet[i] += y;
        }
    }
    for (int a = 0; a < 4; a++) {
        std::vector<float> line(passes[a] + spread, 0.0f);
        size_t pos = 0;
        for (size_t i = 0; i < n; i++) {
            float y = line[pos];
            line[pos] = wet[i] + y * 0.5f;
            wet[i] = y - wet[i];
            if (++pos == line.size()) pos = 0;
        }
    }
    for (size_t i = 0; i < n; i++) out[i] += wet[i] * 1.1f;
}

static std::string ogg_encode(const std::vector<float> &left, const std::vector<float> &right) {
    std::string bytes;
    vorbis_info vi;
    vorbis_info_init(&vi);
    if (vorbis_encode_init_vbr(&vi, 2, RATE, 0.45f)) {
        fprintf(stderr, "zelbar_assets: the Vorbis encoder refuses 44.1 kHz stereo\n");
        exit(1);
    }
    vorbis_comment vc;
    vorbis_comment_init(&vc);
    vorbis_comment_add_tag(&vc, "TITLE", "zelbar");
    vorbis_comment_add_tag(&vc, "ARTIST", "zelbar_assets");
    vorbis_dsp_state vd;
    vorbis_block vb;
    vorbis_analysis_init(&vd, &vi);
    vorbis_block_init(&vd, &vb);
    ogg_stream_state os;
    ogg_stream_init(&os, 0x7a656c62);   // fixed serial: the same file every run
    ogg_page og;
    ogg_packet op, header, comments, codebooks;
    vorbis_analysis_headerout(&vd, &vc, &header, &comments, &codebooks);
    ogg_stream_packetin(&os, &header);
    ogg_stream_packetin(&os, &comments);
    ogg_stream_packetin(&os, &codebooks);
    auto page_write = [&]() {
        bytes.append((const char *)og.header, og.header_len);
        bytes.append((const char *)og.body, og.body_len);
    };
    while (ogg_stream_flush(&os, &og)) page_write();

    size_t done = 0, n = left.size();
    bool eos = false;
    while (!eos) {
        size_t count = n - done < 1024 ? n - done : 1024;
        if (count == 0) {
            vorbis_analysis_wrote(&vd, 0);
        } else {
            float **buffer = vorbis_analysis_buffer(&vd, (int)count);
            for (size_t i = 0; i < count; i++) {
                buffer[0][i] = left[done + i];
                buffer[1][i] = right[done + i];
            }
            vorbis_analysis_wrote(&vd, (int)count);
            done += count;
        }
        while (vorbis_analysis_blockout(&vd, &vb) == 1) {
            vorbis_analysis(&vb, nullptr);
            vorbis_bitrate_addblock(&vb);
            while (vorbis_bitrate_flushpacket(&vd, &op)) {
                ogg_stream_packetin(&os, &op);
                while (ogg_stream_pageout(&os, &og)) {
                    page_write();
                    if (ogg_page_eos(&og)) eos = true;
                }
            }
        }
        if (count == 0 && !eos) {
            while (ogg_stream_flush(&os, &og)) page_write();
            eos = true;
        }
    }
    ogg_stream_clear(&os);
    vorbis_block_clear(&vb);
    vorbis_dsp_clear(&vd);
    vorbis_comment_clear(&vc);
    vorbis_info_clear(&vi);
    return bytes;
}

void music_write(const std::string &path, const Tempo &tempo) {
    size_t n = (size_t)lrintf(tempo.bars * tempo.beatsPerBar * 60.0f / tempo.bpm * RATE);
    mix.beatSeconds = 60.0f / tempo.bpm;
    for (std::vector<float> *bus : {&mix.left, &mix.right, &mix.reverbL, &mix.reverbR,
                                    &mix.delayL, &mix.delayR})
        bus->assign(n, 0.0f);
    mix.duck.assign(n, 1.0f);
    noiseState = 0x12345678u;

    score_play(tempo);
    delay_apply();
    reverb_channel(mix.reverbL, mix.left, 0);
    reverb_channel(mix.reverbR, mix.right, 23);

    float peak = 0.0f;
    for (size_t i = 0; i < n; i++) {
        mix.left[i] = tanhf(mix.left[i] * 1.2f);
        mix.right[i] = tanhf(mix.right[i] * 1.2f);
        peak = fmaxf(peak, fmaxf(fabsf(mix.left[i]), fabsf(mix.right[i])));
    }
    float gain = peak > 0.0f ? 0.89f / peak : 1.0f;
    for (size_t i = 0; i < n; i++) {
        // Fade the last half second so the file ends in silence.
        float fade = fminf(1.0f, (float)(n - i) / (0.5f * RATE));
        mix.left[i] *= gain * fade;
        mix.right[i] *= gain * fade;
    }
    files_write(path, ogg_encode(mix.left, mix.right));
}
