// Demo kernel: the program's entry, start-up, the main loop, restart and shutdown, which the
// fatal-error path runs too.
#include "kernel/dkernel.h"

#include <errno.h>
#include <math.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/arena.h"
#include "base/files.h"
#include "gfx/font.h"
#include "gfx/gldriver.h"
#include "kernel/describe.h"
#include "kernel/options.h"
#include "kernel/profile.h"
#include "kernel/reload.h"
#include "kernel/sections.h"
#include "kernel/sync.h"
#include "sound/sound.h"
#include "toolkit/random.h"

// ---------------------------------------------------------------------------------------------
// Module state
// ---------------------------------------------------------------------------------------------

DemoSystem demoSystem;

// Every program that can open a demo closes it on the fatal path: set before main runs, so that
// a failure at any point of start-up closes what was opened.
static const int closeOnError = (errorShutdown = dkernel_closeDemo, 1);

// SIGINT, SIGTERM or SIGHUP asked the player to stop: the signal's number, 0 while none came.
static volatile sig_atomic_t stopSignal;

// ---------------------------------------------------------------------------------------------
// Functions
// ---------------------------------------------------------------------------------------------

// `zelbar FOLDER` plays the demo in FOLDER exactly as if started there: every path of a demo is
// relative to its folder.
#define FOLDER_SHOWN_MAX 400
static void dkernel_enterFolder(const char *folder) {
    if (!folder) return;
    // a message holds 1023 characters: a longer name loses its middle, never the reason after it
    char name[FOLDER_SHOWN_MAX + 4];
    const size_t length = strlen(folder), half = FOLDER_SHOWN_MAX / 2;
    if (length <= FOLDER_SHOWN_MAX) snprintf(name, sizeof name, "%s", folder);
    else snprintf(name, sizeof name, "%.*s...%s", (int)half, folder, folder + length - half);
    if (chdir(folder) != 0) dkernel_error("Demo folder '%s' cannot be opened: %s\n", name, strerror(errno));
    // a script that is there but no regular file is the loader's to name
    struct stat info;
    if (stat(SCRIPT_FILE, &info) != 0) dkernel_error("No demo in '%s': %s not found\n", name, SCRIPT_FILE);
}

// Only flags here: the loading steps and the main loop stop at their next turn. A second signal
// ends the player at once (a pipe nobody reads would hold the last frames for ever).
static void dkernel_onSignal(int number) {
    if (stopSignal) {
        signal(number, SIG_DFL);
        raise(number);
        return;
    }
    stopSignal = number;
    demoSystem.exitDemo = 1;
}

// Before SDL starts: it keeps a handler it finds instead of turning these signals into a quit
// event, which would end a recording cut short like a finished one.
static void dkernel_catchSignals() {
    struct sigaction action;
    memset(&action, 0, sizeof action);
    action.sa_handler = dkernel_onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int number : {SIGINT, SIGTERM, SIGHUP}) sigaction(number, &action, nullptr);
}

// The frames handed to the writer are written whole before the player ends, so a recording cut
// off by a signal holds whole frames only.
[[noreturn]] static void dkernel_stopped() {
    const int number = stopSignal;
    const char *name = number == SIGINT ? "SIGINT" : number == SIGTERM ? "SIGTERM" : "SIGHUP";
    if (!demoSystem.record) dkernel_error("Stopped by %s", name);
    capture_finish();
    const int frames = capture_written();
    dkernel_error("Stopped by %s: the recording ends after %d frame%s", name, frames, frames == 1 ? "" : "s");
}

int SDL_main(int argc, char *argv[]) {
    file_guardStandard();
    const char *folder = options_parse(argc, argv);
    if (options_recordPipe() && file_closedAtStart(STDOUT_FILENO))
        dkernel_error("Capture: standard output is closed: --record - would write its frames nowhere "
                      "(zelbar --record - | ffmpeg ...)");
    profile_name(options_profile());    // a relative name is where the user stands
    dkernel_enterFolder(folder);
    dkernel_loadScript();
    if (options_describe()) return describe_print();
    profile_open();                     // not the script nor a file its sections name
    dkernel_initDemo();
    if (profileOn) profile_mark();
    dkernel_mainLoop();
    if (demoSystem.record) capture_finish();
    if (profileOn) profile_finish();
    dkernel_closeDemo();
    return 0;
}

