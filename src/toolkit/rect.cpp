// Textured rectangles: a Rect3d quad placed by the modelview matrix and the unit-square
// screen-space Rect2d.
#include "toolkit/rect.h"

#include <GL/gl.h>

#include "gfx/texture.h"

// Fills caller-owned quad records with a texture id and matching corner and texture-coordinate
// arrays; rect3d_render then sends a filled Rect3d to GL as stored, so rect3d_init must run first.
void rect3d_init(Rect3d *quad, int texture, float width, float height) {
    static const float corner[4][2] = {{-1, 1}, {1, 1}, {1, -1}, {-1, -1}};
    static const float tex[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    // Half sizes centre the quad on the origin: width 4 and height 2 put the first corner at (-2,
    // 1, 0).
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
    tex_bind(quad->texture);
    glBegin(GL_QUADS);
    for (int i = 0; i < 4; i++) {
        // glVertex latches the current texture coordinate, so each pair goes coordinate first.
        glTexCoord2fv(quad->texCoords[i]);
        glVertex3fv(quad->vertices[i]);
    }
    glEnd();
}

void rect2d_unitSquare(Rect2d *quad, int texture) {
    quad->texture = texture;
    quad->left = 0.0f;
    quad->top = 0.0f;
    quad->right = 1.0f;
    quad->bottom = 1.0f;
    static const float v[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    // v runs against y, so texture row 0 lies along y = 1: corner (0, 0) takes (0, 1).
    static const float tex[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
    for (int i = 0; i < 4; i++) {
        quad->vertices[i][0] = v[i][0];
        quad->vertices[i][1] = v[i][1];
        quad->texCoords[i][0] = tex[i][0];
        quad->texCoords[i][1] = tex[i][1];
    }
}
