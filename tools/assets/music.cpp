// The production's music: a 120 bpm track in A minor synthesised note by note (drums with fills,
// bass, pads, arpeggio, lead, counter line and stabs, delay and reverb), its parts, chords and
// level following the form the picture is cut on, encoded as Ogg Vorbis with libvorbisenc.
#include "assets.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>

#include <vorbis/vorbisenc.h>

#include <algorithm>

// 41 bars: 40 of music and one in which the last chord rings out.
const Tempo musicTempo = {120.0f, 4, 41};

static const int RATE = 44100;
static const float PI = 3.14159265358979f;
static const float CEILING = 0.75f;         // -2.5 dBFS: room for the encoder's overshoot and a transcode
static const double CLIMAX_RMS = 0.32;      // -9.9 dBFS before the limiter, the loudest part

// The whole track, as stereo buses: dry mix, reverb send, delay send, and the kick's ducking.
struct Mix {
    std::vector<float> left, right;
    std::vector<float> reverbL, reverbR;
    std::vector<float> delayL, delayR;
    std::vector<float> duck;
    float beatSeconds;
};

// The instruments and effects share this one track, so only one piece can be built at a time.
// music_write sizes its buses, and mix_add is the way instrument samples get in.
static Mix mix;
// One sequence feeds the noisy instruments in turn, so adding, dropping or reordering a hit
// changes the noise in those played after it. music_write resets it before the score.
static unsigned noiseState = 0x12345678u;

// A 32-bit xorshift step; it would stick at zero, so the seed must not be zero. The low 24 bits
// run from 0 to 16777215, and dividing by half of that and taking 1 away gives -1 to 1.
static float noise_white() {
    noiseState ^= noiseState << 13;
    noiseState ^= noiseState >> 17;
    noiseState ^= noiseState << 5;
    return (noiseState & 0xffffff) / 8388607.5f - 1.0f;
}

// Equal temperament around note 69 at 440 Hz, twelve steps to the octave: 57 gives 220 Hz. The
// note is a float so that detuning by hundredths of a semitone passes through.
static float midi_hz(float note) {
    return 440.0f * powf(2.0f, (note - 69.0f) / 12.0f);
}

// Band-limited step correction of an oscillator's discontinuities.
static float osc_blep(float t, float dt) {
    // t is the phase and dt its step per sample, so only the samples right beside the wrap are
    // changed. At t = 0 the result is -1, which lifts a saw from -1 to 0; just below 1 it nears 1
    // and pulls the saw down to 0, so the jump is met half-way.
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

// The phase must lie in 0 to 1, with dt its step per sample. The result stays around -1 to 1, so
// the waves can be swapped without a new gain.
static float osc_sample(int wave, float phase, float dt) {
    switch (wave) {
    case WAVE_SAW:
        return 2.0f * phase - 1.0f - osc_blep(phase, dt);
    case WAVE_SQUARE: {
        // The square's second edge lies at phase 0.5. Shifting the phase by a half, wrapped, puts
        // that edge at 0, where osc_blep looks for one; it falls where the first rises, hence the
        // opposite sign.
        float half = phase + 0.5f;
        if (half >= 1.0f) half -= 1.0f;
        return (phase < 0.5f ? 1.0f : -1.0f) + osc_blep(phase, dt) - osc_blep(half, dt);
    }
    case WAVE_TRIANGLE:
        // Runs from 1 at phase 0 down to -1 at 0.5 and back. It has corners but no jumps, so it
        // takes no step correction.
        return 4.0f * fabsf(phase - 0.5f) - 1.0f;
    default:
        return sinf(2.0f * PI * phase);
    }
}

// Topology-preserving state-variable filter.
struct Filter {
    // The memory of the two integrators, carried from sample to sample; zero is silence. Each
    // sounding voice needs a Filter of its own.
    float ic1, ic2;
    float g, k;
};

// Changes only the coefficients, so it can be called in the middle of a note without a click from
// lost state. The upper limit, 19845 Hz, keeps tanf clear of its pole at half the sample rate.
// Resonance 0 gives a damping k of 2, and 1 would give none at all.
static void filter_set(Filter &f, float cutoff, float resonance) {
    if (cutoff > RATE * 0.45f) cutoff = RATE * 0.45f;
    if (cutoff < 20.0f) cutoff = 20.0f;
    f.g = tanf(PI * cutoff / RATE);
    f.k = 2.0f - 2.0f * resonance;
}

enum { FILTER_LOW, FILTER_BAND, FILTER_HIGH };

// Advances the filter by one sample, so it must be called exactly once per sample. The low and
// band outputs come from the same step, and the high one is what remains of the input after both
// are taken out. filter_set must have run before the first call.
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

// Pan runs from -1 (left) to 1 (right) with equal power: at 0 both sides get about 0.707. The
// sends are taken after panning, so echoes and reverb keep the sound's place. Samples past the end
// are dropped, which lets instruments ring over the end of the track without checks of their own.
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
    // Attack, decay and release are seconds; sustain is the share of the peak level that the decay
    // settles on. note_play divides by the three times, so they must not be zero.
    float attack, decay, sustain, release;
    // In Hz: a note starts at cutoff + cutoffEnv and falls towards cutoff, cutoffDecay being the
    // seconds in which the added part shrinks to 37 %. The bass goes from 1960 Hz down to 260 Hz
    // this way.
    float cutoff, cutoffEnv, cutoffDecay, resonance;
    float vibrato;          // semitones, fading in after a quarter second
    // gain is divided by the root of the number of voices when played; reverb and delay are shares
    // of the panned signal sent to those buses.
    float gain, reverb, delay;
    bool ducked;            // pumps with the kick
};

// pad_play does not use this as it stands: it divides the detuning among two pairs and places them
// at plus and minus the spread.
static const Instrument PAD = {WAVE_SAW, 2, 22.0f, 0.8f, 0.6f, 0.5f, 0.8f, 1.2f,
                               900.0f, 300.0f, 1.0f, 0.15f, 0.0f, 0.08f, 0.4f, 0.0f, true};
static const Instrument BASS = {WAVE_SAW, 2, 8.0f, 0.1f, 0.004f, 0.18f, 0.5f, 0.06f,
                                260.0f, 1700.0f, 0.09f, 0.35f, 0.0f, 0.3f, 0.0f, 0.0f, true};
// Sustain 0 makes a pluck: the level has dropped to about 5 % after the 0.16 seconds of decay,
// however long the note is held.
static const Instrument ARP = {WAVE_SQUARE, 1, 0.0f, 0.0f, 0.002f, 0.16f, 0.0f, 0.08f,
                               1400.0f, 3200.0f, 0.07f, 0.3f, 0.0f, 0.07f, 0.3f, 0.3f, true};
static const Instrument LEAD = {WAVE_SAW, 2, 10.0f, 0.3f, 0.012f, 0.35f, 0.72f, 0.3f,
                                2400.0f, 2600.0f, 0.25f, 0.25f, 0.18f, 0.11f, 0.3f, 0.3f, false};
static const Instrument LEAD_WIDE = {WAVE_SAW, 3, 26.0f, 0.5f, 0.008f, 0.3f, 0.75f, 0.3f,
                                     3200.0f, 3200.0f, 0.2f, 0.2f, 0.15f, 0.12f, 0.3f, 0.3f, false};
static const Instrument FLUTE = {WAVE_TRIANGLE, 1, 0.0f, 0.0f, 0.06f, 0.6f, 0.5f, 0.6f,
                                 5000.0f, 0.0f, 0.1f, 0.0f, 0.12f, 0.2f, 0.5f, 0.45f, false};
static const Instrument COUNTER = {WAVE_SQUARE, 2, 12.0f, 0.4f, 0.02f, 0.4f, 0.6f, 0.25f,
                                   1100.0f, 900.0f, 0.3f, 0.2f, 0.08f, 0.06f, 0.3f, 0.15f, true};
static const Instrument STAB = {WAVE_SAW, 2, 16.0f, 0.6f, 0.002f, 0.12f, 0.0f, 0.1f,
                                1800.0f, 2500.0f, 0.08f, 0.3f, 0.0f, 0.07f, 0.35f, 0.25f, true};

