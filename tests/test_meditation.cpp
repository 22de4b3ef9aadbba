// The meditation scene in a real GL context: the points placed from the demo's sequence, the
// 1,502 draws of a frame, the sculpture's colour by the demo clock, the five turned skies (flat
// where their pieces meet), the central glow and rings, the point halos against a plain
// matrix-stack drawing, the camera by the section clock, the state left behind, the spline check,
// and two recorded runs of the real player.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glu.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "base/arena.h"
#include "gfx/gldriver.h"
#include "gfx/texture.h"
#include "kernel/dkernel.h"
#include "kernel/sections.h"
#include "refmath.h"
#include "scenes/meditation.h"
#include "testutil.h"
#include "toolkit/camera.h"
#include "toolkit/particles.h"
#include "toolkit/random.h"
#include "toolkit/skybox.h"

// ---------------------------------------------------------------------------------------------
// The scene's fixed files and sections, prepared as start-up prepares them
// ---------------------------------------------------------------------------------------------

static const char *SKY = "data/meditation/textures/cloudskybox.jpg";
static const char *HALO = "data/meditation/textures/electronicflareblack.jpg";
static const char *REFLECTION = "data/meditation/textures/fractalreflections2.jpg";
static const char *CIRCLE = "data/meditation/textures/circle.jpg";

// A camera on the z axis looking at the origin: position, angles, target.
static const char *FRONT = "0 0 5 0 0 0 0 0 0\n";

// The sculpture: a 20 x 20 square that fills the view of FRONT, or a grain behind that camera.
enum Sculpture { SCREEN, HIDDEN };

// What goes into the picture files: a colour each, or (for the sky and the halo) a pattern.
struct Pictures {
    int sky[3], halo[3], reflection[3], circle[3];
    bool patternedSky, patternedHalo;
};

static const Pictures BLACK = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, false, false};

static void writeColour(const std::string &path, const int *c) { test_writePicture(path, 16, 16, c[0], c[1], c[2]); }

static std::string medSection(float start, float end, const std::string &spline) {
    return "[meditation]\nstart " + std::to_string(start) + "\nend " + std::to_string(end) + "\nlayer 1\n" +
           (spline.empty() ? "" : "spline " + spline + "\n");
}

// The scene's files and the given spline files in a fresh folder, entered; a loading section runs
// only at 100 s.
static void medPrepare(const Pictures &pics, Sculpture sculpture, const std::vector<std::string> &splines,
                       const std::string &sections, const std::string &globals = "") {
    std::string dir = test_tempDir();
    if (pics.patternedSky) {
        // four coloured quarters and a gradient: every turn of the box shows
        test_shell("mkdir -p data/meditation/textures && convert -size 64x64 gradient:white-navy -fill red "
                   "-draw 'rectangle 0,0 31,31' -fill lime -draw 'rectangle 32,32 63,63' " + std::string(SKY));
    } else {
        writeColour(dir + "/" + SKY, pics.sky);
    }
    if (pics.patternedHalo) {
        // a soft glow with a red bar in one corner: the halos' turns show
        test_shell("mkdir -p data/meditation/textures && convert -size 64x64 radial-gradient:white-black -fill red "
                   "-draw 'rectangle 2,2 30,12' " + std::string(HALO));
    } else {
        writeColour(dir + "/" + HALO, pics.halo);
    }
    writeColour(dir + "/" + REFLECTION, pics.reflection);
    writeColour(dir + "/" + CIRCLE, pics.circle);
    // the scene turns the sculpture into the plane z = 0 (a y of the file becomes -z / 0.6)
    std::string model = sculpture == SCREEN
                            ? test_model3ds("square", {-10, 0, -10, 10, 0, -10, 10, 0, 10, -10, 0, 10}, {0, 1, 2, 0, 2, 3})
                            : test_model3ds("grain", {0, -83, 0, 0.1f, -83, 0, 0, -83, 0.1f}, {0, 1, 2});
    test_writeFile(dir + "/data/meditation/models/meditation.3d", model);
    for (size_t i = 0; i < splines.size(); i++)
        test_writeFile(dir + "/data/cam" + std::to_string(i) + ".spl", splines[i]);
    fixture_prepareIn(dir, globals, fixture_loadingSection("start 100\nend 101\n") + sections);
}

