// Bitmap font: a 16x16 grid of glyph cells in one picture, drawn one quad per character in
// pixels of the viewport (origin top-left), additively blended; the player's own debug font.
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

// The player's own font picture, top row first, one character a pixel: '.' blank, '1' to 'f'
// grey levels 1/15 to 15/15 (font_builtin.cpp), drawn in strDebugFont's order.
#define FONT_BUILTIN_SIDE 256
extern const char fontBuiltin[FONT_BUILTIN_SIDE][FONT_BUILTIN_SIDE + 1];

// The picture at path; where there is none, the player's own (fileName then null).
void text_load_font(Font *font, const char *order, int cols, int rows, const char *path);
int text_builtinTexture();  // the player's own font picture as a new uploaded texture
// Leaves the GL state as it found it; a line is drawn in the viewport's pixels whatever its size.
void glPrintf(Font font, const char *format, ...) __attribute__((format(printf, 2, 3)));
void glDrawChar(Font font, char ch);
void ViewOrtho();           // push both matrices, projection in the viewport's pixels (y down)
void ViewPerspective();     // pop them; leaves GL_PROJECTION current
