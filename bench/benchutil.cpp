// What the whole-frame benches share: the window, sections made as the scheduler makes them and
// frames drawn as it draws them. Preloading stays with each bench: it is done once per type.
#include "benchutil.h"

#include <stdlib.h>
#include <string.h>

#include "gfx/gldriver.h"
#include "kernel/dkernel.h"
#include "kernel/sections.h"
#include "toolkit/spline.h"

static bool bench_brief() {
    const char *brief = getenv("ZELBAR_BENCH_BRIEF");
    // Unset, empty or exactly "0" leaves brief mode off; other values turn it on, even "no" or
    // "00".
    return brief && brief[0] && strcmp(brief, "0") != 0;
}

double bench_minTime(double seconds) { return bench_brief() ? 0.01 : seconds; }

int bench_repetitions(int count) { return bench_brief() ? 1 : count; }

void bench_openWindow() {
    static bool open = false;
    // Benches in one process share a single window: the first call opens it, later ones return
    // here.
    if (open) return;
    open = true;
    gldrv_create();
    glDriver.caption = "zelbar bench";
    glDriver.fullscreen = 0;
    glDriver.width = 800;
    glDriver.height = 600;
    glDriver.rttWidth = 512;
    glDriver.rttHeight = 512;
    gldrv_init();
}

// Replaces the loaded key times with even steps from 0 to duration: 5 keys over 16 s land at 0, 4,
// 8, 12 and 16. A lone key goes to 0, which avoids dividing by zero.
Spline *bench_spline(const char *path, float duration) {
    Spline *s = motion_load(path);
    s->duration = duration;
    for (int j = 0; j < s->keyCount; j++)
        s->keys[j].time = s->keyCount > 1 ? duration / (s->keyCount - 1) * j : 0.0f;
    return s;
}

Section *bench_section(int type, std::initializer_list<const char *> strings, std::initializer_list<float> params,
                       const char *splinePath, float duration) {
    // Zeroed memory matters: the counts below start from 0 and serve as the next free index.
    Section *s = (Section *)calloc(1, sizeof(Section));
    s->type = type;
    s->endTime = s->duration = duration;
    for (const char *str : strings) s->strings[s->stringCount++] = strdup(str);
    for (float p : params) s->params[s->paramCount++] = p;
    if (splinePath) {
        s->splines[0] = bench_spline(splinePath, duration);
        s->splineCount = 1;
    }
    section_checkInputs(s);     // as a script's section is checked when it is loaded
    // load() and init() take no arguments, so the section they work on has to be current before
    // they are called.
    mySection = s;
    section_allocVars(s);
    sectionFunction[type].load();
    sectionFunction[type].init();
    return s;
}

Section *bench_orbitCamera(float duration) {
    return bench_section(SECTION_GENCAMERA, {}, {60, 0.1f, 100}, "data/splines/orbit_camera.spl", duration);
}

Section *bench_chromeKnot(float duration) {
    return bench_section(SECTION_GENENVIRONMENT, {"data/models/", "knot.3ds", "data/textures/chrome.jpg"}, {},
                         "data/splines/environment_place.spl", duration);
}

// Draws in array order, so a camera goes before what it should view. Null entries are skipped,
// which lets callers pass an optional section. Nothing is swapped here, so a caller can finish the
// frame its own way.
void bench_draw(Section *const *sections, int count, float t) {
    gldrv_initRender();
    demoSystem.demoTime = t;
    demoSystem.activeCamera = nullptr;   // as the scheduler does: a camera section of this frame sets it
    for (int i = 0; i < count; i++) {
        Section *s = sections[i];
        if (!s) continue;
        s->runTime = t;
        mySection = s;
        sectionFunction[s->type].render();
        gldrv_targetDrawn();
    }
}

void bench_frame(Section *const *sections, int count, float t) {
    bench_draw(sections, count, t);
    gldrv_endRender();
    gldrv_swap();
}

// Time advances a sixtieth of a second per iteration, whatever the frame really took, and restarts
// at 0 once past duration: 16 s gives about 960 frames a round.
void bench_run(benchmark::State &state, std::initializer_list<Section *> sections, float duration) {
    float t = 0.0f;
    for (auto _ : state) {
        bench_frame(sections.begin(), (int)sections.size(), t);
        t += 1.0f / 60.0f;
        if (t > duration) t = 0.0f;
    }
}