// The section drawn on its own at the given clocks, outside a frame, and the GL state it left
// checked; the GL state is what it left.
static void medRender(Section *s, float demoTime, float runTime) {
    gldrv_initRender();
    demoSystem.demoTime = demoTime;
    s->runTime = runTime;
    test_render(s);
}

// The sequence's state after n more draws, leaving it where it was.
static void statesAfter(int n, uint32_t *x, uint32_t *y) {
    uint32_t keepX = SEED_X, keepY = SEED_Y;
    for (int i = 0; i < n; i++) myRand();
    *x = SEED_X;
    *y = SEED_Y;
    SEED_X = keepX;
    SEED_Y = keepY;
}

// The next n draws, leaving the sequence where it was.
static std::vector<uint32_t> peekDraws(int n) {
    uint32_t keepX = SEED_X, keepY = SEED_Y;
    std::vector<uint32_t> draws;
    for (int i = 0; i < n; i++) draws.push_back(myRand());
    SEED_X = keepX;
    SEED_Y = keepY;
    return draws;
}

// The pixel of the render target at the centre of the picture.
static Pixel centrePixel(const std::vector<unsigned char> &rgb) {
    return test_pixel(rgb, glDriver.rttWidth / 2, glDriver.rttHeight / 2);
}

// The camera's view from the values of a key (position, angles, target), as GL holds it.
static void loadView(const float *key) {
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(ref_perspective(60.0, glDriver.aspect, 0.001, 100.0).m);
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixf(ref_keyView(key).m);
}

static const float FRONT_KEY[9] = {0, 0, 5, 0, 0, 0, 0, 0, 0};

// The six tumbling glow copies: degrees per unit of their clock, and the axis.
static const float HALO_TURNS[6][4] = {
    {100, 1, 1, 1}, {100, -0.75f, 0.5f, 2.0f}, {100, -2.0f, 0.5f, 0.75f},
    {-29, 0.9f, -0.23f, 0.8f}, {-80, -0.6f, 0.5f, 2.0f}, {-52, -1.0f, 3.35f, 0.5f},
};

// A w x w quad in the plane z = 0 with the picture upright.
static void square(float w) {
    const float h = w / 2;
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex3f(-h, h, 0);
    glTexCoord2f(1, 0);
    glVertex3f(h, h, 0);
    glTexCoord2f(1, 1);
    glVertex3f(h, -h, 0);
    glTexCoord2f(0, 1);
    glVertex3f(-h, -h, 0);
    glEnd();
}

// The six glow copies with the matrix stack, each turn on top of the last.
static void stackedHalos(float clock) {
    glPushMatrix();
    for (const float *turn : HALO_TURNS) {
        glRotatef(turn[0] * clock, turn[1], turn[2], turn[3]);
        square(3.0f);
    }
    glPopMatrix();
}

// ---------------------------------------------------------------------------------------------
// Preparation
// ---------------------------------------------------------------------------------------------

