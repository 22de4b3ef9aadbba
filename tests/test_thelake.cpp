// The lake scene in a real GL context: the grid and its waves by demo time, the trails' emission one
// step ahead on their paths, the water line and re-emission, the random draws at start, the sky band,
// the mirrored picture with and without a lower layer, the state left behind, the load checks and a
// recorded run of the real player with the generated assets.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glu.h>
#include <math.h>
#include <stdint.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "gfx/gldriver.h"
#include "gfx/texture.h"
#include "kernel/dkernel.h"
#include "kernel/sections.h"
#include "refmath.h"
#include "scenes/thelake.h"
#include "testutil.h"
#include "toolkit/particles.h"
#include "toolkit/random.h"
#include "toolkit/spline.h"

using ::testing::StrEq;

static const int COLUMNS = 121, ROWS = 81;

// ---------------------------------------------------------------------------------------------
// Sections and pictures, prepared as start-up prepares them
// ---------------------------------------------------------------------------------------------

static const int SKY_TOP[3] = {255, 0, 0};      // upper half of the sky picture: never shown
static const int SKY_LOW[3] = {0, 0, 255};      // lower half: the band above the water

static std::string lakeSection(float start, float end, const std::vector<float> &params,
                               const std::string &paths = "spline data/high.txt\nspline data/high.txt\n",
                               const std::string &layer = "1") {
    char text[128];
    snprintf(text, sizeof text, "[thelake]\nstart %.9g\nend %.9g\nlayer %s\n", start, end, layer.c_str());
    std::string s = text + std::string("string data/sprite.bmp\n") + paths;
    for (float p : params) {
        snprintf(text, sizeof text, "param %.9g\n", p);
        s += text;
    }
    return s;
}

// rate, size, red, green, blue of trail0, of trail1
static const std::vector<float> PARAMS = {10, 2, 1, 0.5f, 0.25f, 0.25f, 0.5f, 1};

// A folder with the water (one grey, black unless given, or a checkerboard), a sky of two halves, a white sprite and paths:
// high (above the water), low (under it), and one six channels wide.
static std::string lakeAssets(int water = 0, bool checkered = false) {
    std::string dir = test_tempDir();
    test_writePicture(dir + "/data/thelake/mirror.jpg", 32, 32, water, water, water);
    if (checkered) test_shell("convert -size 64x64 pattern:checkerboard '" + dir + "/data/thelake/mirror.jpg'");
    test_writePicture(dir + "/data/top.bmp", 64, 256, SKY_TOP[0], SKY_TOP[1], SKY_TOP[2]);
    test_writePicture(dir + "/data/low.bmp", 64, 256, SKY_LOW[0], SKY_LOW[1], SKY_LOW[2]);
    std::string out;
    EXPECT_EQ(test_shell("cd '" + dir + "/data' && convert top.bmp low.bmp -append -quality 100 thelake/cielo.jpg 2>&1",
                         &out), 0) << out;
    test_writePicture(dir + "/data/sprite.bmp", 8, 8, 255, 255, 255);
    test_writeFile(dir + "/data/high.txt", "-60 40 0\n0 60 5\n50 30 -5\n80 50 0\n");
    test_writeFile(dir + "/data/low.txt", "-60 0.5 0\n60 0.5 0\n");
    // the extra channels would wreck any field they landed in
    test_writeFile(dir + "/data/wide.txt", "-60 40 0 9e9 9e9 9e9\n60 20 0 9e9 9e9 9e9\n");
    return dir;
}

static std::string quietLoading() { return fixture_loadingSection("start 100\nend 101\n"); }

static LakeVars *varsOf(const Section *s) { return (LakeVars *)s->vars; }

// The section drawn on its own, outside a frame, at the given clocks, and the GL state it left
// checked.
static void lakeRender(Section *s, float runTime, float demoTime, float frameTime) {
    gldrv_initRender();
    demoSystem.demoTime = demoTime;
    demoSystem.frameTime = frameTime;
    s->runTime = runTime;
    test_render(s);
}

static void lakeInit(Section *s) {
    mySection = s;
    sectionFunction[SECTION_THELAKE].init();
}

