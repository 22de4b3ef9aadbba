// Screenshots: the picture shown (S key), as the next free screenNN.tga; record mode is in
// record.cpp.
#include <GL/gl.h>
#include <dirent.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include "base/error.h"
#include "gfx/gldriver.h"
#include "gfx/tga.h"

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
        // a name is taken by whatever holds it: looked at, not opened (a pipe would not answer)
        struct stat info;
        for (; n < 100; n++) {
            snprintf(name, sizeof name, "screen%02d.tga", n);
            if (stat(name, &info) != 0) break;
        }
        if (n == 100) {
            fprintf(stderr, "Capture: no screenshot written: screen00.tga to screen99.tga are all taken\n");
            return;
        }
        // the uncompressed writer swaps red and blue in place: read again for every file
        if (!pixels || !glDriver.compressTga) pixels = capture_read(width, height);
        int error = tga_save(name, pixels, width, height, glDriver.compressTga);
        if (error) {
            fprintf(stderr, "Capture: cannot write '%s': %s\n", name, strerror(error));
            return;
        }
    }
}

// Frames of an earlier recording left in video/ would follow the new ones unnoticed: the folder
// must hold no numbered frame (NNNNNNNN.tga) before recording starts.
void capture_checkRecordFolder() {
    DIR *folder = opendir("video");
    if (!folder) return;    // made by the first frame; one that cannot be is reported there
    int frames = 0;
    while (const struct dirent *entry = readdir(folder)) {
        const char *name = entry->d_name;
        if (strlen(name) == 12 && strspn(name, "0123456789") == 8 && strcmp(name + 8, ".tga") == 0) frames++;
    }
    closedir(folder);
    if (frames > 0)
        dkernel_error("Capture: video/ already holds %d frame%s of an earlier recording: move or delete "
                      "them first", frames, frames == 1 ? "" : "s");
}
