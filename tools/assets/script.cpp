// The production's script: the committed template, written in bars and beats of the music, with
// the music's tempo set in front of its first key so the player reads the times as they are; and
// its sync document, whose keys sit on the hits the music plays.
#include "assets.h"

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

// The zoom-blur hits on the groove's kicks (over the gears, the sun, the title, the torus and the
// crash): 0.01 is the step they die away to.
static const PictureHit blurHits[] = {
    {HIT_KICK, 20, 0.5f, 0.45f, 0.035f},  {HIT_KICK, 24, 0.5f, 0.45f, 0.035f},
    {HIT_KICK, 28, 0.5f, 0.45f, 0.035f},  {HIT_KICK, 52, 0.5f, 0.6f, 0.06f},
    {HIT_KICK, 56, 0.5f, 0.6f, 0.06f},    {HIT_KICK, 60, 0.5f, 0.6f, 0.06f},
    {HIT_KICK, 62, 0.5f, 0.7f, 0.07f},    {HIT_KICK, 84, 1, 0.45f, 0.035f},
    {HIT_KICK, 88, 1, 0.45f, 0.035f},     {HIT_KICK, 90, 2, 0.7f, 0.06f},
    {HIT_KICK, 92, 1, 0.45f, 0.035f},     {HIT_KICK, 94, 1, 0.45f, 0.035f},
    {HIT_KICK, 96, 1, 0.6f, 0.05f},       {HIT_KICK, 97, 1, 0.45f, 0.035f},
    {HIT_KICK, 98, 1, 0.6f, 0.05f},       {HIT_KICK, 99, 1, 0.45f, 0.035f},
    {HIT_KICK, 104, 1, 0.5f, 0.04f},      {HIT_KICK, 108, 1, 0.45f, 0.035f},
    {HIT_KICK, 116, 0.5f, 0.5f, 0.04f},   {HIT_KICK, 120, 0.5f, 0.5f, 0.04f},
    {HIT_KICK, 124, 0.5f, 0.5f, 0.04f},
};

// The globe's cold flashes: in on the first kick, lighter on the bars after it.
static const PictureHit globeFlashes[] = {
    {HIT_KICK, 128, 1, 0.7f, 0},
    {HIT_KICK, 132, 1, 0.35f, 0},
    {HIT_KICK, 136, 1, 0.35f, 0},
    {HIT_KICK, 140, 1, 0.35f, 0},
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

// At the hit: value, linear down to rest; rest holds (step) until the next hit. When that one
// starts where this one ends, the fall stops a row short, on its line, and holds there for the
// row: a track jumps only at a step key, and two keys cannot share a row.
template <size_t N>
static void sync_addHits(SyncTrackOut &track, const PictureHit (&picture)[N], const Tempo &tempo,
                         const std::vector<Hit> &hits, float (*value)(const PictureHit &),
                         float rest, int interpolation) {
    for (size_t i = 0; i < N; i++) {
        int row = sync_hitRow(tempo, hits, picture[i]);
        int end = sync_rowOfBeat(picture[i].beat + picture[i].beats);
        track.keys.push_back({row, value(picture[i]), interpolation});
        if (i + 1 == N || sync_rowOfBeat(picture[i + 1].beat) != end) {
            track.keys.push_back({end, rest, 0});
        } else {
            float v = value(picture[i]);
            track.keys.push_back({end - 1, v + (rest - v) * (end - 1 - row) / (end - row), 0});
        }
    }
}

static float hit_passes(const PictureHit &) { return 2.0f; }
static float hit_strength(const PictureHit &p) { return p.strength; }
static float hit_step(const PictureHit &p) { return p.step; }

std::string sync_document(const Tempo &tempo, const std::vector<Hit> &hits) {
    SyncTrackOut tracks[4] = {{"blur:passes", {}}, {"blur:alpha", {}}, {"blur:step", {}},
                              {"globe:flash", {}}};
    // passes steps to 0 between the hits, so the blur draws nothing there
    sync_addHits(tracks[0], blurHits, tempo, hits, hit_passes, 0.0f, 0);
    sync_addHits(tracks[1], blurHits, tempo, hits, hit_strength, 0.0f, 1);
    sync_addHits(tracks[2], blurHits, tempo, hits, hit_step, 0.01f, 1);
    sync_addHits(tracks[3], globeFlashes, tempo, hits, hit_strength, 0.0f, 1);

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
