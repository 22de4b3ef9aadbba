// Record mode at 1920x1080: what one frame of the bundled production costs to draw, to show in
// the window, to read back and to write, and what the main thread still waits for now that the
// read-back goes through pixel buffer objects and a thread writes. Run it from a folder made by
// zelbar_assets, with a display of at least 1920x1080, e.g.:
//   bench_record --benchmark_repetitions=3 --benchmark_report_aggregates_only 2>/dev/null
#include <benchmark/benchmark.h>

#include <GL/gl.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "gfx/gldriver.h"
#include "gfx/tga.h"
#include "kernel/dkernel.h"
#include "kernel/sections.h"

static const float SECOND = 26.0f;  // the chrome torus over its nebula, blur hits on the beat

static void bench_openProduction() {
    static bool open = false;
    if (open) return;
    open = true;
    dkernel_loadScript();
    glDriver.fullscreen = 0;
    glDriver.width = 1920;
    glDriver.height = 1080;
    glDriver.rttWidth = glDriver.rttHeight = 0;
    glDriver.vsync = 0;
    demoSystem.debug = 0;
    demoSystem.record = 0;
    demoSystem.showFps = demoSystem.showTiming = 0;
    dkernel_openDemo();
    section_advance(SECOND);
    demoSystem.demoTime = SECOND;
    demoSystem.frameTime = 1.0f / 60.0f;
}

// The sections' drawing alone, into the render target.
static void draw() {
    gldrv_initRender();
    for (Section *s = demoSystem.activeQueue; s; s = s->layerNext) {
        mySection = s;
        sectionFunction[s->type].render();
    }
}

// The render target's pixels as the recording reads them, into a buffer of its size.
static void readTarget(std::vector<unsigned char> *pixels) {
    pixels->resize((size_t)glDriver.rttWidth * glDriver.rttHeight * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, glDriver.rttWidth, glDriver.rttHeight, GL_RGB, GL_UNSIGNED_BYTE, pixels->data());
}

static void bench_drawFrame(benchmark::State &state) {
    bench_openProduction();
    for (auto _ : state) {
        draw();
        glFinish();
    }
}
BENCHMARK(bench_drawFrame)->Unit(benchmark::kMillisecond);

// What every recorded frame cost before: the render target into the window and the swap.
static void bench_showFrame(benchmark::State &state) {
    bench_openProduction();
    draw();
    for (auto _ : state) {
        gldrv_endRender();
        gldrv_swap();
    }
}
BENCHMARK(bench_showFrame)->Unit(benchmark::kMillisecond);

// What stays in every recorded frame: the copy into the render target's texture.
static void bench_keepTarget(benchmark::State &state) {
    bench_openProduction();
    draw();
    for (auto _ : state) {
        gldrv_keepTarget();
        glFinish();
    }
}
BENCHMARK(bench_keepTarget)->Unit(benchmark::kMillisecond);

// The read-back into memory, as the main thread did it before.
static void bench_readBack(benchmark::State &state) {
    bench_openProduction();
    draw();
    std::vector<unsigned char> pixels;
    for (auto _ : state) readTarget(&pixels);
}
BENCHMARK(bench_readBack)->Unit(benchmark::kMillisecond);

// Writing one frame: as a TGA file, run-length encoded (1) or raw (0), or raw into /dev/null.
static void bench_writeTga(benchmark::State &state) {
    bench_openProduction();
    draw();
    std::vector<unsigned char> pixels;
    readTarget(&pixels);
    char name[] = "/tmp/bench_record.tga";
    for (auto _ : state) tga_save(name, pixels.data(), glDriver.rttWidth, glDriver.rttHeight, (int)state.range(0));
    unlink(name);
}
BENCHMARK(bench_writeTga)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

static void bench_writeNull(benchmark::State &state) {
    bench_openProduction();
    std::vector<unsigned char> pixels((size_t)glDriver.rttWidth * glDriver.rttHeight * 3, 7);
    int fd = open("/dev/null", O_WRONLY);
    for (auto _ : state) {
        struct iovec part = {pixels.data(), pixels.size()};
        tga_writeAll(fd, &part, 1);
    }
    close(fd);
}
BENCHMARK(bench_writeNull)->Unit(benchmark::kMillisecond);

// Whole recorded frames, TGA files (run-length encoded) in a scratch folder:
//   0  as before: draw, read back, encode and write, show in the window and swap, all in turn
//   1  draw, start the read-back into a pixel buffer and hand the frame before to the writer
//      thread, copy the target for the next frame; the window is shown 4 times a second
//   2  the same without pixel buffer objects, the read-back straight into the writer's buffer
//      (what a software GL gets)
//   3  drawing and the target copy alone: what recording cannot go below
static void bench_recordedFrame(benchmark::State &state) {
    bench_openProduction();
    const int mode = (int)state.range(0);
    capture_usePbo(mode == 1 ? 2 : 0);
    glDriver.compressTga = 1;
    char folder[] = "/tmp/bench_record_XXXXXX";
    if (!mkdtemp(folder) || chdir(folder) != 0) state.SkipWithError("no scratch folder");
    mkdir("video", 0777);
    std::vector<unsigned char> pixels;
    int frame = 0;
    for (auto _ : state) {
        const int number = frame++ % 8;
        draw();
        if (mode == 0) {
            readTarget(&pixels);
            tga_save("video/00000000.tga", pixels.data(), glDriver.rttWidth, glDriver.rttHeight, 1);
            gldrv_endRender();
            gldrv_swap();
        } else {
            if (mode != 3) gldrv_capture(number);
            gldrv_keepTarget();
            if (frame % 15 == 0) {
                gldrv_showTarget();
                gldrv_swap();
            }
        }
    }
    if (mode == 1 || mode == 2) capture_finish();
    if (chdir("/tmp") == 0) system((std::string("rm -rf ") + folder).c_str());
}
BENCHMARK(bench_recordedFrame)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
