// The red sun scene in a real GL context: the six glow copies added at the start, their turns and
// the spline camera against a picture composed here, the sine colours and the flicker drawn once
// a frame from the demo's sequence, motion by the section's own clock, the state left behind, the
// spline check, and a recorded run of the real player with the generated assets.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glu.h>
#include <math.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "gfx/gldriver.h"
#include "gfx/texture.h"
#include "kernel/dkernel.h"
#include "kernel/sections.h"
#include "refmath.h"
#include "testutil.h"
#include "toolkit/random.h"

// ---------------------------------------------------------------------------------------------
// The scene's fixed picture and sections, prepared as start-up prepares them
// ---------------------------------------------------------------------------------------------

static const int GLOW[3] = {255, 255, 255};     // the glow picture's one colour

// A camera on the z axis looking at the origin: position, angles, target.
static const char *FRONT = "0 0 5 0 0 0 0 0 0\n";

// Script lines of the params 0 to 11 (a missing one is 0).
static std::string paramLines(const std::vector<float> &params) {
    std::string text;
    for (float p : params) text += "param " + std::to_string(p) + "\n";
    return text;
}

static std::string sunSection(float start, float end, const std::string &spline, const std::vector<float> &params) {
    return "[redsun]\nstart " + std::to_string(start) + "\nend " + std::to_string(end) + "\nlayer 1\n" +
           (spline.empty() ? "" : "spline " + spline + "\n") + paramLines(params);
}

// The glow picture and the given spline files in a fresh folder, entered; a loading section runs
// only at 100 s.
static void sunPrepare(const std::vector<std::string> &splines, const std::string &sections) {
    std::string dir = test_tempDir();
    test_writePicture(dir + "/data/redsun/textures/electronicflare.jpg", 16, 16, GLOW[0], GLOW[1], GLOW[2]);
    for (size_t i = 0; i < splines.size(); i++)
        test_writeFile(dir + "/data/cam" + std::to_string(i) + ".spl", splines[i]);
    fixture_prepareIn(dir, "", fixture_loadingSection("start 100\nend 101\n") + sections);
}

// The section drawn on its own at section time t, outside a frame, and the GL state it left
// checked; the GL state is what it left.
static void sunRender(Section *s, float t) {
    gldrv_initRender();
    s->runTime = t;
    test_render(s);
}

static std::vector<float> currentColour() {
    std::vector<float> c(4);
    glGetFloatv(GL_CURRENT_COLOR, c.data());
    return c;
}

// The draw myRand() would give next, leaving the sequence where it was.
static uint32_t peekRand() {
    uint32_t x = SEED_X, y = SEED_Y, r = myRand();
    SEED_X = x;
    SEED_Y = y;
    return r;
}

// ---------------------------------------------------------------------------------------------
// Pictures: where a point lands, and a reference composed here (column-major, as GL keeps them)
// ---------------------------------------------------------------------------------------------

// Where a point of the plane z = 0 lands (column, row from the bottom) for the camera FRONT:
// 60 degrees of field of view and the picture's aspect.
static Pixel pixelAt(const std::vector<unsigned char> &rgb, float x, float y) {
    float col, row;
    ref_project(x, y, 0, 5, 60, glDriver.aspect, glDriver.rttWidth, glDriver.rttHeight, &col, &row);
    return test_pixel(rgb, (int)col, (int)row);
}

// The six copies at time t: degrees per second and axis.
static const double TURNS[6][4] = {
    {100, 1, 1, 1}, {100, -0.75, 0.5, 2.0}, {100, -2.0, 0.5, 0.75},
    {-29, 0.9, -0.23, 0.8}, {-80, -0.6, 0.5, 2.0}, {-52, -1.0, 3.35, 0.5},
};

// The picture expected at time t from camera values (position, angles, target) in colour c:
// six 3 x 3 copies of the glow, each added in full where they cross, each turned from the view
// alone; bottom row first.
static std::vector<unsigned char> referenceFrame(int texture, double t, const float *key, const float *c) {
    gldrv_initRender();
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(ref_perspective(60.0, glDriver.aspect, 0.01, 100.0).m);
    glMatrixMode(GL_MODELVIEW);
    const RefMatrix view = ref_keyView(key);
    tex_bind(texture);
    glColor4fv(c);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    glDisable(GL_DEPTH_TEST);
    for (const double *row : TURNS) {
        glLoadMatrixf(ref_mul(view, ref_turn(row[0] * t, row[1], row[2], row[3])).m);
        glBegin(GL_QUADS);
        glTexCoord2f(0, 0);
        glVertex3f(-1.5f, 1.5f, 0);
        glTexCoord2f(1, 0);
        glVertex3f(1.5f, 1.5f, 0);
        glTexCoord2f(1, 1);
        glVertex3f(1.5f, -1.5f, 0);
        glTexCoord2f(0, 1);
        glVertex3f(-1.5f, -1.5f, 0);
        glEnd();
    }
    glDisable(GL_BLEND);
    glEnable(GL_DEPTH_TEST);
    glLoadIdentity();
    return test_readRenderTarget();
}