static uint32_t peekRand() {
    uint32_t x = SEED_X, y = SEED_Y, r = myRand();
    SEED_X = x;
    SEED_Y = y;
    return r;
}

static int activeCount(const ParticleSystem *ps) {
    int n = 0;
    for (int i = 0; i < ps->count; i++) n += ps->particles[i].active != 0;
    return n;
}

// Steps of the trail up to section time t as the scene takes them: single-precision sums.
static std::vector<float> emissionTimes(float rate, int count, float t) {
    std::vector<float> times;
    float time = 0.0f;
    while (time <= t && (int)times.size() < count) {
        times.push_back(time);
        time += 1.0f / rate;
    }
    return times;
}

// ---------------------------------------------------------------------------------------------
// The grid and its waves
// ---------------------------------------------------------------------------------------------

// Height and ripples of vertex (i, j) at time t, from the formula, in double precision.
static void waveAt(int i, int j, double t, double out[3]) {
    double h = ROWS - i;
    out[0] = 0.01 * h * cos(2.9 * t + j / M_PI) + 0.02 * h * sin(2.5 * t - i / M_PI);
    out[1] = j / 120.0 + 0.0006 * cos(10.9 * t + j / (2 * M_PI)) + 0.0007 * sin(10.5 * t + i / M_PI);
    out[2] = 1 - i / 80.0 + 0.0016 * cos(16.9 * t + j / (2 * M_PI)) + 0.0013 * sin(16.5 * t + i / M_PI);
}

TEST(LakeGrid, CornersCentreAndWavesAtDemoTimeZero) {
    lakeAssets();
    fixture_prepareIn(".", "", quietLoading() + lakeSection(0, 5, PARAMS));
    fixture_frameAt(0.0f, 0.0f);
    ASSERT_TRUE(lake);
    struct Row {
        const char *name;
        int i, j;
        float x, z, u, v;
    } rows[] = {
        {"near left corner", 0, 0, -145, -55, 0, 1},
        {"near right corner", 0, 120, 145, -55, 1, 1},
        {"far left corner", 80, 0, -145, 55, 0, 0},
        {"far right corner", 80, 120, 145, 55, 1, 0},
        {"centre", 40, 60, 0, 0, 0.5f, 0.5f},
        {"row 7, column 33", 7, 33, 33 * (290.0f / 120) - 145, 7 * 1.375f - 55, 33 * (1.0f / 120), 1 - 7 * (1.0f / 80)},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        const LakeVertex &p = lake[r.i * COLUMNS + r.j];
        EXPECT_NEAR(p.x, r.x, 1e-4);
        EXPECT_NEAR(p.z, r.z, 1e-4);
        EXPECT_NEAR(p.u, r.u, 1e-6);
        EXPECT_NEAR(p.v, r.v, 1e-6);
        EXPECT_NEAR(p.tileU, r.u * 24, 1e-5);
        EXPECT_NEAR(p.tileV, r.v * 16, 1e-5);
        EXPECT_EQ(p.nx, 0.0f);
        EXPECT_EQ(p.ny, 1.0f);
        EXPECT_EQ(p.nz, 0.0f);
    }
    // at time 0 the near row is 0.81 cos(j / pi), the far row 0.01 cos(j / pi) + 0.02 sin(-80 / pi)
    for (int j = 0; j < COLUMNS; j += 7) {
        EXPECT_FLOAT_EQ(lake[j].y, (float)(0.81 * cos(j / M_PI))) << "near, column " << j;
        EXPECT_FLOAT_EQ(lake[80 * COLUMNS + j].y, (float)(0.01 * cos(j / M_PI) + 0.02 * sin(-80 / M_PI)))
            << "far, column " << j;
    }
}

