// Bitmap font: glyph cells of one picture drawn as textured quads in viewport pixels, additively
// blended; the debug font's character order, the player's own font picture and the projection.
#include "gfx/font.h"

#include <GL/gl.h>
#include <errno.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>

#include "gfx/texture.h"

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

int text_builtinTexture() {
    const int side = FONT_BUILTIN_SIDE;
    int id = tex_new(side, side, GL_RGB, 3);
    Texture *t = tex_array[id];
    for (int y = 0; y < side; y++) {
        // top row first, as the texture manager holds a decoded picture
        unsigned char *row = t->pixels + (size_t)y * side * 3;
        for (int x = 0; x < side; x++) {
            char c = fontBuiltin[y][x];
            int level = c >= 'a' ? c - 'a' + 10 : c >= '1' ? c - '0' : 0;
            row[3 * x] = row[3 * x + 1] = row[3 * x + 2] = (unsigned char)(level * 17);
        }
    }
    tex_properties(id, TEX_LINEAR | TEX_CLAMP);
    tex_upload(id);
    free(t->pixels);
    t->pixels = nullptr;
    return id;
}

void text_load_font(Font *font, const char *order, int cols, int rows, const char *path) {
    // only a picture that is not there at all gives way: one that is there but cannot be read
    // is reported as every other picture is
    struct stat info;
    bool own = stat(path, &info) == 0 || errno != ENOENT;
    font->fileName = own ? path : nullptr;
    font->charOrder = order;
    if (own) {
        font->texture = tex_load(path);
        tex_properties(font->texture, TEX_LINEAR | TEX_CLAMP);
        tex_upload(font->texture);
    } else {
        font->texture = text_builtinTexture();
    }
    font->cols = cols;
    font->rows = rows;
    font->x = 0.0f;
    font->y = 0.0f;
    font->size = (float)tex_array[font->texture]->width / cols;
    font->spacing = 1.0f;
    font->red = font->green = font->blue = font->alpha = 1.0f;
}

// One unit a pixel of the viewport, whatever the window and its bars around the picture.
void ViewOrtho() {
    GLint view[4];
    glGetIntegerv(GL_VIEWPORT, view);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(0, view[2], view[3], 0, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
}

void ViewPerspective() {
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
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

    // the matrix mode, blending, depth test and colour come back as the caller had them; the
    // texture binding stays with the texture manager
    glPushAttrib(GL_COLOR_BUFFER_BIT | GL_CURRENT_BIT | GL_ENABLE_BIT | GL_TRANSFORM_BIT);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    // over the picture, whatever depth the frame left behind
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_TEXTURE_2D);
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
    ViewPerspective();
    glPopAttrib();
}
