// Section type `meditation`: a sphere-mapped sculpture in a fivefold swirling sky, with halos,
// rings and 500 glowing points.
#include "scenes/meditation.h"

#include <GL/gl.h>
#include <math.h>
#include <stdlib.h>

#include "gfx/gldriver.h"
#include "gfx/texture.h"
#include "kernel/arena.h"
#include "kernel/dkernel.h"
#include "kernel/error.h"
#include "kernel/sections.h"
#include "scenes/halo.h"
#include "toolkit/camera.h"
#include "toolkit/freecam.h"
#include "toolkit/model.h"
#include "toolkit/particles.h"
#include "toolkit/random.h"
#include "toolkit/rect.h"
#include "toolkit/skybox.h"
#include "toolkit/spline.h"

#define MEDITATION_POINTS 500

// Made once for the type, shared by every meditation section (the camera too).
static Scene3ds *meditation;
static Skybox *skybox;
static int tex_halo, tex_meditation, tex_circle;   // tinted and faded by the current colour
static Rect3d rect3d_halo;          // 3 x 3 in the plane z = 0
static Rect3d rect3d_circle;        // 2 x 2
static Camera *cam;
ParticleSystem *meditation_particles;   // placed once from the demo's sequence, never moved
static float red, green, blue, alpha;   // the colour computed last
static int skyInOnePass;            // one picture on the box and a texture unit for every turn

#define SKY_TURNS 5
static void meditation_skySides(const Skybox *box);

// The rings round the sculpture: degrees per second, offset, axis; accumulating as well.
static const float ringTurn[3][5] = {
    {25.0f, 10.0f, 1.0f, 1.0f, 1.0f},
    {35.0f, 20.0f, -0.75f, 0.5f, 2.0f},
    {75.0f, 50.0f, -2.0f, 0.5f, 0.75f},
};

// One coordinate from two draws: a magnitude below 100, and a sign from sin(+-1).
static float meditation_scatter() {
    uint32_t a = myRand();
    uint32_t b = myRand();
    return (float)((a % 1000) * 0.1 * sin(b % 2 ? -1.0 : 1.0));
}

void preload_meditation() {
    meditation = model_load("data/meditation/models/", "meditation.3d");
    skybox = skybox_make("data/meditation/textures/cloudskybox.jpg", SKYBOX_JPEG, 0);
    skybox_upload(skybox);
    GLint units = 0;
    glGetIntegerv(GL_MAX_TEXTURE_UNITS, &units);
    skyInOnePass = !skybox->separateTextures && units >= SKY_TURNS;
    meditation_skySides(skybox);

    tex_halo = tex_load("data/meditation/textures/electronicflareblack.jpg");
    tex_properties(tex_halo, TEX_MODULATE);
    tex_upload(tex_halo);
    tex_meditation = tex_load("data/meditation/textures/fractalreflections2.jpg");
    tex_properties(tex_meditation, TEX_MODULATE);
    tex_upload(tex_meditation);
    tex_circle = tex_load("data/meditation/textures/circle.jpg");
    tex_properties(tex_circle, TEX_MODULATE);
    tex_upload(tex_circle);

    cam = camera_init(1);
    camera_fov_aspect(cam, 60.0f, glDriver.aspect);
    camera_roll(cam, 0.0f);
    cam->farPlane = 100.0f;
    cam->nearPlane = 0.001f;
    camera_locate(cam, 0.0f, 0.0f, 2.0f);
    camera_angle(cam, 0.0f, 0.0f, 0.0f);
    camera_target(cam, 0.0f, 0.0f, 0.0f);

    ParticleSystem *p = meditation_particles = particlesystem_init(MEDITATION_POINTS, 1.0f);
    p->textures = (int *)arena_malloc(sizeof(int));
    // a load of its own in replace mode: the billboards show the picture whatever their colour
    p->textures[0] = tex_load("data/meditation/textures/electronicflareblack.jpg");
    p->textureCount = 1;
    for (int i = 0; i < p->count; i++) {
        p->particles[i].active = 1;
        float x = meditation_scatter();
        float y = meditation_scatter();
        float z = meditation_scatter();
        particle_position(p, i, x, y, z);
        particle_speed(p, i, 0.0f, 0.0f, 0.0f);
        particle_acceleration(p, i, 0.0f, 0.0f, 0.0f);
        p->particles[i].textureSlot = 0;
    }
    particlesystem_load(p);

    rect3d_init(&rect3d_halo, tex_halo, 3.0f, 3.0f);
    rect3d_init(&rect3d_circle, tex_circle, 2.0f, 2.0f);
}

