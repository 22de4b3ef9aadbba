// Screenshots: the picture shown (S key), as the next free screenNN.tga; record mode is in
// record.cpp.
#include <GL/gl.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include "gfx/gldriver.h"
#include "gfx/tga.h"
#include "kernel/dkernel.h"

// ---------------------------------------------------------------------------------------------
// Module state
// ---------------------------------------------------------------------------------------------

static unsigned char *capturePixels;    // reused for every screenshot
static size_t captureSize;
static int screenshotsAsked;            // S presses since the last swap

// ---------------------------------------------------------------------------------------------
// Functions
// ---------------------------------------------------------------------------------------------

static unsigned char *capture_read(int width, int height) {
    size_t size = (size_t)width * height * 3;
    if (size > captureSize) {
        free(capturePixels);
        capturePixels = (unsigned char *)malloc(size);
        captureSize = size;
    }
    glPixelStorei(GL_PACK_ALIGNMENT, 1);    // rows exactly width*3 bytes, as the writer expects
    glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, capturePixels);
    return capturePixels;
}

// Reading the window costs a full-window read-back, so it waits for the swap after the key:
// what is read then is exactly the picture about to be shown.
void gldrv_screenshot() {
    screenshotsAsked++;
}

void capture_takeScreenshots() {
    if (screenshotsAsked == 0) return;
    int asked = screenshotsAsked;
    screenshotsAsked = 0;
    const int width = glDriver.width, height = glDriver.height;
    unsigned char *pixels = nullptr;
    int n = 0;
    for (; asked > 0; asked--) {
        char name[32];
        for (; n < 100; n++) {
            snprintf(name, sizeof name, "screen%02d.tga", n);
            FILE *f = fopen(name, "rb");
            if (!f) break;
            fclose(f);
        }
        if (n == 100) return;
        // the uncompressed writer swaps red and blue in place: read again for every file
        if (!pixels || !demoSystem.compressTga) pixels = capture_read(width, height);
        int error = tga_save(name, pixels, width, height, demoSystem.compressTga);
        if (error) {
            fprintf(stderr, "Capture: cannot write '%s': %s\n", name, strerror(error));
            return;
        }
    }
}
