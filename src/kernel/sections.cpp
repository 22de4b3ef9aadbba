// Scheduler: prepares the sections of the time window behind the loading screen, then per
// frame starts due sections, draws the running ones in layer order and retires ended ones.
#include "kernel/sections.h"

#include <GL/gl.h>

#include "gfx/gldriver.h"
#include "gfx/texture.h"
#include "kernel/dkernel.h"
#include "kernel/freecam.h"
#include "kernel/overlay.h"
#include "kernel/reload.h"
#include "kernel/sync.h"
#include "toolkit/spline.h"

Section *mySection;
#ifdef NDEBUG
int sectionStateCheck = 0;
#else
int sectionStateCheck = 1;
#endif

// ---------------------------------------------------------------------------------------------
// Queues: insert before the first entry whose key is >= the newcomer's, so ties put the
// newcomer in front.
// ---------------------------------------------------------------------------------------------

// The search starts at `from` (a queued section) when it starts earlier than s: every entry
// before it does too. A script in time order then queues in one step a section, not one per
// section queued before it.
static void queue_insertWaiting(Section *s, Section *from) {
    Section *prev = nullptr;
    Section *at = demoSystem.waitingQueue;
    if (from && from->startTime < s->startTime) {
        prev = from->queuePrev;
        at = from;
    }
    while (at && at->startTime < s->startTime) {
        prev = at;
        at = at->queueNext;
    }
    s->queuePrev = prev;
    s->queueNext = at;
    if (at) at->queuePrev = s;
    if (prev) prev->queueNext = s;
    else demoSystem.waitingQueue = s;
}

static void queue_removeWaiting(Section *s) {
    if (s->queuePrev) s->queuePrev->queueNext = s->queueNext;
    else demoSystem.waitingQueue = s->queueNext;
    if (s->queueNext) s->queueNext->queuePrev = s->queuePrev;
    s->queueNext = s->queuePrev = nullptr;
}

static void queue_insertActive(Section *s) {
    Section *prev = nullptr;
    Section *at = demoSystem.activeQueue;
    while (at && at->layer < s->layer) {
        prev = at;
        at = at->layerNext;
    }
    s->layerPrev = prev;
    s->layerNext = at;
    if (at) at->layerPrev = s;
    if (prev) prev->layerNext = s;
    else demoSystem.activeQueue = s;
}

static void queue_removeActive(Section *s) {
    if (s->layerPrev) s->layerPrev->layerNext = s->layerNext;
    else demoSystem.activeQueue = s->layerNext;
    if (s->layerNext) s->layerNext->layerPrev = s->layerPrev;
    s->layerNext = s->layerPrev = nullptr;
}

// ---------------------------------------------------------------------------------------------
// Preparation
// ---------------------------------------------------------------------------------------------

int section_inWindow(const Section *s) {
    return (s->startTime < demoSystem.demoEnd || demoSystem.demoEnd == 0.0f) &&
           s->endTime > demoSystem.demoStart;
}

static void section_loadSplines(Section *s) {
    for (int i = 0; i < s->splineCount; i++) {
        Spline *spline = motion_load(s->splineFiles[i]);
        spline->duration = s->splineDurations[i];
        if (spline->keyCount > 1) {
            float step = spline->duration / (spline->keyCount - 1);
            for (int j = 0; j < spline->keyCount; j++) spline->keys[j].time = step * j;
        } else if (spline->keyCount == 1) {
            spline->keys[0].time = 0.0f;
        }
        s->splines[i] = spline;
    }
}

// The loading screen redrawn after a preparation step, and shown: in the demo it is an ordinary
// section and the frame end shows it. A picture costs a frame's time, many times what a small
// section takes to prepare, so it is drawn at most once a display frame, with the progress of
// that moment; section_showLastLoading shows the last step whenever it came.
#define LOADING_REDRAW_MS 16
static Uint32 loadingShownAt;
static int loadingShown;        // a picture since preparation began
static int loadingBehind;       // a step done since the last picture