TEST(LakeGrid, WavesAndRipplesFollowTheDemoClockNotTheSections) {
    // two sections starting at different times; at one demo time both show the same water
    lakeAssets(0, true);
    const std::string paths = "spline data/low.txt\nspline data/low.txt\n";
    fixture_prepareIn(".", "", quietLoading() + lakeSection(0, 20, PARAMS, paths) + lakeSection(30, 50, PARAMS, paths));
    std::vector<Section *> found = test_sectionsOfType(SECTION_THELAKE);
    ASSERT_EQ(found.size(), 2u);
    std::vector<unsigned char> frames[2];
    const float demoTime = 37.3f;
    for (int k = 0; k < 2; k++) {
        // the first section drawn as if it ran at that demo time, 37.3 s after its start
        lakeRender(found[k], demoTime - found[k]->startTime, demoTime, 0.0f);
        frames[k] = test_readRenderTarget();
        for (int i = 0; i < ROWS; i += 9)
            for (int j = 0; j < COLUMNS; j += 11) {
                double want[3];
                waveAt(i, j, demoTime, want);
                const LakeVertex &p = lake[i * COLUMNS + j];
                std::string what = "section " + std::to_string(k) + ", vertex " + std::to_string(i) + "," + std::to_string(j);
                EXPECT_NEAR(p.y, want[0], 2e-5 * (1 + fabs(want[0]))) << what;
                EXPECT_NEAR(p.rippleU, want[1], 1e-6) << what;
                EXPECT_NEAR(p.rippleV, want[2], 1e-6) << what;
            }
    }
    EXPECT_LE(test_differingPixels(frames[0], frames[1], 2), 0) << "the same water at the same demo time";
    lakeRender(found[1], demoTime - found[1]->startTime, demoTime + 0.4f, 0.0f);
    EXPECT_GT(test_differingPixels(test_readRenderTarget(), frames[1], 2), 0) << "the water moves with demo time";
}

// ---------------------------------------------------------------------------------------------
// The trails: emission, water line, start
// ---------------------------------------------------------------------------------------------

TEST(LakeTrails, OneParticleAStepAheadOnEachPathBoundedByTheCount) {
    lakeAssets();
    // trail1 runs along a path six channels wide: only its position is read
    fixture_prepareIn(".", "", quietLoading() + lakeSection(0, 5, PARAMS, "spline data/high.txt\nspline data/wide.txt\n"));
    Section *s = test_sectionOfType(SECTION_THELAKE);
    LakeVars *v = varsOf(s);
    ASSERT_EQ(v->trail0->count, 50);
    ASSERT_EQ(v->trail1->count, 50);
    struct Row {
        const char *name;
        float runTime;
        int emitted;
    } rows[] = {
        {"runTime 0: the head only", 0.0f, 1},
        {"runTime 0.95: ten", 0.95f, 10},
        {"runTime 3: the single-precision sum has fallen behind", 3.0f, 31},
        {"past the section's end: all fifty, none beyond", 40.0f, 50},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        lakeInit(s);
        // no time passes: every particle emitted sits on its point
        lakeRender(s, r.runTime, r.runTime, 0.0f);
        std::vector<float> times = emissionTimes(10, 50, r.runTime);
        ASSERT_EQ((int)times.size(), r.emitted);
        const Spline *paths[2] = {s->splines[0], s->splines[1]};
        ParticleSystem *trails[2] = {v->trail0, v->trail1};
        for (int k = 0; k < 2; k++) {
            ParticleSystem *ps = trails[k];
            EXPECT_EQ(activeCount(ps), r.emitted) << "trail " << k;
            for (int i = 0; i < ps->count; i++) {
                const Particle &p = ps->particles[i];
                std::string what = "trail " + std::to_string(k) + ", particle " + std::to_string(i);
                if (i >= r.emitted) {
                    EXPECT_FALSE(p.active) << what;
                    continue;
                }
                float point[SPLINE_CHANNELS_MAX];
                spline_read(paths[k], times[i] + 0.1f, point, SPLINE_CHANNELS_MAX);
                EXPECT_EQ(p.position.x, point[0]) << what;
                EXPECT_EQ(p.position.y, point[1]) << what;
                EXPECT_EQ(p.position.z, point[2]) << what;
                EXPECT_EQ(p.speed.y, 0.0f) << what;
                EXPECT_EQ(p.textureSlot, 0) << what;
                EXPECT_EQ(p.duration, 20.0f) << what;
                for (int c = 0; c < 3; c++) EXPECT_EQ(p.color[c], s->params[2 + 3 * k + c]) << what;
            }
        }
    }
    // the first particle at 0.1 s of its path, the head of the trail one step ahead
    float head[3];
    spline_read(s->splines[0], 0.1f, head, 3);
    lakeInit(s);
    lakeRender(s, 0.0f, 0.0f, 0.0f);
    EXPECT_EQ(v->trail0->particles[0].position.y, head[1]);
}

