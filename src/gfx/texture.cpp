// Texture manager: ids into tex_array, issued in creation order; pictures decoded by SDL_image,
// settings applied once at upload, and a bind cache so unchanged binds make no GL call.
#include "gfx/texture.h"

#include <GL/glu.h>
#include <SDL.h>
#include <SDL_image.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>

#include "base/arena.h"
#include "base/error.h"
#include "base/files.h"
#include "base/watch.h"
#include "gfx/gldriver.h"
#include "gfx/tga.h"

Texture *tex_array[TEX_MAX];
int tex_number = 0;
int tex_current = -1;
int env_mode = -1;

// ---------------------------------------------------------------------------------------------
// Ids and records
// ---------------------------------------------------------------------------------------------

// Entries given back by a released demo, taken again first so the table stays as full as one
// demo makes it however often it is reloaded.
static unsigned char texReleased[TEX_MAX];

static int tex_issue() {
    int id = 0;
    while (id < tex_number && !texReleased[id]) id++;
    if (id == tex_number) {
        if (tex_number > TEX_MAX - 1) dkernel_error("Too many textures (limited to %d)", TEX_MAX);
        tex_number++;
    }
    texReleased[id] = 0;
    Texture *t = (Texture *)calloc(1, sizeof(Texture));
    t->glName = -1;
    t->filter = GL_LINEAR_MIPMAP_NEAREST;
    t->wrap = GL_REPEAT;
    t->envMode = GL_REPLACE;
    t->generation = arena_current();
    tex_array[id] = t;
    return id;
}

void tex_releaseGeneration(int generation) {
    for (int id = 0; id < tex_number; id++) {
        Texture *t = tex_array[id];
        if (!t || t->generation != generation) continue;
        if (t->glName >= 0) {
            GLuint name = (GLuint)t->glName;
            glDeleteTextures(1, &name);
        }
        tex_free(id);
        texReleased[id] = 1;
    }
    tex_reset_bind();
}

int tex_new(int width, int height, GLenum format, int components) {
    int id = tex_issue();
    Texture *t = tex_array[id];
    t->width = width;
    t->height = height;
    t->format = format;
    t->components = components;
    // zeroed: a render target read before its first copy is black, not leftover memory
    t->pixels = (unsigned char *)calloc((size_t)width * height, components);
    t->image = nullptr;
    return id;
}

// ---------------------------------------------------------------------------------------------
// Decoded pictures
// ---------------------------------------------------------------------------------------------

// Byte position of a channel inside a pixel of the surface's format.
static int tex_byteOf(const SDL_PixelFormat *f, Uint32 mask) {
    int shift = 0;
    while (shift < 32 && !(mask & (0xFFu << shift))) shift += 8;
    int index = shift / 8;
#if SDL_BYTEORDER == SDL_BIG_ENDIAN
    index = f->BytesPerPixel - 1 - index;
#else
    (void)f;
#endif
    return index;
}

// The GL layout of a surface's pixels, or 0 when GL cannot take them as they are.
static GLenum tex_surfaceFormat(const SDL_Surface *s) {
    const SDL_PixelFormat *f = s->format;
    int bpp = f->BytesPerPixel;
    if ((bpp != 3 && bpp != 4) || f->palette) return 0;
    if (bpp == 4 && (!f->Amask || tex_byteOf(f, f->Amask) != 3)) return 0;
    if (s->pitch != ((s->w * bpp + 3) & ~3)) return 0;
    int r = tex_byteOf(f, f->Rmask), g = tex_byteOf(f, f->Gmask), b = tex_byteOf(f, f->Bmask);
    if (g != 1) return 0;
    if (r == 0 && b == 2) return bpp == 4 ? GL_RGBA : GL_RGB;
    if (r == 2 && b == 0) return bpp == 4 ? GL_BGRA : GL_BGR;
    return 0;
}

