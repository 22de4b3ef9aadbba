// Truevision TGA writer: 24-bit true-colour files, uncompressed (type 2) or run-length encoded
// (type 10), origin lower left, so glReadPixels rows (bottom first) are written in buffer order.
// A file is written with one system call: header and pixels (or the whole encoded stream) at once.
#include "gfx/tga.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/uio.h>
#include <unistd.h>

// ---------------------------------------------------------------------------------------------
// Module state
// ---------------------------------------------------------------------------------------------

// Encoder output for a whole picture, kept between calls; grows only when a larger one comes.
// one stage per thread: the recording writer encodes while a screenshot may be taken
static thread_local unsigned char *tgaStage;
static thread_local size_t tgaStageSize;

// ---------------------------------------------------------------------------------------------
// Encoding into memory
// ---------------------------------------------------------------------------------------------

static void tga_header(unsigned char header[TGA_HEADER_SIZE], int width, int height, int compress) {
    memset(header, 0, TGA_HEADER_SIZE);
    header[2] = compress ? 10 : 2;
    header[12] = (unsigned char)(width & 255);
    header[13] = (unsigned char)((width >> 8) & 255);
    header[14] = (unsigned char)(height & 255);
    header[15] = (unsigned char)((height >> 8) & 255);
    header[16] = 24;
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

// The packets of n pixels never take more than this: a raw packet spends one header byte on up
// to 127 pixels, a run packet 4 bytes on at least 2, and a short raw packet is always followed
// by a run (or is the last).
static size_t tga_rleBound(size_t n) {
    return n * 3 + n / 127 + 2;
}

// Encodes the packets into the stage; returns their size.
static size_t tga_encodeRle(const unsigned char *pixels, int width, int height) {
    if (width <= 0 || height <= 0) return 0;
    const size_t n = (size_t)width * (size_t)height;
    const size_t need = tga_rleBound(n);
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
    }
    return (size_t)(out - tgaStage);
}

// ---------------------------------------------------------------------------------------------
// Files
// ---------------------------------------------------------------------------------------------

void write_tga_rle_data(FILE *f, const unsigned char *pixels, int width, int height) {
    size_t size = tga_encodeRle(pixels, width, height);
    if (size > 0) fwrite(tgaStage, 1, size, f);
}

// Writes every byte, going on after a short write; 0 or the system's error number.
int tga_writeAll(int fd, struct iovec *parts, int count) {
    while (count > 0) {
        ssize_t done = writev(fd, parts, count);
        if (done < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (done == 0) return EIO;
        while (count > 0 && (size_t)done >= parts->iov_len) {
            done -= (ssize_t)parts->iov_len;
            parts++;
            count--;
        }
        if (count > 0) {
            parts->iov_base = (char *)parts->iov_base + done;
            parts->iov_len -= (size_t)done;
        }
    }
    return 0;
}

int tga_save(const char *name, unsigned char *pixels, int width, int height, int compress) {
    int fd = open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return errno;
    unsigned char header[TGA_HEADER_SIZE];
    tga_header(header, width, height, compress);
    struct iovec parts[2] = {{header, sizeof header}, {nullptr, 0}};
    if (compress) {
        parts[1].iov_len = tga_encodeRle(pixels, width, height);
        parts[1].iov_base = tgaStage;
    } else if (width > 0 && height > 0) {
        const size_t bytes = (size_t)width * height * 3;
        for (size_t x = 0; x < bytes; x += 3) {
            unsigned char red = pixels[x];
            pixels[x] = pixels[x + 2];
            pixels[x + 2] = red;
        }
        parts[1].iov_base = pixels;
        parts[1].iov_len = bytes;
    }

    int error = tga_writeAll(fd, parts, parts[1].iov_len > 0 ? 2 : 1);
    if (close(fd) != 0 && error == 0) error = errno;
    if (error != 0) unlink(name);   // a cut-off picture is worse than none
    return error;
}
