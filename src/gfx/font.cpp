// Bitmap font: glyph cells of one picture drawn as textured quads in window pixels, additively
// blended; the debug font's character order and the window-pixel projection.
#include "gfx/font.h"

#include <GL/gl.h>
#include <stdarg.h>
#include <stdio.h>

#include "gfx/gldriver.h"
#include "gfx/texture.h"
#include "toolkit/rect.h"

Font debugFont;

// ISO 8859-1, one byte per cell; "-" takes the place of "_". The plain letters and digits
// among the upper cells are never reached: a character is drawn from its first cell.
const char strDebugFont[] =
    " !\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^-"
    "`abcdefghijklmnopqrstuvwxyz{|}~"
    " C\xAA<\xBA+'\xBA'>\xBF\xC0\xC1\xC2" "AAAA" "\xC7\xC8\xC9" "EE" "\xCC\xCD" "II"
    "\xD1\xD2\xD3" "OOO0" "\xD9\xDA" "UU" "\xDD" "pb" "\xE0\xE1" "aaaaa" "\xE7\xE8\xE9" "ee"
    "\xEC\xED" "ii" "\xF1\xF2\xF3" "oooo" "\xF9\xFA" "uu" "\xFD" "yy ";
static_assert(sizeof strDebugFont == 167 + 1, "one byte per glyph cell");

void text_load_font(Font *font, const char *order, int cols, int rows, const char *path) {
    font->fileName = path;
    font->charOrder = order;
    font->texture = tex_load(path);
    tex_properties(font->texture, TEX_LINEAR | TEX_CLAMP);
    tex_upload(font->texture);
    font->cols = cols;
    font->rows = rows;
    font->x = 0.0f;
    font->y = 0.0f;
    font->size = (float)tex_array[font->texture]->width / cols;
    font->spacing = 1.0f;
    font->red = font->green = font->blue = font->alpha = 1.0f;
}

// The same window-pixel projection as the quads use.
void ViewOrtho() {
    viewOrtho();
}

void ViewPerspective() {
    viewPerspective();
}

void glDrawChar(Font font, char ch) {
    int i = 0;
    while (font.charOrder[i] && font.charOrder[i] != ch) i++;
    if (!font.charOrder[i]) return;
    int column = i % font.cols;
    int row = (i / font.rows) % font.rows;
    float s0 = (float)column / font.cols;
    float t0 = (float)row / font.rows;
    float ds = 1.0f / font.cols;
    float dt = 1.0f / font.rows;
    glPushMatrix();
    glTranslatef(font.x, font.y, 0.0f);
    glBegin(GL_QUADS);
    glTexCoord2f(s0, t0);
    glVertex2f(0.0f, 0.0f);
    glTexCoord2f(s0, t0 + dt);
    glVertex2f(0.0f, font.size);
    glTexCoord2f(s0 + ds, t0 + dt);
    glVertex2f(font.size, font.size);
    glTexCoord2f(s0 + ds, t0);
    glVertex2f(font.size, 0.0f);
    glEnd();
    glPopMatrix();
}

void glPrintf(Font font, const char *format, ...) {
    if (!format) return;
    char text[256];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);

    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    tex_bind(font.texture);
    ViewOrtho();
    glColor4f(font.red, font.green, font.blue, font.alpha);
    for (const char *c = text; *c; c++) {
        // with spacing 1 the advance below starts the line at x = 0, not at the font's x
        if (*c == '\n') {
            font.x = -font.size;
            font.y += font.size;
        }
        glDrawChar(font, *c);
        font.x += font.size * font.spacing;
    }
    glDisable(GL_BLEND);
    ViewPerspective();
}
