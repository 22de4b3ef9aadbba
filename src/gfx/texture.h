// Texture manager: every texture is a small integer id into tex_array; properties are set
// in memory, applied once at upload, and tex_bind skips GL calls that change nothing.
#pragma once

#include <GL/gl.h>
#include <stddef.h>

struct SDL_Surface;

#define TEX_MAX 1024

// Property flags of tex_properties (a sum of these).
enum {
    TEX_LINEAR = 1,     // GL_LINEAR without mipmaps, else mipmapped
    TEX_CLAMP = 2,      // GL_CLAMP, else GL_REPEAT
    TEX_MODULATE = 4,   // GL_MODULATE, else GL_REPLACE
    TEX_EDGE = 8        // GL_CLAMP_TO_EDGE: linear filtering never reaches the border colour
};

// Decoder kinds of tex_load_from_file.
enum { TEX_KIND_BMP = 1, TEX_KIND_JPEG = 2, TEX_KIND_TGA = 3, TEX_KIND_PNG = 4 };

struct Texture {
    int width;
    int height;
    unsigned char *pixels;  // rows of `components` bytes a pixel, first row first
    SDL_Surface *image;     // decoded picture owning pixels, until upload
    int glName;             // GL texture name, -1 before upload
    int components;         // 3 or 4; also the GL internal format
    GLenum format;          // GL_RGB, GL_RGBA, GL_BGR or GL_BGRA
    GLenum filter;          // GL_LINEAR_MIPMAP_NEAREST or GL_LINEAR
    GLenum wrap;            // GL_REPEAT, GL_CLAMP or GL_CLAMP_TO_EDGE
    GLenum envMode;         // GL_REPLACE or GL_MODULATE
    int generation;         // demo memory generation the texture belongs to
};

extern Texture *tex_array[TEX_MAX];
extern int tex_number;      // ids issued so far (the next id)
extern int tex_current;     // glName bound last, -1 = unknown
extern int env_mode;        // env mode set last, -1 = unknown

int tex_load(const char *path);                        // by extension; fatal on failure
int tex_load_from_file(const char *path, int kind);    // decode into a new id
int tex_new(int width, int height, GLenum format, int components); // empty buffer
int tex_picture(const char *path, int flags);          // tex_load, tex_properties, tex_upload
int tex_target(int flags);                             // render-target sized RGB, uploaded
void tex_properties(int id, int flags);                // filter, wrap, env mode
void tex_upload(int id);                               // create the GL texture, once
void tex_bind(int id);                                 // bind + env mode, cached
void tex_reset_bind();                                 // forget the cache
// Makes texture unit `unit` active and binds id there (-1: none); unit 0 through the cache, with
// the texture's env mode. The unit stays active: the caller goes back to unit 0.
void tex_bindUnit(int unit, int id);
void tex_free(int id);                                 // release record and buffer
void tex_releaseGeneration(int generation);            // GL textures and entries of a released demo

// Where a texture's pixels sit in its buffer, for reading a picture before upload frees it:
// decoded rows are padded to 4 bytes, and BGR pictures keep red in the third byte.
struct TexLayout {
    const unsigned char *pixels;    // first row; null once a decoded picture is uploaded
    int width;
    int height;
    int bytesPerPixel;
    size_t pitch;                   // bytes from one row to the next
    int red;                        // byte of red within a pixel (green is byte 1)
    int blue;
};

TexLayout tex_layout(int id);

// The pixel at (column, row), row 0 first, as red, green, blue.
inline void tex_pixelRGB(const TexLayout &layout, int column, int row, unsigned char rgb[3]) {
    const unsigned char *p = layout.pixels + layout.pitch * row + (size_t)layout.bytesPerPixel * column;
    rgb[0] = p[layout.red];
    rgb[1] = p[1];
    rgb[2] = p[layout.blue];
}