TEST(MeditationPreload, PointsComeFromSixDrawsEachInTheirOrder) {
    medPrepare(BLACK, HIDDEN, {FRONT}, medSection(0, 4, "data/cam0.spl"));
    uint32_t afterX = SEED_X, afterY = SEED_Y;
    const ParticleSystem *p = meditation_particles;
    ASSERT_EQ(p->count, 500);
    EXPECT_EQ(p->size, 1.0f);
    ASSERT_EQ(p->textureCount, 1);
    // a load of its own: the billboards show the picture whatever their colour
    const Texture *billboard = tex_array[p->textures[0]];
    EXPECT_EQ(billboard->envMode, (GLenum)GL_REPLACE);
    EXPECT_EQ(billboard->filter, (GLenum)GL_LINEAR_MIPMAP_NEAREST);

    // the sequence restarted at start-up and the scene is the only one to draw from it
    rand_seed(0, 0);
    const double bound = 99.9 * sin(1.0);
    int negatives = 0;
    for (int i = 0; i < 500; i++) {
        float expected[3];
        for (int c = 0; c < 3; c++) {
            uint32_t a = myRand(), b = myRand();
            double magnitude = (a % 1000) * 0.1;
            expected[c] = (float)(b % 2 ? -magnitude * sin(1.0) : magnitude * sin(1.0));
            if (b % 2) negatives++;
        }
        const Particle &q = p->particles[i];
        SCOPED_TRACE("particle " + std::to_string(i));
        EXPECT_EQ(q.active, 1);
        EXPECT_EQ(q.textureSlot, 0);
        EXPECT_NEAR(q.position.x, expected[0], 1e-4);
        EXPECT_NEAR(q.position.y, expected[1], 1e-4);
        EXPECT_NEAR(q.position.z, expected[2], 1e-4);
        for (float v : {q.position.x, q.position.y, q.position.z}) EXPECT_LE(fabs(v), bound + 1e-4);
        for (float v : {q.speed.x, q.speed.y, q.speed.z, q.acceleration.x, q.acceleration.y, q.acceleration.z,
                        q.duration, q.color[0], q.color[1], q.color[2], q.color[3]})
            EXPECT_EQ(v, 0.0f);
        if (HasFailure()) return;
    }
    EXPECT_GT(negatives, 600) << "both signs occur";
    EXPECT_EQ(SEED_X, afterX) << "exactly 3,000 draws while preparing";
    EXPECT_EQ(SEED_Y, afterY);
}

// ---------------------------------------------------------------------------------------------
// One frame
// ---------------------------------------------------------------------------------------------

TEST(Meditation, EveryFrameDrawsFifteenHundredAndTwoNumbers) {
    medPrepare(BLACK, HIDDEN, {FRONT}, medSection(0, 40, "data/cam0.spl"));
    const float times[] = {0.0f, 0.1f, 0.2f, 3.0f, 3.05f, 17.5f};
    float previous = 0.0f;
    for (float t : times) {
        SCOPED_TRACE("frame at " + std::to_string(t));
        uint32_t x, y, shortX, shortY;
        statesAfter(1502, &x, &y);
        statesAfter(1501, &shortX, &shortY);
        ASSERT_NE(x, shortX) << "the count is told apart";
        fixture_frameAt(t, t - previous);
        previous = t;
        ASSERT_EQ(SEED_X, x);
        ASSERT_EQ(SEED_Y, y);
    }
}

TEST(Meditation, SculptureColourFlickersByTheDemoClockAndItsTwoDraws) {
    // a white reflection on a square filling the view, everything else black: the picture is the
    // colour; sections start late, so the section clock is far from the demo clock
    Pictures pics = BLACK;
    pics.reflection[0] = pics.reflection[1] = pics.reflection[2] = 255;
    const float starts[] = {0, 10, 20, 30};
    const float times[] = {0.0f, 10.37f, 21.9f, 33.013f};
    std::string sections;
    for (float s : starts) sections += medSection(s, s + 5, "data/cam0.spl");
    medPrepare(pics, SCREEN, {FRONT}, sections);
    float previous = 0.0f;
    for (int k = 0; k < 4; k++) {
        const float t = times[k];
        SCOPED_TRACE("demo time " + std::to_string(t));
        std::vector<uint32_t> draws = peekDraws(2);
        std::vector<unsigned char> rgb = fixture_frameAt(t, t - previous);
        previous = t;
        const double run = test_sectionStarting(SECTION_MEDITATION, starts[k])->runTime;
        const double expected[3] = {0.6 + 0.01 * sin(10.0 * t), 0.6 + 0.01 * sin(30.0 * t + 0.01 * (draws[0] % 100)),
                                    0.8 + 0.2 * sin(200.0 * t + 0.01 * (draws[1] % 100))};
        const Pixel centre = centrePixel(rgb);
        const int px[3] = {centre.r, centre.g, centre.b};
        for (int c = 0; c < 3; c++) EXPECT_NEAR(px[c], 255 * expected[c], 2.0) << "channel " << c;
        if (k > 0) {
            // the same by the section clock would be visibly another blue
            double byRun = 0.8 + 0.2 * sin(200.0 * run + 0.01 * (draws[1] % 100));
            EXPECT_GT(fabs(255 * byRun - px[2]), 6.0) << "row tells the clocks apart";
        }
    }
}