void init_control_vars() {
    demoSystem.activeQueue = nullptr;
    demoSystem.waitingQueue = nullptr;
    demoSystem.demoTime = demoSystem.demoStart;
    demoSystem.frameCount = 0;
    demoSystem.fpsFrames = 0;
    demoSystem.frameTime = 0.0f;
    demoSystem.cameraStep = 0.0f;
    demoSystem.fpsTime = 0.0f;
    demoSystem.fps = 0.0f;
    demoSystem.exitDemo = 0;
    rand_seed(0, 0);
}

void dkernel_openDemo() {
    glDriver.caption = demoSystem.demoName;
    glDriver.record = demoSystem.record;
    glDriver.recordPipe = demoSystem.recordPipe;
    glDriver.debug = demoSystem.debug;
    // before the window: an earlier recording is not mixed with this one, and what the driver
    // prints does not mix into frames on standard output
    if (demoSystem.record && !demoSystem.recordPipe) capture_checkRecordFolder();
    if (demoSystem.record) capture_start();
    // the window's render target outlives every reload of the demo
    int demo = arena_switch(ARENA_KEEP);
    gldrv_init();
    arena_switch(demo);
    init_control_vars();
    reload_start();
    // after the watch list is made: a document the tracks come from is watched like the script
    sync_load();
    init_sectionQueues();
}

void dkernel_initDemo() {
    dkernel_catchSignals();
    dkernel_openDemo();
    if (demoSystem.exitDemo) {
        // quit while loading: init_sectionQueues has shut the demo down already
        if (stopSignal) dkernel_stopped();
        exit(0);
    }
    int demo = arena_switch(ARENA_KEEP);     // the font outlives every reload too
    text_load_font(&debugFont, strDebugFont, 16, 16, "data/fonts/font.tga");
    arena_switch(demo);
    if (soundDriver.enable) sound_start();
    init_timer();
    if (soundDriver.enable) sound_play();
}

void dkernel_doExec() {
    // a paused frame drawn again (the free camera moving) takes the same random numbers: only
    // the view changes
    uint32_t seedX = SEED_X, seedY = SEED_Y;
    process_sectionQueues();
    // the turn that finds the demo over draws nothing
    if (profileOn && !demoSystem.exitDemo) profile_frame();
    if (demoSystem.paused) {
        SEED_X = seedX;
        SEED_Y = seedY;
    }
    process_timer();
    // a recording holds the demo once, loop or not; a stop asked by a signal is no end to start
    // over from
    if (demoSystem.exitDemo && demoSystem.loop && !demoSystem.record && !stopSignal) {
        init_control_vars();
        loop_sectionQueues();
        init_timer();
        if (soundDriver.enable) sound_reset();
    }
}

void dkernel_pause(int paused) {
    timer_hold(paused, SDL_GetTicks());
    if (!soundDriver.enable) return;
    if (paused) sound_stop();
    else sound_play();
}

float dkernel_lastMoment() {
    float last = demoSystem.demoStart;
    for (Section *s = demoSystem.sectionList; s; s = s->next)
        if (section_inWindow(s) && s->endTime > last) last = s->endTime;
    if (demoSystem.demoEnd > 0.0f && demoSystem.demoEnd < last) return demoSystem.demoEnd;
    return last;
}

void dkernel_seek(float target) {
    DemoSystem &d = demoSystem;
    // the end itself is past the last frame: a jump there shows the last picture instead
    float last = nextafterf(dkernel_lastMoment(), -INFINITY);
    if (target > last) target = last;
    if (!(target > d.demoStart)) target = d.demoStart;
    if (target < d.demoTime) {
        // back: the demo starts over and runs forward unseen, so every section starts once
        section_endAll();
        loop_sectionQueues();
        rand_seed(0, 0);
    }
    section_advance(target);
    timer_moveTo(target, SDL_GetTicks());
    d.redraw = 1;
    // the music started with the demo: it continues from the same second
    if (soundDriver.enable) sound_seek(target - d.demoStart);
}

void dkernel_mainLoop() {
    SDL_Event event;
    while (!demoSystem.exitDemo) {
        if (SDL_PollEvent(&event)) {
            eventHandler(&event);
        } else {
            reload_poll();
            sync_poll();
            dkernel_doExec();
        }
    }
    if (stopSignal) dkernel_stopped();
}

void dkernel_closeDemo() {
    if (soundDriver.enable) sound_end();
    gldrv_close();
    SDL_Quit();
}
