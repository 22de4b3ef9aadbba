// Pictures for the browser build: the emulation has no SDL_RWFromFP nor IMG_LoadTyped_RW, and its
// decoder turns every picture into RGBA. JPEG goes through libjpeg-turbo as on the desktop, the
// other formats through stb_image, into surfaces of the decoded layout (RGB or RGBA) made here.
#include "web/webgl.h"

#include <jpeglib.h>
#include <setjmp.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#undef SDL_FreeSurface

// Reads a picture from a stream's current position to its end, picks a decoder by the first bytes
// and returns a new surface, or null with the SDL error set. The streams made here keep their FILE
// in data1, which the callbacks and the loader share. Both load functions take the same path, and
// the free function uses a mark in the surface to tell these from the emulation's.
extern "C" unsigned char *stbi_load_from_memory(const unsigned char *buffer, int length, int *x, int *y,
                                                int *channels, int wanted);
extern "C" int stbi_info_from_memory(const unsigned char *buffer, int length, int *x, int *y, int *channels);
extern "C" void stbi_image_free(void *pixels);
extern "C" const char *stbi_failure_reason(void);

// Marks a surface made here (its userdata), so that freeing it does not reach the emulation.
static char webSurfaceMark;

// Follows SDL's contract: the new position on success, -1 on failure.
static long rw_seek(SDL_RWops *rw, long offset, int whence) {
    FILE *f = (FILE *)rw->hidden.unknown.data1;
    if (fseek(f, offset, whence) != 0) return -1;
    return ftell(f);
}

// Counts whole items, as fread does: with 10 bytes left and a size of 4 it returns 2.
static size_t rw_read(SDL_RWops *rw, void *ptr, size_t size, size_t count) {
    return fread(ptr, size, count, (FILE *)rw->hidden.unknown.data1);
}

static size_t rw_write(SDL_RWops *rw, const void *ptr, size_t size, size_t count) {
    return fwrite(ptr, size, count, (FILE *)rw->hidden.unknown.data1);
}

// The stream itself is always freed, so the pointer must not be used after this.
static int rw_close(SDL_RWops *rw) {
    if (rw->type) fclose((FILE *)rw->hidden.unknown.data1);
    free(rw);
    return 0;
}

extern "C" SDL_RWops *web_rwFromFP(FILE *file, int autoclose) {
    SDL_RWops *rw = (SDL_RWops *)calloc(1, sizeof(SDL_RWops));
    rw->seek = rw_seek;
    rw->read = rw_read;
    rw->write = rw_write;
    rw->close = rw_close;
    rw->hidden.unknown.data1 = file;
    rw->type = autoclose ? 1 : 0;   // the emulation's RWops have no FILE member: type says whether to close it
    return rw;
}

// Takes data1 as a FILE, so the stream must come from web_rwFromFP. The caller frees the returned
// buffer.
static unsigned char *rw_slurp(SDL_RWops *rw, long *size) {
    FILE *f = (FILE *)rw->hidden.unknown.data1;
    // A picture may start partway into the file: at position 100 of 1000 bytes, 900 are read. The
    // size is then set to what fread delivered.
    long at = ftell(f);
    fseek(f, 0, SEEK_END);
    long end = ftell(f);
    fseek(f, at, SEEK_SET);
    *size = end - at;
    // One byte is allocated even when nothing is left, so an empty input does not depend on
    // malloc(0).
    unsigned char *bytes = (unsigned char *)malloc(*size > 0 ? *size : 1);
    *size = (long)fread(bytes, 1, *size > 0 ? *size : 0, f);
    return bytes;
}

// A surface of rows padded to 4 bytes, red in the first byte.
static SDL_Surface *surface_make(int w, int h, int channels) {
    SDL_Surface *s = (SDL_Surface *)calloc(1, sizeof(SDL_Surface));
    SDL_PixelFormat *f = (SDL_PixelFormat *)calloc(1, sizeof(SDL_PixelFormat));
    f->BitsPerPixel = (Uint8)(channels * 8);
    f->BytesPerPixel = (Uint8)channels;
    f->Rmask = 0xFF;
    f->Gmask = 0xFF00;
    f->Bmask = 0xFF0000;
    // A zero mask tells users of an RGB surface that it has no alpha.
    f->Amask = channels == 4 ? 0xFF000000u : 0;
    f->Gshift = 8;
    f->Bshift = 16;
    f->Ashift = 24;
    s->format = f;
    s->w = w;
    s->h = h;
    // Rounds the row up to a multiple of 4, GL's default unpack alignment: 5 RGB pixels take 15
    // bytes, and (15 + 3) & ~3 gives 16.
    s->pitch = (w * channels + 3) & ~3;
    s->pixels = calloc((size_t)s->pitch * h, 1);
    s->userdata = &webSurfaceMark;
    s->refcount = 1;
    return s;
}

