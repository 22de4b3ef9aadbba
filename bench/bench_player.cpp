// Whole-player throughput: plays the demo of the current folder (data/script.txt) in this
// process, as the player does, and prints frames per second of wall time and of demo time.
// Run it from a demo folder, e.g. in a copy of build/demo, with the player's options:
//   bench_player [OPTIONS]  live: the clock follows the wall clock; also the frames drawn in
//                           every second of demo time, the worst and the median of them
// With record 1 in the script it measures record mode (frames written per wall second and
// demo seconds per wall second).
#include <SDL.h>
#include <math.h>
#include <stdio.h>

#include <algorithm>
#include <vector>

#include "gfx/gldriver.h"
#include "kernel/dkernel.h"
#include "kernel/options.h"

int main(int argc, char *argv[]) {
    if (options_parse(argc, argv)) dkernel_error("bench_player: run it from the demo's folder\n");
    dkernel_loadScript();
    dkernel_initDemo();

    // frames counted by the whole demo second they were drawn in; sized before the loop
    int firstSecond = (int)floorf(demoSystem.demoStart);
    std::vector<int> perSecond(4096, 0);
    Uint32 start = SDL_GetTicks();
    SDL_Event event;
    while (!demoSystem.exitDemo) {
        if (SDL_PollEvent(&event)) {
            eventHandler(&event);
            continue;
        }
        int second = (int)floorf(demoSystem.demoTime) - firstSecond;
        dkernel_doExec();
        if (second >= 0 && second < (int)perSecond.size()) perSecond[second]++;
    }
    if (demoSystem.record) capture_finish();
    double wall = (SDL_GetTicks() - start) * 0.001;
    int frames = demoSystem.frameCount;
    double demo = demoSystem.demoTime - demoSystem.demoStart;
    int record = demoSystem.record;
    dkernel_closeDemo();

    printf("%d frames in %.2f s wall (%.1f frames/s), %.2f demo seconds (%.1f frames per demo second, "
           "%.2f demo seconds per wall second)\n",
           frames, wall, frames / wall, demo, demo > 0 ? frames / demo : 0.0, wall > 0 ? demo / wall : 0.0);
    if (record) return 0;

    // whole seconds only: the last, cut one would read low
    int whole = (int)floor(demo);
    if (whole < 1) return 0;
    std::vector<int> fps(perSecond.begin(), perSecond.begin() + std::min(whole, (int)perSecond.size()));
    printf("frames drawn in each demo second from %d:", firstSecond);
    for (int n : fps) printf(" %d", n);
    printf("\n");
    int worst = (int)(std::min_element(fps.begin(), fps.end()) - fps.begin());
    std::vector<int> sorted = fps;
    std::sort(sorted.begin(), sorted.end());
    printf("worst second %d (%d fps), median %d fps\n", firstSecond + worst, fps[worst],
           sorted[sorted.size() / 2]);
    return 0;
}
