// Sky box: the cube's corner and side tables, its pictures (one for all sides, or one per side
// named path + "rtlfbkftupdn"[2 i..] + extension), its drawing around the camera, and faint
// turned copies of it, in one pass over the viewport where the texture units allow.
#include "toolkit/skybox.h"

#include <GL/gl.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "base/arena.h"
#include "base/error.h"
#include "gfx/glstate.h"
#include "gfx/texture.h"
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
        dkernel_error("Texture: error loading '%s': not a .bmp, .jpg, .png or .tga picture\n", name);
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
    gl_stateChange(GLS_DEPTH_WRITE, 0);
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
    gl_stateChange(0, GLS_DEPTH_WRITE);
}

// ---------------------------------------------------------------------------------------------
// Turned copies
// ---------------------------------------------------------------------------------------------

// Degrees copy k is turned at time t: its own step apart from the others, all moving with t.
static float skybox_turn(int k, float t) {
    return 26.0f * k + t;
}

// Screen pieces of the sky pass: convex polygons in normalised device coordinates, each seeing
// one side of the box in every turned sky.
#define SKY_PIECES 1024
#define SKY_CORNERS 24
struct SkyPiece {
    int count;
    int side[SKYBOX_PASS_TURNS];    // side seen in each turned sky: axis * 2 + (1 if facing -axis)
    float at[SKY_CORNERS][2];
    float edge[SKY_CORNERS][3];     // the line from each corner to the next
};
static SkyPiece skyPieces[2][SKY_PIECES];

// A side of the box by the axis it faces (+x, -x, +y, -y, +z, -z): a point p on it shows the
// picture at u[0] + (p - origin) . across1 * u[1] + (p - origin) . across3 * u[2], v alike.
struct SkySide {
    float origin[3], across1[3], across3[3];
    float u[3], v[3];
};

// From the box's corner and side tables: its first corner and the two edges leaving it.
static void skybox_passSides(const Skybox *box, SkySide skySides[6]) {
    static const int sideOf[6] = {3, 2, 1, 0, 4, 5};
    for (int f = 0; f < 6; f++) {
        const SkyboxSide *q = &box->sides[sideOf[f]];
        const float *c0 = box->corners[q->cornerIndex[0]];
        const float *c1 = box->corners[q->cornerIndex[1]];
        const float *c3 = box->corners[q->cornerIndex[3]];
        SkySide &s = skySides[f];
        float l1 = 0.0f, l3 = 0.0f;
        for (int a = 0; a < 3; a++) {
            l1 += (c1[a] - c0[a]) * (c1[a] - c0[a]);
            l3 += (c3[a] - c0[a]) * (c3[a] - c0[a]);
        }
        for (int a = 0; a < 3; a++) {
            s.origin[a] = c0[a];
            s.across1[a] = (c1[a] - c0[a]) / l1;
            s.across3[a] = (c3[a] - c0[a]) / l3;
        }
        s.u[0] = q->u[0];
        s.u[1] = q->u[1] - q->u[0];
        s.u[2] = q->u[3] - q->u[0];
        s.v[0] = q->v[0];
        s.v[1] = q->v[1] - q->v[0];
        s.v[2] = q->v[3] - q->v[0];
    }
}

// 3 x 3 turn by `degrees` about the axis, as glRotatef makes it (rows act on column vectors).
static void skybox_turnMatrix(float m[3][3], float degrees, float x, float y, float z) {
    const float n = sqrtf(x * x + y * y + z * z);
    x /= n;
    y /= n;
    z /= n;
    const float a = degrees * (float)(M_PI / 180.0), c = cosf(a), s = sinf(a), d = 1.0f - c;
    const float r[3][3] = {{x * x * d + c, x * y * d - z * s, x * z * d + y * s},
                           {y * x * d + z * s, y * y * d + c, y * z * d - x * s},
                           {x * z * d - y * s, y * z * d + x * s, z * z * d + c}};
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++) m[i][j] = r[i][j];
}