static void section_drawLoading(Section *loading) {
    // in the picture area with its bars, as every frame after it: a 4:3 loading screen is not
    // stretched over a wide screen
    const GlDriver &g = glDriver;
    glViewport(0, 0, g.width, g.height);
    glClear(GL_COLOR_BUFFER_BIT);
    glViewport(g.pictureX, g.pictureY, g.pictureWidth, g.pictureHeight);
    mySection = loading;
    sectionFunction[SECTION_LOADING].render();
    gldrv_swap();
    loadingShownAt = SDL_GetTicks();
    loadingShown = 1;
    loadingBehind = 0;
}

static void section_showLoading(Section *loading) {
    loadingBehind = 1;
    // a recording draws it after every step: how fast the machine loads must not decide what
    // the GL has drawn before the first recorded frame
    if (demoSystem.record || !loadingShown || SDL_GetTicks() - loadingShownAt >= LOADING_REDRAW_MS)
        section_drawLoading(loading);
}

static void section_showLastLoading(Section *loading) {
    if (loadingBehind) section_drawLoading(loading);
}

// Handles one pending event between two loading steps; a quit request shuts the demo down.
static int section_quitRequested() {
    SDL_Event event;
    if (SDL_PollEvent(&event)) eventHandler(&event);
    if (!demoSystem.exitDemo) return 0;
    dkernel_closeDemo();
    return 1;
}

// The loading section of the script; without one there is no demo.
static Section *section_findLoading() {
    Section *loading = demoSystem.sectionList;
    while (loading && loading->type != SECTION_LOADING) loading = loading->next;
    if (!loading) dkernel_error("Script: loading section is not found");
    return loading;
}

// Counts, splines and the waiting queue of the sections in the window; marks the types used.
static void section_queueWindow(int typeUsed[SECTION_TYPES]) {
    demoSystem.typesToLoad = 0;
    demoSystem.sectionsToLoad = 0;
    demoSystem.loadedCount = 0;
    Section *queued = nullptr;
    for (Section *s = demoSystem.sectionList; s; s = s->next) {
        if (!section_inWindow(s)) continue;
        demoSystem.sectionsToLoad++;
        if (!typeUsed[s->type]) {
            typeUsed[s->type] = 1;
            demoSystem.typesToLoad++;
        }
        section_loadSplines(s);
        queue_insertWaiting(s, queued);
        queued = s;
    }
}

void init_sectionQueues() {
    int typeUsed[SECTION_TYPES] = {0};
    Section *loading = section_findLoading();

    mySection = loading;
    sectionFunction[SECTION_LOADING].preload();
    section_allocVars(loading);
    sectionFunction[SECTION_LOADING].load();
    sectionFunction[SECTION_LOADING].init();

    section_queueWindow(typeUsed);

    loadingShown = 0;
    loadingBehind = 0;
    mySection = loading;
    for (int type = 1; type < SECTION_TYPES; type++) {
        if (typeUsed[type]) {
            sectionFunction[type].preload();
            demoSystem.loadedCount++;
            section_showLoading(loading);
        }
        if (section_quitRequested()) return;
    }

    for (Section *s = demoSystem.waitingQueue; s; s = s->queueNext) {
        mySection = s;
        section_allocVars(s);
        sectionFunction[s->type].load();
        demoSystem.loadedCount++;
        section_showLoading(loading);
        if (section_quitRequested()) return;
    }
    section_showLastLoading(loading);
    mySection = loading;
    sectionFunction[SECTION_LOADING].end();
}

void section_queueScript(int typeUsed[SECTION_TYPES]) {
    section_findLoading();
    demoSystem.waitingQueue = nullptr;
    demoSystem.activeQueue = nullptr;
    section_queueWindow(typeUsed);
}