// sweep: the cutoff's factor at the end of the note, reached in a straight line from 1
static void note_play(const Instrument &ins, float start, float length, float midi,
                      float velocity, float pan, float sweep = 1.0f) {
    size_t s0 = (size_t)lrintf(start * RATE);
    // The release is added after the length, so a note sounds longer than its written value and
    // overlaps the next.
    size_t n = (size_t)((length + ins.release) * RATE);
    // Room for eight voices; an instrument with more would write past both arrays. The largest in
    // the tables has three.
    float phases[8], steps[8];
    for (int v = 0; v < ins.voices; v++) {
        // Spreads the copies evenly around the note: three voices over 26 cents lie at -13, 0 and
        // 13. One voice is kept apart because the formula would divide by zero.
        float cents = ins.voices > 1 ? ins.detune * (v / (ins.voices - 1.0f) - 0.5f) : 0.0f;
        // Starts the copies at 0, 0.37 and 0.74 of a cycle, so they do not peak together at the
        // attack. The offsets are fixed, which keeps the output the same from run to run.
        phases[v] = v * 0.37f - floorf(v * 0.37f);
        steps[v] = midi_hz(midi + cents * 0.01f) / RATE;
    }
    Filter filter = {0, 0, 0, 0};
    // Detuned copies add up in power rather than in peak, so dividing by the root of their number
    // keeps the loudness even. A negative releaseLevel means that the release has not begun.
    float releaseLevel = -1.0f, level = velocity * ins.gain / sqrtf((float)ins.voices);
    for (size_t i = 0; i < n; i++) {
        size_t s = s0 + i;
        if (s >= mix.left.size()) break;
        float t = (float)i / RATE;
        float env;
        // A straight rise to 1, then an exponential fall towards sustain. The factor 3 leaves
        // about 5 % of the way to go after decay seconds.
        if (t < ins.attack) env = t / ins.attack;
        else env = ins.sustain + (1.0f - ins.sustain) * expf(-(t - ins.attack) / ins.decay * 3.0f);
        // The release starts from the level the envelope has at that moment, kept once, so a note
        // that ends during its attack fades without a jump. The factor 5 brings it below 1 % by
        // the last sample, where the loop cuts it off.
        if (t >= length) {
            if (releaseLevel < 0.0f) releaseLevel = env;
            env = releaseLevel * expf(-(t - length) / ins.release * 5.0f);
        }
        // The cutoff moves slowly enough to be set every 16 samples, about 0.36 ms. The first
        // pass, i = 0, must be among them, as the filter begins with zero coefficients. Past the
        // note's length the sweep stays at its end value through the release.
        if (i % 16 == 0) {
            float moved = 1.0f + (sweep - 1.0f) * fminf(t / length, 1.0f);
            filter_set(filter, ins.cutoff * moved + ins.cutoffEnv * expf(-t / ins.cutoffDecay),
                       ins.resonance);
        }
        // The vibrato is a 5.5 Hz sine in semitones turned into a frequency factor; smoothstep
        // holds it at nothing until 0.25 s and has it full at 0.6 s, so short notes stay straight.
        float bend = 1.0f;
        if (ins.vibrato > 0.0f)
            bend = exp2f(ins.vibrato / 12.0f * sinf(2.0f * PI * 5.5f * t) *
                         smoothstep(0.25f, 0.6f, t));
        float sum = 0.0f;
        for (int v = 0; v < ins.voices; v++) {
            float dt = steps[v] * bend;
            sum += osc_sample(ins.wave, phases[v], dt);
            phases[v] += dt;
            // One subtraction is enough because a voice moves by less than a whole cycle per
            // sample.
            if (phases[v] >= 1.0f) phases[v] -= 1.0f;
        }
        // Voices are summed before one shared filter, then shaped. The ducking is read at the
        // sample's place in the track, so kicks that are to be heard in it must have been played
        // already.
        float value = filter_run(filter, sum, FILTER_LOW) * env * level;
        if (ins.ducked) value *= mix.duck[s];
        mix_add(s, value, pan, ins.reverb, ins.delay);
    }
}

// A pad tone is two pairs of detuned voices, one pair on each side.
static void pad_play(float start, float length, float midi, float velocity, float brightness,
                     float sweep) {
    // Works on a copy, so PAD stays as it is. With 22 cents the pairs are centred at -7.33 and
    // 7.33 and each is 7.33 wide, which puts the four voices at -11, -3.67, 3.67 and 11, evenly
    // spaced. The velocity factor 0.7 keeps two pairs about as loud as one.
    Instrument pair = PAD;
    pair.cutoff *= brightness;
    pair.voices = 2;
    pair.detune = PAD.detune / 3.0f;
    for (int side = -1; side <= 1; side += 2)
        note_play(pair, start, length, midi + side * PAD.detune / 3.0f * 0.01f, velocity * 0.7f,
                  side * PAD.spread, sweep);
}

// These values index the tables of pitches and decays in kick_play, so the order must match there.
enum { KICK_LIGHT, KICK_PLAIN, KICK_HEAVY };

// Short and dry: the body is gone before the next beat, so the next kick stands out of the bed.
// The builds have a lighter one; the climax's drops deeper and rings longer.
static void kick_play(float start, float velocity, int weight) {
    // The pitch in Hz the drum settles on, and how fast its body fades; a smaller decay rings
    // longer.
    static const float lows[3] = {66.0f, 58.0f, 46.0f}, decays[3] = {28.0f, 20.0f, 15.0f};
    size_t s0 = (size_t)lrintf(start * RATE);
    float phase = 0.0f, low = lows[weight], decay = decays[weight];
    for (size_t i = 0; i < (size_t)(0.4f * RATE); i++) {
        float t = (float)i / RATE;
        // The pitch starts 150 Hz above its resting value and drops quickly: the heavy kick goes
        // from 196 Hz to about 50 Hz in a tenth of a second. Summing steps rather than computing
        // phase from time keeps the sine unbroken while the pitch moves.
        phase += (low + 150.0f * expf(-t * 35.0f)) / RATE;
        float body = sinf(2.0f * PI * phase) * expf(-t * decay);
        float click = t < 0.004f ? noise_white() * (1.0f - t / 0.004f) * 0.35f : 0.0f;
        mix_add(s0 + i, tanhf(1.6f * (body + click)) * 0.5f * velocity, 0.0f, 0.0f, 0.0f);
    }
    // Everything marked ducked dips under the kick and swells back within the beat.
    for (size_t i = 0; i < (size_t)(mix.beatSeconds * RATE) && s0 + i < mix.duck.size(); i++) {
        float t = (float)i / RATE;
        // At full velocity the level falls to 0.3 on the hit, is back at about 0.74 after 0.11 s
        // and at 0.99 after half a second, so the end of the dip leaves no audible step.
        float d = 1.0f - 0.7f * velocity * expf(-t / 0.11f);
        // Where two dips overlap the deeper one counts. Multiplying them would sink the bed
        // further with each doubled kick, and plain writing would let a light kick cancel a strong
        // one's dip.
        if (d < mix.duck[s0 + i]) mix.duck[s0 + i] = d;
    }
}

// With clap set, three quick bursts of band noise ride on the snare.
static void snare_play(float start, float velocity, bool clap) {
    size_t s0 = (size_t)lrintf(start * RATE);
    Filter band = {0, 0, 0, 0}, clapBand = {0, 0, 0, 0};
    filter_set(band, 1900.0f, 0.3f);
    filter_set(clapBand, 1300.0f, 0.45f);
    float phase = 0.0f;
    for (size_t i = 0; i < (size_t)(0.3f * RATE); i++) {
        float t = (float)i / RATE;
        phase += (185.0f + 40.0f * expf(-t * 60.0f)) / RATE;
        float tone = sinf(2.0f * PI * phase) * expf(-t * 35.0f);
        float hiss = filter_run(band, noise_white(), FILTER_BAND) * expf(-t * 18.0f);
        float v = 0.5f * tone + 1.1f * hiss;
        if (clap) {
            // fmodf restarts the decay every 11 ms, giving bursts at 0, 11 and 22 ms; from 33 ms
            // on a slower tail takes over at about 0.86 of the full level.
            float burst = t < 0.033f ? expf(-fmodf(t, 0.011f) * 180.0f) : expf(-(t - 0.022f) * 14.0f);
            // A clap draws a second noise value per sample, so turning one on or off also changes
            // the noise of what is played later.
            v += 1.2f * filter_run(clapBand, noise_white(), FILTER_BAND) * burst;
        }
        mix_add(s0 + i, v * 0.32f * velocity, 0.05f, 0.15f, 0.0f);
    }
}