// Where two lines a x + b y + c = 0 cross: the same bits whichever comes first or is negated,
// so pieces on either side of an edge share their corners exactly and leave no gaps.
static void skybox_cross(const float *l, const float *m, float *at) {
    const float d = l[0] * m[1] - m[0] * l[1];
    at[0] = (l[1] * m[2] - m[1] * l[2]) / d;
    at[1] = (l[2] * m[0] - m[2] * l[0]) / d;
}

// The part of `in` where line . (x, y, 1) <= 0, into `out`; false when nothing is left, or
// when it would not fit (and *full set).
static bool skybox_clip(const SkyPiece &in, SkyPiece *out, const float *line, bool *full) {
    int n = 0;
    for (int i = 0; i < in.count; i++) {
        if (n > SKY_CORNERS - 2) {
            *full = true;
            return false;
        }
        const int j = (i + 1) % in.count;
        const float *p = in.at[i], *q = in.at[j];
        const float fp = line[0] * p[0] + line[1] * p[1] + line[2];
        const float fq = line[0] * q[0] + line[1] * q[1] + line[2];
        if (fp <= 0.0f) {
            out->at[n][0] = p[0];
            out->at[n][1] = p[1];
            for (int c = 0; c < 3; c++) out->edge[n][c] = in.edge[i][c];
            n++;
        }
        if ((fp < 0.0f && fq > 0.0f) || (fp > 0.0f && fq < 0.0f)) {
            float *at = out->at[n];
            skybox_cross(in.edge[i], line, at);
            // nearly parallel lines: along the segment instead
            const float slack = 1e-4f;
            if (!(at[0] >= fminf(p[0], q[0]) - slack && at[0] <= fmaxf(p[0], q[0]) + slack &&
                  at[1] >= fminf(p[1], q[1]) - slack && at[1] <= fmaxf(p[1], q[1]) + slack)) {
                const float k = fp / (fp - fq);
                at[0] = p[0] + k * (q[0] - p[0]);
                at[1] = p[1] + k * (q[1] - p[1]);
            }
            // leaving: on along the cut; entering: on along the piece's own edge
            for (int c = 0; c < 3; c++) out->edge[n][c] = fp < 0.0f ? line[c] : in.edge[i][c];
            n++;
        }
    }
    out->count = n;
    return n >= 3;
}

