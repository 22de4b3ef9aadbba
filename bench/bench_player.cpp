// Whole-player throughput: plays the demo of the current folder (data/script.txt) in this
// process, as the player does, and prints frames per second of wall time and of demo time.
// Run it from a demo folder with demo_end set, e.g. in a copy of build/demo:
//   bench_player            live: the clock follows the wall clock
// With record 1 in the script it measures record mode (frames written per wall second).
#include <SDL.h>
#include <stdio.h>

#include "kernel/dkernel.h"

int main() {
    dkernel_loadScript();
    dkernel_initDemo();
    Uint32 start = SDL_GetTicks();
    dkernel_mainLoop();
    double wall = (SDL_GetTicks() - start) * 0.001;
    int frames = demoSystem.frameCount;
    double demo = demoSystem.demoTime - demoSystem.demoStart;
    dkernel_closeDemo();
    printf("%d frames in %.2f s wall (%.1f frames/s), %.2f demo seconds (%.1f frames per demo second)\n",
           frames, wall, frames / wall, demo, demo > 0 ? frames / demo : 0.0);
    return 0;
}