TEST(LakeTrails, UnusableRatesGiveEmptyTrailsAndEveryFrameEnds) {
    lakeAssets();
    struct Row {
        const char *name;
        float rate, length;
        int count;
    } rows[] = {
        {"a step too small to move the sum past 0.02 s", 1e9f, 1e-5f, 10000},
        {"rate 0", 0, 5, 0},
        {"negative rate", -10, 5, 0},
        {"rate not a number", NAN, 5, 0},
        {"infinite rate", INFINITY, 5, 0},
    };
    std::string sections = quietLoading();
    for (size_t k = 0; k < sizeof rows / sizeof rows[0]; k++) {
        std::vector<float> params = PARAMS;
        params[0] = rows[k].rate;
        // written as "nan" and "inf", read back as such
        sections += lakeSection(10.0f * k, 10.0f * k + rows[k].length, params);
    }
    fixture_prepareIn(".", "", sections);
    std::vector<Section *> found = test_sectionsOfType(SECTION_THELAKE);
    ASSERT_EQ(found.size(), sizeof rows / sizeof rows[0]);
    for (size_t k = 0; k < found.size(); k++) {
        SCOPED_TRACE(rows[k].name);
        Section *s = found[k];
        LakeVars *v = varsOf(s);
        EXPECT_EQ(v->trail0->count, rows[k].count);
        EXPECT_EQ(v->trail1->count, rows[k].count);
        lakeInit(s);
        // far past the step sum's reach: only the count ends the emission
        for (float t : {0.0f, 1.0f, 50.0f}) lakeRender(s, t, t, 0.0f);
        EXPECT_EQ(activeCount(v->trail0), rows[k].count);
        std::vector<unsigned char> frame = test_readRenderTarget();
        EXPECT_GT(test_litPixels(frame), 0) << "the sky is drawn";
    }
}

TEST(LakeTrails, UnderTheWaterLineOutThenBackOnThePathWithANewPull) {
    lakeAssets();
    // trail0 above the water, trail1 below it all along
    fixture_prepareIn(".", "", quietLoading() + lakeSection(0, 5, PARAMS, "spline data/high.txt\nspline data/low.txt\n"));
    Section *s = test_sectionOfType(SECTION_THELAKE);
    LakeVars *v = varsOf(s);
    lakeInit(s);

    // trail1's head comes out and goes out in the same frame, every frame: one draw each time
    uint32_t a0 = peekRand();
    lakeRender(s, 0.0f, 0.0f, 0.0f);
    EXPECT_EQ(activeCount(v->trail1), 0) << "never drawn";
    EXPECT_EQ(v->trail1->particles[0].position.y, 0.5f);
    EXPECT_EQ(v->trail0->particles[0].acceleration.y, -0.02f * (float)(a0 % 100)) << "trail0 draws first";

    // push trail0's head under: it goes out after this step
    Particle &p = v->trail0->particles[0];
    p.speed = {0.0f, -1000.0f, 0.0f};
    lakeRender(s, 0.0f, 0.0f, 0.1f);
    EXPECT_FALSE(p.active);
    EXPECT_LT(p.position.y, 1.0f);
    const float colour[4] = {p.color[0], p.color[1], p.color[2], p.color[3]};
    const float life = p.duration;
    EXPECT_LT(life, 20.0f);

    // the next frame puts it back on its point at rest, with the next draw as its pull
    uint32_t a1 = peekRand();
    float point[3];
    spline_read(s->splines[0], 0.1f, point, 3);
    lakeRender(s, 0.0f, 0.0f, 0.0f);
    EXPECT_TRUE(p.active);
    EXPECT_EQ(p.position.x, point[0]);
    EXPECT_EQ(p.position.y, point[1]);
    EXPECT_EQ(p.position.z, point[2]);
    EXPECT_EQ(p.speed.x, 0.0f);
    EXPECT_EQ(p.speed.y, 0.0f);
    EXPECT_EQ(p.acceleration.x, 0.0f);
    EXPECT_EQ(p.acceleration.y, -0.02f * (float)(a1 % 100));
    EXPECT_EQ(p.acceleration.z, 0.0f);
    EXPECT_GE(p.acceleration.y, -1.98f);
    for (int c = 0; c < 4; c++) EXPECT_EQ(p.color[c], colour[c]) << "colour kept, channel " << c;
    EXPECT_EQ(p.duration, life) << "remaining life kept";

    // a living particle is left alone: no draw, no move in a frame without time
    uint32_t x = SEED_X, y = SEED_Y;
    v->trail1->particles[0].active = 1;
    v->trail1->particles[0].position.y = 5.0f;
    lakeRender(s, 0.0f, 0.0f, 0.0f);
    EXPECT_EQ(SEED_X, x);
    EXPECT_EQ(SEED_Y, y);
    EXPECT_EQ(p.position.y, point[1]);
}

