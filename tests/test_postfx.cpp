// The post effects efxFader and efxRadialBlur in a real GL context, over frames drawn by lower
// layers: the fader's colour mix at a position taken from the demo clock, two faders in layer
// order, the blur's gain per pass, its keyframes at syncs, its step and centre, the state both
// leave behind, the input checks, and a run of the real player in record mode.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glu.h>
#include <math.h>
#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include "gfx/gldriver.h"
#include "kernel/dkernel.h"
#include "kernel/sections.h"
#include "testutil.h"

// ---------------------------------------------------------------------------------------------
// Scripts
// ---------------------------------------------------------------------------------------------

static std::string section(const std::string &type, const std::string &keys, const std::vector<float> &params) {
    std::string text = "[" + type + "]\n" + keys;
    for (float p : params) {
        char line[64];
        snprintf(line, sizeof line, "param %.9g\n", p);
        text += line;
    }
    return text;
}

static std::string syncLines(const std::vector<float> &syncs) {
    std::string text;
    for (float s : syncs) {
        char line[64];
        snprintf(line, sizeof line, "sync %.9g\n", s);
        text += line;
    }
    return text;
}

// A flat opaque grey v (0-255) under everything, on layer 1.
static std::string greyBackground(int v, float end = 100) {
    float g = v / 255.0f;
    return section("efxFader", test_window(0, end, 1), {g, g, g, 1, g, g, g, 1});
}

// Sections drawn over a loading section that is gone after its first instant.
static void prepare(const std::string &sections, const std::string &globals = "gl_rttWidth 64\ngl_rttHeight 64\n") {
    fixture_prepare(globals, fixture_loadingSection("start 0\nend 0.01\n") + sections);
}

// Pictures of the in-process tests live in one short folder of this run (a script string holds
// at most 63 characters).
static std::string pictureDir() {
    return std::string("/tmp/zelbar-test-") + getenv("ZELBAR_TEST_RUN") + "-post/";
}

// An uncompressed 24-bit Targa picture, colour(x, y) with y = 0 the top row.
static void writeTga(const std::string &path, int w, int h, const std::function<int(int, int)> &grey) {
    std::string data(18, '\0');
    data[2] = 2;
    data[12] = (char)(w & 0xff);
    data[13] = (char)(w >> 8);
    data[14] = (char)(h & 0xff);
    data[15] = (char)(h >> 8);
    data[16] = 24;
    for (int y = h - 1; y >= 0; y--)    // rows bottom first
        for (int x = 0; x < w; x++) data += std::string(3, (char)grey(x, y));
    test_writeFile(path, data);
}

// The picture as the loading section's background and front, filling the frame from 0 to 100 s
// (bar invisible); the other sections go on higher layers.
static void prepareOverPicture(const std::string &file, const std::string &sections, int w, int h) {
    char globals[96];
    snprintf(globals, sizeof globals, "gl_rttWidth %d\ngl_rttHeight %d\n", w, h);
    const std::string path = pictureDir() + file;
    fixture_prepare(globals, "[loading]\nstart 0\nend 100\nlayer 0\nparam 0\nparam 0\nparam 0\nparam 0\n"
                             "string " + path + "\nstring " + path + "\n" + sections);
}

// ---------------------------------------------------------------------------------------------
// Pixels
// ---------------------------------------------------------------------------------------------

struct Rgb {
    double r, g, b;
};

static Rgb pixelAt(const std::vector<unsigned char> &rgb, int x, int y) {
    const Pixel p = test_pixel(rgb, x, y);
    return {(double)p.r, (double)p.g, (double)p.b};
}

// Every pixel of the frame within `tolerance` of one colour.
static void expectFlat(const std::vector<unsigned char> &rgb, Rgb expected, double tolerance) {
    int wrong = 0;
    for (int y = 0; y < glDriver.rttHeight; y++)
        for (int x = 0; x < glDriver.rttWidth; x++) {
            Rgb p = pixelAt(rgb, x, y);
            if (fabs(p.r - expected.r) > tolerance || fabs(p.g - expected.g) > tolerance ||
                fabs(p.b - expected.b) > tolerance) {
                if (wrong++ == 0)
                    ADD_FAILURE() << "pixel (" << x << ", " << y << ") is (" << p.r << ", " << p.g << ", " << p.b
                                  << "), expected (" << expected.r << ", " << expected.g << ", " << expected.b
                                  << ")";
            }
        }
    EXPECT_EQ(wrong, 0) << "pixels off the expected colour";
}

