// Section type `meditation`: a sphere-mapped sculpture in a fivefold swirling sky, with halos,
// rings and 500 glowing points.
#include "scenes/meditation.h"

#include <GL/gl.h>
#include <math.h>
#include <stdlib.h>

#include "base/error.h"
#include "gfx/gldriver.h"
#include "gfx/glstate.h"
#include "gfx/texture.h"
#include "kernel/dkernel.h"
#include "kernel/freecam.h"
#include "kernel/sections.h"
#include "scenes/halo.h"
#include "toolkit/camera.h"
#include "toolkit/model.h"
#include "toolkit/particles.h"
#include "toolkit/random.h"
#include "toolkit/rect.h"
#include "toolkit/skybox.h"
#include "toolkit/spline.h"

#define MEDITATION_POINTS 500

// Made once for the type, shared by every meditation section.
static Scene3ds *meditation;
static Skybox *skybox;
static int tex_halo, tex_meditation, tex_circle;   // tinted and faded by the current colour
static Rect3d rect3d_halo;          // 3 x 3 in the plane z = 0
static Rect3d rect3d_circle;        // 2 x 2
ParticleSystem *meditation_particles;   // placed once from the demo's sequence, never moved

struct MeditationVars {
    Camera *camera;                 // each frame starts from the view the previous one left
};

SECTION_VARS(meditation, MeditationVars);

#define SKY_TURNS 5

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

    tex_halo = tex_picture("data/meditation/textures/electronicflareblack.jpg", TEX_MODULATE);
    tex_meditation = tex_picture("data/meditation/textures/fractalreflections2.jpg", TEX_MODULATE);
    tex_circle = tex_picture("data/meditation/textures/circle.jpg", TEX_MODULATE);

    // a load of its own in replace mode: the billboards show the picture whatever their colour
    const int flare = tex_load("data/meditation/textures/electronicflareblack.jpg");
    ParticleSystem *p = meditation_particles = particlesystem_textured(MEDITATION_POINTS, 1.0f, flare);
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
    MeditationVars *v = (MeditationVars *)mySection->vars;
    v->camera = camera_fixed(60.0f, 0.001f, 100.0f, {0.0f, 0.0f, 2.0f}, {0.0f, 0.0f, 0.0f});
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

void render_meditation() {
    const Section *s = mySection;
    Camera *cam = ((MeditationVars *)s->vars)->camera;
    const float t = demoSystem.demoTime;

    // the camera as the previous frame left it
    camera_fov_aspect(cam, 60.0f, glDriver.aspect);
    camera_glprojection(cam);
    camera_glmatrix(cam);
    interactive_mov(cam, demoSystem.cameraStep);

    camera_followSpline(cam, s->splines[0], s->runTime);

    // five faint skies, each turned in the projection so it swirls in eye space; replace mode, so
    // only the alpha of the colour counts
    static const float skyAxis[3] = {1.0f, 1.0f, 1.0f}, skyColour[4] = {0.0f, 0.0f, 0.2f, 0.2f};
    skybox_renderTurned(skybox, cam, SKY_TURNS, t, skyAxis, skyColour);
    camera_glprojection(cam);
    camera_glmatrix(cam);
    AxisDrawing();

    float red = (float)(0.6 + 0.01 * sin(10.0 * t));
    float green = meditation_flicker(0.6, 0.01, 30.0, t);
    float blue = meditation_flicker(0.8, 0.2, 200.0, t);
    glColor4f(red, green, blue, 1.0f);

    gl_state(GLS_DEFAULT);
    glPushMatrix();
    glRotatef(90.0f, 1.0f, 0.0f, 0.0f);
    glRotatef(180.0f, 0.0f, 0.0f, 1.0f);
    tex_bind(tex_meditation);
    glScalef(0.6f, 0.6f, 0.6f);
    render_env3ds(meditation);
    glPopMatrix();

    // the central glow and the rings show through the sculpture
    glColor4f(0.2f, 0.2f, 0.4f, 0.7f);
    gl_state(GLS_DEPTH_WRITE | GLS_TEXTURE | GLS_BLEND_ADD);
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

    // every point: turned about the centre by its own clock, moved out to its place, and its
    // halos tumbling by the same clock; they test and write depth among themselves
    gl_state(GLS_DEFAULT | GLS_BLEND_ADD);
    tex_bind(rect3d_halo.texture);
    glBegin(GL_QUADS);
    const ParticleSystem *p = meditation_particles;
    for (int i = 0; i < p->count; i++) {
        const float c = 0.01f * i * t;
        red = (float)(0.8 + 0.1 * sin(10.0 * t));
        green = meditation_flicker(0.8, 0.1, 30.0, t);
        blue = meditation_flicker(0.8, 0.2, 20.0, t);
        const float alpha = meditation_flicker(0.2, 0.1, 800.0, t);
        glColor4f(red, green, blue, alpha);
        Placement place = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {0, 0, 0}};
        meditation_turn(&place, -c, 1.0f, -0.5f, 0.75f);
        const Vector &at = p->particles[i].position;
        for (int row = 0; row < 3; row++)
            place.origin[row] = place.axes[0][row] * at.x + place.axes[1][row] * at.y + place.axes[2][row] * at.z;
        meditation_halos(place, c);
    }
    glEnd();

    gl_state(GLS_DEFAULT | GLS_BLEND_ONE_ONE);
    glPushMatrix();
    glRotatef(10.0f * t, 0.0f, 1.0f, 0.0f);
    particle_render(meditation_particles);
    glPopMatrix();
    gl_state(GLS_DEFAULT);
}