void section_loadQueued(const int typeUsed[SECTION_TYPES]) {
    Section *loading = section_findLoading();
    // start-up reads the loading screen whatever the window says, so a reload reads it too: a
    // picture gone is found now, not at the next start
    if (!section_inWindow(loading)) {
        mySection = loading;
        sectionFunction[SECTION_LOADING].preload();
        section_allocVars(loading);
        sectionFunction[SECTION_LOADING].load();
    }
    for (int type = 0; type < SECTION_TYPES; type++) {
        if (!typeUsed[type]) continue;
        mySection = loading;    // as at start-up
        sectionFunction[type].preload();
        if (type != SECTION_LOADING) demoSystem.loadedCount++;
    }
    // counted as start-up counts, so a loading screen still up shows what it showed before
    for (Section *s = demoSystem.waitingQueue; s; s = s->queueNext) {
        mySection = s;
        section_allocVars(s);
        sectionFunction[s->type].load();
        demoSystem.loadedCount++;
    }
    mySection = nullptr;
}

void loop_sectionQueues() {
    demoSystem.waitingQueue = nullptr;
    Section *queued = nullptr;
    for (Section *s = demoSystem.sectionList; s; s = s->next) {
        s->queueNext = s->queuePrev = nullptr;
        s->layerNext = s->layerPrev = nullptr;
        s->runTime = 0.0f;
        if (!section_inWindow(s)) continue;
        queue_insertWaiting(s, queued);
        queued = s;
    }
}

// Retires every running section whose window is over at `time`: a section runs while
// start <= time < end, so at a cut only the section that starts there is drawn.
static void section_retire(float time) {
    Section *s = demoSystem.activeQueue;
    while (s) {
        Section *following = s->layerNext;
        if (s->endTime <= time) {
            queue_removeActive(s);
            mySection = s;
            sectionFunction[s->type].end();
        }
        s = following;
    }
}

void section_advance(float target) {
    DemoSystem &d = demoSystem;
    // starts and ends in the order of their times, as frames would have met them
    while (d.waitingQueue && d.waitingQueue->startTime <= target) {
        Section *s = d.waitingQueue;
        section_retire(s->startTime);
        mySection = s;
        s->runTime = 0.0f;
        sectionFunction[s->type].init();
        queue_removeWaiting(s);
        queue_insertActive(s);
    }
    section_retire(target);
    for (Section *s = d.activeQueue; s; s = s->layerNext) s->runTime = target - s->startTime;
}

void section_endAll() {
    while (demoSystem.activeQueue) {
        Section *s = demoSystem.activeQueue;
        queue_removeActive(s);
        mySection = s;
        sectionFunction[s->type].end();
    }
}

int section_count(float value, int most) {
    if (!(value > 0.0f)) return 0;      // negative, zero or NaN
    if (value >= (float)most) return most;
    return (int)value;
}

// From start to end as the scheduler runs it: a script giving `end` before an equal `start`
// makes a window of 0 whatever the duration known at its `end` line.
static float section_window(const Section *s) {
    return s->endTime - s->startTime;
}

bool section_hasMiddle(const Section *s) {
    return section_window(s) > 0.0f;
}

float section_progress(const Section *s, float time) {
    return section_hasMiddle(s) ? time / section_window(s) : 1.0f;
}

float section_ramp(const Section *s, float time, float from, float to) {
    return section_hasMiddle(s) ? from + time * (to - from) / section_window(s) : to;
}

