// The browser build's entry: the page passes the window size and the demo folder; a query may
// start the demo at a second and hold it there. Each swap hands the frame to the browser and waits
// for the next one (Asyncify), so the player's own loop runs unchanged.
#include <emscripten.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <vorbis/vorbisfile.h>

#include "kernel/dkernel.h"
#include "sound/sound.h"
#include "web/webgl.h"

#undef SDL_GL_SwapBuffers
#undef SDL_GL_SetAttribute

static int holdAsked;       // hold the demo at its first frame
static int framesShown;

EM_ASYNC_JS(void, web_nextFrame, (int shown, double demoTime), {
    if (Module.onFrame) Module.onFrame(shown, demoTime);
    await new Promise(resolve => requestAnimationFrame(resolve));
});

EM_JS(void, web_ending, (), { Module.ending = true; });

// The pointer as SDL reports it, put where the free camera wants it; the next move of the real one
// reports where that is.
EM_JS(void, web_warpMouse, (Uint16 x, Uint16 y), {
    Browser.mouseX = x;
    Browser.mouseY = y;
});

extern "C" void web_swap(void) {
    SDL_GL_SwapBuffers();
    // the clock starts once the demo has loaded: swaps before it are the loading screen's
    const int playing = demoSystem.timerBase > 0.0f;
    if (playing) {
        framesShown++;
        if (holdAsked) {
            holdAsked = 0;
            dkernel_pause(1);
        }
    }
    web_nextFrame(playing ? framesShown : 0, demoSystem.demoTime);
}

extern "C" int web_setAttribute(SDL_GLattr attribute, int value) {
    if (attribute == SDL_GL_SWAP_CONTROL) return 0;    // the browser paces every frame
    return SDL_GL_SetAttribute(attribute, value);
}

// The first `count` 16-bit samples of the demo's music as the player's decoder gives them (the
// same calls as its audio callback); the number decoded is written to *decoded.
extern "C" EMSCRIPTEN_KEEPALIVE short *web_musicSamples(int count, int *decoded) {
    static short *samples;
    free(samples);
    samples = (short *)calloc(count > 0 ? count : 1, sizeof(short));
    *decoded = 0;
    const char *path = soundDriver.musicFile;
    FILE *file = path ? fopen(path, "rb") : nullptr;
    OggVorbis_File decoder;
    if (!file || ov_open(file, &decoder, nullptr, 0) < 0) return samples;
    int stream = 0;
    long bytes = 0, want = (long)count * 2;
    while (bytes < want) {
        long n = ov_read(&decoder, (char *)samples + bytes, (int)(want - bytes), 0, 2, 1, &stream);
        if (n <= 0) break;
        bytes += n;
    }
    ov_clear(&decoder);
    *decoded = (int)(bytes / 2);
    return samples;
}

// The demo time of the picture shown, for the page's overlay and the tests.
extern "C" EMSCRIPTEN_KEEPALIVE double web_demoTime(void) {
    return demoSystem.demoTime;
}

// "--at SECONDS" starts the demo there (its demo_start), "--hold" keeps it at that first frame;
// the rest goes to the player as its own arguments.
static void web_startAt(const char *folder, const char *seconds) {
    char path[512];
    snprintf(path, sizeof path, "%s/%s", folder, SCRIPT_FILE);
    FILE *f = fopen(path, "rb");
    if (!f) return;
    fseek(f, 0, SEEK_END);
    long size = ftell(f);
    fseek(f, 0, SEEK_SET);
    char *text = (char *)malloc(size + 1);
    size = (long)fread(text, 1, size, f);
    fclose(f);
    f = fopen(path, "wb");
    if (!f) return;
    // the first line: a key the script sets itself comes later and would win, so it goes
    fprintf(f, "demo_start %s\n", seconds);
    char *line = text;
    while (line < text + size) {
        char *end = (char *)memchr(line, '\n', text + size - line);
        long length = end ? end - line + 1 : text + size - line;
        if (!(length >= 10 && strncmp(line, "demo_start", 10) == 0 && (line[10] == ' ' || line[10] == '\t')))
            fwrite(line, 1, length, f);
        line += length;
    }
    fclose(f);
    free(text);
}

int main(int argc, char *argv[]) {
    char *args[32];
    int count = 0;
    const char *at = nullptr;
    args[count++] = argv[0];
    for (int i = 1; i < argc && count < 30; i++) {
        if (strcmp(argv[i], "--at") == 0 && i + 1 < argc) at = argv[++i];
        else if (strcmp(argv[i], "--hold") == 0) holdAsked = 1;
        else args[count++] = argv[i];
    }
    args[count] = nullptr;
    if (at && count > 1) web_startAt(args[count - 1], at);
    // the page learns of the end only through exit: a main that returns after a frame's wait
    // returns into the browser's event loop
    const int status = SDL_main(count, args);
    web_ending();
    exit(status);
}
