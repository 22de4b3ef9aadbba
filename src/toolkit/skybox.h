// Sky box: a textured cube of half-size 10 drawn around the camera without writing depth, from
// one picture on all six sides or six pictures named after the sides (path + "rt" + extension).
#pragma once

struct Camera;

struct SkyboxSide {
    int cornerIndex[4];     // into Skybox::corners, in drawing order
    float u[4];             // texture s of each corner
    float v[4];             // texture t of each corner
    int texture;
};

struct Skybox {
    float corners[8][3];    // the box's own frame, z up
    SkyboxSide sides[6];    // rt, lf, bk, ft, up, dn
    int separateTextures;   // 0: sides[0]'s texture on all sides
};

// Picture kinds of the six-picture form (the extension of every side's file).
enum { SKYBOX_PCX = 1, SKYBOX_TGA = 2, SKYBOX_JPEG = 3 };

Skybox *skybox_make(const char *path, int kind, int separate);  // loads, does not upload; none without a path
void skybox_upload(Skybox *box);                                 // tex_upload of its textures
void skybox_render(const Skybox *box, const Camera *cam);        // around cam->location, depth writes off
// Most copies skybox_renderTurned draws in one pass (one texture unit each).
#define SKYBOX_PASS_TURNS 8
// `copies` faint copies around cam, copy k turned 26 k + time degrees about the axis in the
// projection, so it turns in the camera's eye space; replace mode, each added at colour's alpha
// (blending left off). When the copies add up to one picture (copies x alpha = 1) on a box of
// one picture, one pass over the viewport draws them all, writing no depth.
void skybox_renderTurned(const Skybox *box, const Camera *cam, int copies, float time, const float axis[3],
                         const float colour[4]);
void skybox_geometry(Skybox *box);                               // corners and sides, textures 0
void add_quad(Skybox *box, int side, int a, int b, int c, int d, int texture,
              float s0, float t0, float s1, float t1, float s2, float t2, float s3, float t3);
void add_vertex(float corners[][3], int index, float x, float y, float z);
