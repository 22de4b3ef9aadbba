// Float pictures, their JPEG (libjpeg) and Targa (the engine's writer) files, and the value
// noise the procedural pictures are made of.
#include "assets.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>

#include <jpeglib.h>

#include "gfx/tga.h"

Picture pic_new(int width, int height) {
    Picture pic;
    pic.width = width;
    pic.height = height;
    pic.rgb.assign((size_t)width * height * 3, 0.0f);
    return pic;
}

// Points at the pixel's three floats inside pic.rgb, row by row from the top. There is no bounds
// check, so callers keep x and y inside the picture, and resizing rgb invalidates the pointer.
float *pic_at(Picture &pic, int x, int y) {
    return &pic.rgb[((size_t)y * pic.width + x) * 3];
}

// Pixels outside the picture are dropped, so a star's neighbours may fall past an edge. Sums may
// exceed 1; pic_byte limits them on saving.
void pic_add(Picture &pic, int x, int y, float r, float g, float b) {
    if (x < 0 || y < 0 || x >= pic.width || y >= pic.height) return;
    float *p = pic_at(pic, x, y);
    p[0] += r;
    p[1] += g;
    p[2] += b;
}

static unsigned char pic_byte(float v) {
    // Written as a negation so that NaN, which fails every comparison, also becomes 0 and never
    // reaches lrintf.
    if (!(v > 0.0f)) return 0;
    if (v >= 1.0f) return 255;
    return (unsigned char)lrintf(v * 255.0f);
}

void pic_saveJpeg(const Picture &pic, const std::string &path, int quality) {
    files_makeDirs(path);
    FILE *f = fopen(path.c_str(), "wb");
    if (!f) {
        fprintf(stderr, "zelbar_assets: cannot write %s\n", path.c_str());
        exit(1);
    }
    jpeg_compress_struct cinfo;
    jpeg_error_mgr jerr;
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, f);
    cinfo.image_width = pic.width;
    cinfo.image_height = pic.height;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    // Needs in_color_space set first, and overwrites the quality and sampling settings, so those
    // must come after it.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    // Full-resolution chroma: the flares and glyph-like edges keep their colours.
    for (int i = 0; i < cinfo.num_components; i++) {
        cinfo.comp_info[i].h_samp_factor = 1;
        cinfo.comp_info[i].v_samp_factor = 1;
    }
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<unsigned char> row((size_t)pic.width * 3);
    // jpeg_write_scanlines advances next_scanline, which is what ends this loop.
    while (cinfo.next_scanline < cinfo.image_height) {
        const float *src = &pic.rgb[(size_t)cinfo.next_scanline * pic.width * 3];
        for (size_t i = 0; i < row.size(); i++) row[i] = pic_byte(src[i]);
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    fclose(f);
}

void pic_saveTga(const Picture &pic, const std::string &path) {
    files_makeDirs(path);
    std::vector<unsigned char> bytes((size_t)pic.width * pic.height * 3);
    for (int y = 0; y < pic.height; y++) {
        // Rows are handed over bottom first: with height 4, y = 0 reads picture row 3.
        const float *src = &pic.rgb[(size_t)(pic.height - 1 - y) * pic.width * 3];
        unsigned char *dst = &bytes[(size_t)y * pic.width * 3];
        for (int i = 0; i < pic.width * 3; i++) dst[i] = pic_byte(src[i]);
    }
    // run-length coded: the font is mostly black
    tga_save(path.c_str(), bytes.data(), pic.width, pic.height, 1);
}

static float noise_hash(int x, int y, unsigned seed) {
    // Unsigned arithmetic wraps, so negative lattice coordinates hash as well as positive ones.
    unsigned h = (unsigned)x * 374761393u + (unsigned)y * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    h ^= h >> 16;
    // 24 bits fit a float exactly, and the result runs from 0 to 1 inclusive.
    return (h & 0xffffff) / 16777215.0f;
}

// e0 and e1 must differ, as their difference is the divisor. For 0, 1 and x = 0.25 the result is
// 0.0625 * 2.5 = 0.15625.
float smoothstep(float e0, float e1, float x) {
    float t = (x - e0) / (e1 - e0);
    if (t < 0.0f) t = 0.0f;
    if (t > 1.0f) t = 1.0f;
    return t * t * (3.0f - 2.0f * t);
}

float noise_value(float x, float y, int period, unsigned seed) {
    // floorf, not a bare cast, keeps cells even below zero: -0.3 gives cell -1 and fraction 0.7.
    int ix = (int)floorf(x), iy = (int)floorf(y);
    float fx = x - ix, fy = y - iy;
    int x0 = ix, x1 = ix + 1, y0 = iy, y1 = iy + 1;
    if (period > 0) {
        // % keeps the sign of a negative operand, hence the second step: with period 4, -1 becomes
        // 3, and 4 becomes 0.
        x0 = ((x0 % period) + period) % period;
        x1 = ((x1 % period) + period) % period;
        y0 = ((y0 % period) + period) % period;
        y1 = ((y1 % period) + period) % period;
    }
    float sx = fx * fx * (3.0f - 2.0f * fx), sy = fy * fy * (3.0f - 2.0f * fy);
    float a = noise_hash(x0, y0, seed), b = noise_hash(x1, y0, seed);
    float c = noise_hash(x0, y1, seed), d = noise_hash(x1, y1, seed);
    return (a + (b - a) * sx) * (1.0f - sy) + (c + (d - c) * sx) * sy;
}

// Octaves double the frequency (and the period, so a periodic sum stays periodic).
float noise_fbm(float x, float y, int octaves, int period, unsigned seed) {
    float sum = 0.0f, amplitude = 0.5f, total = 0.0f;
    for (int i = 0; i < octaves; i++) {
        // A seed per octave keeps the layers from repeating one another's lattice values.
        sum += amplitude * noise_value(x, y, period, seed + i * 101u);
        total += amplitude;
        x *= 2.0f;
        y *= 2.0f;
        if (period > 0) period *= 2;
        amplitude *= 0.5f;
    }
    // Dividing by the summed weights (0.875 for three octaves) keeps the result in 0..1; octaves
    // must be at least 1.
    return sum / total;
}