// The pitch starts at 1.6 times the note and sinks to it: midi 47 begins near 198 Hz and settles
// at about 123 Hz. tanhf rounds off the sum of body and stick before the velocity is applied, so
// light strokes keep the same tone.
static void tom_play(float start, float velocity, int midi, float pan) {
    size_t s0 = (size_t)lrintf(start * RATE);
    float hz = midi_hz((float)midi), phase = 0.0f;
    for (size_t i = 0; i < (size_t)(0.45f * RATE); i++) {
        float t = (float)i / RATE;
        phase += hz * (1.0f + 0.6f * expf(-t * 25.0f)) / RATE;
        float body = sinf(2.0f * PI * phase) * expf(-t * 9.0f);
        float stick = t < 0.005f ? noise_white() * (1.0f - t / 0.005f) * 0.4f : 0.0f;
        mix_add(s0 + i, tanhf(1.4f * (body + stick)) * 0.42f * velocity, pan, 0.12f, 0.0f);
    }
}

// Open and closed differ in decay and in length together: both have faded to below 3 % when their
// loops end, so the cut is not heard as a click. Changing one asks for the other to follow.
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

static void crash_play(float start, float velocity) {
    size_t s0 = (size_t)lrintf(start * RATE);
    Filter high = {0, 0, 0, 0};
    filter_set(high, 4500.0f, 0.1f);
    for (size_t i = 0; i < (size_t)(2.5f * RATE); i++) {
        float t = (float)i / RATE;
        float v = filter_run(high, noise_white(), FILTER_HIGH) * expf(-t * 1.8f);
        // Neighbouring samples go to opposite sides, so the two channels carry different noise and
        // the crash sounds wide at the cost of one noise source.
        mix_add(s0 + i, v * 0.10f * velocity, (i % 2) ? 0.3f : -0.3f, 0.3f, 0.0f);
    }
}

// Noise swept through a band filter, upwards over the bars before a drop (rising set), or
// downwards out of one.
static void sweep_play(float start, float length, bool rising) {
    // The noise is taken in equal shares of the length: f runs from 0 to 1, and up is the height
    // of the sweep at that point.
    size_t s0 = (size_t)lrintf(start * RATE), n = (size_t)(length * RATE);
    Filter band = {0, 0, 0, 0};
    for (size_t i = 0; i < n; i++) {
        float f = (float)i / n, up = rising ? f : 1.0f - f;
        // An even glide in pitch, not in Hz: 300 Hz at the bottom, about 1640 Hz half-way, 9000 Hz
        // at the top. The loudness below follows the square of the same height, so the low end is
        // nearly silent.
        if (i % 16 == 0) filter_set(band, 300.0f * powf(30.0f, up), 0.6f);
        float v = filter_run(band, noise_white(), FILTER_BAND) * up * up * (rising ? 0.22f : 0.12f);
        mix_add(s0 + i, v, sinf(f * 12.0f) * 0.5f, 0.4f, 0.0f);
    }
}

// ---------------------------------------------------------------------------------------------
// The score
// ---------------------------------------------------------------------------------------------

// The form the picture is cut on, in bars.
enum { PART_INTRO, PART_BUILD, PART_DROP1, PART_BREAK, PART_DROP2, PART_DROP2B, PART_THIN,
       PART_OUTRO };

// ends holds the first bar after each part, in the order of the enum: bar 7 is still the build,
// bar 8 the first drop. The outro has no entry; the loop stops at it before reading past the
// table, so later bars count as outro as well.
static int part_ofBar(int bar) {
    static const int ends[] = {4, 8, 16, 20, 28, 36, 38};
    int part = 0;
    while (part < PART_OUTRO && bar >= ends[part]) part++;
    return part;
}

// Midi notes before the key change: the bass root, and four tones in rising order, which the
// arpeggio's patterns index as 0 to 3.
struct Chord {
    int bass;
    int tones[4];
};

// Each name is the index of its row in chords, so a new chord must be added at the same place in
// both.
enum { AM, FM, CM, GM, DM, E7, FMAJ7, DM7, GSUS };
static const Chord chords[] = {
    {45, {57, 60, 64, 69}},     // A minor
    {41, {57, 60, 65, 69}},     // F major
    {48, {55, 60, 64, 67}},     // C major
    {43, {55, 59, 62, 67}},     // G major
    {38, {57, 62, 65, 69}},     // D minor
    {40, {56, 59, 62, 64}},     // E seventh, the dominant
    {41, {53, 57, 60, 64}},     // F major seventh
    {38, {57, 60, 62, 65}},     // D minor seventh
    {43, {55, 60, 62, 67}},     // G suspended fourth
};

// One chord per bar, 41 in all, in step with the parts of part_ofBar. A bar beyond the table
// repeats the closing chord rather than reading past it.
static int chord_ofBar(int bar) {
    static const int progression[] = {
        AM, FM, CM, GM,     AM, FM, CM, E7,         // intro, build
        AM, FM, CM, GM,     FM, DM7, AM, GM,        // drop 1
        DM, FM, GSUS, GM,                           // breakdown
        AM, FM, CM, GM,     CM, DM7, FMAJ7, E7,     // drop 2
        AM, FM, CM, GM,     DM, GM, CM, E7,         // drop 2b
        AM, FM, DM, E7,     AM,                     // groove, outro
    };
    const int count = (int)(sizeof progression / sizeof progression[0]);
    return progression[bar < count ? bar : count - 1];
}

// The last drop lifts the whole track a tone, and the outro stays there.
static int key_ofBar(int bar) {
    // Semitones to add to a written pitch. Lead, bass, pads, arpeggio and stabs add it themselves;
    // the counter line does not need it, as it ends before bar 28.
    return bar >= 28 ? 2 : 0;
}

// Beats are counted from the first bar of the part that plays the melody, not from the bar the
// note is in; the length is in beats too.
struct MelodyNote {
    float beat, length;
    int midi;
};

// Eight bars: a call and its answer, twice.
static const MelodyNote melodyA[] = {
    {0, 1.5f, 76},  {1.5f, 0.5f, 74}, {2, 1, 72},     {3, 1, 74},     {4, 1.5f, 72},
    {5.5f, 0.5f, 69}, {6, 2, 72},     {8, 1.5f, 67},  {9.5f, 0.5f, 72}, {10, 1, 76},
    {11, 1, 79},    {12, 2, 74},      {14, 1, 71},    {15, 1, 74},    {16, 1.5f, 76},
    {17.5f, 0.5f, 74}, {18, 1, 72},   {19, 1, 76},    {20, 1.5f, 77}, {21.5f, 0.5f, 76},
    {22, 1, 74},    {23, 1, 72},      {24, 1, 76},    {25, 1, 79},    {26, 1.5f, 84},
    {27.5f, 0.5f, 83}, {28, 1.5f, 79}, {29.5f, 0.5f, 81}, {30, 2, 83},
};

