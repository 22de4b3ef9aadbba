// Textured rectangles: a Rect3d quad placed by the modelview matrix, a screen-space
// Rect2d, and the window-pixel projection helpers viewOrtho / viewPerspective.
#include "toolkit/rect.h"

#include <GL/gl.h>

#include "gfx/gldriver.h"
#include "gfx/texture.h"

// Fills quad records with corners and matching texture coordinates, then draws them in immediate
// mode. The init functions do the arithmetic and the render functions only read the record, so one
// init serves many draws. Rect3d corners are offsets around the origin, while rect2d_init stores
// window pixels meant for the projection that viewOrtho pushes and viewPerspective pops.
void rect3d_init(Rect3d *quad, int texture, float width, float height) {
    static const float corner[4][2] = {{-1, 1}, {1, 1}, {1, -1}, {-1, -1}};
    static const float tex[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    float hw = width * 0.5f, hh = height * 0.5f;
    quad->texture = texture;
    for (int i = 0; i < 4; i++) {
        quad->texCoords[i][0] = tex[i][0];
        quad->texCoords[i][1] = tex[i][1];
        quad->vertices[i][0] = corner[i][0] * hw;
        quad->vertices[i][1] = corner[i][1] * hh;
        quad->vertices[i][2] = 0.0f;
    }
}

void rect3d_render(const Rect3d *quad) {
    // Bound before glBegin, as GL rejects a texture bind between glBegin and glEnd.
    tex_bind(quad->texture);
    glBegin(GL_QUADS);
    for (int i = 0; i < 4; i++) {
        glTexCoord2fv(quad->texCoords[i]);
        glVertex3fv(quad->vertices[i]);
    }
    glEnd();
}

// The bounds mix the two sizes as the record defines them (centred only when a == b).
void rect2d_init(Rect2d *quad, int texture, int a, int b) {
    // The window size is baked into the record, so a resize needs another init.
    float w = (float)glDriver.width, h = (float)glDriver.height;
    quad->texture = texture;
    // In a 640 x 480 window, a = 256 and b = 128 give left 256, top 112, right 448, bottom 304:
    // both sides measure (a + b) / 2 = 192.
    quad->left = (w - b) * 0.5f;
    quad->top = (h - a) * 0.5f;
    quad->right = w - (w - a) * 0.5f;
    quad->bottom = h - (h - b) * 0.5f;
    const float v[4][2] = {{quad->left, quad->top}, {quad->right, quad->top},
                           {quad->right, quad->bottom}, {quad->left, quad->bottom}};
    // t is 1 along the top edge and 0 along the bottom, the reverse of rect3d_init.
    static const float tex[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
    for (int i = 0; i < 4; i++) {
        quad->vertices[i][0] = v[i][0];
        quad->vertices[i][1] = v[i][1];
        quad->texCoords[i][0] = tex[i][0];
        quad->texCoords[i][1] = tex[i][1];
    }
}

void rect2d_unitSquare(Rect2d *quad, int texture) {
    quad->texture = texture;
    quad->left = 0.0f;
    quad->top = 0.0f;
    quad->right = 1.0f;
    quad->bottom = 1.0f;
    static const float v[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    static const float tex[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
    for (int i = 0; i < 4; i++) {
        quad->vertices[i][0] = v[i][0];
        quad->vertices[i][1] = v[i][1];
        quad->texCoords[i][0] = tex[i][0];
        quad->texCoords[i][1] = tex[i][1];
    }
}

void rect2d_render(const Rect2d *quad) {
    tex_bind(quad->texture);
    glBegin(GL_QUADS);
    for (int i = 0; i < 4; i++) {
        // glVertex takes the current texture coordinate with it, so that must be set first.
        glTexCoord2fv(quad->texCoords[i]);
        glVertex2fv(quad->vertices[i]);
    }
    glEnd();
}

void viewOrtho() {
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    // Passing the height as the bottom puts y = 0 at the window's top; z = 0 vertices fall inside
    // the -1 to 1 depth range.
    glOrtho(0, glDriver.width, glDriver.height, 0, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
}

void viewPerspective() {
    // Restores whatever viewOrtho saved, so each call needs one earlier viewOrtho or the stacks
    // underflow.
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
}