TEST(LakeTrails, StartResetsEveryParticleWithOneDrawEachTrail0First) {
    lakeAssets();
    fixture_prepareIn(".", "", quietLoading() + lakeSection(0, 2.5f, PARAMS));
    Section *s = test_sectionOfType(SECTION_THELAKE);
    LakeVars *v = varsOf(s);
    ASSERT_EQ(v->trail0->count, 25);
    // a used trail: particles alive, moved, faded
    lakeInit(s);
    lakeRender(s, 1.0f, 1.0f, 0.3f);
    ASSERT_GT(activeCount(v->trail0), 0);

    rand_seed(12345, 678);
    std::vector<uint32_t> draws;
    for (int k = 0; k < 50; k++) draws.push_back(myRand());
    uint32_t x = SEED_X, y = SEED_Y;
    rand_seed(12345, 678);
    lakeInit(s);
    EXPECT_EQ(SEED_X, x) << "fifty draws";
    EXPECT_EQ(SEED_Y, y) << "fifty draws";
    ParticleSystem *trails[2] = {v->trail0, v->trail1};
    for (int k = 0; k < 2; k++)
        for (int i = 0; i < 25; i++) {
            const Particle &p = trails[k]->particles[i];
            std::string what = "trail " + std::to_string(k) + ", particle " + std::to_string(i);
            EXPECT_FALSE(p.active) << what;
            EXPECT_EQ(p.acceleration.y, -0.2f * (float)(draws[25 * k + i] % 100)) << what;
            EXPECT_EQ(p.acceleration.x, 0.0f) << what;
            EXPECT_EQ(p.acceleration.z, 0.0f) << what;
            EXPECT_EQ(p.position.x, 0.0f) << what;
            EXPECT_EQ(p.position.y, 0.0f) << what;
            EXPECT_EQ(p.speed.y, 0.0f) << what;
            EXPECT_EQ(p.duration, 20.0f) << what;
            EXPECT_EQ(p.textureSlot, 0) << what;
            for (int c = 0; c < 3; c++) EXPECT_EQ(p.color[c], s->params[2 + 3 * k + c]) << what;
            EXPECT_EQ(p.color[3], 1.0f) << what;
        }
}

// ---------------------------------------------------------------------------------------------
// The picture: sky band, water with the mirrored frame, state left behind
// ---------------------------------------------------------------------------------------------

// The render-target row (from the top) where a world point lands for the scene's camera: 40
// degrees, the picture's aspect, from (0, 80, -150) towards (0, 30, 0).
static double rowFromTop(double x, double y, double z) {
    double wx, wy;
    ref_window(x, y, z, ref_lookAt(0, 80, -150, 0, 30, 0), ref_perspective(40.0, glDriver.aspect, 0.01, 300.0),
               glDriver.rttWidth, glDriver.rttHeight, &wx, &wy);
    return glDriver.rttHeight - wy;
}