// The turned skies in one pass over the viewport. Sky k is the box drawn under the projection
// turned by skybox_turn(k, t) degrees about the axis, so a pixel whose eye ray is d looks along
// g = turn to the box^-1 * view^-1 * turn_k^-1 * d in the box's frame, from the eye, which
// may sit off the box's centre (the view can still be last frame's while the box follows the
// camera). The viewport is cut where any sky crosses from one side of the box to another; on
// each piece the point met on the side, times a factor w linear in d, is linear in d, so the
// picture's coordinates go to GL with q = w and are divided per pixel, as on the box itself.
// Texture units keep the running mean of the copies, added once: a share of each added one
// by one. The pieces lie at the box's nearest distance and write no depth. False, with nothing
// drawn, when the cut makes more pieces than are kept.
static bool skybox_onePass(const Skybox *box, const Camera *cam, int copies, float t, const float *axis) {
    SkySide skySides[6];
    skybox_passSides(box, skySides);
    float projection[16], view[16];
    glGetFloatv(GL_PROJECTION_MATRIX, projection);
    glGetFloatv(GL_MODELVIEW_MATRIX, view);
    // eye ray of a point (x, y) of the viewport: (x * sx, y * sy, -1)
    const float sx = 1.0f / projection[0], sy = 1.0f / projection[5];

    // from eye space to the box's frame (box z up: x, -z, y of the world), per sky
    float look[SKYBOX_PASS_TURNS][3][3];
    float eye[3];
    for (int row = 0; row < 3; row++)
        eye[row] = -(view[row * 4] * view[12] + view[row * 4 + 1] * view[13] + view[row * 4 + 2] * view[14]);
    const float offWorld[3] = {eye[0] - cam->location.x, eye[1] - cam->location.y, eye[2] - cam->location.z};
    const float off[3] = {offWorld[0], -offWorld[2], offWorld[1]};
    for (int k = 0; k < copies; k++) {
        float back[3][3], toWorld[3][3];
        skybox_turnMatrix(back, -skybox_turn(k, t), axis[0], axis[1], axis[2]);
        for (int i = 0; i < 3; i++)
            for (int j = 0; j < 3; j++)
                toWorld[i][j] = view[i * 4] * back[0][j] + view[i * 4 + 1] * back[1][j] + view[i * 4 + 2] * back[2][j];
        for (int j = 0; j < 3; j++) {
            look[k][0][j] = toWorld[0][j];
            look[k][1][j] = -toWorld[2][j];
            look[k][2][j] = toWorld[1][j];
        }
    }

    // cut the viewport by the sides each sky sees
    SkyPiece *pieces = skyPieces[0], *next = skyPieces[1];
    static const float screen[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    int count = 1;
    static const float border[4][3] = {{0, 1, 1}, {-1, 0, 1}, {0, -1, 1}, {1, 0, 1}};
    pieces[0].count = 4;
    for (int i = 0; i < 4; i++) {
        pieces[0].at[i][0] = screen[i][0];
        pieces[0].at[i][1] = screen[i][1];
        for (int c = 0; c < 3; c++) pieces[0].edge[i][c] = border[i][c];
    }
    bool full = false;
    for (int k = 0; k < copies; k++) {
        int made = 0;
        for (int side = 0; side < 6; side++) {
            const int a = side / 2;
            const float sign = side % 2 ? -1.0f : 1.0f;
            // conditions c . g <= 0: g points at the side, and meets its plane inside the side
            float cond[5][3] = {{0, 0, 0}};
            cond[0][a] = -sign;
            int m = 1;
            for (int b = 0; b < 3; b++) {
                if (b == a) continue;
                for (int e = 0; e < 2; e++) {
                    const float edge = e ? -1.0f : 1.0f;
                    cond[m][0] = cond[m][1] = cond[m][2] = 0.0f;
                    cond[m][b] = edge * (10.0f - sign * off[a]);
                    cond[m][a] = edge * sign * off[b] - 10.0f * sign;
                    m++;
                }
            }
            float line[5][3];
            for (int c = 0; c < 5; c++) {
                float w[3];
                for (int j = 0; j < 3; j++) w[j] = cond[c][0] * look[k][0][j] + cond[c][1] * look[k][1][j] + cond[c][2] * look[k][2][j];
                line[c][0] = w[0] * sx;
                line[c][1] = w[1] * sy;
                line[c][2] = -w[2];
            }
            for (int i = 0; i < count; i++) {
                SkyPiece cut[2];
                const SkyPiece *from = &pieces[i];
                bool kept = true;
                for (int c = 0; c < 5 && kept; c++) {
                    kept = skybox_clip(*from, &cut[c % 2], line[c], &full);
                    from = &cut[c % 2];
                }
                if (full) return false;
                if (!kept) continue;
                if (made == SKY_PIECES) return false;
                next[made] = *from;
                for (int j = 0; j < k; j++) next[made].side[j] = pieces[i].side[j];
                next[made++].side[k] = side;
            }
        }
        SkyPiece *swap = pieces;
        pieces = next;
        next = swap;
        count = made;
    }

    // unit 0 takes the picture in its own mode (replace); the others combine it with unit 0's
    gl_stateChange(GLS_BLEND_BITS | GLS_DEPTH_WRITE, GLS_TEXTURE | GLS_BLEND_ONE_ONE);
    tex_bind(box->sides[0].texture);
    for (int k = 1; k < copies; k++) {
        tex_bindUnit(k, box->sides[0].texture);
        glEnable(GL_TEXTURE_2D);
        // previous * (1 - 1 / (k + 1)) + this * 1 / (k + 1)
        const float weight[4] = {0.0f, 0.0f, 0.0f, 1.0f / (k + 1)};
        glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, weight);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
        glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, GL_INTERPOLATE);
    }

    glActiveTexture(GL_TEXTURE0);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    for (int i = 0; i < count; i++) {
        const SkyPiece &piece = pieces[i];
        glBegin(GL_POLYGON);
        for (int v = 0; v < piece.count; v++) {
            const float d[3] = {piece.at[v][0] * sx, piece.at[v][1] * sy, -1.0f};
            for (int k = 0; k < copies; k++) {
                float g[3];
                for (int j = 0; j < 3; j++) g[j] = look[k][j][0] * d[0] + look[k][j][1] * d[1] + look[k][j][2] * d[2];
                // the point met on the side, times the positive sign * g[a]
                const int a = piece.side[k] / 2;
                const float sign = piece.side[k] % 2 ? -1.0f : 1.0f;
                const float w = sign * g[a];
                float h[3];
                for (int j = 0; j < 3; j++) h[j] = off[j] * w + (10.0f - sign * off[a]) * g[j];
                // its place on the side's picture, times w: the divide by w is GL's, per pixel
                const SkySide &q = skySides[piece.side[k]];
                float along1 = 0.0f, along3 = 0.0f;
                for (int j = 0; j < 3; j++) {
                    along1 += (h[j] - q.origin[j] * w) * q.across1[j];
                    along3 += (h[j] - q.origin[j] * w) * q.across3[j];
                }
                glMultiTexCoord4f(GL_TEXTURE0 + k, q.u[0] * w + along1 * q.u[1] + along3 * q.u[2],
                                  q.v[0] * w + along1 * q.v[1] + along3 * q.v[2], 0.0f, w);
            }
            glVertex3f(10.0f * d[0], 10.0f * d[1], -10.0f);
        }
        glEnd();
    }
    glPopMatrix();
    gl_stateChange(GLS_BLEND_BITS, GLS_DEPTH_WRITE);

    // back to unit 0 alone
    const float none[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    // the current coordinates too: what comes next may generate s and t only and keep q
    const SkyboxSide &last = box->sides[5];
    glMultiTexCoord4f(GL_TEXTURE0, last.u[3], last.v[3], 0.0f, 1.0f);
    for (int k = copies - 1; k > 0; k--) {
        glMultiTexCoord4f(GL_TEXTURE0 + k, 0.0f, 0.0f, 0.0f, 1.0f);
        tex_bindUnit(k, -1);
        glDisable(GL_TEXTURE_2D);
        glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, GL_MODULATE);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, none);
    }
    glActiveTexture(GL_TEXTURE0);
    return true;
}

void skybox_renderTurned(const Skybox *box, const Camera *cam, int copies, float time, const float axis[3],
                         const float colour[4]) {
    // the pass adds the copies' mean: the same as each copy adding its share at alpha
    GLint units = 0;
    glGetIntegerv(GL_MAX_TEXTURE_UNITS, &units);
    const bool onePass = !box->separateTextures && copies <= units && copies <= SKYBOX_PASS_TURNS &&
                         copies * colour[3] == 1.0f;
    if (onePass && skybox_onePass(box, cam, copies, time, axis)) return;
    gl_stateChange(GLS_BLEND_BITS, GLS_BLEND_ADD);
    glColor4fv(colour);
    for (int k = 0; k < copies; k++) {
        glMatrixMode(GL_PROJECTION);
        glPushMatrix();
        glRotatef(skybox_turn(k, time), axis[0], axis[1], axis[2]);
        skybox_render(box, cam);
        glMatrixMode(GL_PROJECTION);
        glPopMatrix();
    }
    gl_stateChange(GLS_BLEND_BITS, 0);
}
