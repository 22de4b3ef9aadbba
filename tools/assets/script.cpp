// The production's script: the committed template, written in bars and beats of the music, with
// the music's tempo set in front of its first key so the player reads the times as they are; and
// its sync document, whose keys sit on the hits the music plays.
#include "assets.h"

#include <algorithm>

#include <limits.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>

std::string script_withTempo(const std::string &templateText, const Tempo &tempo) {
    // after the leading comments, so the script still opens with what it is
    size_t at = 0;
    while (at < templateText.size() && (templateText[at] == ';' || templateText[at] == '\n')) {
        size_t eol = templateText.find('\n', at);
        at = eol == std::string::npos ? templateText.size() : eol + 1;
    }
    char keys[96];
    snprintf(keys, sizeof keys, "bpm %g\nbeats_per_bar %d\n", tempo.bpm, tempo.beatsPerBar);
    return templateText.substr(0, at) + keys + templateText.substr(at);
}

// ---------------------------------------------------------------------------------------------
// Sync document
// ---------------------------------------------------------------------------------------------

static const int ROWS_PER_BEAT = 8;     // the script's sync_rows_per_beat, the player's default

struct SyncKeyOut {
    int row;
    float value;
    int interpolation;      // 0 step, 1 linear
};

struct SyncTrackOut {
    const char *name;
    std::vector<SyncKeyOut> keys;
};

// A flash or blur on a hit: from its strength at the hit, straight down to its rest over beats.
struct PictureHit {
    int kind;               // HIT_KICK ..
    float beat;             // of the music: must be a hit of that kind
    float beats;            // how long it dies away
    float strength;         // alpha of the flash or blur
    float step;             // the blur's zoom step at the hit
};

// Which of the music's hits the picture answers, and how: every hit of the kind in the bars whose
// beat in the bar is in the mask (bit b for beat b; 0xF every beat). Where two fall on one row,
// the earlier rule's holds.
struct HitRule {
    int kind;
    int fromBar, toBar;     // [from, to)
    unsigned beatMask;
    float beats, strength, step;
};

// The zoom-blur hits: on the bar lines of the build, on every kick of the drop, on the first and
// third beats elsewhere, on every cut of the climax; strongest where the drop lands, faintest over
// the bright skies, which its added passes would burn to white (none over the meditation's shot
// of the climax).
static const HitRule blurRules[] = {
    {HIT_KICK, 4, 6, 0x1, 0.5f, 0.18f, 0.014f},
    {HIT_KICK, 6, 8, 0x5, 0.5f, 0.18f, 0.014f},
    {HIT_KICK, 8, 12, 0x5, 0.5f, 0.1f, 0.01f},
    {HIT_KICK, 12, 16, 0x5, 0.5f, 0.22f, 0.02f},
    {HIT_KICK, 20, 21, 0x1, 2.0f, 0.3f, 0.028f},
    {HIT_KICK, 21, 24, 0xF, 0.25f, 0.22f, 0.02f},
    {HIT_KICK, 24, 28, 0x5, 0.5f, 0.12f, 0.012f},
    {HIT_KICK, 28, 32, 0x5, 0.5f, 0.2f, 0.018f},
    {HIT_KICK, 32, 36, 0x5, 0.5f, 0.16f, 0.012f},
    {HIT_KICK, 36, 37, 0xF, 0.5f, 0.2f, 0.016f},
    {HIT_KICK, 37, 38, 0xB, 0.5f, 0.2f, 0.016f},
};

// The flashes of the one fader over the whole show: the crashes on the phrases in white (softer
// on the drop, whose mirrors would hold the white), the snares a touch of their block's colour
// (a strong flash on every snare tires the eye).
static const HitRule flashRules[] = {
    {HIT_CRASH, 20, 21, 0x1, 1.0f, 0.45f, 0},
    {HIT_CRASH, 0, 41, 0xF, 1.0f, 0.85f, 0},
    {HIT_SNARE, 8, 12, 0xA, 0.5f, 0.1f, 0},
    {HIT_SNARE, 12, 16, 0xA, 0.5f, 0.18f, 0},
    {HIT_SNARE, 20, 24, 0xA, 0.25f, 0.15f, 0},
    {HIT_SNARE, 24, 38, 0xA, 0.5f, 0.18f, 0},
};

// The flash colour of each block: step keys on the block's first beat, a kick (the colour changes
// while no flash shows, but a track that rises rises on a hit).
struct BlockColour {
    int bar;
    float r, g, b;
};
static const BlockColour flashColours[] = {
    {0, 1, 1, 1},         {8, 1.0f, 0.85f, 0.6f}, {12, 1.0f, 0.55f, 0.3f},
    {20, 1, 1, 1},        {24, 0.7f, 0.85f, 1.0f}, {28, 1.0f, 0.9f, 0.7f}, {32, 0.55f, 0.8f, 1.0f},
    {36, 1.0f, 0.8f, 0.9f},
};

static int sync_rowOfBeat(float beat) {
    return (int)lrintf(beat * ROWS_PER_BEAT);
}