// Rows counted from the top of the picture.
static Pixel pixel(const std::vector<unsigned char> &rgb, int column, int rowTop) {
    return test_pixel(rgb, column, glDriver.rttHeight - 1 - rowTop);
}

static bool near3(Pixel px, const int *want, int tolerance) {
    return abs(px.r - want[0]) <= tolerance && abs(px.g - want[1]) <= tolerance && abs(px.b - want[2]) <= tolerance;
}

TEST(LakePicture, SkyOverTheUpper575PercentWaterBelow) {
    lakeAssets();
    // the trails run under the water: nothing but sky and water is drawn
    fixture_prepareIn(".", "", quietLoading() + lakeSection(0, 5, PARAMS, "spline data/low.txt\nspline data/low.txt\n"));
    std::vector<unsigned char> frame = fixture_frameAt(1.0f, 0.0f);
    const int H = glDriver.rttHeight, W = glDriver.rttWidth;
    // the far edge of the water
    const double far = rowFromTop(0, lake[80 * COLUMNS + 60].y, 55);
    const double skyEnd = 0.575 * H;
    EXPECT_NEAR(far, skyEnd, 3) << "the horizon meets the sky's lower edge";
    const double top = fmin(far, skyEnd) - 1, bottom = fmax(far, skyEnd) + 1;
    const int black[3] = {0, 0, 0};
    int sky = 0, water = 0;
    for (int row = 0; row < H; row++)
        for (int col = 0; col < W; col += 5) {
            const Pixel px = pixel(frame, col, row);
            EXPECT_FALSE(near3(px, SKY_TOP, 60)) << "the upper half of the picture, row " << row;
            if (row < top) sky += near3(px, SKY_LOW, 12);
            if (row > bottom) water += near3(px, black, 6);
        }
    const int columns = (W + 4) / 5;
    EXPECT_EQ(sky, (int)ceil(top) * columns) << "every pixel above the horizon is sky";
    EXPECT_EQ(water, (H - (int)floor(bottom) - 1) * columns) << "black water mirroring a black front view";
}

// Mean colour of the render-target rows from the top in [from, to).
static void meanRows(const std::vector<unsigned char> &rgb, int from, int to, double out[3]) {
    double sum[3] = {0, 0, 0};
    int n = 0;
    for (int row = from; row < to; row++)
        for (int col = 0; col < glDriver.rttWidth; col++, n++) {
            const Pixel px = pixel(rgb, col, row);
            sum[0] += px.r;
            sum[1] += px.g;
            sum[2] += px.b;
        }
    for (int c = 0; c < 3; c++) out[c] = sum[c] / n;
}

TEST(LakePicture, AFrameDrawnByALowerLayerShowsInTheWaterOnly) {
    // an orange fader under the lake; the water picture mid grey
    const std::string fader = "[efxFader]\nstart 0\nend 5\nlayer 0\n"
                              "param 1\nparam 0.5\nparam 0\nparam 1\nparam 1\nparam 0.5\nparam 0\nparam 1\n";
    const std::string paths = "spline data/low.txt\nspline data/low.txt\n";
    struct Row {
        const char *name;
        std::string sections;
        double water[3];    // 60 % of the grey water over 40 % of the mirrored frame
    } rows[] = {
        {"alone: the copy is black", lakeSection(0, 5, PARAMS, paths), {0.6 * 128, 0.6 * 128, 0.6 * 128}},
        {"over the fader: the copy is orange", fader + lakeSection(0, 5, PARAMS, paths),
         {0.6 * 128 + 0.4 * 255, 0.6 * 128 + 0.4 * 128, 0.6 * 128}},
    };
    // multisampled, the mirror is copied from the resolved frame
    for (const char *samples : {"gl_multisample 0\n", "gl_multisample 4\n"})
        for (const Row &r : rows) {
            SCOPED_TRACE(std::string(r.name) + ", " + samples);
            std::string dir = lakeAssets(128);
            fixture_prepareIn(dir, samples, quietLoading() + r.sections);
            std::vector<unsigned char> frame = fixture_frameAt(1.0f, 0.0f);
            const int H = glDriver.rttHeight;
            double water[3], sky[3];
            meanRows(frame, (int)(0.65 * H), H, water);
            meanRows(frame, 0, (int)(0.5 * H), sky);
            for (int c = 0; c < 3; c++) {
                EXPECT_NEAR(water[c], r.water[c], 6) << "water, channel " << c;
                EXPECT_NEAR(sky[c], SKY_LOW[c], 6) << "sky, channel " << c << ": the lower layer is gone";
            }
        }
}