// A colour of opacity a over a background, 0-255.
static Rgb over(Rgb background, const float colour[4]) {
    double a = fmin(fmax(colour[3], 0.0), 1.0);
    auto mix = [&](double bg, float c) { return bg * (1.0 - a) + fmin(fmax(c, 0.0), 1.0) * 255.0 * a; };
    return {mix(background.r, colour[0]), mix(background.g, colour[1]), mix(background.b, colour[2])};
}

static Rgb rounded(Rgb c) {
    return {round(c.r), round(c.g), round(c.b)};
}

// ---------------------------------------------------------------------------------------------
// Fader
// ---------------------------------------------------------------------------------------------

TEST(EfxFader, MixesTheFrameTowardsTheColourByItsPositionInTheWindow) {
    // a 10-to-12 section over a grey 100; its position comes from the demo clock, so frame steps
    // that do not add up to the demo time (runTime 0.25 at demo time 11) change nothing
    const Rgb grey = {100, 100, 100};
    struct Row {
        const char *name;
        std::vector<float> params;
    } rows[] = {
        {"fade to black", {0, 0, 0, 0, 0, 0, 0, 1}},
        {"fade from white", {1, 1, 1, 1, 1, 1, 1, 0}},
        {"tint to a colour", {1, 0.5f, 0, 0.2f, 0, 0.25f, 1, 0.8f}},
        {"flash of red", {1, 0, 0, 1, 1, 0, 0, 1}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        prepare(greyBackground(100) + section("efxFader", test_window(10, 12, 2), row.params));
        struct Frame {
            float time, step, position;
        } frames[] = {{10, 10, 0}, {11, 0.25f, 0.5f}, {11.5f, 0.25f, 0.75f}, {11.9f, 0.25f, 0.95f}};
        for (const Frame &frame : frames) {
            SCOPED_TRACE("demo time " + std::to_string(frame.time));
            std::vector<unsigned char> rgb = fixture_frameAt(frame.time, frame.step);
            float colour[4];
            for (int k = 0; k < 4; k++)
                colour[k] = row.params[k] + (row.params[k + 4] - row.params[k]) * frame.position;
            expectFlat(rgb, over(grey, colour), 1.0);
        }
    }
}

TEST(EfxFader, TwoFadersMixInLayerOrder) {
    const float red[4] = {1, 0, 0, 0.5f}, blue[4] = {0, 0, 1, 0.25f};
    const std::vector<float> redParams = {1, 0, 0, 0.5f, 1, 0, 0, 0.5f}, blueParams = {0, 0, 1, 0.25f, 0, 0, 1, 0.25f};
    const Rgb grey = {80, 80, 80};
    struct Row {
        const char *name;
        int redLayer, blueLayer;
        Rgb expected;
    } rows[] = {
        {"red under blue", 2, 3, over(rounded(over(grey, red)), blue)},
        {"blue under red", 3, 2, over(rounded(over(grey, blue)), red)},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        prepare(greyBackground(80) + section("efxFader", test_window(5, 6, row.redLayer), redParams) +
                section("efxFader", test_window(5, 6, row.blueLayer), blueParams));
        expectFlat(fixture_frameAt(5.5f, 5.5f), row.expected, 1.0);
    }
}

TEST(EfxFader, AWindowOfNoLengthShowsTheEndColour) {
    // `end` before `start`: both at 3. The scheduler never draws a window of no length; drawn
    // all the same, the fader divides by no window and shows its end colour
    prepare(greyBackground(100) + section("efxFader", "end 3\nstart 3\nlayer 2\n", {0, 0, 0, 0, 1, 0.5f, 0.25f, 1}));
    expectFlat(fixture_frameAt(3, 3), {100, 100, 100}, 1.0);
    gldrv_initRender();
    test_render(test_sectionOfType(SECTION_EFXFADER, 0));
    test_render(test_sectionOfType(SECTION_EFXFADER, 1));
    const float end[4] = {1, 0.5f, 0.25f, 1};
    expectFlat(test_readRenderTarget(), over({100, 100, 100}, end), 1.0);
}

// ---------------------------------------------------------------------------------------------
// Radial blur: gain and keyframes over a flat grey
// ---------------------------------------------------------------------------------------------

// The grey v after `passes` passes of alpha a without enlargement: each pass adds a times the
// frame as the earlier passes left it.
static double gainAfter(double v, double a, int passes) {
    for (int p = 0; p < passes; p++) v = fmin(255.0, round(v + v * a));
    return v;
}

TEST(EfxRadialBlur, EachPassAddsTheFrameWithTheEarlierPasses) {
    struct Row {
        const char *name;
        float passes;
        float alpha;
        int expectedPasses;
    } rows[] = {
        {"no passes: nothing drawn", 0, 0.5f, 0},
        {"negative: nothing drawn", -2, 0.5f, 0},
        {"one pass", 1, 0.5f, 1},
        {"two passes", 2, 0.5f, 2},
        {"three passes", 3, 0.5f, 3},
        {"2.5: passes 0, 1 and 2", 2.5f, 0.25f, 3},
        {"0.1: pass 0", 0.1f, 0.25f, 1},
        {"six passes saturate", 6, 0.5f, 6},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // no syncs: alpha and step at the start and the end, the centre in the middle
        prepare(greyBackground(40) +
                section("efxRadialBlur", test_window(0, 4, 2), {row.passes, row.alpha, 0, row.alpha, 0, 0.5f, 0.5f, 0.5f, 0.5f}));
        double v = gainAfter(40, row.alpha, row.expectedPasses);
        expectFlat(fixture_frameAt(1, 1), {v, v, v}, row.expectedPasses);
    }
}

TEST(EfxRadialBlur, AlphaFollowsTheKeyframesAtTheSyncs) {
    // one pass over a grey 100 adds 100 x alpha; pass 0 is never enlarged, so the steps and the
    // centre (params 5 to 8, shared with keyframes 2 and 3) do not show
    auto lerp = [](float a, float b, float f) { return a + (b - a) * f; };
    struct Frame {
        float time, step;
    };
    struct Row {
        const char *name;
        std::vector<float> syncs;
        std::vector<float> params;
        std::vector<Frame> frames;  // the last one is measured
        float alpha;
    } rows[] = {
        // keyframes: 0 (0.1) at 0, 1 (0.5) at 1, 2 (0.3) at 3, 3 (0.9) at the end, 4
        {"keyframe 0 at 0", {1, 3}, {1, 0.1f, 0, 0.5f, 0, 0.3f, 0, 0.9f, 0}, {{0, 0}}, 0.1f},
        {"0 to 1", {1, 3}, {1, 0.1f, 0, 0.5f, 0, 0.3f, 0, 0.9f, 0}, {{0.5f, 0.5f}}, lerp(0.1f, 0.5f, 0.5f)},
        {"at the first sync", {1, 3}, {1, 0.1f, 0, 0.5f, 0, 0.3f, 0, 0.9f, 0}, {{1, 1}}, 0.5f},
        {"1 to 2", {1, 3}, {1, 0.1f, 0, 0.5f, 0, 0.3f, 0, 0.9f, 0}, {{2.5f, 2.5f}}, lerp(0.5f, 0.3f, 0.75f)},
        {"2 to 3", {1, 3}, {1, 0.1f, 0, 0.5f, 0, 0.3f, 0, 0.9f, 0}, {{3.5f, 3.5f}}, lerp(0.3f, 0.9f, 0.5f)},
        // the end itself is never drawn, but frame steps that outrun the demo clock reach it
        {"run time at the end: keyframe 3", {1, 3}, {1, 0.1f, 0, 0.5f, 0, 0.3f, 0, 0.9f, 0}, {{3.5f, 3.5f}, {3.9f, 0.5f}}, 0.9f},
        {"past the end: full alpha", {1, 3}, {1, 0.1f, 0, 0.5f, 0, 0.3f, 0, 0.9f, 0}, {{3.75f, 3.75f}, {3.9f, 0.5f}}, 1.0f},
        {"a sync at the end, run time at the end: the end keyframe", {1, 4}, {1, 0.1f, 0, 0.5f, 0, 0.3f, 0, 0.6f, 0}, {{3.5f, 3.5f}, {3.9f, 0.5f}}, 0.6f},
        // no syncs: params 1, 2 at the start and 3, 4 at the end
        {"no syncs, half way", {}, {1, 0.2f, 0, 0.6f, 0, 0.5f, 0.5f, 0.5f, 0.5f}, {{2, 2}}, lerp(0.2f, 0.6f, 0.5f)},
        {"no syncs, run time at the end", {}, {1, 0.2f, 0, 0.6f, 0, 0.5f, 0.5f, 0.5f, 0.5f}, {{3.5f, 3.5f}, {3.9f, 0.5f}}, 0.6f},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        prepare(greyBackground(100) + section("efxRadialBlur", test_window(0, 4, 2) + syncLines(row.syncs), row.params));
        std::vector<unsigned char> rgb;
        for (const Frame &f : row.frames) rgb = fixture_frameAt(f.time, f.step);
        double v = gainAfter(100, row.alpha, 1);
        expectFlat(rgb, {v, v, v}, 1.0);
    }
}

// ---------------------------------------------------------------------------------------------
// Radial blur: enlargement and centre over pictures
// ---------------------------------------------------------------------------------------------

// Over a black picture whose right quarter is grey, two passes of alpha 1 about the middle: pass
// 0 doubles the grey, pass 1 adds the doubled frame enlarged by the step, so the quarter is 2v up
// to the column where the enlarged copy's grey edge lands and 4v after it. That column tells the
// step: the copy shows texture s + (1 - 2 step) x at x.
static float stepSeenIn(const std::vector<unsigned char> &rgb, int v) {
    const int w = glDriver.rttWidth, y = glDriver.rttHeight / 2;
    int first = w;
    for (int x = w - 1; x >= 0 && pixelAt(rgb, x, y).r > 3 * v; x--) first = x;
    // the edge lies between the last 2v column and the first 4v one
    const double edge = first / (double)w;
    return (float)((0.75 - edge) / (1.0 - 2.0 * edge));
}

TEST(EfxRadialBlur, StepFollowsTheKeyframesAndParamsPastTheListReadZero) {
    const int W = 128, H = 32, V = 50;
    writeTga(pictureDir() + "quarter.tga", W, H, [&](int x, int) { return x >= W * 3 / 4 ? V : 0; });
    // 30 syncs at 1 ... 30 s in a 31 s section: keyframe 31, the section's end, is params 63 and
    // 64, one past the list
    std::vector<float> many(64, 0.5f), thirty;
    many[0] = 2;
    many[61] = 1;       // keyframe 30: alpha 1, step 0.2
    many[62] = 0.2f;
    many[63] = 1;       // keyframe 31: alpha 1, step past the list
    for (int k = 1; k <= 30; k++) thirty.push_back((float)k);
    const std::vector<float> two = {2, 1, 0.1f, 1, 0.2f, 0.5f, 0.5f, 0.5f, 0.5f};
    struct Row {
        const char *name;
        std::string blur;
        float time;
        bool fillAfterParams;
        float step;
    } rows[] = {
        {"start: step 0.1", section("efxRadialBlur", test_window(0, 4, 2), two), 0, false, 0.1f},
        {"half way: 0.15", section("efxRadialBlur", test_window(0, 4, 2), two), 2, false, 0.15f},
        {"just before the end: 0.2", section("efxRadialBlur", test_window(0, 4, 2), two), 3.999f, false, 0.2f},
        {"30 syncs, half way to the end: 0.2 to 0", section("efxRadialBlur", test_window(0, 31, 2) + syncLines(thirty), many),
         30.5f, true, 0.1f},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        prepareOverPicture("quarter.tga", row.blur, W, H);
        if (row.fillAfterParams) {
            // what follows the list in the record is no param: make it look like a large step
            const float large = 0.4f;
            memcpy(&test_sectionOfType(SECTION_EFXRADIALBLUR)->stringCount, &large, sizeof large);
        }
        std::vector<unsigned char> rgb = fixture_frameAt(row.time, row.time);
        EXPECT_NEAR(pixelAt(rgb, W / 2, H / 2).r, 0, 1) << "black stays black";
        EXPECT_NEAR(pixelAt(rgb, W * 3 / 4 + 1, H / 2).r, 2 * V, 2) << "pass 0 doubles";
        EXPECT_NEAR(pixelAt(rgb, W - 1, H / 2).r, 4 * V, 3) << "pass 1 doubles again";
        // one column is 1/128 of the width
        EXPECT_NEAR(stepSeenIn(rgb, V), row.step, 0.012);
    }
}

// Largest difference between a pixel and its mirror image across the vertical middle.
static double mirrorDifference(const std::vector<unsigned char> &rgb) {
    double most = 0;
    const int w = glDriver.rttWidth;
    for (int y = 0; y < glDriver.rttHeight; y++)
        for (int x = 0; x < w / 2; x++) most = fmax(most, fabs(pixelAt(rgb, x, y).r - pixelAt(rgb, w - 1 - x, y).r));
    return most;
}

TEST(EfxRadialBlur, APictureSymmetricLeftToRightStaysSoOnlyAboutAMiddleCentre) {
    // two grey bands at the same distance from the middle, their grey falling from top to bottom
    const int W = 64, H = 64;
    writeTga(pictureDir() + "bands.tga", W, H, [&](int x, int y) {
        bool band = (x >= 8 && x < 20) || (x >= W - 20 && x < W - 8);
        return band ? 80 - y / 2 : 0;
    });
    struct Row {
        const char *name;
        float centre[4];    // x, y at the start; x, y at the end
        float time;
        bool symmetric;
    } rows[] = {
        {"middle", {0.5f, 0.5f, 0.5f, 0.5f}, 1, true},
        {"middle x, low y", {0.5f, 0.2f, 0.5f, 0.2f}, 1, true},
        {"left of the middle", {0.2f, 0.5f, 0.2f, 0.5f}, 1, false},
        {"moving 0.2 to 0.8, half way: the middle", {0.2f, 0.5f, 0.8f, 0.5f}, 2, true},
        {"moving 0.2 to 0.8, a quarter of the way", {0.2f, 0.5f, 0.8f, 0.5f}, 1, false},
        {"moving 0.5 to 0.1, near the end", {0.5f, 0.5f, 0.1f, 0.5f}, 3.9f, false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        prepareOverPicture("bands.tga",
                           section("efxRadialBlur", test_window(0, 4, 2),
                                   {4, 0.3f, 0.06f, 0.3f, 0.06f, row.centre[0], row.centre[1], row.centre[2], row.centre[3]}),
                           W, H);
        std::vector<unsigned char> rgb = fixture_frameAt(row.time, row.time);
        if (row.symmetric) EXPECT_LE(mirrorDifference(rgb), 3);
        else EXPECT_GT(mirrorDifference(rgb), 30);
    }
}

TEST(EfxRadialBlur, AWindowOfNoLengthBlursAboutTheEndCentre) {
    // `end` before an equal `start`: never drawn by the scheduler; drawn all the same (over the
    // picture, at demo time 1), it blurs about the end of its centre path
    const int W = 64, H = 64;
    writeTga(pictureDir() + "bands.tga", W, H, [&](int x, int y) {
        bool band = (x >= 8 && x < 20) || (x >= W - 20 && x < W - 8);
        return band ? 80 - y / 2 : 0;
    });
    auto blurAt = [&](float startX, const std::string &window) {
        prepareOverPicture("bands.tga",
                           section("efxRadialBlur", window, {4, 0.3f, 0.06f, 0.3f, 0.06f, startX, 0.5f, 0.2f, 0.5f}),
                           W, H);
        fixture_frameAt(1, 1);
        gldrv_initRender();
        test_render(test_sectionOfType(SECTION_LOADING, 0));
        test_render(test_sectionOfType(SECTION_EFXRADIALBLUR, 0));
        return test_readRenderTarget();
    };
    std::vector<unsigned char> atEnd = blurAt(0.2f, test_window(0, 4, 2));   // start and end centre the same
    std::vector<unsigned char> noDuration = blurAt(0.8f, "end 1\nstart 1\nlayer 2\n");
    ASSERT_EQ(atEnd.size(), noDuration.size());
    int differ = 0;
    for (size_t i = 0; i < atEnd.size(); i++) differ += abs(atEnd[i] - noDuration[i]) > 1;
    EXPECT_EQ(differ, 0);
}

// ---------------------------------------------------------------------------------------------
// State left behind
// ---------------------------------------------------------------------------------------------

TEST(PostEffects, DrawInTheirOwn2dViewAndLeaveTheMatricesOfTheSectionsBelow) {
    // a camera's projection and view loaded by a lower layer: the effects cover the whole frame
    // all the same, and the sections after them still find the camera's matrices
    struct Row {
        const char *name;
        std::string section;
        int type;
        double grey;     // over a cleared grey 100
    } rows[] = {
        {"fader", section("efxFader", test_window(0, 10, 2), {0, 0, 0, 0.5f, 0, 0, 0, 0.5f}), SECTION_EFXFADER, 50},
        {"blur", section("efxRadialBlur", test_window(0, 10, 2), {2, 0.5f, 0, 0.5f, 0, 0.5f, 0.5f, 0.5f, 0.5f}),
         SECTION_EFXRADIALBLUR, gainAfter(100, 0.5, 2)},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        prepare(row.section);
        fixture_frameAt(1, 1);

        gldrv_initRender();
        glClearColor(100 / 255.0f, 100 / 255.0f, 100 / 255.0f, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glClearColor(0, 0, 0, 0);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        gluPerspective(60, 1, 0.1, 100);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        gluLookAt(3, 2, 5, 0, 0, 0, 0, 1, 0);
        GLfloat projection[16], view[16];
        glGetFloatv(GL_PROJECTION_MATRIX, projection);
        glGetFloatv(GL_MODELVIEW_MATRIX, view);
        demoSystem.demoTime = 2;
        Section *s = test_sectionOfType(row.type);
        s->runTime = 2;
        test_render(s);

        std::vector<unsigned char> rgb = test_readRenderTarget();
        expectFlat(rgb, {row.grey, row.grey, row.grey}, 2.0);

        // beyond the kernel's check: the scene's matrices and depth function come back
        GLfloat projectionAfter[16], viewAfter[16];
        GLint depthFunc;
        glGetFloatv(GL_PROJECTION_MATRIX, projectionAfter);
        glGetFloatv(GL_MODELVIEW_MATRIX, viewAfter);
        glGetIntegerv(GL_DEPTH_FUNC, &depthFunc);
        for (int k = 0; k < 16; k++) {
            EXPECT_EQ(projectionAfter[k], projection[k]) << "projection element " << k;
            EXPECT_EQ(viewAfter[k], view[k]) << "view element " << k;
        }
        EXPECT_EQ(depthFunc, GL_LEQUAL);
    }
}

// ---------------------------------------------------------------------------------------------
// Input checks, fatal at load
// ---------------------------------------------------------------------------------------------

TEST(PostEffectsLoad, RefuseABlurWithoutAFinitePassCount) {
    const char *passes = "Script: invalid number of passes in radial blur effect";
    const std::string blurKeys = test_params({0.5f, 0, 0, 0, 0.5f, 0.5f, 0.5f, 0.5f});
    struct Row {
        const char *name;
        std::string section;
        const char *message;
    } rows[] = {
        {"blur, infinite passes", "[efxRadialBlur]\nstart 0\nend 1\nparam inf\n" + blurKeys, passes},
        {"blur, minus infinite passes", "[efxRadialBlur]\nstart 0\nend 1\nparam -inf\n" + blurKeys, passes},
        {"blur, passes not a number", "[efxRadialBlur]\nstart 0\nend 1\nparam nan\n" + blurKeys, passes},
        // the blur takes short param lists: the pass count is still checked
        {"blur, infinite passes and four more", "[efxRadialBlur]\nstart 0\nend 1\nparam inf\n" + test_params({0.5f, 0, 0, 0}),
         passes},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EXIT(prepare(row.section), ::testing::ExitedWithCode(255), ::testing::StrEq(std::string(row.message) + "\n"));
    }
}

// ---------------------------------------------------------------------------------------------
// The real player, recording
// ---------------------------------------------------------------------------------------------

TEST(PostEffectsPlayer, RecordedFramesFadeAndTheBlursLastFrameNearsItsEndKeyframe) {
    // 8 frames a second: every frame time is exact; the demo ends with the blur at 2 s, so its
    // last frame is at 1.875 s
    std::string dir = test_tempDir(false);
    test_minimalScript(dir, "record 1\nrecord_fps 8\n", "start 0\nend 0.01\n",
                       greyBackground(60, 2) +
                           section("efxRadialBlur", test_window(1, 2, 2) + "sync 0.5\n", {1, 0.5f, 0, 0.25f, 0, 0, 0, 0, 0}) +
                           section("efxFader", test_window(0, 1, 3), {0, 0, 0, 0, 0, 0, 0, 1}) + "[EOF]\n");
    RunResult r = test_runPlayer(dir);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    struct Frame {
        const char *file;
        double grey;
    } frames[] = {
        {"00000004.tga", 60 * 0.5},                     // fader half way to black
        {"00000012.tga", gainAfter(60, 0.25, 1)},       // blur at its sync
        {"00000014.tga", gainAfter(60, 0.125, 1)},      // half way from the sync to the end
        {"00000015.tga", gainAfter(60, 0.0625, 1)},     // the last frame, an eighth from the end
    };
    for (const Frame &frame : frames) {
        SCOPED_TRACE(frame.file);
        int w, h;
        std::vector<unsigned char> rgb = test_decodePicture(dir + "/video/" + frame.file, &w, &h);
        ASSERT_EQ(w, 256);
        ASSERT_EQ(h, 128);
        for (size_t i = 0; i < rgb.size(); i += 3 * 97)
            for (int k = 0; k < 3; k++) ASSERT_NEAR(rgb[i + k], frame.grey, 1) << "byte " << i + k;
    }
}