// The five skies expected at demo time t, seen from the view of `key` with the box around
// `centre` (the camera FRONT by default): copy k turned by offset * k + t degrees about
// (1, 1, 1) in the projection, each adding a fifth.
static std::vector<unsigned char> skyReference(const Skybox *box, float t, float offset,
                                               const float *key = FRONT_KEY, const float *centre = FRONT_KEY) {
    Camera *eye = camera_init(1);
    camera_locate(eye, centre[0], centre[1], centre[2]);
    gldrv_initRender();
    loadView(key);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    glColor4f(0, 0, 0, 0.2f);
    for (int k = 0; k < 5; k++) {
        glMatrixMode(GL_PROJECTION);
        glPushMatrix();
        glRotatef(offset * k + t, 1, 1, 1);
        skybox_render(box, eye);
        glMatrixMode(GL_PROJECTION);
        glPopMatrix();
    }
    glDisable(GL_BLEND);
    glMatrixMode(GL_MODELVIEW);
    arena_free(eye);
    return test_readRenderTarget();
}

TEST(Meditation, FiveSkiesTurnTwentySixDegreesApartPlusTheDemoTime) {
    Pictures pics = BLACK;
    pics.patternedSky = true;
    medPrepare(pics, HIDDEN, {FRONT}, medSection(0, 40, "data/cam0.spl"));
    Skybox *box = skybox_make(SKY, SKYBOX_JPEG, 0);
    skybox_upload(box);
    float previous = 0.0f;
    for (float t : {0.0f, 7.5f, 31.0f}) {
        SCOPED_TRACE("demo time " + std::to_string(t));
        // the second frame draws its sky from the camera the first one left
        fixture_frameAt(t, t - previous);
        std::vector<unsigned char> frame = fixture_frameAt(t, 0.0f);
        previous = t;
        std::vector<unsigned char> expected = skyReference(box, t, 26.0f);
        const int pixels = glDriver.rttWidth * glDriver.rttHeight;
        EXPECT_GT(test_litPixels(expected), pixels * 9 / 10);
        EXPECT_LE(test_differingPixels(frame, expected, 6), pixels / 200);
        if (t > 0.0f) {
            EXPECT_GT(test_differingPixels(frame, skyReference(box, 0.0f, 26.0f), 6), pixels / 20)
                << "the skies turn with the demo time";
        }
        EXPECT_GT(test_differingPixels(frame, skyReference(box, t, 20.0f), 6), pixels / 20)
            << "other offsets are told apart";
    }
}

// The central glow and the rings at demo time t for the camera FRONT in white pictures.
static std::vector<unsigned char> glowReference(float t) {
    gldrv_initRender();
    loadView(FRONT_KEY);
    glMatrixMode(GL_MODELVIEW);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    glColor4f(0.2f, 0.2f, 0.4f, 0.7f);
    stackedHalos(t);
    const float rings[3][5] = {{25, 10, 1, 1, 1}, {35, 20, -0.75f, 0.5f, 2.0f}, {75, 50, -2.0f, 0.5f, 0.75f}};
    glPushMatrix();
    for (const float *r : rings) {
        glRotatef(r[0] * t + r[1], r[2], r[3], r[4]);
        square(2.0f);
    }
    glPopMatrix();
    glDisable(GL_BLEND);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_TEXTURE_2D);
    return test_readRenderTarget();
}