void load_meditation() {
    // the camera has no other source than the spline
    if (mySection->splineCount < 1) dkernel_error("Script: one spline is needed in meditation section");
}

void init_meditation() {}
void end_meditation() {}

// An affine placement kept on the CPU: three columns of turn and the origin, in GL's order.
struct Placement {
    float axes[3][3];
    float origin[3];
};

// p = p * (a turn of `degrees` about the axis), as glRotatef multiplies the current matrix.
static void meditation_turn(Placement *p, float degrees, float x, float y, float z) {
    if (degrees == 0.0f) return;
    const float n = sqrtf(x * x + y * y + z * z);
    x /= n;
    y /= n;
    z /= n;
    const float a = degrees * (float)(M_PI / 180.0), c = cosf(a), s = sinf(a), d = 1.0f - c;
    // columns of the turn
    const float r[3][3] = {{x * x * d + c, y * x * d + z * s, x * z * d - y * s},
                           {x * y * d - z * s, y * y * d + c, y * z * d + x * s},
                           {x * z * d + y * s, y * z * d - x * s, z * z * d + c}};
    float out[3][3];
    for (int col = 0; col < 3; col++)
        for (int row = 0; row < 3; row++)
            out[col][row] = p->axes[0][row] * r[col][0] + p->axes[1][row] * r[col][1] + p->axes[2][row] * r[col][2];
    for (int col = 0; col < 3; col++)
        for (int row = 0; row < 3; row++) p->axes[col][row] = out[col][row];
}

// The six halos about p's origin, turned by the clock c, each turn on top of the last, sent
// as corners inside an open glBegin(GL_QUADS): no matrix change, so thousands make one batch.
static void meditation_halos(Placement p, float c) {
    const Rect3d &q = rect3d_halo;
    for (const float *turn : haloTurn) {
        meditation_turn(&p, turn[0] * c, turn[1], turn[2], turn[3]);
        for (int k = 0; k < 4; k++) {
            const float *v = q.vertices[k];
            float corner[3];
            for (int row = 0; row < 3; row++)
                corner[row] = p.origin[row] + p.axes[0][row] * v[0] + p.axes[1][row] * v[1] + p.axes[2][row] * v[2];
            glTexCoord2fv(q.texCoords[k]);
            glVertex3fv(corner);
        }
    }
}

// A colour channel: base + amplitude * sin(speed * t + a hundredth of a draw's last two digits).
static float meditation_flicker(double base, double amplitude, double speed, float t) {
    return (float)(base + amplitude * sin(speed * t + 0.01 * (myRand() % 100)));
}