// ---------------------------------------------------------------------------------------------
// Drawing
// ---------------------------------------------------------------------------------------------

TEST(RedSun, AtTheStartSixUnturnedCopiesAddUpInThePlaneZ0) {
    // colour (0.5, 0.25, 0.125), alpha 0.25 without flicker: each copy adds colour x alpha
    sunPrepare({FRONT}, sunSection(0, 4, "data/cam0.spl", {0, 0.5f, 0, 0, 0.25f, 0, 0, 0.125f, 0, 0, 0.25f, 0}));
    std::vector<unsigned char> rgb = fixture_frameAt(0.0f, 0.0f);
    const float colour[3] = {0.5f, 0.25f, 0.125f};
    struct Point {
        const char *name;
        float x, y;
        bool on;
    } points[] = {
        {"centre", 0, 0, true},
        {"inside the top right corner", 1.4f, 1.4f, true},
        {"inside the bottom left corner", -1.4f, -1.4f, true},
        {"right of the 3 unit square", 1.6f, 0, false},
        {"above it", 0, 1.6f, false},
        {"left of it", -1.6f, 0.5f, false},
    };
    for (const Point &p : points) {
        SCOPED_TRACE(p.name);
        const Pixel at = pixelAt(rgb, p.x, p.y);
        const int px[3] = {at.r, at.g, at.b};
        for (int c = 0; c < 3; c++) {
            // six copies; five or seven would be 32 levels off in red
            double expected = p.on ? 6 * GLOW[c] * colour[c] * 0.25 : 0;
            EXPECT_NEAR(px[c], expected, 4) << "channel " << c;
        }
    }
}

TEST(RedSun, CopiesTurnAndTheCameraFollowsItsNineChannels) {
    // one section per row, each with its own camera spline over its 4 seconds
    struct Row {
        const char *name;
        std::string spline;
        float time;
        float key[9];       // the camera the spline gives at that time
    } rows[] = {
        {"after 0.35 s, seen from the front", FRONT, 0.35f, {0, 0, 5, 0, 0, 0, 0, 0, 0}},
        {"after 1.7 s", FRONT, 1.7f, {0, 0, 5, 0, 0, 0, 0, 0, 0}},
        {"after 2.9 s, from above and aside, looking past the centre",
         "3 2 4 0 0 0 0.3 -0.2 0\n", 2.9f, {3, 2, 4, 0, 0, 0, 0.3f, -0.2f, 0}},
        {"angles turn the aimed view", "0 1 5 10 -15 25 0 0 0\n", 1.1f, {0, 1, 5, 10, -15, 25, 0, 0, 0}},
        {"two keys: half-way along a straight path", "4 0 4 0 0 0 0 0 0\n-2 1 5 0 0 20 0 0.4 0\n", 2.0f,
         {1, 0.5f, 4.5f, 0, 0, 10, 0, 0.2f, 0}},
        {"three channels: angles and target read as 0", "1 -1 4\n", 0.8f, {1, -1, 4, 0, 0, 0, 0, 0, 0}},
    };
    const size_t n = sizeof rows / sizeof rows[0];
    std::vector<std::string> splines;
    std::string sections;
    const std::vector<float> params = {0, 0.3f, 0, 0, 0.2f, 0, 0, 0.1f, 0, 0, 0.3f, 0};
    for (size_t i = 0; i < n; i++) {
        splines.push_back(rows[i].spline);
        sections += sunSection(10.0f * i, 10.0f * i + 4, "data/cam" + std::to_string(i) + ".spl", params);
    }
    sunPrepare(splines, sections);
    int glow = tex_load("data/redsun/textures/electronicflare.jpg");
    tex_properties(glow, TEX_LINEAR | TEX_MODULATE);
    tex_upload(glow);
    const float colour[4] = {0.3f, 0.2f, 0.1f, 0.3f};
    float previous = 0.0f;
    std::vector<unsigned char> first;
    for (size_t i = 0; i < n; i++) {
        SCOPED_TRACE(rows[i].name);
        float time = 10.0f * i + rows[i].time;
        std::vector<unsigned char> frame = fixture_frameAt(time, time - previous);
        previous = time;
        std::vector<unsigned char> expected = referenceFrame(glow, test_sectionStarting(SECTION_REDSUN, 10.0f * i)->runTime, rows[i].key, colour);
        EXPECT_GT(test_litPixels(expected), 1000) << "the glow is in view";
        EXPECT_LE(test_differingPixels(frame, expected), 12) << "of " << test_litPixels(expected) << " pixels drawn";
        if (i == 0) {
            first = frame;
        } else if (i == 1) {
            EXPECT_GT(test_differingPixels(frame, first), 500) << "the copies turn with time";
        }
    }
}