TEST(Meditation, SkyPiecesMeetWithoutLines) {
    // one flat colour in every turned sky: the one-pass sky is that colour everywhere, so a pixel
    // drawn twice or missed where pieces meet, or a side's edge reaching the border colour, shows
    const int grey[3] = {100, 100, 100};
    struct Row {
        const char *name;
        const char *globals;
    } rows[] = {{"512 x 512", "gl_width 640\ngl_height 600\ngl_rttWidth 512\ngl_rttHeight 512\n"},
                {"1920 x 1080", "gl_width 1920\ngl_height 1080\ngl_rttWidth 1920\ngl_rttHeight 1080\n"}};
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        Pictures pics = BLACK;
        for (int c = 0; c < 3; c++) pics.sky[c] = grey[c];
        medPrepare(pics, HIDDEN, {"4 0 4 0 0 0 0 0 0\n-2 1 5 0 0 20 0 0.4 0\n0 3 -6 0 0 -40 1 0 0\n"},
                   medSection(0, 8, "data/cam0.spl"), r.globals);
        float previous = 0.0f;
        for (float t : {0.0f, 1.3f, 2.9f, 4.4f, 6.1f, 7.7f}) {
            std::vector<unsigned char> frame = fixture_frameAt(t, t - previous);
            previous = t;
            int off = 0;
            for (size_t i = 0; i < frame.size(); i += 3)
                off += abs(frame[i] - grey[0]) > 3 || abs(frame[i + 1] - grey[1]) > 3 || abs(frame[i + 2] - grey[2]) > 3;
            // a seam along a side's edge is hundreds of pixels; a lone pixel may still drop out
            // where one piece's corner sits on another's edge
            EXPECT_LE(off, (int)(frame.size() / 3 / 100000)) << "at " << t << " s";
        }
    }
}

TEST(Meditation, SkiesFollowTheCameraWhileTheViewIsLastFrames) {
    // the view is still the first key's while the box is already around the second frame's
    // place, 3 units off: the eye sits far from the box's centre
    Pictures pics = BLACK;
    pics.patternedSky = true;
    medPrepare(pics, HIDDEN, {"4 0 4 0 0 0 0 0 0\n-2 1 5 0 0 20 0 0.4 0\n"}, medSection(0, 4, "data/cam0.spl"));
    Skybox *box = skybox_make(SKY, SKYBOX_JPEG, 0);
    skybox_upload(box);
    const float first[9] = {4, 0, 4, 0, 0, 0, 0, 0, 0}, halfway[3] = {1, 0.5f, 4.5f};
    fixture_frameAt(0.0f, 0.0f);
    std::vector<unsigned char> frame = fixture_frameAt(2.0f, 2.0f);
    const int pixels = glDriver.rttWidth * glDriver.rttHeight;
    EXPECT_LE(test_differingPixels(frame, skyReference(box, 2.0f, 26.0f, first, halfway), 6), pixels / 200);
    EXPECT_GT(test_differingPixels(frame, skyReference(box, 2.0f, 26.0f, first, first), 6), pixels / 20)
        << "a box around the eye looks otherwise";
}

// What one frame leaves in the texture units: only unit 0 in use, as the bind cache has it.
TEST(Meditation, TextureUnitsAreLeftAsFound) {
    medPrepare(BLACK, HIDDEN, {FRONT}, medSection(0, 40, "data/cam0.spl"));
    medRender(test_sectionStarting(SECTION_MEDITATION, 0), 3.0f, 3.0f);
    GLint active;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    EXPECT_EQ(active, GL_TEXTURE0);
    for (int unit = 0; unit < 5; unit++) {
        SCOPED_TRACE("unit " + std::to_string(unit));
        glActiveTexture(GL_TEXTURE0 + unit);
        float m[16];
        glGetFloatv(GL_TEXTURE_MATRIX, m);
        for (int i = 0; i < 16; i++) EXPECT_EQ(m[i], i % 5 == 0 ? 1.0f : 0.0f) << "texture matrix " << i;
        // a q left over would divide the sculpture's generated coordinates
        glGetFloatv(GL_CURRENT_TEXTURE_COORDS, m);
        EXPECT_EQ(m[3], 1.0f);
        // unit 0's binding and mode against the bind cache are the kernel's check, run above
        if (unit > 0) {
            GLint mode, bound;
            glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &mode);
            EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
            glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
            EXPECT_EQ(bound, 0);
            EXPECT_EQ(mode, GL_MODULATE);
            glGetTexEnviv(GL_TEXTURE_ENV, GL_COMBINE_RGB, &mode);
            EXPECT_EQ(mode, GL_MODULATE);
        }
    }
    glActiveTexture(GL_TEXTURE0);
}