// Screen pieces of the sky pass: convex polygons in normalised device coordinates, each seeing
// one side of the box in every turned sky.
#define SKY_PIECES 1024
#define SKY_CORNERS 24
struct SkyPiece {
    int count;
    int side[SKY_TURNS];            // side seen in each turned sky: axis * 2 + (1 if facing -axis)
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
static SkySide skySides[6];

// From the box's corner and side tables: its first corner and the two edges leaving it.
static void meditation_skySides(const Skybox *box) {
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
static void meditation_turnMatrix(float m[3][3], float degrees, float x, float y, float z) {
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
static void meditation_cross(const float *l, const float *m, float *at) {
    const float d = l[0] * m[1] - m[0] * l[1];
    at[0] = (l[1] * m[2] - m[1] * l[2]) / d;
    at[1] = (l[2] * m[0] - m[2] * l[0]) / d;
}

// The part of `in` where line . (x, y, 1) <= 0, into `out`; false when nothing is left, or
// when it would not fit (and *full set).
static bool meditation_clip(const SkyPiece &in, SkyPiece *out, const float *line, bool *full) {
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
            meditation_cross(in.edge[i], line, at);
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

// The five turned skies in one pass over the viewport. Sky k is the box drawn under the
// projection turned by 26 k + t degrees, so a pixel whose eye ray is d looks along
// g = turn to the box^-1 * view^-1 * turn_k^-1 * d in the box's frame, from the eye, which
// may sit off the box's centre (the view can still be last frame's while the box follows the
// camera). The viewport is cut where any sky crosses from one side of the box to another; on
// each piece the point met on the side, times a factor w linear in d, is linear in d, so the
// picture's coordinates go to GL with q = w and are divided per pixel, as on the box itself.
// Texture units keep the running mean of the five, added once: the five fifths added one by
// one. The pieces lie at the box's nearest distance and write no depth. False, with nothing
// drawn, when the cut makes more pieces than are kept.
static bool meditation_skies(float t, const Camera *cam) {
    float projection[16], view[16];
    glGetFloatv(GL_PROJECTION_MATRIX, projection);
    glGetFloatv(GL_MODELVIEW_MATRIX, view);
    // eye ray of a point (x, y) of the viewport: (x * sx, y * sy, -1)
    const float sx = 1.0f / projection[0], sy = 1.0f / projection[5];

    // from eye space to the box's frame (box z up: x, -z, y of the world), per sky
    float look[SKY_TURNS][3][3];
    float eye[3];
    for (int row = 0; row < 3; row++)
        eye[row] = -(view[row * 4] * view[12] + view[row * 4 + 1] * view[13] + view[row * 4 + 2] * view[14]);
    const float offWorld[3] = {eye[0] - cam->location.x, eye[1] - cam->location.y, eye[2] - cam->location.z};
    const float off[3] = {offWorld[0], -offWorld[2], offWorld[1]};
    for (int k = 0; k < SKY_TURNS; k++) {
        float back[3][3], toWorld[3][3];
        meditation_turnMatrix(back, -(26.0f * k + t), 1.0f, 1.0f, 1.0f);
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
    for (int k = 0; k < SKY_TURNS; k++) {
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
                    kept = meditation_clip(*from, &cut[c % 2], line[c], &full);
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

    const GLuint picture = tex_array[skybox->sides[0].texture]->glName;
    for (int k = 0; k < SKY_TURNS; k++) {
        glActiveTexture(GL_TEXTURE0 + k);
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, picture);
        if (k == 0) {
            glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
            continue;
        }
        // previous * (1 - 1 / (k + 1)) + this * 1 / (k + 1)
        const float weight[4] = {0.0f, 0.0f, 0.0f, 1.0f / (k + 1)};
        glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, weight);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
        glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, GL_INTERPOLATE);
    }

    glBlendFunc(GL_ONE, GL_ONE);
    glEnable(GL_BLEND);
    glDepthMask(GL_FALSE);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    for (int i = 0; i < count; i++) {
        const SkyPiece &piece = pieces[i];
        glBegin(GL_POLYGON);
        for (int v = 0; v < piece.count; v++) {
            const float d[3] = {piece.at[v][0] * sx, piece.at[v][1] * sy, -1.0f};
            for (int k = 0; k < SKY_TURNS; k++) {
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
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);

    // back to unit 0 alone, holding the picture as the bind cache is told
    const float none[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    // the current coordinates too: what comes next may generate s and t only and keep q
    const SkyboxSide &last = skybox->sides[5];
    glMultiTexCoord4f(GL_TEXTURE0, last.u[3], last.v[3], 0.0f, 1.0f);
    for (int k = SKY_TURNS - 1; k > 0; k--) {
        glMultiTexCoord4f(GL_TEXTURE0 + k, 0.0f, 0.0f, 0.0f, 1.0f);
        glActiveTexture(GL_TEXTURE0 + k);
        glBindTexture(GL_TEXTURE_2D, 0);
        glDisable(GL_TEXTURE_2D);
        glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, GL_MODULATE);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, none);
    }
    glActiveTexture(GL_TEXTURE0);
    tex_current = (int)picture;
    env_mode = GL_REPLACE;
    return true;
}

void render_meditation() {
    const Section *s = mySection;
    const float t = demoSystem.demoTime;

    // the camera as the previous frame left it
    camera_fov_aspect(cam, 60.0f, glDriver.aspect);
    camera_glprojection(cam);
    camera_glmatrix(cam);
    interactive_mov(cam, demoSystem.cameraStep);

    float value[9];
    spline_read(s->splines[0], s->runTime, value, 9);
    camera_locate(cam, value[0], value[1], value[2]);
    camera_angle(cam, value[3], value[4], value[5]);
    camera_target(cam, value[6], value[7], value[8]);

    // five faint skies, each turned in the projection so it swirls in eye space; replace mode, so
    // only the alpha of the colour counts
    if (!skyInOnePass || !meditation_skies(t, cam)) {
        glBlendFunc(GL_SRC_ALPHA, GL_ONE);
        glEnable(GL_BLEND);
        glColor4f(0.0f, 0.0f, 0.2f, 0.2f);
        for (int k = 0; k < SKY_TURNS; k++) {
            glMatrixMode(GL_PROJECTION);
            glPushMatrix();
            glRotatef(26.0f * k + t, 1.0f, 1.0f, 1.0f);
            skybox_render(skybox, cam);
            glMatrixMode(GL_PROJECTION);
            glPopMatrix();
        }
        glDisable(GL_BLEND);
    }
    camera_glprojection(cam);
    camera_glmatrix(cam);
    AxisDrawing();

    red = (float)(0.6 + 0.01 * sin(10.0 * t));
    green = meditation_flicker(0.6, 0.01, 30.0, t);
    blue = meditation_flicker(0.8, 0.2, 200.0, t);
    glColor4f(red, green, blue, 1.0f);

    glEnable(GL_DEPTH_TEST);
    glPushMatrix();
    glRotatef(90.0f, 1.0f, 0.0f, 0.0f);
    glRotatef(180.0f, 0.0f, 0.0f, 1.0f);
    tex_bind(tex_meditation);
    glScalef(0.6f, 0.6f, 0.6f);
    render_env3ds(meditation);
    glPopMatrix();

    // the central glow and the rings show through the sculpture
    glColor4f(0.2f, 0.2f, 0.4f, 0.7f);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    const Placement centre = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {0, 0, 0}};
    tex_bind(rect3d_halo.texture);
    glBegin(GL_QUADS);
    meditation_halos(centre, t);
    glEnd();
    glPushMatrix();
    for (const float *turn : ringTurn) {
        glRotatef(turn[0] * t + turn[1], turn[2], turn[3], turn[4]);
        rect3d_render(&rect3d_circle);
    }
    glPopMatrix();

    camera_glprojection(cam);
    camera_glmatrix(cam);
    glEnable(GL_DEPTH_TEST);

    // every point: turned about the centre by its own clock, moved out to its place, and its
    // halos tumbling by the same clock; they test and write depth among themselves
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    tex_bind(rect3d_halo.texture);
    glBegin(GL_QUADS);
    const ParticleSystem *p = meditation_particles;
    for (int i = 0; i < p->count; i++) {
        const float c = 0.01f * i * t;
        red = (float)(0.8 + 0.1 * sin(10.0 * t));
        green = meditation_flicker(0.8, 0.1, 30.0, t);
        blue = meditation_flicker(0.8, 0.2, 20.0, t);
        alpha = meditation_flicker(0.2, 0.1, 800.0, t);
        glColor4f(red, green, blue, alpha);
        Placement place = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {0, 0, 0}};
        meditation_turn(&place, -c, 1.0f, -0.5f, 0.75f);
        const Vector &at = p->particles[i].position;
        for (int row = 0; row < 3; row++)
            place.origin[row] = place.axes[0][row] * at.x + place.axes[1][row] * at.y + place.axes[2][row] * at.z;
        meditation_halos(place, c);
    }
    glEnd();

    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE);
    glPushMatrix();
    glRotatef(10.0f * t, 0.0f, 1.0f, 0.0f);
    particle_render(meditation_particles);
    glPopMatrix();
    glDisable(GL_BLEND);
}