// Melody A again, with turns, grace notes, an octave leap and a new ending that leads home.
static const MelodyNote melodyAVaried[] = {
    {0, 1.5f, 76},  {1.5f, 0.25f, 74}, {1.75f, 0.25f, 76}, {2, 1, 72},  {3, 0.5f, 74},
    {3.5f, 0.5f, 76}, {4, 1.5f, 72},  {5.5f, 0.5f, 69}, {6, 1, 72},    {7, 0.5f, 76},
    {7.5f, 0.5f, 79}, {8, 1.5f, 79},  {9.5f, 0.5f, 72}, {10, 1, 76},   {11, 1, 79},
    {12, 1, 74},    {13, 1, 76},      {14, 1, 71},    {15, 0.5f, 74}, {15.5f, 0.5f, 72},
    {16, 0.25f, 77}, {16.25f, 1.25f, 76}, {17.5f, 0.5f, 74}, {18, 1, 72}, {19, 1, 76},
    {20, 1.5f, 77}, {21.5f, 0.5f, 76}, {22, 0.5f, 74}, {22.5f, 0.5f, 76}, {23, 1, 72},
    {24, 1, 76},    {25, 1, 79},      {26, 1, 84},    {26.5f, 0.5f, 86}, {27.5f, 0.5f, 83},
    {28, 1.5f, 83}, {29.5f, 0.5f, 80}, {30, 2, 76},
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

// The breakdown's call on a soft flute, over D minor, F and G suspended; the build answers it.
static const MelodyNote breakdownCall[] = {
    {0, 1.5f, 74},  {1.5f, 0.5f, 76}, {2, 2, 77},     {4, 1.5f, 76},  {5.5f, 0.5f, 72},
    {6, 2, 69},     {8, 1, 74},       {9, 1, 72},     {10, 2, 74},
};

// Runs over bars 36 and 37, beat 4 being the start of the second. The key change is still added,
// so the final 72 sounds as 74.
static const MelodyNote lastNote[] = {{0, 3, 81}, {3, 0.5f, 79}, {3.5f, 0.5f, 76}, {4, 3, 72}};

// Under melody B: a slower line in the middle, in the chord's thirds and sevenths.
static const MelodyNote counterLine[] = {
    {0, 2, 69},     {2, 2, 67},       {4, 2, 65},     {6, 2, 64},     {8, 2, 64},
    {10, 1, 67},    {11, 1, 69},      {12, 4, 71},    {16, 2, 69},    {18, 2, 72},
    {20, 2, 69},    {22, 2, 65},      {24, 2, 64},    {26, 2, 67},    {28, 2, 68},
    {30, 2, 71},
};

struct LeadPart {
    const MelodyNote *notes;
    int count;
    // The bar on which the melody's beat 0 falls. The transposition comes on top of key_ofBar: 76
    // in the part at bar 28 becomes 76 + 12 + 2 = 90.
    int firstBar;
    int transpose;
    float velocity;
};

// Fills the first two fields of a LeadPart. It needs the array itself; with a pointer the division
// would give a wrong count.
#define MELODY(m) m, (int)(sizeof m / sizeof m[0])
static const LeadPart leadParts[] = {
    {MELODY(melodyA), 8, 0, 0.9f},
    {MELODY(breakdownCall), 16, 0, 0.8f},
    {MELODY(melodyB), 20, 0, 1.0f},
    {MELODY(melodyAVaried), 28, 12, 0.85f},
    {MELODY(lastNote), 36, 0, 0.75f},
};

// The drum pattern of a bar, as (beat, velocity) pairs, and the toms' pitches in a fill.
struct Stroke {
    // The beat is counted from 0 within the bar, so 1 and 3 are the backbeats. midi is used by the
    // toms alone and is 0 elsewhere.
    float beat, velocity;
    int midi;
};

// Appends the basic beats first and the extra ones after them, so the list is not in time order;
// music_hits sorts it.
static void strokes_kick(int bar, std::vector<Stroke> &out) {
    int part = part_ofBar(bar), inPhrase = bar % 4;
    if (part == PART_INTRO || part == PART_OUTRO) return;
    if (part == PART_BREAK) {
        // no kick until the build, where it comes back on quarters and then eighths
        if (bar != 19) return;
        for (int b = 0; b < 4; b++) out.push_back({(float)b, 0.55f + 0.1f * b, 0});
        out.push_back({2.5f, 0.65f, 0});
        out.push_back({3.5f, 0.8f, 0});
        out.push_back({3.75f, 0.9f, 0});
        return;
    }
    // Four to the bar. The build's velocity climbs from 0.7 in bar 4 to 0.88 in bar 7, and bar 37
    // leaves out the last kick, where strokes_fill puts a tom.
    for (int b = 0; b < 4; b++) {
        if (part == PART_THIN && bar == 37 && b == 3) break;
        out.push_back({(float)b, part == PART_BUILD ? 0.7f + 0.06f * (bar - 4) : 1.0f, 0});
    }
    // syncopation: a kick before the beat in some bars, doubled ones in the fill bars
    if (part == PART_BUILD && bar == 7) out.push_back({3.5f, 0.75f, 0}), out.push_back({3.75f, 0.85f, 0});
    if (part == PART_DROP1 && inPhrase == 1) out.push_back({2.75f, 0.7f, 0});
    if (part == PART_DROP1 && inPhrase == 3) out.push_back({3.5f, 0.8f, 0});
    if (part == PART_DROP2 && inPhrase == 1) out.push_back({1.75f, 0.65f, 0});
    if (part == PART_DROP2 && inPhrase == 2) out.push_back({3.75f, 0.6f, 0});
    if (part == PART_DROP2B && inPhrase == 1) out.push_back({0.75f, 0.6f, 0}), out.push_back({2.5f, 0.7f, 0});
    if (part == PART_DROP2B && bar == 31) out.push_back({3.25f, 0.7f, 0}), out.push_back({3.5f, 0.85f, 0});
}

// Midi pitches. The distance from TOM_MID also places the drum: 0.3 to the right for the high one,
// 0.3 to the left for the low one.
enum { TOM_HIGH = 52, TOM_MID = 47, TOM_LOW = 42 };

// The fill that ends each phrase of the groove, alternating between snare runs and tom runs.
static void strokes_fill(int bar, std::vector<Stroke> &snares, std::vector<Stroke> &toms) {
    // Bars not listed have no fill. The first tom of a bar also silences the hats from there on,
    // so moving a tom changes the hats too; snare fills leave them running.
    switch (bar) {
    case 3:
        // one deep stroke in the intro, where the title stands
        toms.push_back({0.0f, 0.9f, TOM_LOW});
        break;
    case 11:
        // Gives 3.25, 3.5 and 3.75 with velocities 0.65, 0.85 and 1.05, a rise into the next
        // phrase.
        for (int s = 1; s < 4; s++) snares.push_back({3 + s * 0.25f, 0.45f + 0.2f * s, 0});
        break;
    case 15:
        toms.insert(toms.end(), {{2.25f, 0.8f, TOM_HIGH}, {2.5f, 0.7f, TOM_HIGH}, {3.25f, 0.85f, TOM_MID},
                                 {3.5f, 0.8f, TOM_MID}, {3.75f, 1.0f, TOM_LOW}});
        break;
    case 23:
        snares.push_back({2.75f, 0.5f, 0});
        toms.insert(toms.end(), {{3.25f, 0.9f, TOM_HIGH}, {3.5f, 0.9f, TOM_MID}, {3.75f, 1.0f, TOM_LOW}});
        break;
    case 27:
        for (int s = 0; s < 4; s++) snares.push_back({2 + s * 0.25f, 0.4f + 0.12f * s, 0});
        toms.insert(toms.end(), {{3.25f, 0.9f, TOM_HIGH}, {3.5f, 0.95f, TOM_MID}, {3.75f, 1.0f, TOM_LOW}});
        break;
    case 31:
        snares.push_back({3.5f, 0.7f, 0});
        snares.push_back({3.75f, 0.9f, 0});
        break;
    case 35:
        // a gap before the backbeat, so it still lands on its own
        toms.insert(toms.end(), {{2.0f, 0.7f, TOM_HIGH}, {2.25f, 0.75f, TOM_HIGH}, {2.5f, 0.8f, TOM_MID},
                                 {3.25f, 0.85f, TOM_MID}, {3.5f, 0.9f, TOM_LOW}, {3.75f, 1.0f, TOM_LOW}});
        break;
    case 37:
        toms.push_back({3.0f, 0.8f, TOM_MID});
        snares.push_back({3.5f, 0.8f, 0});
        snares.push_back({3.75f, 1.0f, 0});
        break;
    }
}

static void strokes_snare(int bar, std::vector<Stroke> &out) {
    int part = part_ofBar(bar), inPhrase = bar % 4;
    bool backbeat = part == PART_DROP1 || part == PART_DROP2 || part == PART_DROP2B || part == PART_THIN;
    if (backbeat) {
        // Beats 1 and 3 carry the backbeat at velocity 1, the level that score_play's clap test
        // looks for. Bar 37 gives up the second one to its fill.
        out.push_back({1, 1.0f, 0});
        if (bar != 37) out.push_back({3, 1.0f, 0});
    }
    // ghost notes, lighter than anything the picture is meant to answer
    if (part == PART_DROP1 && inPhrase % 2 == 1) out.push_back({1.75f, 0.22f, 0}), out.push_back({3.25f, 0.18f, 0});
    if (part == PART_DROP2) {
        out.push_back({0.75f, 0.2f, 0});
        out.push_back({2.25f, 0.18f, 0});
        if (inPhrase == 2) out.push_back({3.75f, 0.25f, 0});
    }
    if (part == PART_DROP2B && inPhrase % 2 == 0) out.push_back({1.25f, 0.2f, 0}), out.push_back({2.75f, 0.22f, 0});
    // the rolls into the drops: sixteenths through bar 7; eighths, then sixteenths, in bar 19
    if (bar == 7)
        for (int s = 0; s < 16; s++) out.push_back({s * 0.25f, 0.25f + 0.045f * s, 0});
    // Four strokes on beats 0 to 1.5 rise from 0.3 to 0.45, then eight from beat 2 on rise from
    // 0.5 to 0.99, so speed and loudness grow together.
    if (bar == 19) {
        for (int e = 0; e < 4; e++) out.push_back({e * 0.5f, 0.3f + 0.05f * e, 0});
        for (int s = 0; s < 8; s++) out.push_back({2 + s * 0.25f, 0.5f + 0.07f * s, 0});
    }
}

// out and open are filled in step, the same index meaning the same stroke, and in time order, so
// they must not be sorted afterwards. A fillFrom of 4 means that the bar has no tom fill.
static void strokes_hat(int bar, float fillFrom, std::vector<Stroke> &out, std::vector<bool> &open) {
    int part = part_ofBar(bar), inPhrase = bar % 4;
    auto add = [&](float beat, float velocity, bool isOpen) {
        // A hat on the very beat of the first tom is dropped too.
        if (beat >= fillFrom) return;
        out.push_back({beat, velocity, 0});
        open.push_back(isOpen);
    };
    for (int s = 0; s < 16; s++) {
        float beat = s * 0.25f;
        // Of the sixteen steps, 0, 4, 8 and 12 are the beats, and 2, 6, 10 and 14 lie half-way
        // between them.
        bool offbeat = s % 4 == 2, onbeat = s % 4 == 0;
        switch (part) {
        case PART_BUILD:
            if (bar == 6 && (onbeat || offbeat)) add(beat, offbeat ? 0.9f : 0.4f, false);
            if (bar == 7) add(beat, 0.3f + 0.04f * s, false);
            break;
        case PART_DROP1:
            // Only step 14, beat 3.5, may open, and only in the second and fourth bar of a phrase.
            // In bar 15 the toms start at 2.25, so that open hat is dropped.
            if (onbeat || offbeat) add(beat, offbeat ? 1.0f : 0.45f, offbeat && s == 14 && inPhrase % 2 == 1);
            else if (bar >= 12) add(beat, 0.25f, false);
            break;
        case PART_BREAK:
            if (bar == 18 && offbeat) add(beat, 0.5f, false);
            if (bar == 19) add(beat, 0.25f + 0.04f * s, false);
            break;
        case PART_DROP2:
            // Sixteenths throughout, with open hats between the beats; they ring for 0.4 s and so
            // overlap the closed ones after them.
            add(beat, offbeat ? 1.0f : onbeat ? 0.5f : 0.3f, offbeat);
            break;
        case PART_DROP2B:
            if (onbeat || offbeat) add(beat, offbeat ? 0.95f : 0.5f, offbeat && (s == 6 || s == 14));
            else if (inPhrase >= 2) add(beat, 0.28f, false);
            break;
        case PART_THIN:
            if (offbeat && (bar == 36 || beat < 3.0f)) add(beat, 0.9f, bar == 36);
            break;
        }
    }
}

// Every hit, in the order the synth plays them (the noise they draw depends on it): every kick
// first, then bar by bar the snares, the toms, the hats, the crash and the lead's notes.
std::vector<Hit> music_hits(const Tempo &tempo) {
    std::vector<Hit> hits;
    const float beat = 60.0f / tempo.bpm;
    auto add = [&](int kind, int bar, float beatInBar, float velocity, float pan, bool open, int midi,
                   float length) {
        // phrase is set for whatever kind of hit falls there, not just for crashes: bars 0, 4, 8
        // and so on, at beat 0 exactly.
        bool phrase = bar % 4 == 0 && beatInBar == 0.0f;
        hits.push_back({kind, bar, (bar * tempo.beatsPerBar + beatInBar) * beat, velocity, open, pan,
                        midi, length, phrase});
    };
    auto byBeat = [](const Stroke &a, const Stroke &b) { return a.beat < b.beat; };
    std::vector<Stroke> strokes, toms;
    std::vector<bool> open;
    // The kicks of the whole track form one block at the front, which score_play plays in full
    // before the rest.
    for (int bar = 0; bar < tempo.bars; bar++) {
        strokes.clear();
        strokes_kick(bar, strokes);
        std::sort(strokes.begin(), strokes.end(), byBeat);
        for (const Stroke &k : strokes) add(HIT_KICK, bar, k.beat, k.velocity, 0.0f, false, 0, 0.0f);
    }
    for (int bar = 0; bar < tempo.bars; bar++) {
        strokes.clear();
        toms.clear();
        open.clear();
        strokes_snare(bar, strokes);
        strokes_fill(bar, strokes, toms);
        std::sort(strokes.begin(), strokes.end(), byBeat);
        for (const Stroke &s : strokes) add(HIT_SNARE, bar, s.beat, s.velocity, 0.05f, false, 0, 0.0f);
        // Beat 4 is past the bar's last step, so with no toms the hats are kept whole.
        float fillFrom = 4.0f;
        for (const Stroke &t : toms) {
            fillFrom = fminf(fillFrom, t.beat);
            add(HIT_TOM, bar, t.beat, t.velocity, (t.midi - TOM_MID) * 0.06f, false, t.midi, 0.0f);
        }
        strokes.clear();
        strokes_hat(bar, fillFrom, strokes, open);
        // Sides alternate by place in the list, not by step, so the hats still swap sides when
        // some steps are left out.
        for (size_t i = 0; i < strokes.size(); i++)
            add(HIT_HAT, bar, strokes[i].beat, strokes[i].velocity, i % 2 ? 0.25f : -0.2f, open[i], 0, 0.0f);
        int part = part_ofBar(bar);
        // True on the first bar of a phrase from the first drop to the thin part, leaving out the
        // breakdown: bars 8, 12, 20, 24, 28, 32 and 36.
        bool crash = bar % 4 == 0 && part != PART_INTRO && part != PART_BUILD && part != PART_BREAK &&
                     part != PART_OUTRO;
        if (crash) add(HIT_CRASH, bar, 0.0f, bar == 20 ? 1.0f : 0.8f, 0.0f, false, 0, 0.0f);
        for (const LeadPart &lead : leadParts)
            for (int i = 0; i < lead.count; i++) {
                const MelodyNote &n = lead.notes[i];
                // Picks the notes that begin in this bar. Beat 5.5 of the melody starting at bar 8
                // belongs to bar 9 and is passed on as beat 1.5 there.
                int noteBar = lead.firstBar + (int)floorf(n.beat / tempo.beatsPerBar);
                if (noteBar != bar) continue;
                // The key is that of the bar the note starts in. A note is held for 92 % of its
                // length: 1.5 beats at 120 bpm is 0.75 s, of which 0.69 s come before the release.
                add(HIT_NOTE, bar, n.beat - (noteBar - lead.firstBar) * tempo.beatsPerBar, lead.velocity,
                    0.0f, false, n.midi + lead.transpose + key_ofBar(bar), n.length * beat * 0.92f);
            }
    }
    return hits;
}

// The filter of the pads and the arpeggio across the form: opening through the intro and the
// breakdown, rising or falling through each phrase of the drops.
static float pad_brightness(int bar) {
    // A factor for the pads' cutoff at the start of the bar; pads_play glides to the next bar's
    // value. The intro's line reaches 0.8 at bar 4, just where the build begins, so the filter
    // moves on without a step. The results must stay above zero, since one is divided by another.
    int inPhrase = bar % 4;
    switch (part_ofBar(bar)) {
    case PART_INTRO: return 0.35f + 0.15f * bar;
    case PART_BUILD: return 0.8f + 0.15f * (bar - 4);
    case PART_DROP1: return 1.0f + 0.3f * inPhrase;
    case PART_BREAK: return 0.5f + 0.45f * (bar - 16);
    case PART_DROP2: return 1.5f + 0.25f * inPhrase;
    case PART_DROP2B: return 2.2f - 0.3f * inPhrase;
    case PART_THIN: return 1.0f - 0.2f * (bar - 36);
    default: return fmaxf(0.3f, 0.6f - 0.1f * (bar - 38));
    }
}

static float arp_brightness(int bar) {
    // Applied to both the cutoff and its envelope and held for a whole bar, unlike the pads'
    // factor. In the second drop it falls while the pads' rises, and in the last one the two swap.
    int inPhrase = bar % 4;
    switch (part_ofBar(bar)) {
    case PART_INTRO: return 0.4f;
    case PART_BUILD: return 0.5f + 0.2f * (bar - 4);
    case PART_DROP1: return 0.6f + 0.25f * inPhrase;
    case PART_BREAK: return 0.5f + 0.35f * (bar - 16);
    case PART_DROP2: return 1.3f - 0.15f * inPhrase;
    case PART_DROP2B: return 0.7f + 0.3f * inPhrase;
    default: return 0.8f;
    }
}

// The level of the mix across the form, in dB at the start and the end of each bar.
static void level_ofBar(int bar, float *from, float *to) {
    // Levels are relative to the second drop at 0 dB, which music_write then sets to CLIMAX_RMS.
    // The build climbs 1.2 dB a bar from -5 to -0.2, each bar starting where the last ended. Bar
    // 19 goes from -6 up to the drop's 0, and the thin part sinks to the outro's -4.
    switch (part_ofBar(bar)) {
    case PART_INTRO: *from = *to = -3.0f; break;
    case PART_BUILD: *from = -5.0f + 1.2f * (bar - 4), *to = *from + 1.2f; break;
    case PART_DROP1: *from = *to = -2.0f; break;
    case PART_BREAK:
        *from = -6.0f;
        *to = bar == 19 ? 0.0f : -6.0f;
        break;
    case PART_DROP2: *from = *to = 0.0f; break;
    case PART_DROP2B: *from = *to = -0.5f; break;
    case PART_THIN: *from = -2.0f - (bar - 36), *to = *from - 1.0f; break;
    default: *from = *to = -4.0f; break;
    }
}

// The part of the bar in which the note starts chooses the instrument for the whole note, even if
// it rings into the next part. Pitch and length come finished from music_hits, key and
// transposition included.
static void lead_play(const Hit &h) {
    int part = part_ofBar(h.bar);
    if (part == PART_BREAK) {
        note_play(FLUTE, h.seconds, h.length, (float)h.midi, h.velocity, -0.15f);
    } else if (part == PART_DROP2 || part == PART_DROP2B) {
        note_play(LEAD_WIDE, h.seconds, h.length, (float)h.midi, h.velocity, 0.0f);
        // the octave up is played an octave higher still, its body kept underneath
        if (part == PART_DROP2B)
            note_play(LEAD, h.seconds, h.length, (float)(h.midi - 12), h.velocity * 0.5f, -0.2f);
    } else {
        note_play(LEAD, h.seconds, h.length, (float)h.midi, h.velocity, 0.0f);
    }
}

// Most patterns start after the beat, leaving the beat itself to the kick. The long notes of the
// breakdown and the outro do start on it, where no kick sounds. The code counts four beats and
// sixteen sixteenths to the bar, whatever the tempo says.
static void bass_play(int bar, float t0) {
    const float beat = mix.beatSeconds, sixteenth = beat / 4;
    int part = part_ofBar(bar), inPhrase = bar % 4;
    float root = (float)(chords[chord_ofBar(bar)].bass + key_ofBar(bar));
    // A copy to be altered for this bar; BASS itself stays as the common starting point.
    Instrument bass = BASS;
    switch (part) {
    case PART_BUILD:
        bass.cutoff = 180.0f + 50.0f * (bar - 4);
        for (int b = 0; b < 4; b++) note_play(bass, t0 + b * beat + 2 * sixteenth, sixteenth * 1.6f, root, 0.9f, 0.0f);
        break;
    case PART_DROP1:
        // the rolling sixteenths; the second phrase pumps in octaves
        for (int b = 0; b < 4; b++)
            for (int s = 1; s < 4; s++) {
                // The middle sixteenth goes up an octave; from bar 12 the last one does as well.
                float n = s == 2 || (bar >= 12 && s == 3) ? root + 12.0f : root;
                note_play(bass, t0 + b * beat + s * sixteenth, sixteenth * 0.8f, n, s == 2 ? 1.0f : 0.8f, 0.0f);
            }
        break;
    case PART_BREAK:
        if (bar < 19) {
            // swells in rather than plucks: nothing in the breakdown may sound like a kick
            bass.attack = 0.08f;
            bass.cutoff = 140.0f;
            bass.cutoffEnv = 200.0f;
            note_play(bass, t0, 4 * beat * 0.95f, root, 0.55f, 0.0f);
        } else {
            // Beats 0 and 1 have one note, on the half beat (a step of 4 ends the inner loop at
            // once); beats 2 and 3 have three each. The velocity rises by 0.1 a beat, from 0.6 to
            // 0.9.
            for (int b = 0; b < 4; b++)
                for (int s = b < 2 ? 2 : 1; s < 4; s += b < 2 ? 4 : 1)
                    note_play(bass, t0 + b * beat + s * sixteenth, sixteenth * 0.8f, root, 0.6f + 0.1f * b, 0.0f);
        }
        break;
    case PART_DROP2:
        // brighter and up an octave, a fifth answering on every other beat, the root on the offbeat
        bass.cutoff = 420.0f;
        bass.cutoffEnv = 2400.0f;
        for (int b = 0; b < 4; b++)
            for (int s = 1; s < 4; s++) {
                // 19 semitones are an octave and a fifth; they come on the last sixteenth of beats
                // 1 and 3.
                float n = s == 2 ? root : root + (s == 3 && b % 2 ? 19.0f : 12.0f);
                // The second phrase turns the figure over: the half beat goes up the octave and
                // the rest comes down one.
                if (bar >= 24) n = s == 2 ? root + 12.0f : root + (s == 3 && b % 2 ? 7.0f : 0.0f);
                note_play(bass, t0 + b * beat + s * sixteenth, sixteenth * 0.8f, n, s == 2 ? 1.0f : 0.85f, 0.0f);
            }
        break;
    case PART_DROP2B:
        // offbeat octaves with a pickup, the filter opening through the phrase; then a gallop
        // of root and fifth
        bass.cutoff = 240.0f + 60.0f * inPhrase;
        for (int b = 0; b < 4; b++) {
            if (bar < 32) {
                note_play(bass, t0 + b * beat + 2 * sixteenth, sixteenth * 1.5f, root + 12.0f, 1.0f, 0.0f);
                if (b % 2 == 1) note_play(bass, t0 + b * beat + 3 * sixteenth, sixteenth * 0.8f, root, 0.75f, 0.0f);
            } else {
                for (int s = 1; s < 4; s++)
                    note_play(bass, t0 + b * beat + s * sixteenth, sixteenth * 0.7f, root + (s == 3 ? 7.0f : 0.0f),
                              s == 2 ? 1.0f : 0.7f, 0.0f);
            }
        }
        break;
    case PART_THIN:
        // Bar 37 keeps only its first two notes, clearing the way for the fill.
        for (int b = 0; b < (bar == 36 ? 4 : 2); b++)
            note_play(bass, t0 + b * beat + 2 * sixteenth, sixteenth * 1.5f, root, 0.85f, 0.0f);
        break;
    case PART_OUTRO:
        bass.cutoff = 140.0f;
        bass.cutoffEnv = 200.0f;
        note_play(bass, t0, (bar == 40 ? 2 : 4) * beat * 0.95f, root, 0.55f, 0.0f);
        break;
    }
}

// The four patterns hold indices into the chord's tones and are gone through twice a bar. Bars 0
// and 1 and the outro have no arpeggio.
static void arp_play(int bar, float t0) {
    static const int up[8] = {0, 1, 2, 3, 0, 1, 2, 3}, upDown[8] = {0, 1, 2, 3, 2, 1, 2, 3};
    static const int down[8] = {3, 2, 1, 0, 3, 2, 1, 0}, broken[8] = {0, 2, 1, 3, 2, 0, 3, 1};
    int part = part_ofBar(bar);
    if (bar < 2 || part == PART_OUTRO) return;
    const int *order = part == PART_INTRO ? up : part == PART_DROP2 || part == PART_BREAK ? broken
                       : part == PART_DROP2B ? down : part == PART_THIN ? up : upDown;
    float velocity = part == PART_INTRO ? 0.4f + 0.2f * (bar - 2) : part == PART_BREAK ? 1.0f : 0.7f;
    Instrument arp = ARP;
    float bright = arp_brightness(bar);
    arp.cutoff *= bright;
    arp.cutoffEnv *= bright;
    // without the drums the arpeggio softens, so it never sounds like one
    if (part == PART_BREAK && bar < 19) arp.attack = 0.02f, arp.cutoffEnv *= 0.3f;
    const Chord &chord = chords[chord_ofBar(bar)];
    for (int s = 0; s < 16; s++) {
        // Plays two steps and rests on the third, leaving out 2, 5, 8, 11 and 14, so the accents
        // shift against the beat.
        if (part == PART_DROP2 && s % 3 == 2) continue;         // threes against the fours
        if (part == PART_THIN && s % 2 == 1) continue;
        // An octave above the written chord; the next two lines raise some parts by another. In
        // bar 8 the A minor pattern starts on 57 + 12 = 69, and its second half on 81.
        int tone = chord.tones[order[s % 8]] + 12 + key_ofBar(bar);
        if (s >= 8 && (part == PART_DROP1 || part == PART_DROP2)) tone += 12;
        if (part == PART_DROP2B && bar >= 32) tone += 12;
        // Steps a sixteenth apart, each held for half of it; neighbours go to opposite sides.
        note_play(arp, t0 + s * mix.beatSeconds / 4, mix.beatSeconds / 8, (float)tone, velocity,
                  (s % 2) ? 0.35f : -0.35f);
    }
}

static void pads_play(int bar, float t0, int bars) {
    const float barLen = mix.beatSeconds * 4;
    int part = part_ofBar(bar);
    const Chord &chord = chords[chord_ofBar(bar)];
    bool last = bar == bars - 1;
    // The target is the next bar's brightness, handed on as the ratio to / from: bar 8 goes from 1
    // to 1.3, so the cutoff moves from 900 to 1170 Hz. The last bar has no successor and holds
    // still.
    float from = pad_brightness(bar), to = last ? from : pad_brightness(bar + 1);
    float velocity = part == PART_BREAK || part == PART_OUTRO ? 1.1f
                     : part == PART_DROP2B || part == PART_DROP2 ? 0.75f : 0.9f;
    // The closing chord is struck harder but held for only 0.6 of the bar, so that its release
    // fills the rest.
    if (last) velocity = 1.2f;
    const float key = (float)key_ofBar(bar);
    for (int i = 0; i < 4; i++)
        pad_play(t0, last ? barLen * 0.6f : barLen, chord.tones[i] + key, velocity, from, to / from);
    // One more voice, the chord's second tone an octave up, brightens the second drop.
    if (part == PART_DROP2) pad_play(t0, barLen, chord.tones[1] + 12.0f, velocity * 0.7f, from, to / from);
}

static int kick_weight(int bar) {
    int part = part_ofBar(bar);
    return part == PART_BUILD || part == PART_BREAK ? KICK_LIGHT : part == PART_DROP2 ? KICK_HEAVY : KICK_PLAIN;
}

static void score_play(const Tempo &tempo) {
    const float barLen = mix.beatSeconds * tempo.beatsPerBar;
    // Kicks first: the ducking they write must be there before any ducked note is played.
    const std::vector<Hit> hits = music_hits(tempo);
    // One cursor goes through the list once. It relies on music_hits giving the kicks first and
    // the rest grouped by rising bar; a hit out of that order would stop the cursor and leave the
    // hits after it unplayed.
    size_t next = 0;
    for (; next < hits.size() && hits[next].kind == HIT_KICK; next++)
        kick_play(hits[next].seconds, hits[next].velocity, kick_weight(hits[next].bar));

    for (int bar = 0; bar < tempo.bars; bar++) {
        float t0 = bar * barLen;
        int part = part_ofBar(bar);
        bool clap = part == PART_DROP2 || part == PART_DROP2B;
        for (; next < hits.size() && hits[next].bar == bar; next++) {
            const Hit &h = hits[next];
            switch (h.kind) {
            // Velocity above 0.9 picks out the backbeats at 1.0; ghost notes and the fills of
            // these parts stay below or at the limit and get no clap.
            case HIT_SNARE: snare_play(h.seconds, h.velocity, clap && h.velocity > 0.9f); break;
            case HIT_TOM: tom_play(h.seconds, h.velocity, h.midi, h.pan); break;
            case HIT_HAT: hat_play(h.seconds, h.velocity, h.open, h.pan); break;
            case HIT_CRASH: crash_play(h.seconds, h.velocity); break;
            case HIT_NOTE: lead_play(h); break;
            }
        }
        // Rising noise leads into bars 4, 8 and 20; falling noise opens the breakdown and the
        // outro. The sweeps draw noise after the bar's hits, so moving them would change later
        // sounds.
        if (bar == 3) sweep_play(t0 + barLen / 2, barLen / 2, true);
        if (bar == 7 || bar == 19) sweep_play(t0, barLen, true);
        if (bar == 16 || bar == 38) sweep_play(t0, barLen, false);

        bass_play(bar, t0);
        pads_play(bar, t0, tempo.bars);
        arp_play(bar, t0);
        // The counter line's beats are counted from bar 20, the start of this part: beat 11 falls
        // in bar 22. If the form moves, the 20 must move with it.
        if (part == PART_DROP2)
            for (const MelodyNote &n : counterLine)
                if ((int)(n.beat / 4) == bar - 20)
                    note_play(COUNTER, 20 * barLen + n.beat * mix.beatSeconds, n.length * mix.beatSeconds * 0.9f,
                              (float)n.midi, 1.0f, -0.3f);
        if (part == PART_DROP2B) {
            // chord stabs, syncopated, a different figure in every other bar
            static const float even[4] = {0.75f, 1.5f, 2.75f, 3.5f}, odd[4] = {0.5f, 1.75f, 2.5f, -1.0f};
            // Even bars have four stabs and odd ones three; the -1 in the odd list ends it.
            const float *at = bar % 2 ? odd : even;
            for (int k = 0; k < 4 && at[k] >= 0.0f; k++)
                for (int i = 0; i < 4; i++)
                    note_play(STAB, t0 + at[k] * mix.beatSeconds, mix.beatSeconds * 0.2f,
                              (float)(chords[chord_ofBar(bar)].tones[i] + 12 + key_ofBar(bar)), 0.9f,
                              (i - 1.5f) * 0.2f);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Effects and master
// ---------------------------------------------------------------------------------------------

// Ping-pong delay of a dotted eighth.
static void delay_apply() {
    // Three quarters of a beat, 0.375 s at 120 bpm.
    size_t n = mix.left.size(), d = (size_t)lrintf(mix.beatSeconds * 0.75f * RATE);
    std::vector<float> bufL(n, 0.0f), bufR(n, 0.0f);
    for (size_t i = 0; i < n; i++) {
        float inL = mix.delayL[i], inR = mix.delayR[i];
        // The buffers are crossed on input and on feedback. A sound of 1 on the right returns on
        // the left after d samples at 0.5, then on the right after 2d at 0.225. A feedback below 1
        // makes the echoes die out.
        float fbL = i >= d ? bufR[i - d] : 0.0f, fbR = i >= d ? bufL[i - d] : 0.0f;
        bufL[i] = inR + 0.45f * fbL;
        bufR[i] = inL + 0.45f * fbR;
        if (i >= d) {
            mix.left[i] += 0.5f * bufL[i - d];
            mix.right[i] += 0.5f * bufR[i - d];
            // A part of the echoes goes on to the reverb, so this must run before reverb_channel
            // reads those buses.
            mix.reverbL[i] += 0.2f * bufL[i - d];
            mix.reverbR[i] += 0.2f * bufR[i - d];
        }
    }
}

// Schroeder reverb: parallel damped combs into series all-passes, per channel.
static void reverb_channel(const std::vector<float> &in, std::vector<float> &out, int spread) {
    // Delay lengths in samples. They differ so that the echoes of the combs do not fall together;
    // spread lengthens them all for one channel, so left and right get different tails.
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
            // store smooths what goes round the loop, so treble fades sooner than bass. The loop
            // gain is at most 0.86: in the shortest comb, 25 ms long, low notes need about 46
            // rounds, a little over a second, to drop by 60 dB.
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
            // The line must take the input before the next statement overwrites wet[i] with the
            // output.
            line[pos] = wet[i] + y * 0.5f;
            wet[i] = y - wet[i];
            if (++pos == line.size()) pos = 0;
        }
    }
    // the tail dips under the kick too, so it never blurs the next one
    for (size_t i = 0; i < n; i++) out[i] += wet[i] * 1.1f * (0.4f + 0.6f * mix.duck[i]);
}

// Look-ahead peak limiter: the gain each sample needs, released slowly, then the smallest one
// coming within the look-ahead, averaged over it, so the gain is down in time for every peak and
// moves without a click.
static void limiter_apply(std::vector<float> &left, std::vector<float> &right) {
    // 88 samples, 2 ms. release is the share of the missing gain won back per sample, with a time
    // constant of 80 ms.
    const size_t n = left.size(), ahead = (size_t)(0.002f * RATE);
    const float release = 1.0f - expf(-1.0f / (0.08f * RATE));
    std::vector<float> need(n);
    float held = 1.0f;
    for (size_t i = 0; i < n; i++) {
        float peak = fmaxf(fabsf(left[i]), fabsf(right[i]));
        // Drops at once to what the peak needs and climbs back slowly: a peak of 1.5 asks for 0.5.
        // Both channels share the louder one's gain, so the stereo image does not shift.
        held = fminf(peak > CEILING ? CEILING / peak : 1.0f, held + (1.0f - held) * release);
        need[i] = held;
    }
    // smallest of need[i .. i + ahead], kept in a queue of rising values
    std::vector<float> low(n);
    // Holds indices, not gains. Each j is appended once and the ends only move forward, so n +
    // ahead + 1 places suffice without wrapping.
    std::vector<size_t> queue(n + ahead + 1);
    size_t head = 0, tail = 0;
    // Runs backwards, so the samples ahead of j are already in the queue. Places past the end
    // count as gain 1. The test before the decrement lets the unsigned j reach 0 and stop.
    for (size_t j = n + ahead; j-- > 0;) {
        float v = j < n ? need[j] : 1.0f;
        while (tail > head && (queue[tail - 1] < n ? need[queue[tail - 1]] : 1.0f) >= v) tail--;
        // Entries with an equal or larger gain were dropped first, as this nearer one outlasts
        // them; after the outdated ones leave the front, the front is the smallest in the window.
        queue[tail++] = j;
        while (queue[head] > j + ahead) head++;
        if (j < n) low[j] = queue[head] < n ? need[queue[head]] : 1.0f;
    }
    double sum = 0.0;
    for (size_t i = 0; i < n; i++) {
        sum += low[i];
        if (i >= ahead) sum -= low[i - ahead];
        // The mean of the last 88 values of low. For a peak at p, each of them looked far enough
        // ahead to see p and is no larger than the gain p needs, so neither is the mean. That is
        // what keeps the peak under CEILING.
        float gain = (float)(sum / ahead);
        // Near the start fewer than 88 values exist; the missing ones count as 1, so the track
        // does not fade in.
        if (i < ahead) gain = (float)((sum + (ahead - 1 - i)) / ahead);
        left[i] *= gain;
        right[i] *= gain;
    }
}

static std::string ogg_encode(const std::vector<float> &left, const std::vector<float> &right) {
    std::string bytes;
    vorbis_info vi;
    vorbis_info_init(&vi);
    // Variable bit rate at quality 0.45; anything but zero means the encoder has no such mode.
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
    // A Vorbis stream must open with these three packets in this order. The flush below then
    // closes their page, so that audio starts on a fresh one, as the format asks.
    ogg_stream_packetin(&os, &header);
    ogg_stream_packetin(&os, &comments);
    ogg_stream_packetin(&os, &codebooks);
    // The page's pointers lead into the stream's own memory and last only until its next call, so
    // the bytes are copied out straight away.
    auto page_write = [&]() {
        bytes.append((const char *)og.header, og.header_len);
        bytes.append((const char *)og.body, og.body_len);
    };
    while (ogg_stream_flush(&os, &og)) page_write();

    size_t done = 0, n = left.size();
    bool eos = false;
    while (!eos) {
        size_t count = n - done < 1024 ? n - done : 1024;
        // Writing zero samples tells the encoder that the input is over, so that it hands out its
        // remaining blocks and marks the last packet as the end of the stream.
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
        // The encoder gathers samples until it has a block, so one write may yield none or
        // several. Blocks, packets and pages each have to be drained before more samples are
        // given.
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
        // After the end of the input a last page may be only partly filled and not yet given out.
        // It is forced out here, and the loop ends even if no page carried the end mark.
        if (count == 0 && !eos) {
            while (ogg_stream_flush(&os, &og)) page_write();
            eos = true;
        }
    }
    // Taken down in the reverse order of setting up: the block and the encoder state refer to vi,
    // which therefore goes last.
    ogg_stream_clear(&os);
    vorbis_block_clear(&vb);
    vorbis_dsp_clear(&vd);
    vorbis_comment_clear(&vc);
    vorbis_info_clear(&vi);
    return bytes;
}

// Runs the whole chain from score to file. The length is the bars of the tempo and no more, 82 s
// or 3616200 samples per channel for 41 bars at 120 bpm, so what still rings then is cut, hidden
// by the fade below.
void music_write(const std::string &path, const Tempo &tempo) {
    size_t n = (size_t)lrintf(tempo.bars * tempo.beatsPerBar * 60.0f / tempo.bpm * RATE);
    mix.beatSeconds = 60.0f / tempo.bpm;
    for (std::vector<float> *bus : {&mix.left, &mix.right, &mix.reverbL, &mix.reverbR,
                                    &mix.delayL, &mix.delayR})
        bus->assign(n, 0.0f);
    // Ducking is a factor, so it starts at 1; kick_play only ever lowers it.
    mix.duck.assign(n, 1.0f);
    noiseState = 0x12345678u;

    // The order matters: the score fills the sends, the delay adds echoes to the reverb sends, and
    // the reverbs come last. The 23 extra samples on the right make the two tails differ.
    score_play(tempo);
    delay_apply();
    reverb_channel(mix.reverbL, mix.left, 0);
    reverb_channel(mix.reverbR, mix.right, 23);

    // The level follows the form, the climax set to its loudness, the peaks held by the limiter.
    const size_t barSamples = (size_t)lrintf(mix.beatSeconds * tempo.beatsPerBar * RATE);
    double climax = 0.0;
    for (size_t i = 0; i < n; i++) {
        int bar = (int)(i / barSamples);
        float from, to;
        level_ofBar(bar, &from, &to);
        // The level moves in a straight line in dB, not in amplitude: half-way through bar 19 it
        // is -3 dB, a factor of about 0.71.
        float gain = powf(10.0f, (from + (to - from) * (float)(i - bar * barSamples) / barSamples) / 20.0f);
        mix.left[i] *= gain;
        mix.right[i] *= gain;
        // Adds up the mean square of both channels over the second drop, with the level already
        // applied.
        if (part_ofBar(bar) == PART_DROP2) climax += 0.5 * (mix.left[i] * mix.left[i] + mix.right[i] * mix.right[i]);
    }
    // The 8 is the length of the second drop in bars; it has to follow part_ofBar if that changes,
    // or the loudness is off.
    climax = sqrt(climax / (8 * barSamples));
    // One gain for the whole track, so the differences between parts stay as set above. A silent
    // drop leaves the level alone instead of dividing by zero.
    float gain = climax > 0.0 ? (float)(CLIMAX_RMS / climax) : 1.0f;
    for (size_t i = 0; i < n; i++) {
        // Fade the last half second so the file ends in silence.
        float fade = fminf(1.0f, (float)(n - i) / (0.5f * RATE));
        mix.left[i] *= gain * fade;
        mix.right[i] *= gain * fade;
    }
    // Must come last: a gain applied after the limiter could push peaks over CEILING again.
    limiter_apply(mix.left, mix.right);
    files_write(path, ogg_encode(mix.left, mix.right));
}
