// Demo kernel: the demo system record, the script loader, the main loop, the clock and the event handler.
// Every fatal condition of the program ends in dkernel_error.
#pragma once

#include <SDL.h>

#include "base/error.h"

struct Camera;
struct Section;

#define DEMO_KEYS SDLK_LAST        // one entry per key code of the SDL in use (323 in SDL 1.2)
#define SCRIPT_FILE "data/script.txt"
#define SCRIPT_WORD_MAX 63         // longest value or spline file name a script line may hold
#define RECORD_FPS_MAX 1000.0f     // highest record_fps: its step still moves the demo clock

// ---------------------------------------------------------------------------------------------
// Types
// ---------------------------------------------------------------------------------------------

// Written by the loader (settings), the scheduler (queues, loading counters), the clock
// (time fields), the event handler (keys, flags) and the sections (activeCamera).
struct DemoSystem {
    char *demoName;             // window caption in windowed mode
    int showFps;                // fps overlay
    int showTiming;             // timing overlay (unless showFps)
    int debug;                  // free camera and axis gizmo
    int record;                 // write every frame, fixed time step
    float recordFps;            // frames per demo second in record mode
    int loop;                   // restart at the end
    float demoStart;            // first demo second
    float demoEnd;              // last demo second, 0 = none
    Section *sectionList;       // sections in script order
    Section *waitingQueue;      // not started yet, by start time
    Section *activeQueue;       // running, by layer
    int typesToLoad;            // loading progress denominators
    int sectionsToLoad;
    int loadedCount;            // preload and load steps done
    float demoTime;             // demo time of the frame being drawn
    float timerBase;            // wall clock when the clock was started
    int frameCount;             // frames since the last (re)start
    int fpsFrames;              // frames in the current fps window
    float frameTime;            // step from the previous frame
    float fpsTime;              // demo time in the current fps window
    float fps;                  // last measured frames per second
    int keys[DEMO_KEYS];        // 1 while a key is held
    unsigned char exitDemo;     // stop at the end of this main-loop turn
    Camera *activeCamera;       // camera made current in this frame, or none
    int paused;                 // debug mode: demo time and music held (P)
    float cameraStep;           // free-camera step: frameTime, or wall time while paused
    int redraw;                 // paused: draw the next frame anew (after a jump or a reload)
    int recordPipe;             // record mode writes raw frames to standard output (--record -)
    float bpm;                  // music tempo: times may be written in bars and beats; 0 = seconds only
    int beatsPerBar;            // beats in a bar (4)
};

// Rows of the global-key table: value types.
enum { SCRIPT_INT = 0, SCRIPT_FLOAT = 1, SCRIPT_STRING = 2, SCRIPT_TIME = 3 };

struct ScriptCommand {
    const char *name;
    int type;                   // SCRIPT_INT, SCRIPT_FLOAT, SCRIPT_STRING, SCRIPT_TIME
    void *target;
};

extern DemoSystem demoSystem;

// ---------------------------------------------------------------------------------------------
// Functions
// ---------------------------------------------------------------------------------------------

// Kernel (dkernel.cpp)
int SDL_main(int argc, char *argv[]);          // the program: [OPTIONS] [FOLDER], load, init, loop, close
void dkernel_initDemo();                       // window, sections, font, music, clock
void dkernel_openDemo();                       // window, run variables, file watching, sections
void init_control_vars();                      // reset run-time fields and reseed
void dkernel_mainLoop();                       // events and frames until exitDemo
void dkernel_doExec();                         // one frame step (draw, clock, restart)
void dkernel_closeDemo();                      // pause music, close video, SDL_Quit

// Script loader (script.cpp)
void dkernel_loadScript();                     // defaults, then data/script.txt; every section checked
void getKeyValue(const char *line, char *key, char *value); // split a key line (buffers of 256)
void script_setGlobal(const char *key, const char *value, int line); // one global key line
// A script time: seconds, or bar:N / beat:N once bpm is set (a bar without bpm ends the program,
// naming the line). False, and out untouched, when the value does not start with a time.
bool script_readTime(const char *value, float *out, int line);
float script_barSeconds();                     // one bar in seconds, 0 without bpm

// Clock (timer.cpp)
void init_timer();                             // start the demo clock now
void process_timer();                          // advance demoTime after a frame
void timer_start(Uint32 ticks);                // init_timer at a given SDL tick count
void timer_step(Uint32 ticks);                 // process_timer at a given SDL tick count
void timer_hold(int paused, Uint32 ticks);     // pause or resume at a given SDL tick count
void timer_moveTo(float target, Uint32 ticks); // demoTime = target, the clock running on from there

// Authoring keys in debug mode (events.cpp)
void dkernel_pause(int paused);                // hold or release demo time and music
void dkernel_seek(float target);               // jump; sections start and end as the new time says
float dkernel_lastMoment();                    // the demo's end: the last section's end, or demo_end when earlier

// Events (events.cpp)
void eventHandler(const SDL_Event *event);     // act on one event, update keys