// Every section starts from the driver's state; one that leaves it changed breaks the sections
// drawn after it, far from the cause, so the leak is named where it happens.
void section_checkState(const Section *s) {
    const char *what = nullptr;
    GLint value = 0;
    if (!glIsEnabled(GL_TEXTURE_2D)) what = "texturing off";
    else if (glIsEnabled(GL_BLEND)) what = "blending on";
    else if (!glIsEnabled(GL_DEPTH_TEST)) what = "the depth test off";
    else if (glIsEnabled(GL_LIGHTING)) what = "lighting on";
    else if (glIsEnabled(GL_TEXTURE_GEN_S) || glIsEnabled(GL_TEXTURE_GEN_T)) what = "texture coordinate generation on";
    else if (glGetIntegerv(GL_DEPTH_WRITEMASK, &value), !value) what = "depth writes off";
    else if (glGetIntegerv(GL_MATRIX_MODE, &value), value != GL_MODELVIEW) what = "another matrix current";
    else if (glGetIntegerv(GL_TEXTURE_BINDING_2D, &value), tex_current >= 0 && value != tex_current)
        what = "a texture bound behind the texture manager";
    else if (glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &value), env_mode >= 0 && value != env_mode)
        what = "a texture mode set behind the texture manager";
    if (what) dkernel_error("Section %s left %s", sectionFunction[s->type].name, what);
}

// ---------------------------------------------------------------------------------------------
// One frame
// ---------------------------------------------------------------------------------------------

int recordViewFrames = 8;

// Nobody watches every frame of a recording: the window is a progress view, shown every few
// frames, which saves the window copy and the swap of all the others. Chosen by the frame count,
// never the wall clock; and the frame start sets what showing changes, so which frames are shown
// never changes a recorded one.
static int section_shown() {
    if (!demoSystem.record) return 1;
    return recordViewFrames > 0 && demoSystem.frameCount % recordViewFrames == 0;
}

// The demo is over at its end second: no frame is drawn there or after it, so a recording from
// start S to end E at F frames a second holds (E - S) x F frames, none of them empty.
static int section_demoOver() {
    DemoSystem &d = demoSystem;
    if (!d.waitingQueue && !d.activeQueue && !reload_holding()) return 1;
    return d.demoEnd > 0.0f && d.demoTime >= d.demoEnd;
}

// Sections of the waiting queue whose start has come begin, in start order.
static void frame_startDue() {
    DemoSystem &d = demoSystem;
    while (d.waitingQueue && d.waitingQueue->startTime <= d.demoTime) {
        Section *s = d.waitingQueue;
        mySection = s;
        sectionFunction[s->type].init();
        s->runTime = d.demoTime - s->startTime - d.frameTime;
        queue_removeWaiting(s);
        queue_insertActive(s);
    }
}

// A paused demo shows its last picture again: effects that feed on the previous frame would
// otherwise go on changing it. It is drawn anew after a jump or a reload, and while the free
// camera moves.
static int frame_holdsPicture() {
    DemoSystem &d = demoSystem;
    const int held = d.paused && !d.redraw && !freecam_wanted();
    d.redraw = 0;
    return held;
}

// Every running section, lowest layer first, into the render target. In debug mode each one's
// GL state is checked after it, in any build: a leak is named where it happens.
static void frame_drawLayers() {
    DemoSystem &d = demoSystem;
    sync_apply(d.demoTime);         // params that follow tracks, at this frame's row
    gldrv_initRender();
    freecamFlown = 0;
    d.activeCamera = nullptr;
    for (Section *s = d.activeQueue; s; s = s->layerNext) {
        s->runTime += d.frameTime;
        mySection = s;
        sectionFunction[s->type].render();
        gldrv_targetDrawn();
        if (sectionStateCheck || d.debug) section_checkState(s);
    }
}

static void frame_overlays() {
    if (demoSystem.showFps) drawFps();
    else if (demoSystem.showTiming) drawTiming();
}

// One frame at demoTime, step by step.
void process_sectionQueues() {
    DemoSystem &d = demoSystem;
    frame_startDue();
    section_retire(d.demoTime);     // a window of no length is started and ended, never drawn
    if (section_demoOver()) {
        d.exitDemo = 1;
        return;
    }
    if (frame_holdsPicture()) {
        gldrv_showTarget();
    } else {
        frame_drawLayers();
        if (d.record) gldrv_capture(d.frameCount);
        gldrv_keepTarget();
        if (!section_shown()) return;
        gldrv_showTarget();
    }
    frame_overlays();
    gldrv_swap();
}

