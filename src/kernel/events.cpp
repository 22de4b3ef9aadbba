// Event handler: quit, overlay switches, screenshots, pause, jumps and camera keys in debug
// mode, and the held-key table the free camera reads.
#include "gfx/gldriver.h"
#include "kernel/dkernel.h"
#include "kernel/freecam.h"

// Moving through the demo while making it; a recording keeps its fixed clock.
#define SEEK_STEP 5.0f

// A bar when the script counts in bars, else SEEK_STEP seconds.
static float event_seekStep() {
    float bar = script_barSeconds();
    return bar > 0.0f ? bar : SEEK_STEP;
}

static void event_authoringKey(int code) {
    if (!demoSystem.debug || demoSystem.record) return;
    switch (code) {
    case SDLK_p:
        dkernel_pause(!demoSystem.paused);
        break;
    case SDLK_PAGEDOWN:
        dkernel_seek(demoSystem.demoTime + event_seekStep());
        break;
    case SDLK_PAGEUP:
        dkernel_seek(demoSystem.demoTime - event_seekStep());
        break;
    case SDLK_HOME:
        dkernel_seek(demoSystem.demoStart);
        break;
    case SDLK_c:
        freecam_toggle();
        break;
    case SDLK_INSERT:
        freecam_insertKey();
        break;
    default:
        break;
    }
}

static void event_keyAction(int code) {
    event_authoringKey(code);
    switch (code) {
    case SDLK_ESCAPE:
        demoSystem.exitDemo = 1;
        break;
    case SDLK_f:
        demoSystem.showFps ^= 1;
        demoSystem.showTiming = 0;
        break;
    case SDLK_t:
        demoSystem.showTiming ^= 1;
        demoSystem.showFps = 0;
        break;
    case SDLK_s:
        gldrv_screenshot();
        break;
    default:
        break;
    }
}

void eventHandler(const SDL_Event *event) {
    int code;
    switch (event->type) {
    case SDL_KEYDOWN:
        code = event->key.keysym.sym;
        event_keyAction(code);
        if (code >= 0 && code < DEMO_KEYS) demoSystem.keys[code] = 1;
        break;
    case SDL_KEYUP:
        code = event->key.keysym.sym;
        // a Space tap released before the next frame still prints its line: the flight clears it
        if (code == SDLK_SPACE && freecamFlown) break;
        if (code >= 0 && code < DEMO_KEYS) demoSystem.keys[code] = 0;
        break;
    case SDL_QUIT:
        demoSystem.exitDemo = 1;
        break;
    default:
        break;
    }
}