// Grey, palette, 16-bit or oddly packed pictures become RGB (RGBA when they carry alpha).
static SDL_Surface *tex_convert(SDL_Surface *src) {
    int alpha = src->format->Amask != 0;
#if SDL_BYTEORDER == SDL_BIG_ENDIAN
    Uint32 rm = alpha ? 0xFF000000 : 0xFF0000, gm = alpha ? 0xFF0000 : 0xFF00,
           bm = alpha ? 0xFF00 : 0xFF, am = alpha ? 0xFF : 0;
#else
    Uint32 rm = 0xFF, gm = 0xFF00, bm = 0xFF0000, am = alpha ? 0xFF000000 : 0;
#endif
    SDL_Surface *dst = SDL_CreateRGBSurface(SDL_SWSURFACE, src->w, src->h, alpha ? 32 : 24, rm, gm,
                                            bm, am);
    SDL_SetAlpha(src, 0, 255);      // copy, do not blend
    SDL_SetColorKey(src, 0, 0);
    SDL_BlitSurface(src, nullptr, dst, nullptr);
    SDL_FreeSurface(src);
    return dst;
}

static unsigned tex_u16le(const unsigned char *p) { return p[0] | p[1] << 8; }
static unsigned tex_u16be(const unsigned char *p) { return p[0] << 8 | p[1]; }
// a 32-bit big-endian size, held below 2^31 so that a 32-bit long takes it
static long tex_u31be(const unsigned char *p) {
    uint32_t v = (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
    return v > 0x7FFFFFFFu ? 0x7FFFFFFFL : (long)v;
}
static long tex_s32le(const unsigned char *p) {
    return (long)(int32_t)((uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 |
                           (uint32_t)p[3] << 24);
}

// Whether a JPEG file reaches its end-of-image marker: the segments are walked, and the coded
// data after each start of scan is read up to the next marker. A file cut short ends first.
static bool tex_jpegWhole(FILE *f) {
    if (fseek(f, 2, SEEK_SET) != 0) return false;
    int c;
    for (;;) {
        if ((c = getc(f)) != 0xFF) return false;
        while ((c = getc(f)) == 0xFF) {}     // fill bytes
        if (c == EOF) return false;
        if (c == 0xD9) return true;
        if (c == 0x01 || (c >= 0xD0 && c <= 0xD7)) continue;     // markers without a length
        int high = getc(f), low = getc(f);
        if (low == EOF) return false;
        long length = high << 8 | low;
        if (length < 2 || fseek(f, length - 2, SEEK_CUR) != 0) return false;
        if (c != 0xDA) continue;
        // coded data: a marker is 0xFF followed by neither 0 (a stuffed byte) nor a restart
        for (;;) {
            if ((c = getc(f)) == EOF) return false;
            if (c != 0xFF) continue;
            while ((c = getc(f)) == 0xFF) {}
            if (c == EOF) return false;
            if (c == 0 || (c >= 0xD0 && c <= 0xD7)) continue;
            ungetc(c, f);
            ungetc(0xFF, f);
            break;
        }
    }
}

// Whether a PNG file's chunks run whole up to the end chunk: each is a length, a type, its data
// and a checksum.
static bool tex_pngWhole(FILE *f, long fileSize) {
    long at = 8;
    unsigned char c[8];
    while (fseek(f, at, SEEK_SET) == 0 && fread(c, 1, 8, f) == 8) {
        long length = tex_u31be(c);
        if ((double)at + 12.0 + length > (double)fileSize) return false;
        at += 12 + length;
        if (memcmp(c + 4, "IEND", 4) == 0) return true;
    }
    return false;
}

// Whether the run-length packets of a Targa picture from `at` cover all of its pixels.
static bool tex_tgaRunsWhole(FILE *f, long at, long pixels, int pixelBytes) {
    if (fseek(f, at, SEEK_SET) != 0) return false;
    while (pixels > 0) {
        int c = getc(f);
        if (c == EOF) return false;
        long count = (c & 0x7F) + 1;
        long bytes = (c & 0x80) ? pixelBytes : count * pixelBytes;
        for (long i = 0; i < bytes; i++)
            if (getc(f) == EOF) return false;
        pixels -= count;
    }
    return true;
}

// The fewest bytes a Huffman-coded JPEG frame of this header (the body of SOF0 to SOF7) can take:
// every 8x8 block of a component costs at least one bit, and a decoder fills in the components
// a file ends without, so the component of fewest blocks decides. 0 when it cannot tell, and
// for arithmetic coding, which can code a flat picture in a few bytes whatever its size.
static double tex_jpegLeastBytes(int marker, const unsigned char *sof, long length) {
    const int components = length >= 6 ? sof[5] : 0;
    if (marker > 0xC7 || components == 0 || length < 6 + 3 * components) return 0.0;
    const double width = tex_u16be(sof + 3), height = tex_u16be(sof + 1);
    int across = 1, down = 1;
    for (int i = 0; i < components; i++) {
        across = std::max(across, sof[7 + 3 * i] >> 4);
        down = std::max(down, sof[7 + 3 * i] & 15);
    }
    double fewest = -1.0;
    for (int i = 0; i < components; i++) {
        const int h = std::max(1, sof[7 + 3 * i] >> 4), v = std::max(1, sof[7 + 3 * i] & 15);
        const double blocks = ceil(ceil(width * h / across) / 8) * ceil(ceil(height * v / down) / 8);
        if (fewest < 0.0 || blocks < fewest) fewest = blocks;
    }
    return fewest / 8.0;
}

// What the header of a picture file declares, read before anything is decoded. BMP, JPEG and PNG
// by their signatures, otherwise Targa when the name says so.
struct TexHeader {
    long width, height;
    bool whole;             // the file holds as many bytes as its pixels need (the decoders take a
                            // file cut short for a picture with garbage at the end)
    double leastBytes;      // the fewest bytes its pixels can be coded in, 0 when not known
    long bmpBits;           // a BMP's bits a pixel, else -1
};

// 0 when it cannot tell.
static int tex_inspect(FILE *f, long fileSize, int kind, TexHeader *out) {
    unsigned char h[38];
    size_t got = fread(h, 1, sizeof h, f);
    int found = 0;
    double needed = 0.0;
    out->whole = true;
    out->leastBytes = 0.0;
    out->bmpBits = -1;
    if (got >= 26 && h[0] == 'B' && h[1] == 'M') {
        long bits, compression = 0;
        if (tex_s32le(h + 14) == 12) {     // the old OS/2 header has 16-bit sizes
            out->width = tex_u16le(h + 18);
            out->height = tex_u16le(h + 20);
            bits = tex_u16le(h + 24);
        } else {
            out->width = tex_s32le(h + 18);
            out->height = labs(tex_s32le(h + 22));    // negative: rows stored top first
            bits = got >= 30 ? tex_u16le(h + 28) : 0;
            compression = got >= 34 ? tex_s32le(h + 30) : 0;
        }
        out->bmpBits = bits;
        double offset = (double)(uint32_t)tex_s32le(h + 10);
        if (compression == 0 || compression == 3)     // rows padded to 4 bytes
            needed = offset + (double)((out->width * bits + 31) / 32 * 4) * out->height;
        else if ((compression == 1 || compression == 2) && got >= 38)
            needed = offset + (double)(uint32_t)tex_s32le(h + 34);
        found = 1;
    } else if (got >= 4 && h[0] == 0xFF && h[1] == 0xD8) {
        // walk the segments up to the frame header (SOF0 to SOF15 but DHT, JPG and DAC)
        long at = 2;
        unsigned char m[4], sof[6 + 3 * 255];
        while (!found && fseek(f, at, SEEK_SET) == 0 && fread(m, 1, 4, f) == 4 && m[0] == 0xFF) {
            int marker = m[1];
            if (marker == 0xFF) { at++; continue; }     // fill byte
            long length = tex_u16be(m + 2);
            if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 &&
                marker != 0xCC) {
                const long body = std::min(length - 2, (long)sizeof sof);
                if (body < 5 || fread(sof, 1, (size_t)body, f) != (size_t)body) break;
                out->height = tex_u16be(sof + 1);
                out->width = tex_u16be(sof + 3);
                out->leastBytes = tex_jpegLeastBytes(marker, sof, body);
                found = 1;
            }
            if (marker == 0xD9 || marker == 0xDA || length < 2) break;
            at += 2 + length;
        }
        out->whole = tex_jpegWhole(f);
    } else if (got >= 24 && memcmp(h, "\x89PNG\r\n\x1a\n", 8) == 0 && memcmp(h + 12, "IHDR", 4) == 0) {
        out->width = tex_u31be(h + 16);
        out->height = tex_u31be(h + 20);
        out->whole = tex_pngWhole(f, fileSize);
        found = 1;
    } else if (got >= 18 && kind == TEX_KIND_TGA) {
        out->width = tex_u16le(h + 12);
        out->height = tex_u16le(h + 14);
        int pixelBytes = (h[16] + 7) / 8;
        long offset = TGA_HEADER_SIZE + h[0] + (h[1] ? (long)tex_u16le(h + 5) * ((h[7] + 7) / 8) : 0);
        if (h[2] >= 9 && h[2] <= 11)
            out->whole = tex_tgaRunsWhole(f, offset, out->width * out->height, pixelBytes);
        else needed = offset + (double)out->width * out->height * pixelBytes;
        found = 1;
    }
    if (needed > (double)fileSize) out->whole = false;
    return found;
}

// The largest texture side the GL takes; 0 without a GL context (nothing to compare with).
static int tex_limit() {
    GLint limit = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &limit);
    return limit;
}

