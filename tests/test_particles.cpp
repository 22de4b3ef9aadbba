// Particle systems in a real GL context: the Euler step against its closed form, the life
// countdown and fade (a spent life is transparent, never a division by zero), counts from script
// numbers, billboards on real pixels: facing the viewer upright under any view, writing no
// depth, depth writes on afterwards, one texture per particle slot; and frames that allocate nothing.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "base/arena.h"
#include "gfx/texture.h"
#include "testutil.h"
#include "toolkit/camera.h"
#include "toolkit/particles.h"

static const int N = 64;    // the square viewport the tests draw into

// ---------------------------------------------------------------------------------------------
// Allocation counting: this program's malloc, calloc, realloc and new count the calls made from
// its own code (the engine is linked in) while a count runs on this thread. Calls from the GL
// driver's library are not counted: it allocates as it likes inside glBegin/glEnd.
// ---------------------------------------------------------------------------------------------

// AddressSanitizer brings its own allocator; there the count is not taken.
#if defined(__SANITIZE_ADDRESS__)
#define COUNT_ALLOCATIONS 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define COUNT_ALLOCATIONS 0
#endif
#endif
#ifndef COUNT_ALLOCATIONS
#define COUNT_ALLOCATIONS 1
#endif

static thread_local long ownAllocations = -1;  // -1: no count running

#if COUNT_ALLOCATIONS
extern "C" void *__libc_malloc(size_t size);
extern "C" void *__libc_calloc(size_t count, size_t size);
extern "C" void *__libc_realloc(void *p, size_t size);
extern "C" char __executable_start, etext;     // this program's code, from the linker

static void countFrom(const void *caller) {
    if (ownAllocations >= 0 && caller >= &__executable_start && caller < &etext) ownAllocations++;
}

extern "C" void *malloc(size_t size) {
    countFrom(__builtin_return_address(0));
    return __libc_malloc(size);
}

extern "C" void *calloc(size_t count, size_t size) {
    countFrom(__builtin_return_address(0));
    return __libc_calloc(count, size);
}

extern "C" void *realloc(void *p, size_t size) {
    countFrom(__builtin_return_address(0));
    return __libc_realloc(p, size);
}

// new never returns null: out of memory ends the test program
static void *newBlock(size_t size) {
    void *p = __libc_malloc(size ? size : 1);
    if (!p) abort();
    return p;
}

void *operator new(size_t size) {
    countFrom(__builtin_return_address(0));
    return newBlock(size);
}

void *operator new[](size_t size) {
    countFrom(__builtin_return_address(0));
    return newBlock(size);
}
#endif

static const Pixel RED = {200, 40, 10}, GREEN = {20, 190, 30}, BLUE = {10, 50, 210}, YELLOW = {220, 200, 0};
static const Pixel BLACK = {0, 0, 0};

class Particles : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static bool open = false;
        if (!open) test_openWindow(160, 120, N, N);
        open = true;
    }
    void SetUp() override {
        glViewport(0, 0, N, N);
        glClearColor(0, 0, 0, 0);
        glClearDepth(1.0);
        glDepthMask(GL_TRUE);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glEnable(GL_TEXTURE_2D);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        glDisable(GL_BLEND);
        glDisable(GL_LIGHTING);
        glColor4f(1, 1, 1, 1);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
    }
};

// A 32 x 32 picture, first row on top: one colour, or quadrants (red top left, green top right,
// blue bottom left, yellow bottom right) when all four differ.
static int texture(Pixel tl, Pixel tr, Pixel bl, Pixel br, int flags = TEX_LINEAR | TEX_CLAMP) {
    int id = tex_new(32, 32, GL_RGB, 3);
    unsigned char *px = tex_array[id]->pixels;
    for (int y = 0; y < 32; y++)
        for (int x = 0; x < 32; x++) {
            Pixel c = y < 16 ? (x < 16 ? tl : tr) : (x < 16 ? bl : br);
            unsigned char *p = px + 3 * (32 * y + x);
            p[0] = (unsigned char)c.r;
            p[1] = (unsigned char)c.g;
            p[2] = (unsigned char)c.b;
        }
    tex_properties(id, flags);
    tex_upload(id);
    return id;
}
static int flat(Pixel c, int flags = TEX_LINEAR | TEX_CLAMP) { return texture(c, c, c, c, flags); }