TEST(RedSun, SineColoursAndTheFlickeredAlphaGoToOpenGL) {
    // Rows where the sine of the single-precision product, taken in double precision, rounds
    // to another float than the sine of the double product or a single-precision sine.
    struct Wave {
        float base, amplitude, speed;
    };
    struct Row {
        const char *name;
        float time;
        Wave red, green, blue;
        float alphaBase, flicker;
        bool discriminating;    // red and green tell the ways of computing apart
    } rows[] = {
        {"red near its trough, green low", 0.5013f, {0.5f, 0.5f, 5.38f}, {0.3f, 0.25f, 5.38f}, {0.2f, -0.1f, 1}, 0.3f, 1, true},
        {"falling", 0.5546f, {0.5f, 0.5f, 6.15f}, {0.3f, 0.25f, 6.15f}, {0.6f, 0.2f, 0.5f}, 0.1f, 0.5f, true},
        {"low again", 0.7379f, {0.5f, 0.5f, 3.07f}, {0.3f, 0.25f, 3.07f}, {0, 0, 0}, 0.05f, 0.2f, true},
        {"above 1: passed on unclamped", 0.9888f, {0.8f, 0.45f, 2.3f}, {0.5f, 0.5f, 2.3f}, {1, 0, 0}, 0.9f, 0, false},
        {"at time 0: the bases", 0, {0.9f, 0.4f, 3}, {0.4f, 0.2f, 2}, {0.1f, 0.3f, 1}, 0.25f, 0, false},
    };
    const size_t n = sizeof rows / sizeof rows[0];
    std::string sections;
    for (size_t i = 0; i < n; i++) {
        const Row &r = rows[i];
        // params[0] is not read: a large one changes nothing
        sections += sunSection(10.0f * i, 10.0f * i + 4, "data/cam0.spl",
                               {1000, r.red.base, r.red.amplitude, r.red.speed, r.green.base, r.green.amplitude,
                                r.green.speed, r.blue.base, r.blue.amplitude, r.blue.speed, r.alphaBase, r.flicker});
    }
    sunPrepare({FRONT}, sections);
    for (size_t i = 0; i < n; i++) {
        const Row &r = rows[i];
        SCOPED_TRACE(r.name);
        Section *s = test_sectionStarting(SECTION_REDSUN, 10.0f * i);
        const float t = r.time;
        const Wave waves[3] = {r.red, r.green, r.blue};
        float expected[4];
        for (int c = 0; c < 3; c++) {
            // the script's numbers as the section holds them
            const float *p = &s->params[1 + 3 * c];
            expected[c] = (float)(p[0] + p[1] * sin((double)(p[2] * t)));
            ASSERT_NEAR(p[0], waves[c].base, 1e-6);
            if (c < 2 && r.discriminating) {
                EXPECT_NE(expected[c], (float)(p[0] + p[1] * sin((double)p[2] * (double)t))) << "row discriminates";
                EXPECT_NE(expected[c], p[0] + p[1] * sinf(p[2] * t)) << "row discriminates";
            }
        }
        uint32_t draw = peekRand();
        expected[3] = (float)(s->params[10] + (s->params[11] * 0.01) * (draw % 100));
        sunRender(s, t);
        std::vector<float> colour = currentColour();
        for (int c = 0; c < 4; c++) EXPECT_EQ(colour[c], expected[c]) << "channel " << c;
    }
}