int tex_load_from_file(const char *path, int kind) {
    watch_file(path);
    int id = tex_issue();
    Texture *t = tex_array[id];
    const char *problem = nullptr;
    FILE *f = file_openRegular(path, &problem);
    if (!f) dkernel_error("Error loading texture %s: %s\n", path, problem);
    fseek(f, 0, SEEK_END);
    long fileSize = ftell(f);
    rewind(f);
    // a few header bytes can declare a picture of gigabytes: refuse it before decoding
    TexHeader header = {0, 0, true, 0.0, -1};
    int limit = tex_limit();
    int declared = tex_inspect(f, fileSize, kind, &header);
    if (limit > 0 && declared && (header.width > limit || header.height > limit)) {
        fclose(f);
        dkernel_error("Error loading texture %s: %ldx%ld pixels, larger than the GL texture limit (%d)\n",
                      path, header.width, header.height, limit);
    }
    if (!header.whole) {
        fclose(f);
        dkernel_error("Error loading texture %s: the file ends before its pixels do (%ld bytes)\n", path,
                      fileSize);
    }
    if (header.leastBytes > (double)fileSize) {
        fclose(f);
        dkernel_error("Error loading texture %s: %ldx%ld pixels cannot be coded in a file of %ld bytes\n", path,
                      header.width, header.height, fileSize);
    }
    // the decoder takes a bit count of none and draws a picture out of nothing
    const long bits = header.bmpBits;
    if (bits >= 0 && bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) {
        fclose(f);
        dkernel_error("Error loading texture %s: %ld bits a pixel (a BMP has 1, 4, 8, 16, 24 or 32)\n", path,
                      bits);
    }
    rewind(f);
    SDL_RWops *rw = SDL_RWFromFP(f, 1);
    // the name decides only for Targa, which has no signature: a JPEG or BMP under a .tga name
    // is still recognised by its content
    const char *dot = strrchr(path, '.');
    SDL_Surface *image = IMG_LoadTyped_RW(rw, 0, (char *)(dot ? dot + 1 : ""));
    if (!image) {
        char reason[256];
        snprintf(reason, sizeof reason, "%s", SDL_GetError());
        SDL_RWseek(rw, 0, RW_SEEK_SET);
        image = IMG_Load_RW(rw, 0);
        if (!image) SDL_SetError("%s", reason);
    }
    SDL_RWclose(rw);
    if (!image) dkernel_error("Error loading texture %s: %s\n", path, SDL_GetError());
    if (kind < TEX_KIND_BMP || kind > TEX_KIND_PNG) {
        SDL_FreeSurface(image);
        dkernel_error("Error loading texture %s: %s\n", path, "No format specified in code");
    }
    if (image->w <= 0 || image->h <= 0) {
        int w = image->w, h = image->h;
        SDL_FreeSurface(image);
        dkernel_error("Error loading texture %s: empty picture (%dx%d)\n", path, w, h);
    }
    if (limit > 0 && (image->w > limit || image->h > limit)) {
        int w = image->w, h = image->h;
        SDL_FreeSurface(image);
        dkernel_error("Error loading texture %s: %dx%d pixels, larger than the GL texture limit (%d)\n",
                      path, w, h, limit);
    }
    // the channel order comes from what the decoder delivered, not from the file name
    GLenum format = tex_surfaceFormat(image);
    if (!format) {
        image = tex_convert(image);
        format = tex_surfaceFormat(image);
    }
    t->image = image;
    t->width = image->w;
    t->height = image->h;
    t->pixels = (unsigned char *)image->pixels;
    t->components = image->format->BytesPerPixel;
    t->format = format;
    return id;
}

