// Spline motion files: one key of up to 16 numbers per line, lines and comments of any length,
// read into a key array that doubles as it fills, and the Kochanek-Bartels evaluator; times outside
// the keys give the first or last key.
#include "toolkit/spline.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "base/arena.h"
#include "base/error.h"
#include "base/files.h"
#include "base/watch.h"

// ---------------------------------------------------------------------------------------------
// Loading
// ---------------------------------------------------------------------------------------------

// Parses the numbers of one key line into key; returns how many there were, or
// SPLINE_CHANNELS_MAX + 1 at a word past the last channel.
static int motion_parseKey(const char *line, SplineKey *key) {
    int count = 0;
    const char *p = line;
    for (;;) {
        p += strspn(p, " \t,{");
        size_t length = strcspn(p, " \t\r\n,}");
        if (length == 0) return count;
        if (count == SPLINE_CHANNELS_MAX) return count + 1;
        float value = 0.0f;     // a word still counts as a channel, of value 0
        sscanf(p, "%f", &value);    // a number never runs on past a terminator
        key->values[count++] = value;
        p += length;
    }
}

// A failed load gives back its file, line and keys before the fatal message: the program ends
// there, but a caller that survives the message (a fuzzing harness) would leak them on every file.
static void motion_release(FILE *file, char *line, Spline *spline) {
    if (file) fclose(file);
    free(line);
    arena_free(spline->keys);
    arena_free(spline);
}

Spline *motion_load(const char *path) {
    watch_file(path);
    const char *problem;
    FILE *file = file_openRegular(path, &problem);
    if (!file) dkernel_error("Spline: error loading '%s'", path);

    Spline *spline = (Spline *)arena_calloc(1, sizeof(Spline));
    int capacity = 0;
    // whole lines: the free camera's writer counts keys by line feeds, and a value as large as a
    // float goes makes a key line of hundreds of characters
    char *line = nullptr;
    size_t lineSize = 0;
    while (getline(&line, &lineSize, file) >= 0) {
        if (line[0] == ';' || line[0] == '\n' || line[0] == '\r') continue;
        if (spline->keyCount == capacity) {
            capacity = capacity ? capacity * 2 : 16;
            spline->keys = (SplineKey *)arena_realloc(spline->keys, capacity * sizeof(SplineKey));
        }
        SplineKey *key = &spline->keys[spline->keyCount];
        memset(key, 0, sizeof *key);
        int count = motion_parseKey(line, key);
        if (count > SPLINE_CHANNELS_MAX) {
            motion_release(file, line, spline);
            dkernel_error("Spline: too many channels (limited to %d) in '%s'", SPLINE_CHANNELS_MAX,
                          path);
        }
        if (spline->channels == 0) {
            if (count == 0) {
                motion_release(file, line, spline);
                dkernel_error("Spline: incorrect format in '%s'", path);
            }
            spline->channels = count;
        } else if (count != spline->channels) {
            motion_release(file, line, spline);
            dkernel_error("Spline: incorrect channel in '%s'", path);
        }
        spline->keyCount++;
    }
    free(line);
    fclose(file);
    if (spline->keyCount == 0) {
        motion_release(nullptr, nullptr, spline);
        dkernel_error("Spline: incorrect format in '%s'", path);
    }
    return spline;
}

// ---------------------------------------------------------------------------------------------
// Evaluation
// ---------------------------------------------------------------------------------------------

static void motion_copyKey(const Spline *spline, const SplineKey *key, float *out) {
    memcpy(out, key->values, spline->channels * sizeof(float));
}

void MotionCalcStep(const Spline *spline, float *out, float t) {
    int last = spline->keyCount - 1;
    if (last < 0) return;
    if (last == 0 || t <= spline->keys[0].time) {
        motion_copyKey(spline, &spline->keys[0], out);
        return;
    }
    if (t >= spline->keys[last].time) {
        motion_copyKey(spline, &spline->keys[last], out);
        return;
    }

    // Here keys[0].time < t < keys[last].time, so the segment has t1 < t <= t2.
    int k = 0;
    while (k < last - 1 && t > spline->keys[k + 1].time) k++;
    const SplineKey *k0 = k > 0 ? &spline->keys[k - 1] : nullptr;
    const SplineKey *k1 = &spline->keys[k];
    const SplineKey *k2 = &spline->keys[k + 1];
    const SplineKey *k3 = k + 1 < last ? &spline->keys[k + 2] : nullptr;
    float t1 = k1->time, t2 = k2->time;
    float s = (t - t1) / (t2 - t1);

    if (k2->linear != 0.0f) {
        for (int c = 0; c < spline->channels; c++)
            out[c] = k1->values[c] + s * (k2->values[c] - k1->values[c]);
        return;
    }

    float s2 = s * s, s3 = s2 * s;
    float h2 = 3.0f * s2 - 2.0f * s3;
    float h1 = 1.0f - h2;
    float h3 = s3 - 2.0f * s2 + s;
    float h4 = s3 - s2;
    float w1 = (1.0f - k1->tension) * (1.0f + k1->continuity) * (1.0f + k1->bias);
    float w2 = (1.0f - k1->tension) * (1.0f - k1->continuity) * (1.0f - k1->bias);
    float w3 = (1.0f - k2->tension) * (1.0f - k2->continuity) * (1.0f + k2->bias);
    float w4 = (1.0f - k2->tension) * (1.0f + k2->continuity) * (1.0f - k2->bias);
    float outScale = k0 ? (t2 - t1) / (t2 - k0->time) : 0.0f;
    float inScale = k3 ? (t2 - t1) / (k3->time - t1) : 0.0f;

    for (int c = 0; c < spline->channels; c++) {
        float p1 = k1->values[c], p2 = k2->values[c];
        float d = p2 - p1;
        float ts = k0 ? outScale * (w1 * (p1 - k0->values[c]) + w2 * d) : (w1 + w2) * 0.5f * d;
        float td = k3 ? inScale * (w3 * d + w4 * (k3->values[c] - p2)) : (w3 + w4) * 0.5f * d;
        out[c] = h1 * p1 + h2 * p2 + h3 * ts + h4 * td;
    }
}

void spline_read(const Spline *spline, float t, float *out, int count) {
    // every section type reads its channels through here: missing channels are 0, and a spline
    // with more channels than the destination holds never writes past it
    float all[SPLINE_CHANNELS_MAX] = {0.0f};
    MotionCalcStep(spline, all, t);
    if (count > SPLINE_CHANNELS_MAX) count = SPLINE_CHANNELS_MAX;
    for (int c = 0; c < count; c++) out[c] = all[c];
}