TEST(Meditation, CentralGlowAndRingsTumbleInOneColour) {
    Pictures pics = BLACK;
    for (int c = 0; c < 3; c++) pics.halo[c] = pics.circle[c] = 255;
    medPrepare(pics, HIDDEN, {FRONT}, medSection(0, 40, "data/cam0.spl"));
    // the points and their halos far out of sight
    for (int i = 0; i < meditation_particles->count; i++) particle_position(meditation_particles, i, 0, 0, 1000);
    float previous = 0.0f;
    std::vector<unsigned char> first;
    for (float t : {0.0f, 0.7f, 3.1f, 12.25f}) {
        SCOPED_TRACE("demo time " + std::to_string(t));
        std::vector<unsigned char> frame = fixture_frameAt(t, t - previous);
        previous = t;
        std::vector<unsigned char> expected = glowReference(t);
        EXPECT_GT(test_litPixels(expected), 2000);
        EXPECT_LE(test_differingPixels(frame, expected), 40) << "of " << test_litPixels(expected) << " pixels drawn";
        if (first.empty()) first = frame;
        else EXPECT_GT(test_differingPixels(frame, first), 500) << "they turn";
    }
}

// The glows of the centre and of every point, drawn with the matrix stack, for the camera FRONT at
// demo time t, with the colours from the draws that follow the sculpture's two.
static std::vector<unsigned char> pointHaloReference(int halo, float t, const std::vector<uint32_t> &draws) {
    gldrv_initRender();
    loadView(FRONT_KEY);
    glMatrixMode(GL_MODELVIEW);
    tex_bind(halo);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    glDisable(GL_DEPTH_TEST);
    glColor4f(0.2f, 0.2f, 0.4f, 0.7f);
    stackedHalos(t);
    glEnable(GL_DEPTH_TEST);
    const ParticleSystem *p = meditation_particles;
    for (int i = 0; i < p->count; i++) {
        const float s = 0.01f * i * t;
        const uint32_t *r = &draws[2 + 3 * i];
        glColor4f((float)(0.8 + 0.1 * sin(10.0 * t)), (float)(0.8 + 0.1 * sin(30.0 * t + 0.01 * (r[0] % 100))),
                  (float)(0.8 + 0.2 * sin(20.0 * t + 0.01 * (r[1] % 100))),
                  (float)(0.2 + 0.1 * sin(800.0 * t + 0.01 * (r[2] % 100))));
        glPushMatrix();
        glRotatef(-s, 1.0f, -0.5f, 0.75f);
        glTranslatef(p->particles[i].position.x, p->particles[i].position.y, p->particles[i].position.z);
        stackedHalos(s);
        glPopMatrix();
    }
    // the billboards show the same picture, added whole
    glBlendFunc(GL_ONE, GL_ONE);
    glPushMatrix();
    glRotatef(10.0f * t, 0, 1, 0);
    particle_render(meditation_particles);
    glPopMatrix();
    glDisable(GL_BLEND);
    return test_readRenderTarget();
}

