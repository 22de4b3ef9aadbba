// Bitmap font: a 16x16 grid of glyph cells in one picture, drawn one quad per character in
// window pixels (origin top-left), additively blended.
#pragma once

struct Font {
    const char *fileName;
    const char *charOrder;  // character of each cell, cell 0 first
    int texture;
    int cols;
    int rows;
    float x;                // left edge of the first character
    float y;                // top edge of the first line
    float size;             // drawn character size in window pixels
    float spacing;          // advance as a multiple of size
    float red, green, blue, alpha;
};

extern Font debugFont;
extern const char strDebugFont[];

void text_load_font(Font *font, const char *order, int cols, int rows, const char *path);
void glPrintf(Font font, const char *format, ...) __attribute__((format(printf, 2, 3)));
void glDrawChar(Font font, char ch);
void ViewOrtho();           // push both matrices, window-pixel projection (y down)
void ViewPerspective();     // pop them; leaves GL_PROJECTION current