TEST(LakePicture, TrailsInTheFrontViewShowInTheWaterAndIn3D) {
    lakeAssets();
    // two sections, alike but for the depth of their paths: only the one within z -10..10 is mirrored
    test_writeFile("data/flat.txt", "-60 40 0\n60 40 0\n");
    test_writeFile("data/deep.txt", "-60 40 30\n60 40 30\n");
    fixture_prepareIn(".", "", quietLoading() + lakeSection(0, 5, PARAMS, "spline data/flat.txt\nspline data/low.txt\n") +
                                   lakeSection(10, 15, PARAMS, "spline data/deep.txt\nspline data/low.txt\n"));
    std::vector<Section *> found = test_sectionsOfType(SECTION_THELAKE);
    ASSERT_EQ(found.size(), 2u);
    const int H = glDriver.rttHeight;
    int mirrored[2], lit3d[2];
    for (int k = 0; k < 2; k++) {
        lakeInit(found[k]);
        lakeRender(found[k], 4.0f, 1.0f, 0.0f);
        std::vector<unsigned char> frame = test_readRenderTarget();
        // the 3D trail: a line of sprites above the horizon, at y 40 under the scene's camera
        const int row = (int)rowFromTop(0, 40, k ? 30 : 0);
        std::vector<unsigned char> band(frame.begin() + (size_t)(H - 1 - row - 2) * glDriver.rttWidth * 3,
                                        frame.begin() + (size_t)(H - 1 - row + 3) * glDriver.rttWidth * 3);
        std::vector<unsigned char> water(frame.begin(), frame.begin() + (size_t)(0.3 * H) * glDriver.rttWidth * 3);
        mirrored[k] = test_litPixels(water);
        // the band is blue sky where no sprite is: count the sprites' red
        lit3d[k] = 0;
        for (size_t i = 0; i + 2 < band.size(); i += 3) lit3d[k] += band[i] > 100;
    }
    EXPECT_GT(mirrored[0], 100) << "the flat trail is mirrored";
    EXPECT_EQ(mirrored[1], 0) << "the deep trail is outside the front view";
    EXPECT_GT(lit3d[0], 10) << "both are drawn in 3D";
    EXPECT_GT(lit3d[1], 10) << "both are drawn in 3D";
}