// The manager must stay the first member, because jpeg_fail casts the library's pointer to it back
// to the whole struct.
struct JpegFail {
    jpeg_error_mgr manager;
    jmp_buf back;
};

// Replaces libjpeg's default handler, which ends the process. An error_exit must not return, so it
// jumps back into decode_jpeg.
static void jpeg_fail(j_common_ptr info) {
    JpegFail *fail = (JpegFail *)info->err;
    char message[JMSG_LENGTH_MAX];
    info->err->format_message(info, message);
    SDL_SetError("JPEG loading error: %s", message);
    longjmp(fail->back, 1);
}

static void jpeg_quiet(j_common_ptr, int) {}

static SDL_Surface *decode_jpeg(const unsigned char *bytes, long size) {
    jpeg_decompress_struct info;
    JpegFail fail;
    // The pointer is set after setjmp and read after longjmp; without volatile its value would be
    // indeterminate there.
    SDL_Surface *volatile surface = nullptr;
    // This fills in the default handlers, so the two overrides must follow it.
    info.err = jpeg_std_error(&fail.manager);
    fail.manager.error_exit = jpeg_fail;
    fail.manager.emit_message = jpeg_quiet;
    if (setjmp(fail.back)) {
        jpeg_destroy_decompress(&info);
        if (surface) web_freeSurface(surface);
        return nullptr;
    }
    jpeg_create_decompress(&info);
    // The library reads straight from this buffer, so it must outlive the decoding; decode frees
    // it only afterwards.
    jpeg_mem_src(&info, bytes, (unsigned long)size);
    jpeg_read_header(&info, TRUE);
    // Set between reading the header, which chooses defaults, and starting, which fixes them.
    // Greyscale files thus also come out with three channels.
    info.out_color_space = JCS_RGB;
    info.quantize_colors = FALSE;
    jpeg_start_decompress(&info);
    surface = surface_make((int)info.output_width, (int)info.output_height, 3);
    // jpeg_read_scanlines advances output_scanline itself, and rows are placed by pitch to skip
    // the padding.
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = (JSAMPROW)surface->pixels + (size_t)info.output_scanline * surface->pitch;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return surface;
}

static SDL_Surface *decode_other(const unsigned char *bytes, long size) {
    int w, h, channels;
    if (!stbi_info_from_memory(bytes, (int)size, &w, &h, &channels)) {
        SDL_SetError("Unsupported image format");
        return nullptr;
    }
    // Grey (1) becomes RGB and grey with alpha (2) becomes RGBA. The load call reports the file's
    // own channel count, so the copy below uses wanted.
    const int wanted = (channels == 2 || channels == 4) ? 4 : 3;
    unsigned char *pixels = stbi_load_from_memory(bytes, (int)size, &w, &h, &channels, wanted);
    if (!pixels) {
        SDL_SetError("%s", stbi_failure_reason());
        return nullptr;
    }
    SDL_Surface *s = surface_make(w, h, wanted);
    // stb_image packs its rows without padding, so they are copied one by one: 15 bytes into a
    // 16-byte row for 5 RGB pixels.
    for (int y = 0; y < h; y++)
        memcpy((unsigned char *)s->pixels + (size_t)y * s->pitch, pixels + (size_t)y * w * wanted, (size_t)w * wanted);
    stbi_image_free(pixels);
    return s;
}

static SDL_Surface *decode(SDL_RWops *rw, int freesrc) {
    long size;
    unsigned char *bytes = rw_slurp(rw, &size);
    // JPEG data begins with FF D8 FF; the size test comes first so that a shorter input is not
    // indexed past its end.
    SDL_Surface *s = size >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF ? decode_jpeg(bytes, size)
                                                                                          : decode_other(bytes, size);
    free(bytes);
    // The stream is closed even when decoding failed, so the caller must not close it again.
    if (freesrc) SDL_RWclose(rw);
    return s;
}

extern "C" SDL_Surface *web_loadTyped(SDL_RWops *rw, int freesrc, const char *type) {
    (void)type;
    return decode(rw, freesrc);
}

extern "C" SDL_Surface *web_load(SDL_RWops *rw, int freesrc) {
    return decode(rw, freesrc);
}

extern "C" void web_freeSurface(SDL_Surface *surface) {
    if (!surface) return;
    // The mark's address is compared, not its content.
    if (surface->userdata != &webSurfaceMark) {
        // The macro is undone above, so this reaches the emulation rather than this function
        // again.
        SDL_FreeSurface(surface);
        return;
    }
    // Pixels and format are separate allocations reached through the surface, so they go before
    // it.
    free(surface->pixels);
    free(surface->format);
    free(surface);
}
