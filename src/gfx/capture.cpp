// Pictures out of the demo: screenshots of the picture last shown (S key) and, in record mode,
// every frame's render-target area as video/%08d.tga.
#include <GL/gl.h>
#include <stdio.h>
#include <stdlib.h>

#include "gfx/gldriver.h"
#include "gfx/tga.h"
#include "kernel/dkernel.h"

static unsigned char *capturePixels;    // reused for every recorded frame
static size_t captureSize;

static void capture_read(int width, int height, unsigned char *pixels) {
    glPixelStorei(GL_PACK_ALIGNMENT, 1);    // rows exactly width*3 bytes, as the writer expects
    glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, pixels);
}

void gldrv_screenshot() {
    char name[32];
    int n = 0;
    for (; n < 100; n++) {
        snprintf(name, sizeof name, "screen%02d.tga", n);
        FILE *f = fopen(name, "rb");
        if (!f) break;
        fclose(f);
    }
    if (n == 100) return;
    int width = glDriver.width;
    int height = glDriver.height;
    unsigned char *pixels = (unsigned char *)malloc((size_t)width * height * 3);
    gldrv_readShown(pixels);
    tga_save(name, pixels, width, height, demoSystem.compressTga);
    free(pixels);
}

void gldrv_capture() {
    char name[32];
    snprintf(name, sizeof name, "video/%08d.tga", demoSystem.frameCount);
    size_t size = (size_t)glDriver.rttWidth * glDriver.rttHeight * 3;
    if (size > captureSize) {
        free(capturePixels);
        capturePixels = (unsigned char *)malloc(size);
        captureSize = size;
    }
    capture_read(glDriver.rttWidth, glDriver.rttHeight, capturePixels);
    tga_save(name, capturePixels, glDriver.rttWidth, glDriver.rttHeight, demoSystem.compressTga);
}
