// Sky box: the cube's corner and side tables, its pictures (one for all sides, or one per side
// named path + "rtlfbkftupdn"[2 i..] + extension) and its drawing around the camera.
#include "toolkit/skybox.h"

#include <GL/gl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "gfx/texture.h"
#include "kernel/arena.h"
#include "kernel/error.h"
#include "toolkit/camera.h"

static const char sideNames[] = "rtlfbkftupdn";
static const char *const extensions[] = {".pcx", ".tga", ".jpg"};   // by kind 1, 2, 3

void add_vertex(float corners[][3], int index, float x, float y, float z) {
    corners[index][0] = x;
    corners[index][1] = y;
    corners[index][2] = z;
}

void add_quad(Skybox *box, int side, int a, int b, int c, int d, int texture,
              float s0, float t0, float s1, float t1, float s2, float t2, float s3, float t3) {
    SkyboxSide *q = &box->sides[side];
    const int index[4] = {a, b, c, d};
    const float s[4] = {s0, s1, s2, s3}, t[4] = {t0, t1, t2, t3};
    for (int i = 0; i < 4; i++) {
        q->cornerIndex[i] = index[i];
        q->u[i] = s[i];
        q->v[i] = t[i];
    }
    q->texture = texture;
}

void skybox_geometry(Skybox *box) {
    add_vertex(box->corners, 0, 10, -10, 10);
    add_vertex(box->corners, 1, 10, -10, -10);
    add_vertex(box->corners, 2, -10, -10, -10);
    add_vertex(box->corners, 3, -10, -10, 10);
    add_vertex(box->corners, 4, 10, 10, 10);
    add_vertex(box->corners, 5, 10, 10, -10);
    add_vertex(box->corners, 6, -10, 10, -10);
    add_vertex(box->corners, 7, -10, 10, 10);
    // every side shows its picture upright and unmirrored from inside the box
    static const int order[6][4] = {{2, 1, 0, 3}, {5, 6, 7, 4}, {6, 2, 3, 7},
                                    {1, 5, 4, 0}, {0, 4, 7, 3}, {2, 6, 5, 1}};
    for (int i = 0; i < 6; i++)
        add_quad(box, i, order[i][0], order[i][1], order[i][2], order[i][3], 0, 1, 1, 0, 1, 0, 0, 1, 0);
}

Skybox *skybox_make(const char *path, int kind, int separate) {
    if (!path) return nullptr;
    Skybox *box = (Skybox *)arena_calloc(1, sizeof(Skybox));
    if (!box) return nullptr;
    skybox_geometry(box);
    box->separateTextures = separate;

    if (!separate) {
        // the path names the picture itself; its extension picks the decoder, not the kind
        int id = tex_load(path);
        // the sides meet on the pictures' edge texels; the border colour would draw seams
        tex_properties(id, TEX_LINEAR | TEX_EDGE);
        for (int i = 0; i < 6; i++) box->sides[i].texture = id;
        return box;
    }

    size_t length = strlen(path);
    char *name = (char *)malloc(length + 8);
    // a kind without an extension fails like a name the texture manager does not know
    if (kind < SKYBOX_PCX || kind > SKYBOX_JPEG) {
        snprintf(name, length + 8, "%s%c%c", path, sideNames[0], sideNames[1]);
        dkernel_error("Texture: error loading '%s': not a .bmp, .jpg or .tga picture\n", name);
    }
    for (int i = 0; i < 6; i++) {
        snprintf(name, length + 8, "%s%c%c%s", path, sideNames[2 * i], sideNames[2 * i + 1],
                 extensions[kind - 1]);
        int id = tex_load(name);
        tex_properties(id, TEX_LINEAR | TEX_EDGE);
        box->sides[i].texture = id;
    }
    free(name);
    return box;
}

void skybox_upload(Skybox *box) {
    if (!box->separateTextures) {
        tex_upload(box->sides[0].texture);
        return;
    }
    for (int i = 0; i < 6; i++) tex_upload(box->sides[i].texture);
}

void skybox_render(const Skybox *box, const Camera *cam) {
    glDepthMask(GL_FALSE);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glTranslatef(cam->location.x, cam->location.y, cam->location.z);
    // the box's z-up frame into the world's y-up one: box z becomes y, box y becomes -z
    glRotatef(270.0f, 1.0f, 0.0f, 0.0f);
    if (!box->separateTextures) tex_bind(box->sides[0].texture);
    for (int i = 0; i < 6; i++) {
        const SkyboxSide *q = &box->sides[i];
        if (box->separateTextures) tex_bind(q->texture);
        glBegin(GL_QUADS);
        for (int k = 0; k < 4; k++) {
            glTexCoord2f(q->u[k], q->v[k]);
            glVertex3fv(box->corners[q->cornerIndex[k]]);
        }
        glEnd();
    }
    glPopMatrix();
    glDepthMask(GL_TRUE);
}

void skybox_free(Skybox *box) {
    if (!box->separateTextures) tex_free(box->sides[0].texture);
    else
        for (int i = 0; i < 6; i++) tex_free(box->sides[i].texture);
    arena_free(box);
}