TEST(RedSun, FlickerTakesOneDrawAFrameFromTheDemoSequence) {
    sunPrepare({FRONT}, sunSection(0, 40, "data/cam0.spl", {0, 0.9f, 0, 0, 0.5f, 0, 0, 0.1f, 0, 0, 0.2f, 0.5f}));
    // nothing drew since the reseed at start-up: the draws of frame 1, 2, ... are known now
    ASSERT_EQ(SEED_X, DEF_SEED_X);
    ASSERT_EQ(SEED_Y, DEF_SEED_Y);
    const int frames = 12;
    std::vector<uint32_t> draws, stateX, stateY;
    for (int k = 0; k < frames; k++) {
        draws.push_back(myRand());
        stateX.push_back(SEED_X);
        stateY.push_back(SEED_Y);
    }
    rand_seed(0, 0);
    Section *s = test_sectionStarting(SECTION_REDSUN, 0);
    // the real frame path: one draw a frame, whatever the frame time
    for (int k = 0; k < frames; k++) {
        SCOPED_TRACE("frame " + std::to_string(k + 1));
        fixture_frameAt(0.1f * k, k ? 0.1f : 0.0f);
        ASSERT_EQ(SEED_X, stateX[k]);
        ASSERT_EQ(SEED_Y, stateY[k]);
    }
    // the alpha of the k-th frame after a reseed comes from the k-th draw
    rand_seed(0, 0);
    std::vector<float> alphas;
    for (int k = 0; k < frames; k++) {
        SCOPED_TRACE("drawing " + std::to_string(k + 1));
        sunRender(s, 0.5f);
        alphas.push_back(currentColour()[3]);
        EXPECT_EQ(alphas.back(), (float)(0.2f + (0.5f * 0.01) * (draws[k] % 100)));
    }
    EXPECT_NE(alphas[0], alphas[1]) << "a new alpha every frame";
}

TEST(RedSun, MotionAndColourFollowTheSectionsOwnClock) {
    // a moving camera and changing colours; without flicker the same section time gives the
    // same picture, whatever the demo time
    const std::vector<float> params = {0, 0.5f, 0.3f, 1.7f, 0.3f, 0.2f, 2.3f, 0.1f, 0.05f, 0.9f, 0.3f, 0};
    sunPrepare({"3 0 4 0 0 0 0 0 0\n-2 1 5 0 0 20 0 0.3 0\n"},
               sunSection(0, 4, "data/cam0.spl", params) + sunSection(10, 14, "data/cam0.spl", params));
    // times whose differences are exact in single precision
    std::vector<unsigned char> early = fixture_frameAt(1.25f, 0.0f);
    std::vector<unsigned char> later = fixture_frameAt(2.5f, 1.25f);
    std::vector<unsigned char> again = fixture_frameAt(11.25f, 8.75f);
    EXPECT_GT(test_litPixels(early), 1000);
    EXPECT_GT(test_differingPixels(early, later), 500) << "the picture moves";
    EXPECT_TRUE(early == again) << "1.25 s after either start";
}

TEST(RedSun, LeavesBlendingOffAndTheCamerasMatrices) {
    sunPrepare({FRONT}, sunSection(0, 4, "data/cam0.spl", {0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 0.5f, 1}));
    sunRender(test_sectionStarting(SECTION_REDSUN, 0), 1.25f);
    // 60 degrees of field of view, the picture's aspect, depth from 0.01 to 100
    const double f = 1.0 / tan(M_PI / 6), nearPlane = 0.01, farPlane = 100;
    const double projection[16] = {f / glDriver.aspect, 0, 0, 0, 0, f, 0, 0,
                                   0, 0, (farPlane + nearPlane) / (nearPlane - farPlane), -1,
                                   0, 0, 2 * farPlane * nearPlane / (nearPlane - farPlane), 0};
    // the camera at (0, 0, 5) looking down -z: the world moved 5 units away
    const double view[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, -5, 1};
    float m[16];
    glGetFloatv(GL_PROJECTION_MATRIX, m);
    for (int i = 0; i < 16; i++) EXPECT_NEAR(m[i], projection[i], 1e-5 * (1 + fabs(projection[i]))) << i;
    glGetFloatv(GL_MODELVIEW_MATRIX, m);
    for (int i = 0; i < 16; i++) EXPECT_NEAR(m[i], view[i], 1e-6) << i;
}

// ---------------------------------------------------------------------------------------------
// The real player with the generator's glow picture and camera path
// ---------------------------------------------------------------------------------------------

TEST(RedSunPlayer, RecordsTheGeneratedSunGlowingWarm) {
    std::string dir = test_tempDir(false);
    // warm: red above green above blue
    RunResult r = test_recordGenerated(
        dir, "redsun",
        sunSection(0, 1, "data/splines/redsun_camera.spl",
                   {0, 1, 0.1f, 1.3f, 0.45f, 0.1f, 0.9f, 0.1f, 0.05f, 0.7f, 0.3f, 0.1f}));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    int w, h;
    std::vector<unsigned char> frame = test_decodePicture(dir + "/video/00000005.tga", &w, &h);
    ASSERT_EQ(frame.size(), (size_t)w * h * 3);
    EXPECT_GT(test_litPixels(frame), w * h / 50) << "the glow fills part of the picture";
    long sum[3] = {0, 0, 0};
    for (size_t i = 0; i < frame.size(); i++) sum[i % 3] += frame[i];
    EXPECT_GT(sum[0], sum[1]);
    EXPECT_GT(sum[1], sum[2]);
}