TEST(Meditation, PointHalosMatchAPlainMatrixStackDrawing) {
    // only the glow picture shows; the points' halos test depth among themselves
    Pictures pics = BLACK;
    pics.patternedHalo = true;
    medPrepare(pics, HIDDEN, {FRONT}, medSection(0, 40, "data/cam0.spl"));
    int halo = tex_load(HALO);
    tex_properties(halo, TEX_MODULATE);
    tex_upload(halo);
    // pulled in to a fifth: far out the depth buffer of a 0.001 near plane is too coarse to tell
    // the crossing halos of one point apart, and the last rounding picks the one in front
    for (int i = 0; i < meditation_particles->count; i++) {
        Vector &at = meditation_particles->particles[i].position;
        particle_position(meditation_particles, i, at.x * 0.2f, at.y * 0.2f, at.z * 0.2f);
    }
    float previous = 0.0f;
    for (float t : {0.0f, 1.3f, 6.1f}) {
        SCOPED_TRACE("demo time " + std::to_string(t));
        std::vector<uint32_t> draws = peekDraws(1502);
        std::vector<unsigned char> frame = fixture_frameAt(t, t - previous);
        previous = t;
        std::vector<unsigned char> expected = pointHaloReference(halo, t, draws);
        const int lit = test_litPixels(expected);
        // the halos' crossings and the billboards in the plane of a halo are depth ties that the
        // last rounding decides: a few pixels there go either way
        EXPECT_LE(test_differingPixels(frame, expected, 16), lit / 20) << "of " << lit << " pixels drawn";
        EXPECT_LE(test_differingPixels(frame, expected, 64), lit / 50) << "of " << lit << " pixels drawn";
    }
}

// Where a point of the plane z = 0 lands (column, row from the bottom) for the camera FRONT.
static Pixel pixelAt(const std::vector<unsigned char> &rgb, float x, float y) {
    float col, row;
    ref_project(x, y, 0, 5, 60, glDriver.aspect, glDriver.rttWidth, glDriver.rttHeight, &col, &row);
    return test_pixel(rgb, (int)col, (int)row);
}

TEST(Meditation, PointZeroNeverTurnsAndTakesItsColourFromItsThreeDraws) {
    // a dim glow picture, so six layers stay below white; point 0 alone in sight, above the centre
    // on the axis its billboard turns about
    Pictures pics = BLACK;
    for (int c = 0; c < 3; c++) pics.halo[c] = 40;
    medPrepare(pics, HIDDEN, {FRONT}, medSection(0, 40, "data/cam0.spl"));
    particle_position(meditation_particles, 0, 0, 2.6f, 0);
    for (int i = 1; i < meditation_particles->count; i++) particle_position(meditation_particles, i, 0, 0, 1000);
    float previous = 0.0f;
    for (float t : {0.0f, 0.37f, 2.9f, 11.3f}) {
        SCOPED_TRACE("demo time " + std::to_string(t));
        std::vector<uint32_t> draws = peekDraws(5);
        std::vector<unsigned char> frame = fixture_frameAt(t, t - previous);
        previous = t;
        // its six halos lie unturned in one plane: all six add up at the point
        const double alpha = 0.2 + 0.1 * sin(800.0 * t + 0.01 * (draws[4] % 100));
        const double colour[3] = {0.8 + 0.1 * sin(10.0 * t), 0.8 + 0.1 * sin(30.0 * t + 0.01 * (draws[2] % 100)),
                                  0.8 + 0.2 * sin(20.0 * t + 0.01 * (draws[3] % 100))};
        // right of its billboard (1 unit each way) and out of reach of the central glow
        const Pixel right = pixelAt(frame, 1.3f, 2.4f);
        const int px[3] = {right.r, right.g, right.b};
        for (int c = 0; c < 3; c++) EXPECT_NEAR(px[c], 6 * 40 * colour[c] * alpha, 6.0) << "channel " << c;
        EXPECT_EQ(pixelAt(frame, 1.7f, 2.4f), (Pixel{0, 0, 0})) << "the unturned halos end 1.5 units aside";
    }
}