// A system whose texture list holds the given ids, as the effects set it up.
static ParticleSystem *systemWith(int count, float size, std::vector<int> ids) {
    ParticleSystem *s = particlesystem_init(count, size);
    s->textures = (int *)arena_malloc(ids.size() * sizeof(int));
    for (size_t i = 0; i < ids.size(); i++) s->textures[i] = ids[i];
    s->textureCount = (int)ids.size();
    return s;
}

static float depthAt(int x, int y) {
    float d = -1;
    glReadPixels(x, y, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &d);
    return d;
}

static void expectColour(Pixel got, Pixel want, const std::string &what, int tolerance = 0) {
    EXPECT_NEAR(got.r, want.r, tolerance) << what;
    EXPECT_NEAR(got.g, want.g, tolerance) << what;
    EXPECT_NEAR(got.b, want.b, tolerance) << what;
}

static GLboolean depthWrites() {
    GLboolean mask = GL_FALSE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &mask);
    return mask;
}

// ---------------------------------------------------------------------------------------------
// Creation and counts
// ---------------------------------------------------------------------------------------------

TEST_F(Particles, NewSystemIsAllZero) {
    ParticleSystem *s = particlesystem_init(500, 1.0f);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->count, 500);
    EXPECT_EQ(s->size, 1.0f);
    EXPECT_EQ(s->textures, nullptr);
    EXPECT_EQ(s->textureCount, 0);
    Particle zero;
    memset(&zero, 0, sizeof zero);
    for (int i = 0; i < s->count; i++) ASSERT_EQ(memcmp(&s->particles[i], &zero, sizeof zero), 0) << i;
}

TEST_F(Particles, ScriptNumbersBecomeSafeCounts) {
    struct Case {
        float value;
        int count;
    };
    const Case cases[] = {
        {500.0f, 500},   {2.9f, 2},      {0.5f, 0},           {0.0f, 0},
        {-3.0f, 0},      {-INFINITY, 0}, {INFINITY, 0},       {NAN, 0},
        {1e12f, PARTICLE_MAX},
    };
    for (const Case &c : cases) {
        int n = particle_count(c.value);
        EXPECT_EQ(n, c.count) << c.value;
        ParticleSystem *s = particlesystem_init(n, 1.0f);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->count, c.count) << c.value;
        EXPECT_EQ(s->particles == nullptr, c.count == 0) << c.value;
        arena_free(s->particles);
        arena_free(s);
    }
}

TEST_F(Particles, NegativeCountGivesAnEmptySystemThatDrawsNothing) {
    ParticleSystem *s = systemWith(-7, 1.0f, {flat(RED)});
    EXPECT_EQ(s->count, 0);
    EXPECT_EQ(s->particles, nullptr);
    particle_update(0.1f, s);
    particle_render(s);
    EXPECT_EQ(test_readPixel(N / 2, N / 2).r, 0);
    EXPECT_EQ(depthWrites(), GL_TRUE);
}

TEST_F(Particles, LoadUploadsAndEndReleasesTheTextureList) {
    int a = tex_new(8, 8, GL_RGB, 3), b = tex_new(8, 8, GL_RGB, 3);
    ParticleSystem *s = systemWith(4, 1.0f, {a, b});
    particlesystem_load(s);
    for (int id : {a, b}) {
        ASSERT_NE(tex_array[id]->glName, -1) << id;
        EXPECT_TRUE(glIsTexture((GLuint)tex_array[id]->glName)) << id;
    }
    // a later upload finds the name in place: the order of uploads shows in the names issued
    EXPECT_LT(tex_array[a]->glName, tex_array[b]->glName);
    particlesystem_end(s);
    EXPECT_EQ(tex_array[a], nullptr);
    EXPECT_EQ(tex_array[b], nullptr);
    EXPECT_EQ(s->particles, nullptr);
    EXPECT_EQ(s->textures, nullptr);
}