int tex_load(const char *path) {
    int kind;
    if (strstr(path, ".bmp") || strstr(path, ".BMP")) kind = TEX_KIND_BMP;
    else if (strstr(path, ".jpg") || strstr(path, ".JPG")) kind = TEX_KIND_JPEG;
    else if (strstr(path, ".tga") || strstr(path, ".TGA")) kind = TEX_KIND_TGA;
    else if (strstr(path, ".png") || strstr(path, ".PNG")) kind = TEX_KIND_PNG;
    else dkernel_error("Texture: error loading '%s': not a .bmp, .jpg, .png or .tga picture\n", path);
    return tex_load_from_file(path, kind);
}

// ---------------------------------------------------------------------------------------------
// GL side
// ---------------------------------------------------------------------------------------------

void tex_properties(int id, int flags) {
    Texture *t = tex_array[id];
    t->filter = (flags & TEX_LINEAR) ? GL_LINEAR : GL_LINEAR_MIPMAP_NEAREST;
    t->wrap = (flags & TEX_EDGE) ? GL_CLAMP_TO_EDGE : (flags & TEX_CLAMP) ? GL_CLAMP : GL_REPEAT;
    t->envMode = (flags & TEX_MODULATE) ? GL_MODULATE : GL_REPLACE;
}

int tex_picture(const char *path, int flags) {
    int id = tex_load(path);
    tex_properties(id, flags);
    tex_upload(id);
    return id;
}

