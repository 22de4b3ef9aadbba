// Hot reload: a changed file is noticed by its stamp, the new script is parsed and queued while
// the running demo is untouched, then the old demo is given back whole (its memory generation)
// and the new one loaded; a load that fails brings the last good script back.
#include "kernel/reload.h"

#include <SDL.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "base/arena.h"
#include "base/error.h"
#include "base/watch.h"
#include "gfx/gldriver.h"
#include "gfx/texture.h"
#include "kernel/dkernel.h"
#include "kernel/sections.h"
#include "kernel/sync.h"
#include "sound/sound.h"
#include "toolkit/random.h"

// ---------------------------------------------------------------------------------------------
// Watching
// ---------------------------------------------------------------------------------------------

static int watching;            // debug mode outside record mode
static Uint32 lastLook;
static int changeSeen;          // a change waits one more look, so a file being written settles
static int holding;

// The script is always watched; what it names is added by the loaders as they read.
static void reload_watchScript() {
    watch_clear();
    watch_file(SCRIPT_FILE);
}

void reload_start() {
    watching = demoSystem.debug && !demoSystem.record;
    watch_enable(watching);
    if (!watching) return;
    reload_watchScript();
    lastLook = SDL_GetTicks();
}

// ---------------------------------------------------------------------------------------------
// Reloading
// ---------------------------------------------------------------------------------------------

// Memory, textures and display lists of one demo.
static void reload_release(int generation) {
    tex_releaseGeneration(generation);
    arena_release(generation);
}

// The parse sets every key; a reload takes only the sections, their window and the tempo. The window,
// music and modes stay as started (they need a new start), and so do the overlay switches.
static void reload_keepRunning(const DemoSystem &live, const GlDriver &liveGl, const SoundDriver &liveSound) {
    Section *list = demoSystem.sectionList;
    float start = demoSystem.demoStart, end = demoSystem.demoEnd;
    int loop = demoSystem.loop;
    float bpm = demoSystem.bpm;
    int beatsPerBar = demoSystem.beatsPerBar;
    free(demoSystem.demoName);
    free(soundDriver.musicFile);
    demoSystem = live;
    glDriver = liveGl;
    soundDriver = liveSound;
    demoSystem.sectionList = list;
    demoSystem.demoStart = start;
    demoSystem.demoEnd = end;
    demoSystem.loop = loop;
    // the times are read in the new tempo: the overlay and the jumps count in it too
    demoSystem.bpm = bpm;
    demoSystem.beatsPerBar = beatsPerBar;
}

// One attempt with one script text. Returns 1 when it plays; 0 when it failed, the message
// printed, and `*oldGone` set once the running demo had been given back.
static int reload_attempt(const std::string &text, float at, int *oldGone) {
    const DemoSystem live = demoSystem;
    const GlDriver liveGl = glDriver;
    const SoundDriver liveSound = soundDriver;
    const SyncState liveSync = syncState;
    const int old = arena_current();
    const int fresh = arena_open();
    int typeUsed[SECTION_TYPES] = {0};

    jmp_buf trap;
    if (setjmp(trap)) {
        errorTrap = nullptr;
        reload_release(fresh);
        arena_switch(old);
        // names a broken parse had set; after the parse they are the running ones again
        if (demoSystem.demoName != live.demoName) free(demoSystem.demoName);
        if (soundDriver.musicFile != liveSound.musicFile) free(soundDriver.musicFile);
        demoSystem = live;
        glDriver = liveGl;
        soundDriver = liveSound;
        sync_freeStrings(&syncState);     // the broken parse's
        syncState = liveSync;
        if (*oldGone) {
            // what the lists held has been given back, the bound params with them
            sync_freeStrings(&syncState);
            sync_reset();
            demoSystem.sectionList = nullptr;
            demoSystem.waitingQueue = nullptr;
            demoSystem.activeQueue = nullptr;
            demoSystem.activeCamera = nullptr;
            mySection = nullptr;
        }
        return 0;
    }
    errorTrap = &trap;

    // the new script beside the running demo, which it does not touch
    demoSystem.demoName = nullptr;
    soundDriver.musicFile = nullptr;
    dkernel_parseScript(text.data(), text.size());
    section_checkScript();
    sync_checkBindings();
    reload_keepRunning(live, liveGl, liveSound);
    section_queueScript(typeUsed);
    // the tracks before the old demo goes: a document that lacks one keeps that demo playing
    sync_load();

    // the old demo goes: its running sections end and everything it owns is given back
    Section *queued = demoSystem.waitingQueue;
    Section *list = demoSystem.sectionList;
    demoSystem.waitingQueue = live.waitingQueue;
    demoSystem.activeQueue = live.activeQueue;
    demoSystem.sectionList = live.sectionList;
    section_endAll();
    demoSystem.waitingQueue = queued;
    demoSystem.sectionList = list;
    demoSystem.activeCamera = nullptr;
    reload_release(old);
    *oldGone = 1;

    section_loadQueued(typeUsed);
    errorTrap = nullptr;
    SyncState replaced = liveSync;      // the running script's keys, now the new ones hold
    sync_freeStrings(&replaced);

    // on at the same demo time, the random sequence as from the start
    rand_seed(0, 0);
    const float resume = at < demoSystem.demoStart ? demoSystem.demoStart : at;
    section_advance(resume);
    timer_moveTo(resume, SDL_GetTicks());
    demoSystem.redraw = 1;
    return 1;
}

// Nothing loads: no sections until a change loads again, while the clock runs on.
static void reload_hold(float at) {
    demoSystem.sectionList = nullptr;
    demoSystem.waitingQueue = nullptr;
    demoSystem.activeQueue = nullptr;
    demoSystem.activeCamera = nullptr;
    mySection = nullptr;
    timer_moveTo(at, SDL_GetTicks());
    demoSystem.redraw = 1;
    holding = 1;
}

int reload_demo() {
    const float at = demoSystem.demoTime;
    reload_watchScript();
    std::string text;
    if (const char *problem = script_readText(&text)) {
        fprintf(stderr, "%s\n", problem);
        fflush(stderr);
        return 0;
    }
    int oldGone = holding;
    Uint32 began = SDL_GetTicks();
    if (reload_attempt(text, at, &oldGone)) {
        scriptText = text;
        holding = 0;
        fprintf(stderr, "Reloaded at second %.2f in %u ms\n", at, (unsigned)(SDL_GetTicks() - began));
        fflush(stderr);
        return 1;
    }
    if (!oldGone) return 0;
    // the running demo was already given back: the script that played before comes back
    if (!scriptText.empty() && scriptText != text && reload_attempt(scriptText, at, &oldGone)) {
        holding = 0;
        return 0;
    }
    reload_hold(at);
    return 0;
}

int reload_holding() { return holding; }

void reload_poll() {
    if (!watching) return;
    Uint32 now = SDL_GetTicks();
    if ((Uint32)(now - lastLook) < WATCH_INTERVAL_MS) return;
    lastLook = now;
    if (watch_changed()) {
        changeSeen = 1;
        return;
    }
    if (!changeSeen) return;
    changeSeen = 0;
    reload_demo();
}