TEST_F(Particles, SettersSetOneParticleAndLeaveItInactive) {
    ParticleSystem *s = particlesystem_init(3, 1.0f);
    particle_position(s, 1, 1, 2, 3);
    particle_speed(s, 1, 4, 5, 6);
    particle_acceleration(s, 1, 7, 8, 9);
    particle_duration(s, 1, 2.5f);
    particle_color(s, 1, 0.1f, 0.2f, 0.3f, 0.4f);
    const Particle &p = s->particles[1];
    EXPECT_EQ(p.active, 0);
    EXPECT_EQ(p.position.x, 1);
    EXPECT_EQ(p.position.z, 3);
    EXPECT_EQ(p.speed.y, 5);
    EXPECT_EQ(p.acceleration.z, 9);
    EXPECT_EQ(p.duration, 2.5f);
    EXPECT_EQ(p.color[3], 0.4f);
    Particle zero;
    memset(&zero, 0, sizeof zero);
    EXPECT_EQ(memcmp(&s->particles[0], &zero, sizeof zero), 0);
    EXPECT_EQ(memcmp(&s->particles[2], &zero, sizeof zero), 0);
}

// ---------------------------------------------------------------------------------------------
// Integration, life and fade
// ---------------------------------------------------------------------------------------------

// Explicit Euler with constant acceleration a, k steps of dt: the position lags the exact
// parabola by a dt^2 k / 2, i.e. p0 + v0 k dt + a dt^2 k (k - 1) / 2 (semi-implicit Euler
// would give k (k + 1) / 2); the alpha loses dt / (life left) on every step.
TEST_F(Particles, EulerStepsFollowTheirClosedForm) {
    struct Case {
        Vector p0, v0, a;
        float life, dt;
        int steps;
    };
    const Case cases[] = {
        {{0, 0, 0}, {1, 0, 0}, {0, 10, 0}, 1.0f, 0.1f, 1},
        {{0, 0, 0}, {1, 0, 0}, {0, 10, 0}, 1.0f, 0.1f, 8},
        {{1, -2, 3}, {-0.5f, 2, 4}, {3, -9.81f, 0.25f}, 10.0f, 0.02f, 50},
        {{5, 5, 5}, {0, 0, -3}, {-1, 0, 2}, 4.0f, 1.0f / 60, 120},
    };
    for (const Case &c : cases) {
        ParticleSystem *s = particlesystem_init(2, 1.0f);
        Particle &p = s->particles[1];
        p.active = 1;
        particle_position(s, 1, c.p0.x, c.p0.y, c.p0.z);
        particle_speed(s, 1, c.v0.x, c.v0.y, c.v0.z);
        particle_acceleration(s, 1, c.a.x, c.a.y, c.a.z);
        particle_duration(s, 1, c.life);
        particle_color(s, 1, 0.25f, 0.5f, 0.75f, 1.0f);
        double alpha = 1.0;
        for (int k = 1; k <= c.steps; k++) {
            particle_update(c.dt, s);
            double t = (double)k * c.dt, lag = (double)c.dt * c.dt * k * (k - 1) / 2;
            alpha -= c.dt / (c.life - t);
            std::string what = "step " + std::to_string(k) + " of dt " + std::to_string(c.dt);
            ASSERT_NEAR(p.position.x, c.p0.x + c.v0.x * t + c.a.x * lag, 1e-3) << what;
            ASSERT_NEAR(p.position.y, c.p0.y + c.v0.y * t + c.a.y * lag, 1e-3) << what;
            ASSERT_NEAR(p.position.z, c.p0.z + c.v0.z * t + c.a.z * lag, 1e-3) << what;
            ASSERT_NEAR(p.speed.x, c.v0.x + c.a.x * t, 1e-3) << what;
            ASSERT_NEAR(p.speed.y, c.v0.y + c.a.y * t, 1e-3) << what;
            ASSERT_NEAR(p.speed.z, c.v0.z + c.a.z * t, 1e-3) << what;
            ASSERT_NEAR(p.duration, c.life - t, 1e-4) << what;
            ASSERT_NEAR(p.color[3], alpha, 1e-3) << what;
            ASSERT_EQ(p.active, 1) << what;
        }
        EXPECT_EQ(p.color[0], 0.25f);
        EXPECT_EQ(p.color[1], 0.5f);
        EXPECT_EQ(p.color[2], 0.75f);
        Particle zero;
        memset(&zero, 0, sizeof zero);
        EXPECT_EQ(memcmp(&s->particles[0], &zero, sizeof zero), 0) << "an inactive particle moved";
        arena_free(s->particles);
        arena_free(s);
    }
}

