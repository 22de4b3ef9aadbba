// Glyphs from the DejaVu fonts through FreeType: the debug font's glyph grid in the engine's
// character order, and text drawn into pictures (titles, captions).
#include "assets.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "gfx/font.h"

static FT_Library library;

static std::string text_fontPath(const char *file) {
    std::string path = std::string("/usr/share/fonts/truetype/dejavu/") + file;
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
        fprintf(stderr, "zelbar_assets: %s not found (package fonts-dejavu-core)\n",
                path.c_str());
        exit(1);
    }
    return path;
}

static FT_Face text_open(const char *file, int pixelWidth, int pixelHeight) {
    if (!library && FT_Init_FreeType(&library)) {
        fprintf(stderr, "zelbar_assets: FreeType cannot start\n");
        exit(1);
    }
    FT_Face face;
    if (FT_New_Face(library, text_fontPath(file).c_str(), 0, &face)) {
        fprintf(stderr, "zelbar_assets: FreeType cannot read %s\n", file);
        exit(1);
    }
    FT_Set_Pixel_Sizes(face, pixelWidth, pixelHeight);
    return face;
}

// Adds the glyph's coverage times color with its pen at (penX, baseline), clipped to the
// rectangle [x0, x1) x [y0, y1).
static void text_blit(Picture &pic, FT_Face face, unsigned long code, int penX, int baseline,
                      const float color[3], int x0, int y0, int x1, int y1) {
    if (FT_Load_Char(face, code, FT_LOAD_RENDER)) return;
    FT_GlyphSlot g = face->glyph;
    for (unsigned row = 0; row < g->bitmap.rows; row++) {
        int y = baseline - g->bitmap_top + (int)row;
        if (y < y0 || y >= y1) continue;
        for (unsigned col = 0; col < g->bitmap.width; col++) {
            int x = penX + g->bitmap_left + (int)col;
            if (x < x0 || x >= x1) continue;
            float a = g->bitmap.buffer[row * g->bitmap.pitch + col] / 255.0f;
            pic_add(pic, x, y, a * color[0], a * color[1], a * color[2]);
        }
    }
}

// Each cell's glyph is centred on its advance and sits on a baseline three pixels above the
// cell's bottom, which leaves room for the accents of the Latin-1 capitals.
void text_writeFont(const std::string &path) {
    Picture pic = pic_new(256, 256);
    FT_Face face = text_open("DejaVuSansMono.ttf", 17, 13);
    const float white[3] = {1.0f, 1.0f, 1.0f};
    for (int cell = 0; strDebugFont[cell]; cell++) {
        unsigned long code = (unsigned char)strDebugFont[cell];
        if (code == ' ') continue;
        int x0 = (cell % 16) * 16, y0 = (cell / 16) * 16;
        if (FT_Load_Char(face, code, FT_LOAD_DEFAULT)) continue;
        int advance = (int)(face->glyph->advance.x >> 6);
        text_blit(pic, face, code, x0 + (16 - advance) / 2, y0 + 13, white, x0, y0, x0 + 16,
                  y0 + 16);
    }
    FT_Done_Face(face);
    pic_saveTga(pic, path);
}

static int text_advance(FT_Face face, const char *text) {
    int width = 0;
    for (const char *c = text; *c; c++) {
        if (!FT_Load_Char(face, (unsigned char)*c, FT_LOAD_DEFAULT))
            width += (int)(face->glyph->advance.x >> 6);
    }
    return width;
}

int text_width(const char *fontFile, int pixelSize, const char *text) {
    FT_Face face = text_open(fontFile, pixelSize, pixelSize);
    int width = text_advance(face, text);
    FT_Done_Face(face);
    return width;
}

// Draws text (Latin-1 bytes) centred on cx; xScale narrows the glyphs for pictures that are
// shown stretched.
void text_draw(Picture &pic, const char *fontFile, int pixelSize, const char *text, float cx,
               float baseline, float xScale, const float color[3]) {
    FT_Face face = text_open(fontFile, (int)lrintf(pixelSize * xScale), pixelSize);
    int pen = (int)lrintf(cx) - text_advance(face, text) / 2;
    for (const char *c = text; *c; c++) {
        text_blit(pic, face, (unsigned char)*c, pen, (int)lrintf(baseline), color, 0, 0,
                  pic.width, pic.height);
        if (!FT_Load_Char(face, (unsigned char)*c, FT_LOAD_DEFAULT))
            pen += (int)(face->glyph->advance.x >> 6);
    }
    FT_Done_Face(face);
}