int tex_target(int flags) {
    // zeroed and uploaded at once: what a section copies the frame into
    int id = tex_new(glDriver.rttWidth, glDriver.rttHeight, GL_RGB, 3);
    tex_properties(id, flags);
    tex_upload(id);
    return id;
}

void tex_upload(int id) {
    Texture *t = tex_array[id];
    if (t->glName != -1) return;
    GLuint name;
    glGenTextures(1, &name);
    t->glName = (int)name;
    glBindTexture(GL_TEXTURE_2D, name);
    tex_current = t->glName;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, t->wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, t->wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, t->filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // decoded rows are padded to 4 bytes; tex_new buffers are tightly packed
    glPixelStorei(GL_UNPACK_ALIGNMENT, t->image ? 4 : 1);
    if (t->filter == GL_LINEAR_MIPMAP_NEAREST)
        gluBuild2DMipmaps(GL_TEXTURE_2D, t->components, t->width, t->height, t->format,
                          GL_UNSIGNED_BYTE, t->pixels);
    else
        glTexImage2D(GL_TEXTURE_2D, 0, t->components, t->width, t->height, 0, t->format,
                     GL_UNSIGNED_BYTE, t->pixels);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    if (t->image) {
        SDL_FreeSurface(t->image);
        t->image = nullptr;
        t->pixels = nullptr;
    }
}

void tex_bind(int id) {
    Texture *t = tex_array[id];
    if (t->glName != tex_current) {
        glBindTexture(GL_TEXTURE_2D, t->glName);
        tex_current = t->glName;
    }
    if ((int)t->envMode != env_mode) {
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, t->envMode);
        env_mode = t->envMode;
    }
}

void tex_bindUnit(int unit, int id) {
    glActiveTexture(GL_TEXTURE0 + unit);
    if (unit == 0 && id >= 0) {
        tex_bind(id);
        return;
    }
    const int name = id >= 0 ? tex_array[id]->glName : 0;
    glBindTexture(GL_TEXTURE_2D, name);
    if (unit == 0) tex_current = name;
}

void tex_reset_bind() {
    tex_current = -1;
    env_mode = -1;
}

TexLayout tex_layout(int id) {
    const Texture *t = tex_array[id];
    TexLayout l;
    l.pixels = t->pixels;
    l.width = t->width;
    l.height = t->height;
    l.bytesPerPixel = t->components;
    // tex_new buffers are tightly packed; a decoded picture has the decoder's row pitch
    l.pitch = t->image ? (size_t)t->image->pitch : (size_t)t->width * t->components;
    l.red = (t->format == GL_BGR || t->format == GL_BGRA) ? 2 : 0;
    l.blue = 2 - l.red;
    return l;
}

void tex_free(int id) {
    if (id < 0 || id >= tex_number || !tex_array[id]) return;
    Texture *t = tex_array[id];
    if (t->image) SDL_FreeSurface(t->image);
    else free(t->pixels);
    free(t);
    tex_array[id] = nullptr;
}