// The life ends when it falls below 0, not at 0; on the step it reaches 0 or below the particle
// is transparent, never faded by a division by zero.
TEST_F(Particles, LifeEndsBelowZeroAndASpentLifeIsTransparent) {
    struct Case {
        float life, dt;
        int steps;          // updates run
        int active;         // after them
    };
    const Case cases[] = {
        {0.25f, 0.1f, 2, 1},  {0.25f, 0.1f, 3, 0},   // still alive before the third step
        {0.5f, 0.25f, 2, 1},                          // exactly 0: alive for this step
        {0.5f, 0.25f, 3, 0},
        {0.0f, 0.0f, 1, 1},                           // 0 / 0 would be NaN
        {0.0f, 0.1f, 1, 0},
        {-1.0f, 0.0f, 1, 0},
    };
    for (const Case &c : cases) {
        ParticleSystem *s = particlesystem_init(1, 1.0f);
        Particle &p = s->particles[0];
        p.active = 1;
        particle_duration(s, 0, c.life);
        particle_color(s, 0, 1, 1, 1, 1);
        double alpha = 1.0, life = c.life;
        for (int k = 1; k <= c.steps; k++) {
            particle_update(c.dt, s);
            life -= c.dt;
            alpha = life > 1e-6 ? alpha - c.dt / life : 0.0;
        }
        std::string what = "life " + std::to_string(c.life) + ", " + std::to_string(c.steps) + " steps of " +
                           std::to_string(c.dt);
        EXPECT_EQ(p.active, c.active) << what;
        EXPECT_TRUE(isfinite(p.color[3])) << what;
        EXPECT_NEAR(p.color[3], alpha, 1e-4) << what;
        if (p.duration <= 0.0f) {
            EXPECT_EQ(p.color[3], 0.0f) << what;
        }
        arena_free(s->particles);
        arena_free(s);
    }
}

TEST_F(Particles, DeadParticleKeepsItsLastValues) {
    ParticleSystem *s = particlesystem_init(1, 1.0f);
    s->particles[0].active = 1;
    particle_speed(s, 0, 1, 2, 3);
    particle_acceleration(s, 0, 1, 1, 1);
    particle_duration(s, 0, 0.15f);
    particle_color(s, 0, 0.5f, 0.5f, 0.5f, 1);
    particle_update(0.1f, s);
    particle_update(0.1f, s);
    ASSERT_EQ(s->particles[0].active, 0);
    Particle last = s->particles[0];
    for (int i = 0; i < 5; i++) particle_update(0.1f, s);
    EXPECT_EQ(memcmp(&s->particles[0], &last, sizeof last), 0);
}

// ---------------------------------------------------------------------------------------------
// Billboards on real pixels
// ---------------------------------------------------------------------------------------------

