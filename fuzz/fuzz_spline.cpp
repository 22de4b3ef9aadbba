// Fuzzes spline files: any bytes must load or end in a fatal message, and a loaded spline must
// evaluate at any time (before, inside and after its keys, with any duration) without a fault.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "base/arena.h"
#include "fatal.h"
#include "kernel/dkernel.h"
#include "toolkit/spline.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static char path[600];
    if (!path[0]) snprintf(path, sizeof path, "%s/f.spl", fuzz_scratchDir());
    // the first four bytes choose the duration, the rest is the file
    float duration = 0.0f;
    if (size >= 4) {
        memcpy(&duration, data, 4);
        data += 4;
        size -= 4;
    }
    FILE *f = fopen(path, "wb");
    if (!f) abort();
    fwrite(data, 1, size, f);
    fclose(f);
    // a failed load closes its file and frees its keys itself: nothing to give back here; the
    // leak check sees keys it keeps, the descriptor check a file it leaves open
    int next = fuzz_nextFd();
    if (setjmp(fatal) != 0) {
        if (fcntl(next, F_GETFD) != -1) abort();
        return 0;
    }
    Spline *spline = motion_load(path);
    if (fcntl(next, F_GETFD) != -1) abort();
    if (spline->keyCount < 1 || spline->channels < 1 || spline->channels > SPLINE_CHANNELS_MAX) abort();
    spline->duration = duration;
    if (spline->keyCount > 1) {
        float step = duration / (spline->keyCount - 1);
        for (int j = 0; j < spline->keyCount; j++) spline->keys[j].time = step * j;
    }
    float out[SPLINE_CHANNELS_MAX];
    const float times[] = {-1e30f, -1.0f, 0.0f, duration * 0.25f, duration * 0.5f, duration,
                           duration + 1.0f, 1e30f};
    for (float t : times) MotionCalcStep(spline, out, t);
    arena_free(spline->keys);
    arena_free(spline);
    return 0;
}