// The row of the music's hit of that kind on the beat; the generator stops when the music has none,
// so the picture can only hit where the music does.
static int sync_hitRow(const Tempo &tempo, const std::vector<Hit> &hits, const PictureHit &p) {
    for (const Hit &h : hits) {
        double row = h.seconds * tempo.bpm / 60.0 * ROWS_PER_BEAT;
        if (h.kind == p.kind && fabs(row - p.beat * ROWS_PER_BEAT) < 1e-3) return (int)lrint(row);
    }
    fprintf(stderr, "zelbar_assets: the music has no hit of kind %d on beat %g\n", p.kind, p.beat);
    exit(1);
}

// The picture hits a rule list makes of the music's hits, in time order.
template <size_t N>
static std::vector<PictureHit> sync_pictureHits(const HitRule (&rules)[N], const Tempo &tempo,
                                                 const std::vector<Hit> &hits) {
    std::vector<PictureHit> picture;
    const float beat = 60.0f / tempo.bpm;
    for (const HitRule &rule : rules)
        for (const Hit &h : hits) {
            if (h.kind != rule.kind || h.bar < rule.fromBar || h.bar >= rule.toBar) continue;
            float beats = h.seconds / beat, inBar = beats - h.bar * tempo.beatsPerBar;
            int whole = (int)lrintf(inBar);
            if (fabsf(inBar - whole) > 1e-3f || !(rule.beatMask >> whole & 1)) continue;
            picture.push_back({h.kind, beats, rule.beats, rule.strength * h.velocity, rule.step});
        }
    std::stable_sort(picture.begin(), picture.end(),
              [](const PictureHit &a, const PictureHit &b) { return a.beat < b.beat; });
    // one hit a row: the first rule's
    picture.erase(std::unique(picture.begin(), picture.end(),
                              [](const PictureHit &a, const PictureHit &b) {
                                  return sync_rowOfBeat(a.beat) == sync_rowOfBeat(b.beat);
                              }),
                  picture.end());
    return picture;
}

// At the hit: value, falling as a drum's sound falls, four fifths of the way to rest in the first
// row and linearly from there; rest holds (step) until the next hit. A linear fall from the top
// would lose less in its first frame than in the next wherever the picture feeds back on itself,
// and be seen as a second hit. When the next hit comes before this one has died away, the fall
// stops a row short of it, on its line, and holds there for the row: a track jumps only at a step
// key, and two keys cannot share a row.
static void sync_addHits(SyncTrackOut &track, const std::vector<PictureHit> &picture, const Tempo &tempo,
                         const std::vector<Hit> &hits, float (*value)(const PictureHit &),
                         float rest, int interpolation) {
    // a track reads its first key's value before it: at rest until the first hit
    if (track.keys.empty() && !picture.empty() && sync_hitRow(tempo, hits, picture[0]) > 0)
        track.keys.push_back({0, rest, 0});
    for (size_t i = 0; i < picture.size(); i++) {
        int row = sync_hitRow(tempo, hits, picture[i]);
        int end = sync_rowOfBeat(picture[i].beat + picture[i].beats);
        int next = i + 1 < picture.size() ? sync_rowOfBeat(picture[i + 1].beat) : INT_MAX;
        float v = value(picture[i]), knee = rest + (v - rest) * 0.2f;
        // the value the fall has reached at a row after the knee
        auto falling = [&](int at) { return knee + (rest - knee) * (at - row - 1) / (end - row - 1); };
        track.keys.push_back({row, v, interpolation});
        int last = std::min(end, next - 1);
        if (interpolation && end - row >= 3 && last > row + 1) track.keys.push_back({row + 1, knee, interpolation});
        if (next > end) {
            track.keys.push_back({end, rest, 0});
        } else if (last > row) {
            float at = interpolation && end - row >= 3 && last > row + 1 ? falling(last)
                                                                        : v + (rest - v) * (last - row) / (end - row);
            track.keys.push_back({last, at, 0});
        }
    }
}

// The melody drawn: on each lead note in the bars the track swells from rest to its peak over a
// row and eases back over the note, so the light breathes with the tune without a flash of its own.
static void sync_addSwells(SyncTrackOut &track, const Tempo &tempo, const std::vector<Hit> &hits, int fromBar,
                           int toBar, float rest, float peak) {
    track.keys.push_back({0, rest, 0});
    const double rowsPerSecond = tempo.bpm / 60.0 * ROWS_PER_BEAT;
    int free = 1;                           // the first row a key may take
    for (const Hit &h : hits) {
        if (h.kind != HIT_NOTE || h.bar < fromBar || h.bar >= toBar) continue;
        int row = (int)lrint(h.seconds * rowsPerSecond);
        int end = std::max(row + ROWS_PER_BEAT, (int)lrint((h.seconds + h.length) * rowsPerSecond));
        if (row < free) continue;
        float top = rest + (peak - rest) * std::min(1.0f, h.velocity);
        track.keys.push_back({row, rest, 1});
        track.keys.push_back({row + 1, top, 1});
        track.keys.push_back({end, rest, 0});
        free = end + 1;
    }
}