// Seen from anywhere, with any roll and any rotation the caller adds, a billboard at the point
// looked at is a screen-aligned square of the expected size with its picture upright.
TEST_F(Particles, BillboardsFaceTheViewerUpright) {
    struct Case {
        Vector eye;
        float roll;
        float angle;
        Vector axis;        // rotation the caller adds after the view
    };
    const Case cases[] = {
        {{0, 0, 5}, 0, 0, {0, 1, 0}},
        {{0, 0, -5}, 0, 0, {0, 1, 0}},
        {{3, 4, -2}, 0, 40, {1, 2, 3}},
        {{-2, 1, 3}, 30, 120, {0, 1, 0}},
        {{4, -3, 1}, -75, 200, {1, 0, -1}},
    };
    int id = texture(RED, GREEN, BLUE, YELLOW);
    const float fov = 60.0f;
    const float half = 20.0f;     // wanted half edge on screen, in pixels
    for (const Case &c : cases) {
        SetUp();
        Camera *cam = camera_init(1);
        camera_locate(cam, c.eye.x, c.eye.y, c.eye.z);
        camera_target(cam, 0, 0, 0);
        cam->roll = c.roll;
        camera_fov_aspect(cam, fov, 1.0f);
        camera_glprojection(cam);
        camera_glmatrix(cam);
        glRotatef(c.angle, c.axis.x, c.axis.y, c.axis.z);
        float distance = sqrtf(c.eye.x * c.eye.x + c.eye.y * c.eye.y + c.eye.z * c.eye.z);
        float size = half / (N / 2) * distance * tanf(fov / 2 * (float)M_PI / 180);
        ParticleSystem *s = systemWith(1, size, {id});
        s->particles[0].active = 1;
        particle_color(s, 0, 1, 1, 1, 1);
        particle_render(s);
        const int m = N / 2, q = (int)half / 2;
        std::string what = "eye (" + std::to_string(c.eye.x) + ", " + std::to_string(c.eye.y) + ", " +
                           std::to_string(c.eye.z) + ") roll " + std::to_string(c.roll) + " turn " +
                           std::to_string(c.angle);
        expectColour(test_readPixel(m - q, m + q), RED, what + ", top left");
        expectColour(test_readPixel(m + q, m + q), GREEN, what + ", top right");
        expectColour(test_readPixel(m - q, m - q), BLUE, what + ", bottom left");
        expectColour(test_readPixel(m + q, m - q), YELLOW, what + ", bottom right");
        // the edges lie half an edge from the centre along the screen axes
        const int in = (int)half - 3, out = (int)half + 3;
        for (int sign : {-1, 1}) {
            EXPECT_NE(test_readPixel(m + sign * in, m + sign * in).r, 0) << what << ", inside corner " << sign;
            expectColour(test_readPixel(m + sign * out, m), BLACK, what + ", outside the side");
            expectColour(test_readPixel(m, m + sign * out), BLACK, what + ", outside the top or bottom");
        }
        particlesystem_end(s);
        arena_free(cam);
        arena_free(s);
        id = texture(RED, GREEN, BLUE, YELLOW);
    }
}

// With an identity view and size 0.5 in a unit square, the billboard spans the middle half.
TEST_F(Particles, IdentityViewBillboardSpansPositionPlusMinusSize) {
    glMatrixMode(GL_PROJECTION);
    glOrtho(-1, 1, -1, 1, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    ParticleSystem *s = systemWith(2, 0.25f, {flat(GREEN)});
    s->particles[1].active = 1;
    particle_position(s, 1, 0.5f, -0.25f, 0);   // spans x 0.25..0.75, y -0.5..0
    particle_render(s);
    auto px = [](float x) { return (int)((x + 1) / 2 * N); };
    expectColour(test_readPixel(px(0.5f), px(-0.25f)), GREEN, "centre");
    expectColour(test_readPixel(px(0.25f) + 1, px(0.0f) - 2), GREEN, "just inside top left");
    expectColour(test_readPixel(px(0.75f) - 2, px(-0.5f) + 1), GREEN, "just inside bottom right");
    expectColour(test_readPixel(px(0.25f) - 2, px(-0.25f)), BLACK, "left of it");
    expectColour(test_readPixel(px(0.75f) + 1, px(-0.25f)), BLACK, "right of it");
    expectColour(test_readPixel(px(0.5f), px(0.0f) + 1), BLACK, "above it");
    expectColour(test_readPixel(px(0.5f), px(-0.5f) - 2), BLACK, "below it");
    expectColour(test_readPixel(px(0.0f), px(0.0f)), BLACK, "the origin (the inactive particle)");
}

// Billboards are depth tested but write no depth, so what is drawn later behind them still
// shows; depth writes are on afterwards whatever they were before.
TEST_F(Particles, BillboardsWriteNoDepthAndLeaveDepthWritesOn) {
    int red = flat(RED);
    for (GLboolean before : {GL_TRUE, GL_FALSE}) {
        SetUp();
        ParticleSystem *s = systemWith(1, 0.5f, {red});
        s->particles[0].active = 1;
        particle_color(s, 0, 1, 1, 1, 1);           // at z 0: window depth 0.5
        glDepthMask(before);
        particle_render(s);
        std::string what = before ? "writes were on" : "writes were off";
        EXPECT_EQ(depthWrites(), GL_TRUE) << what;
        EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST)) << what;
        EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D)) << what;
        EXPECT_FALSE(glIsEnabled(GL_BLEND)) << what;
        expectColour(test_readPixel(N / 2, N / 2), RED, what);
        EXPECT_EQ(depthAt(N / 2, N / 2), 1.0f) << what;
        // a plain quad further away than the billboard covers it
        glDisable(GL_TEXTURE_2D);
        glColor3ub(GREEN.r, GREEN.g, GREEN.b);
        glBegin(GL_QUADS);
        glVertex3f(-1, -1, 0.5f);
        glVertex3f(1, -1, 0.5f);
        glVertex3f(1, 1, 0.5f);
        glVertex3f(-1, 1, 0.5f);
        glEnd();
        glEnable(GL_TEXTURE_2D);
        expectColour(test_readPixel(N / 2, N / 2), GREEN, what);
        particlesystem_end(s);
        arena_free(s);
        red = flat(RED);
    }
}

