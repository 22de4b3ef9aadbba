// `zelbar --describe`: the facts of the loaded script that tools ask for (its length, music,
// aspect, sizes), one `KEY VALUE` line each; nothing is opened or played. Keys are stable.
#include "kernel/describe.h"

#include <stdio.h>

#include "gfx/gldriver.h"
#include "kernel/dkernel.h"
#include "sound/sound.h"

// ---------------------------------------------------------------------------------------------
// Functions
// ---------------------------------------------------------------------------------------------

int describe_print() {
    const double start = demoSystem.demoStart, end = dkernel_lastMoment();
    const char *music = soundDriver.enable && soundDriver.musicFile ? soundDriver.musicFile : "none";
    printf("length %.3f s\n", end > start ? end - start : 0.0);
    printf("start %.3f s\n", start);
    printf("end %.3f s\n", end);
    printf("music %s\n", music);
    printf("aspect %s\n", glDriver.panoramic ? "16:9" : "4:3");
    printf("size %dx%d\n", glDriver.width, glDriver.height);
    printf("render %dx%d\n", glDriver.rttWidth, glDriver.rttHeight);
    printf("record_fps %g\n", demoSystem.recordFps);
    printf("loop %d\n", demoSystem.loop);
    return 0;
}