// The intro has no drums: its zoom glows swell with the pads into each bar line over a beat and a
// half and die away as long, and the last swells over two beats into the cut on the first kick.
struct GlowSwell {
    float fromBeat, peakBeat, toBeat;
    float alpha, step;
};
static const GlowSwell introGlows[] = {
    {2.5f, 4, 5.5f, 0.18f, 0.012f},
    {6.5f, 8, 9.5f, 0.2f, 0.014f},
    {10.5f, 12, 13.5f, 0.22f, 0.016f},
    {14, 16, 16, 0.3f, 0.024f},
};

static void sync_addIntroGlows(SyncTrackOut &passes, SyncTrackOut &alpha, SyncTrackOut &step) {
    // the passes stay on through the intro (no rise off a hit); at alpha 0 a pass adds nothing
    passes.keys.push_back({0, 4.0f, 0});
    alpha.keys.push_back({0, 0.0f, 0});
    step.keys.push_back({0, 0.004f, 0});
    for (const GlowSwell &g : introGlows) {
        alpha.keys.push_back({sync_rowOfBeat(g.fromBeat), 0.0f, 1});
        step.keys.push_back({sync_rowOfBeat(g.fromBeat), 0.004f, 1});
        if (g.toBeat > g.peakBeat) {
            alpha.keys.push_back({sync_rowOfBeat(g.peakBeat), g.alpha, 1});
            step.keys.push_back({sync_rowOfBeat(g.peakBeat), g.step, 1});
            alpha.keys.push_back({sync_rowOfBeat(g.toBeat), 0.0f, 0});
            step.keys.push_back({sync_rowOfBeat(g.toBeat), 0.004f, 0});
        } else {
            // into the cut: the top a row before it, where the first kick's hit takes over
            alpha.keys.push_back({sync_rowOfBeat(g.peakBeat) - 1, g.alpha, 0});
            step.keys.push_back({sync_rowOfBeat(g.peakBeat) - 1, g.step, 0});
        }
    }
}

// four passes: sixteen copies close together read as a glow, where two passes show their steps
static float hit_passes(const PictureHit &) { return 4.0f; }
static float hit_strength(const PictureHit &p) { return p.strength; }
static float hit_step(const PictureHit &p) { return p.step; }

std::string sync_document(const Tempo &tempo, const std::vector<Hit> &hits) {
    SyncTrackOut tracks[11] = {{"blur:passes", {}}, {"blur:alpha", {}}, {"blur:step", {}},
                               {"flash:r", {}},     {"flash:g", {}},    {"flash:b", {}},
                               {"flash:a", {}},     {"lead:sun", {}},   {"lead:wire", {}},
                               {"lead:lake", {}},   {"credits:rise", {}}};
    // passes steps to 0 between the hits, so the blur draws nothing there
    std::vector<PictureHit> blur = sync_pictureHits(blurRules, tempo, hits);
    sync_addIntroGlows(tracks[0], tracks[1], tracks[2]);
    sync_addHits(tracks[0], blur, tempo, hits, hit_passes, 0.0f, 0);
    sync_addHits(tracks[1], blur, tempo, hits, hit_strength, 0.0f, 1);
    sync_addHits(tracks[2], blur, tempo, hits, hit_step, 0.004f, 1);
    for (const BlockColour &c : flashColours) {
        int row = sync_rowOfBeat((float)(c.bar * tempo.beatsPerBar));
        tracks[3].keys.push_back({row, c.r, 0});
        tracks[4].keys.push_back({row, c.g, 0});
        tracks[5].keys.push_back({row, c.b, 0});
    }
    sync_addHits(tracks[6], sync_pictureHits(flashRules, tempo, hits), tempo, hits, hit_strength, 0.0f, 1);
    // the sun's green, so it burns yellow on the notes; the globe's line width; a cold light over
    // the lake
    sync_addSwells(tracks[7], tempo, hits, 12, 16, 0.34f, 0.75f);
    sync_addSwells(tracks[8], tempo, hits, 32, 36, 1.5f, 3.0f);
    sync_addSwells(tracks[9], tempo, hits, 16, 20, 0.0f, 0.08f);
    // the credits rise steadily over a bar and a half, from below the middle to above it
    tracks[10].keys.push_back({sync_rowOfBeat(38.0f * tempo.beatsPerBar), -1.4f, 1});
    tracks[10].keys.push_back({sync_rowOfBeat(39.5f * tempo.beatsPerBar), 1.0f, 0});

    char text[160];
    snprintf(text, sizeof text, "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<sync rows=\"%d\">\n<tracks>\n",
             tempo.bars * tempo.beatsPerBar * ROWS_PER_BEAT);
    std::string xml = text;
    for (const SyncTrackOut &track : tracks) {
        xml += std::string("<track name=\"") + track.name + "\">\n";
        for (const SyncKeyOut &key : track.keys) {
            snprintf(text, sizeof text, "<key row=\"%d\" value=\"%g\" interpolation=\"%d\"/>\n", key.row,
                     key.value, key.interpolation);
            xml += text;
        }
        xml += "</track>\n";
    }
    return xml + "</tracks>\n</sync>\n";
}