TEST_F(Particles, BillboardsBehindNearerSurfacesAreHidden) {
    glDisable(GL_TEXTURE_2D);
    glColor3ub(BLUE.r, BLUE.g, BLUE.b);
    glBegin(GL_QUADS);      // left half, nearer than the billboard
    glVertex3f(-1, -1, -0.5f);
    glVertex3f(0, -1, -0.5f);
    glVertex3f(0, 1, -0.5f);
    glVertex3f(-1, 1, -0.5f);
    glEnd();
    glEnable(GL_TEXTURE_2D);
    ParticleSystem *s = systemWith(1, 0.5f, {flat(RED)});
    s->particles[0].active = 1;
    particle_render(s);
    expectColour(test_readPixel(N / 2 - 8, N / 2), BLUE, "in front of the billboard");
    expectColour(test_readPixel(N / 2 + 8, N / 2), RED, "billboard in the open");
}

TEST_F(Particles, NoActiveParticleBindsAndDrawsNothing) {
    ParticleSystem *s = systemWith(50, 1.0f, {flat(RED)});
    tex_reset_bind();
    glDepthMask(GL_FALSE);
    particle_render(s);
    EXPECT_EQ(tex_current, -1);
    EXPECT_EQ(depthWrites(), GL_TRUE);
    std::vector<unsigned char> rgb(N * N * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, N, N, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    EXPECT_EQ(test_litPixels(rgb), 0);
}

// Particles of alternating slots each show their own texture, tinted by their own colour.
TEST_F(Particles, EachParticleShowsItsSlotsTextureAndColour) {
    glMatrixMode(GL_PROJECTION);
    glOrtho(-1, 1, -1, 1, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    const Pixel white = {255, 255, 255};
    int plain = flat(white, TEX_LINEAR | TEX_CLAMP | TEX_MODULATE);
    int tinted = flat(white, TEX_LINEAR | TEX_CLAMP | TEX_MODULATE);
    int quads = texture(RED, GREEN, BLUE, YELLOW);
    ParticleSystem *s = systemWith(4, 0.2f, {plain, quads, tinted});
    const int slots[4] = {0, 1, 2, 1};
    const float colour[4][3] = {{1, 0, 0}, {1, 1, 1}, {0.2f, 0.6f, 1}, {0, 0, 0}};
    for (int i = 0; i < 4; i++) {
        s->particles[i].active = 1;
        s->particles[i].textureSlot = slots[i];
        particle_position(s, i, -0.75f + 0.5f * i, 0, 0);
        particle_color(s, i, colour[i][0], colour[i][1], colour[i][2], 1);
    }
    particle_render(s);
    auto px = [](float x) { return (int)((x + 1) / 2 * N); };
    for (int i = 0; i < 4; i++) {
        int x = px(-0.75f + 0.5f * i), y = N / 2;
        std::string what = "particle " + std::to_string(i);
        if (slots[i] == 1) {
            // replaced by the picture, whatever the colour
            expectColour(test_readPixel(x - 3, y + 3), RED, what);
            expectColour(test_readPixel(x + 3, y - 3), YELLOW, what);
        } else {
            Pixel want = {(int)lroundf(colour[i][0] * 255), (int)lroundf(colour[i][1] * 255),
                           (int)lroundf(colour[i][2] * 255)};
            expectColour(test_readPixel(x, y), want, what, 2);
        }
    }
}

// Additive blending, as the effects draw: a particle whose life ran out exactly adds nothing.
TEST_F(Particles, SpentParticleAddsNothingUnderBlending) {
    glMatrixMode(GL_PROJECTION);
    glOrtho(-1, 1, -1, 1, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    ParticleSystem *s = systemWith(1, 0.5f, {flat({255, 255, 255}, TEX_LINEAR | TEX_CLAMP | TEX_MODULATE)});
    s->particles[0].active = 1;
    particle_color(s, 0, 1, 1, 1, 1);
    particle_duration(s, 0, 0.5f);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    particle_render(s);
    EXPECT_GT(test_readPixel(N / 2, N / 2).r, 200) << "a live particle shows";
    glClear(GL_COLOR_BUFFER_BIT);
    particle_update(0.5f, s);
    ASSERT_EQ(s->particles[0].active, 1);
    particle_render(s);
    glDisable(GL_BLEND);
    expectColour(test_readPixel(N / 2, N / 2), BLACK, "life exactly spent");
}

// ---------------------------------------------------------------------------------------------
// The frame path
// ---------------------------------------------------------------------------------------------

// Frames of a large system (two textures taking turns, lives running out on the way, blending as
// the effects draw) allocate nothing from the engine's code: a frame must not wait on the heap.
TEST_F(Particles, UpdateAndRenderAllocateNothingFrameAfterFrame) {
    if (!COUNT_ALLOCATIONS) GTEST_SKIP() << "the sanitizer's allocator replaces the counting one";
    const int count = 10000, frames = 60;
    ParticleSystem *s = systemWith(count, 0.01f, {flat(RED), flat(GREEN)});
    for (int i = 0; i < count; i++) {
        s->particles[i].active = i % 7 != 0;
        s->particles[i].textureSlot = i / 100 % 2;
        particle_position(s, i, (i % 100) * 0.02f - 1.0f, (i / 100) * 0.02f - 1.0f, 0.0f);
        particle_speed(s, i, 0.01f, -0.02f, 0.0f);
        particle_acceleration(s, i, 0.0f, 0.1f, 0.0f);
        particle_duration(s, i, 0.1f + (i % 50) * 0.02f);    // some die during the run
        particle_color(s, i, 1, 1, 1, 1);
    }
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);

    // the counter sees what the engine's code allocates
    ownAllocations = 0;
    ParticleSystem *probe = particlesystem_init(1, 1.0f);
    long seen = ownAllocations;
    ownAllocations = -1;
    EXPECT_GT(seen, 0) << "allocation counting is not working";
    particlesystem_end(probe);
    arena_free(probe);

    ownAllocations = 0;
    for (int f = 0; f < frames; f++) {
        particle_update(1.0f / 60.0f, s);
        particle_render(s);
    }
    long during = ownAllocations;
    ownAllocations = -1;
    glDisable(GL_BLEND);
    EXPECT_EQ(during, 0) << "allocations in " << frames << " frames";
    int alive = 0;
    for (int i = 0; i < count; i++) alive += s->particles[i].active;
    EXPECT_GT(alive, 0) << "particles still drawn at the end";
    EXPECT_LT(alive, count - count / 7) << "lives ran out during the run";
    particlesystem_end(s);
    arena_free(s);
}