TEST(Meditation, CameraFollowsItsSplineBySectionTimeAndTheStateIsLeftClean) {
    // two sections on one path, each 4 s long: the same section time gives the same view
    const char *path = "4 0 4 0 0 0 0 0 0\n-2 1 5 0 0 20 0 0.4 0\n";
    medPrepare(BLACK, HIDDEN, {path, "1 -1 4\n"},
               medSection(0, 4, "data/cam0.spl") + medSection(10, 14, "data/cam0.spl") +
                   medSection(20, 24, "data/cam1.spl"));
    struct Row {
        const char *name;
        float sectionStart, demoTime, runTime;
        float key[9];
    } rows[] = {
        {"half-way along the first section", 0, 2.0f, 2.0f, {1, 0.5f, 4.5f, 0, 0, 10, 0, 0.2f, 0}},
        {"at the start of the second", 10, 10.0f, 0.0f, {4, 0, 4, 0, 0, 0, 0, 0, 0}},
        {"half-way along the second", 10, 12.0f, 2.0f, {1, 0.5f, 4.5f, 0, 0, 10, 0, 0.2f, 0}},
        {"the demo clock alone moves nothing", 10, 31.0f, 2.0f, {1, 0.5f, 4.5f, 0, 0, 10, 0, 0.2f, 0}},
        {"the end of the path, whatever the demo time", 0, 0.5f, 4.0f, {-2, 1, 5, 0, 0, 20, 0, 0.4f, 0}},
        {"three channels: angles and target read as 0", 20, 21.0f, 1.0f, {1, -1, 4, 0, 0, 0, 0, 0, 0}},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        medRender(test_sectionStarting(SECTION_MEDITATION, r.sectionStart), r.demoTime, r.runTime);
        // what the scene left behind beyond the kernel's check
        float colour[4];
        glGetFloatv(GL_CURRENT_COLOR, colour);
        for (float c : colour) EXPECT_EQ(c, 0.0f) << "the last billboard's colour";
        float left[16], projection[16], view[16];
        glGetFloatv(GL_MODELVIEW_MATRIX, left);
        glGetFloatv(GL_PROJECTION_MATRIX, projection);
        loadView(r.key);
        glGetFloatv(GL_MODELVIEW_MATRIX, view);
        for (int i = 0; i < 16; i++) EXPECT_NEAR(left[i], view[i], 1e-4) << "view " << i;
        glGetFloatv(GL_PROJECTION_MATRIX, view);
        for (int i = 0; i < 16; i++) EXPECT_NEAR(projection[i], view[i], 1e-4 * (1 + fabs(view[i]))) << "projection " << i;
    }
}

// ---------------------------------------------------------------------------------------------
// The real player with the generator's sculpture, pictures and camera path
// ---------------------------------------------------------------------------------------------

TEST(MeditationPlayer, TwoRecordedRunsGiveTheSameFrames) {
    std::string first = test_tempDir(false), second = test_tempDir(false);
    const std::string section = medSection(0, 0.6f, "data/splines/meditation_camera.spl");
    RunResult a = test_recordGenerated(first, "meditation", section);
    RunResult b = test_recordGenerated(second, "meditation", section);
    ASSERT_EQ(a.status, 0) << a.err;
    ASSERT_EQ(b.status, 0) << b.err;
    EXPECT_EQ(a.err, "");
    int frames = 0;
    for (int k = 0;; k++) {
        char name[32];
        snprintf(name, sizeof name, "/video/%08d.tga", k);
        if (!test_fileExists(first + name)) break;
        frames++;
        EXPECT_TRUE(test_readFile(first + name) == test_readFile(second + name)) << name;
    }
    EXPECT_GE(frames, 6);
    char after[32];
    snprintf(after, sizeof after, "/video/%08d.tga", frames);
    EXPECT_FALSE(test_fileExists(second + after)) << "as many frames in both runs";
    int w, h;
    std::vector<unsigned char> frame = test_decodePicture(first + "/video/00000004.tga", &w, &h);
    ASSERT_EQ(frame.size(), (size_t)w * h * 3);
    EXPECT_GT(test_litPixels(frame), w * h / 2) << "sky, sculpture and glows fill the picture";
}
