// Spline motion files: keys of up to 16 channels, spread evenly over the spline's duration by
// the scheduler, evaluated as a Kochanek-Bartels (here Catmull-Rom) Hermite curve.
#pragma once

#define SPLINE_CHANNELS_MAX 16

struct SplineKey {
    float values[SPLINE_CHANNELS_MAX];
    float tension;
    float continuity;
    float bias;
    float linear;       // non-zero: the segment ending at this key is linear
    float time;         // spline seconds, set by the scheduler
};

struct Spline {
    SplineKey *keys;    // keyCount keys in file order
    int keyCount;
    float duration;     // time of the last key, set by the scheduler
    int channels;       // values per key, 1 to 16
};

Spline *motion_load(const char *path);                     // fatal on any error
void MotionCalcStep(const Spline *spline, float *out, float t);   // every channel at t
void spline_read(const Spline *spline, float t, float *out, int count);   // out[0..count), 0 past the channels
