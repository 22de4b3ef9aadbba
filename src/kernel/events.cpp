// Event handler: quit, overlay switches, screenshots, and the held-key table the free camera
// reads.
#include "gfx/gldriver.h"
#include "kernel/dkernel.h"

static void event_keyAction(int code) {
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
        if (code >= 0 && code < DEMO_KEYS) demoSystem.keys[code] = 0;
        break;
    case SDL_QUIT:
        demoSystem.exitDemo = 1;
        break;
    default:
        break;
    }
}
