// Truevision TGA writer: 24-bit true-colour files, uncompressed (type 2) or run-length encoded
// (type 10), origin lower left, so glReadPixels rows (bottom first) are written in buffer order.
#include "gfx/tga.h"

#include <stdlib.h>
#include <string.h>

// ---------------------------------------------------------------------------------------------
// Module state
// ---------------------------------------------------------------------------------------------

// Encoder output, kept between calls; grows only when a wider picture comes.
static unsigned char *tgaStage;
static size_t tgaStageSize;

// ---------------------------------------------------------------------------------------------
// Functions
// ---------------------------------------------------------------------------------------------

void write_tga_header(FILE *f, int width, int height, int compress) {
    unsigned char header[18] = {0};
    header[2] = compress ? 10 : 2;
    header[12] = (unsigned char)(width & 255);
    header[13] = (unsigned char)((width >> 8) & 255);
    header[14] = (unsigned char)(height & 255);
    header[15] = (unsigned char)((height >> 8) & 255);
    header[16] = 24;
    fwrite(header, 1, sizeof header, f);
}

static inline bool tga_samePixel(const unsigned char *a, const unsigned char *b) {
    return a[0] == b[0] && a[1] == b[1] && a[2] == b[2];
}

static inline unsigned char *tga_putPixel(unsigned char *out, const unsigned char *rgb) {
    out[0] = rgb[2];
    out[1] = rgb[1];
    out[2] = rgb[0];
    return out + 3;
}

void write_tga_rle_data(FILE *f, const unsigned char *pixels, int width, int height) {
    if (width <= 0 || height <= 0) return;
    const size_t n = (size_t)width * (size_t)height;
    const size_t rowBytes = (size_t)width * 3;
    // Flushed once past one row, so it holds a row plus one run (4) and one raw packet (382).
    const size_t need = rowBytes + 4 + 1 + 127 * 3;
    if (need > tgaStageSize) {
        free(tgaStage);
        tgaStage = (unsigned char *)malloc(need);
        tgaStageSize = need;
    }
    unsigned char *out = tgaStage;

    size_t i = 0;
    while (i < n) {
        const unsigned char *p = pixels + i * 3;
        size_t run = 1;
        while (run < 127 && i + run < n && tga_samePixel(p, p + run * 3)) run++;
        if (run >= 2) {
            *out++ = (unsigned char)(128 + run - 1);
            out = tga_putPixel(out, p);
            i += run;
            if (i == n) break;
        }

        // A pixel equal to its successor starts the next run; the last pixel ends the packet.
        unsigned char *header = out++;
        size_t raw = 0;
        while (raw < 127 && i < n) {
            p = pixels + i * 3;
            if (i + 1 < n && tga_samePixel(p, p + 3)) break;
            out = tga_putPixel(out, p);
            raw++;
            i++;
        }
        if (raw > 0) *header = (unsigned char)(raw - 1);
        else out = header;

        if ((size_t)(out - tgaStage) > rowBytes) {
            fwrite(tgaStage, 1, (size_t)(out - tgaStage), f);
            out = tgaStage;
        }
    }
    if (out > tgaStage) fwrite(tgaStage, 1, (size_t)(out - tgaStage), f);
}

void tga_save(const char *name, unsigned char *pixels, int width, int height, int compress) {
    FILE *f = fopen(name, "wb");
    if (!f) return;
    write_tga_header(f, width, height, compress);
    if (compress) {
        write_tga_rle_data(f, pixels, width, height);
    } else if (width > 0) {
        const size_t rowBytes = (size_t)width * 3;
        for (int y = 0; y < height; y++) {
            unsigned char *row = pixels + (size_t)y * rowBytes;
            for (size_t x = 0; x < rowBytes; x += 3) {
                unsigned char red = row[x];
                row[x] = row[x + 2];
                row[x + 2] = red;
            }
            fwrite(row, 1, rowBytes, f);
        }
    }
    fclose(f);
}