TEST(LakePicture, LeavesTheCamerasMatricesBlendingOffDepthTestOn) {
    lakeAssets();
    fixture_prepareIn(".", "", quietLoading() + lakeSection(0, 5, PARAMS, "spline data/low.txt\nspline data/low.txt\n"));
    // through the frame path: the fixture checks the state after every section's drawing
    fixture_frameAt(0.5f, 0.0f);
    lakeRender(test_sectionOfType(SECTION_THELAKE), 0.5f, 0.5f, 0.0f);
    // beyond the kernel's check, run by lakeRender too
    float colour[4];
    glGetFloatv(GL_CURRENT_COLOR, colour);
    EXPECT_EQ(colour[3], 0.6f) << "no particle drawn: the water's colour";

    // the water's second texture unit is put back: off, nothing bound, default modes, unit 0 active
    GLint unit, clientUnit;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &unit);
    glGetIntegerv(GL_CLIENT_ACTIVE_TEXTURE, &clientUnit);
    EXPECT_EQ(unit, GL_TEXTURE0);
    EXPECT_EQ(clientUnit, GL_TEXTURE0);
    EXPECT_FALSE(glIsEnabled(GL_VERTEX_ARRAY));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_COORD_ARRAY));
    glActiveTexture(GL_TEXTURE1);
    glClientActiveTexture(GL_TEXTURE1);
    const bool unit1Texturing = glIsEnabled(GL_TEXTURE_2D), unit1Coords = glIsEnabled(GL_TEXTURE_COORD_ARRAY);
    GLint unit1Bound, unit1Mode, unit1Rgb, unit1Alpha, unit1Source0, unit1Source1;
    float unit1Colour[4];
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &unit1Bound);
    glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &unit1Mode);
    glGetTexEnviv(GL_TEXTURE_ENV, GL_COMBINE_RGB, &unit1Rgb);
    glGetTexEnviv(GL_TEXTURE_ENV, GL_COMBINE_ALPHA, &unit1Alpha);
    glGetTexEnviv(GL_TEXTURE_ENV, GL_SOURCE0_ALPHA, &unit1Source0);
    glGetTexEnviv(GL_TEXTURE_ENV, GL_SOURCE1_ALPHA, &unit1Source1);
    glGetTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, unit1Colour);
    glClientActiveTexture(GL_TEXTURE0);
    glActiveTexture(GL_TEXTURE0);
    EXPECT_FALSE(unit1Texturing) << "unit 1 left disabled";
    EXPECT_FALSE(unit1Coords);
    EXPECT_EQ(unit1Bound, 0);
    EXPECT_EQ(unit1Mode, GL_MODULATE);
    EXPECT_EQ(unit1Rgb, GL_MODULATE);
    EXPECT_EQ(unit1Alpha, GL_MODULATE);
    EXPECT_EQ(unit1Source0, GL_TEXTURE);
    EXPECT_EQ(unit1Source1, GL_PREVIOUS);
    EXPECT_EQ(unit1Colour[3], 0.0f);

    // 40 degrees, the picture's aspect, depth 0.01 to 300; from (0, 80, -150) towards (0, 30, 0)
    float got[16];
    const RefMatrix projection = ref_perspective(40.0, glDriver.aspect, 0.01, 300.0), view = ref_lookAt(0, 80, -150, 0, 30, 0);
    glGetFloatv(GL_PROJECTION_MATRIX, got);
    for (int i = 0; i < 16; i++)
        EXPECT_NEAR(got[i], projection.m[i], 1e-5 * (1 + fabs(projection.m[i]))) << "projection " << i;
    glGetFloatv(GL_MODELVIEW_MATRIX, got);
    for (int i = 0; i < 16; i++) EXPECT_NEAR(got[i], view.m[i], 1e-4) << "view " << i;
}

// ---------------------------------------------------------------------------------------------
// The real player with the generator's lake
// ---------------------------------------------------------------------------------------------


TEST(LakePlayer, RecordsTheGeneratedLakeWithBothTrails) {
    std::string demo = test_generatedDemo("lake");
    std::string dir = test_tempDir(false);
    test_shell("mkdir -p '" + dir + "/data' && ln -s '" + demo + "/data/thelake' '" + dir + "/data/thelake' && ln -s '" +
               demo + "/data/splines' '" + dir + "/data/splines' && ln -s '" + demo + "/data/textures' '" + dir +
               "/data/textures'");
    const std::string section = "[thelake]\nstart 0\nend 3.2\nlayer 1\nparam 60\nparam 2.5\nparam 1\nparam 0.55\n"
                                "param 0.25\nparam 0.35\nparam 0.65\nparam 1\nstring data/textures/sprite.jpg\n"
                                "spline data/splines/lake_trail0.spl\nspline data/splines/lake_trail1.spl\n";
    test_minimalScript(dir, "record 1\nrecord_fps 10\n", "start 0\nend 0.01\n", section + "[EOF]\n");
    RunResult r = test_runPlayer(dir);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    int w, h;
    std::vector<unsigned char> first = test_decodePicture(dir + "/video/00000001.tga", &w, &h);
    std::vector<unsigned char> late = test_decodePicture(dir + "/video/00000030.tga", &w, &h);
    ASSERT_EQ(late.size(), (size_t)w * h * 3);
    ASSERT_EQ(first.size(), late.size());
    // the picture is recorded bottom row first here too: count the trails' pixels per half
    EXPECT_GT(test_litPixels(late), w * h * 9 / 10) << "sky and water fill the frame";
    EXPECT_GT(test_differingPixels(first, late), w * h / 50) << "the trails grew and the water moved";
}
