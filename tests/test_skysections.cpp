// The floating picture (gen3Dimage) and the layered sky (genMacroBox) drawn in a real window:
// the picture's size, place, upright side and fade added onto a known background, never hidden by
// depth; the sky copies turned about (1, 2, 0) by 26 i + runTime degrees and weighted by their
// alpha, the camera's matrices reloaded after them, nothing drawn without a camera; input checks.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <string>
#include <vector>

#include "gfx/gldriver.h"
#include "kernel/dkernel.h"
#include "kernel/sections.h"
#include "refmath.h"
#include "testutil.h"
#include "toolkit/camera.h"

using ::testing::StrEq;

static const Pixel BLACK = {0, 0, 0};
// the floating picture: 64 x 32 pixels, its top half TOP, its bottom half BOTTOM (no green, so a
// green background shows whether the picture is added or blended over it)
static const Pixel TOP = {200, 0, 60}, BOTTOM = {40, 0, 220};
// the sky picture's quadrants
static const Pixel RED = {200, 40, 10}, GREEN = {20, 190, 30}, BLUE = {10, 50, 210}, YELLOW = {220, 200, 0};

// Assets in one short folder (script strings hold at most 63 characters), removed with the run.
static std::string assets() {
    static std::string dir;
    if (!dir.empty()) return dir;
    dir = std::string("/tmp/zelbar-test-") + getenv("ZELBAR_TEST_RUN") + "-sky/";
    test_shell("mkdir -p '" + dir + "'");
    char cmd[768];
    snprintf(cmd, sizeof cmd,
             "convert -size 64x16 'xc:rgb(%d,%d,%d)' 'xc:rgb(%d,%d,%d)' -append -type TrueColor '%s'", TOP.r,
             TOP.g, TOP.b, BOTTOM.r, BOTTOM.g, BOTTOM.b, (dir + "twotone.bmp").c_str());
    EXPECT_EQ(test_shell(cmd), 0);
    snprintf(cmd, sizeof cmd,
             "convert \\( -size 32x32 'xc:rgb(%d,%d,%d)' 'xc:rgb(%d,%d,%d)' +append \\) "
             "\\( -size 32x32 'xc:rgb(%d,%d,%d)' 'xc:rgb(%d,%d,%d)' +append \\) -append -type TrueColor '%s'",
             RED.r, RED.g, RED.b, GREEN.r, GREEN.g, GREEN.b, BLUE.r, BLUE.g, BLUE.b, YELLOW.r, YELLOW.g, YELLOW.b,
             (dir + "quadrants.bmp").c_str());
    EXPECT_EQ(test_shell(cmd), 0);
    // at (0, 0, 5) looking at the origin; at the origin looking along -z
    test_writeFile(dir + "front.txt", "0 0 5 0 0 0 0 0 0\n");
    test_writeFile(dir + "ahead.txt", "0 0 0 0 0 0 0 0 -1\n");
    return dir;
}

static std::string cameraSection(const std::string &window, const std::string &spline, int layer = 0) {
    return "[genCamera]\n" + window + "layer " + std::to_string(layer) + "\nparam 45\nparam 0.1\nparam 100\nspline " +
           assets() + spline + "\n";
}

// params: scale x, y; centre x, y, z; alpha at the start, at the end
static std::string imageSection(const std::string &window, int layer, const std::vector<float> &p) {
    return "[gen3Dimage]\n" + window + "layer " + std::to_string(layer) + "\nstring " + assets() + "twotone.bmp\n" +
           test_params(p);
}

// params: copies, alpha
static std::string skySection(const std::string &window, int layer, const std::vector<float> &p) {
    return "[genMacroBox]\n" + window + "layer " + std::to_string(layer) + "\nstring " + assets() +
           "quadrants.bmp\n" + test_params(p);
}

static std::string window(float start, float end) {
    char text[64];
    snprintf(text, sizeof text, "start %g\nend %g\n", start, end);
    return text;
}

static Pixel centre(const std::vector<unsigned char> &rgb) {
    return test_pixel(rgb, glDriver.rttWidth / 2, glDriver.rttHeight / 2);
}

static void expectColour(Pixel got, Pixel want, const std::string &what, int tolerance = 0) {
    EXPECT_NEAR(got.r, want.r, tolerance) << what;
    EXPECT_NEAR(got.g, want.g, tolerance) << what;
    EXPECT_NEAR(got.b, want.b, tolerance) << what;
}

// background + alpha * colour in an 8-bit frame
static Pixel added(Pixel background, float alpha, Pixel c) {
    auto one = [&](int b, int v) { return std::min(255, (int)lroundf(b + alpha * v)); };
    return {one(background.r, c.r), one(background.g, c.g), one(background.b, c.b)};
}

// Where a point lands in the render target (column, row from the bottom) seen from the camera at
// (0, 0, 5) looking at the origin with 45 degrees of field of view and the picture's aspect.
static void project(float x, float y, float z, int *col, int *row) {
    float c, r;
    ref_project(x, y, z, 5, 45, glDriver.aspect, glDriver.rttWidth, glDriver.rttHeight, &c, &r);
    *col = (int)c;
    *row = (int)r;
}

// Draws the given sections straight into a cleared render target, without the scheduler, and
// reads the render target back (bottom row first).
static std::vector<unsigned char> drawAlone(std::vector<Section *> sections) {
    gldrv_initRender();
    for (Section *s : sections) test_render(s);
    return test_readRenderTarget();
}

// ---------------------------------------------------------------------------------------------
// gen3Dimage
// ---------------------------------------------------------------------------------------------

TEST(Gen3Dimage, PicturePixelsTimesTheScaleAboutTheCentreTopUp) {
    struct Row {
        const char *name;
        float sx, sy, x, y, z;
    } rows[] = {
        {"0.02 a pixel at the origin: 1.28 x 0.64", 0.02f, 0.02f, 0, 0, 0},
        {"stretched, 0.04 wide and 0.03 high, moved", 0.04f, 0.03f, 0.5f, -0.3f, 0},
        {"nearer the camera, in the plane z = 2", 0.01f, 0.01f, -0.2f, 0.1f, 2},
    };
    std::string sections = fixture_loadingSection("start 50\nend 51\n") + cameraSection(window(0, 20), "front.txt");
    for (size_t i = 0; i < sizeof rows / sizeof rows[0]; i++) {
        const Row &r = rows[i];
        sections += imageSection(window(i + 1, i + 1.5f), 1, {r.sx, r.sy, r.x, r.y, r.z, 1, 1});
    }
    fixture_prepare("", sections);
    for (size_t i = 0; i < sizeof rows / sizeof rows[0]; i++) {
        const Row &r = rows[i];
        std::vector<unsigned char> rgb = fixture_frameAt(i + 1.25f, 1.0f);
        float halfW = 32 * r.sx, halfH = 16 * r.sy;
        struct Probe {
            const char *where;
            float u, v;     // in half-sizes from the centre
            Pixel colour;
        } probes[] = {
            {"top left", -0.9f, 0.9f, TOP},        {"top right", 0.9f, 0.8f, TOP},
            {"bottom left", -0.8f, -0.9f, BOTTOM}, {"bottom right", 0.9f, -0.9f, BOTTOM},
            {"left of it", -1.15f, 0.5f, BLACK},   {"right of it", 1.15f, -0.5f, BLACK},
            {"above it", 0.5f, 1.15f, BLACK},      {"below it", -0.5f, -1.15f, BLACK},
        };
        for (const Probe &p : probes) {
            int col, row;
            project(r.x + p.u * halfW, r.y + p.v * halfH, r.z, &col, &row);
            expectColour(test_pixel(rgb, col, row), p.colour, std::string(r.name) + ": " + p.where);
        }
    }
}

TEST(Gen3Dimage, FadesFromStartToEndAlphaAddedOntoTheFrame) {
    // the loading section's picture is the background, drawn after the camera and before the image
    fixture_prepare("", cameraSection(window(0, 20), "front.txt") + fixture_loadingSection("start 0\nend 20\nlayer 1\n") +
                            imageSection(window(2, 6), 2, {0.05f, 0.05f, 0, 0, 0, 0.2f, 1.0f}));
    int top[2], bottom[2];
    project(0, 0.3f, 0, &top[0], &top[1]);
    project(0, -0.3f, 0, &bottom[0], &bottom[1]);
    std::vector<unsigned char> rgb = fixture_frameAt(1.0f, 1.0f);
    const Pixel backTop = test_pixel(rgb, top[0], top[1]), backBottom = test_pixel(rgb, bottom[0], bottom[1]);
    EXPECT_GT(backTop.g, 0) << "a background the picture does not have";
    float previous = 1.0f;
    for (float t : {2.0f, 3.0f, 4.0f, 5.0f, 5.9f}) {
        rgb = fixture_frameAt(t, t - previous);
        previous = t;
        float alpha = 0.2f + 0.8f * (t - 2.0f) / 4.0f;
        std::string what = "at " + std::to_string(t) + " s, alpha " + std::to_string(alpha);
        expectColour(test_pixel(rgb, top[0], top[1]), added(backTop, alpha, TOP), what + ", top", 2);
        expectColour(test_pixel(rgb, bottom[0], bottom[1]), added(backBottom, alpha, BOTTOM), what + ", bottom", 2);
    }
}

TEST(Gen3Dimage, WindowNotAboveZeroTakesTheEndAlpha) {
    fixture_prepare("", fixture_loadingSection("start 50\nend 51\n") + cameraSection(window(0, 20), "front.txt") +
                            imageSection(window(2, 6), 1, {0.05f, 0.05f, 0, 0, 0, 0.2f, 0.8f}));
    Section *camera = test_sectionOfType(SECTION_GENCAMERA);
    Section *image = test_sectionOfType(SECTION_GEN3DIMAGE);
    struct Row {
        const char *name;
        float start, end, runTime, alpha;
    } rows[] = {
        {"a window of 4 s, 1 s in", 2, 6, 1, 0.35f},
        {"start and end at one time", 2, 2, 0, 0.8f},
        {"end before start", 6, 2, 1, 0.8f},
    };
    int col, row;
    project(0, 0.3f, 0, &col, &row);
    for (const Row &r : rows) {
        image->startTime = r.start;
        image->endTime = r.end;
        image->runTime = r.runTime;
        std::vector<unsigned char> rgb = drawAlone({camera, image});
        expectColour(test_pixel(rgb, col, row), added(BLACK, r.alpha, TOP), r.name, 2);
    }
}

TEST(Gen3Dimage, NeverHiddenByDepthAndLeavesTheStateAsFound) {
    fixture_prepare("", fixture_loadingSection("start 50\nend 51\n") + cameraSection(window(0, 20), "front.txt") +
                            imageSection(window(2, 6), 1, {0.05f, 0.05f, 0, 0, 0, 1, 1}));
    Section *camera = test_sectionOfType(SECTION_GENCAMERA);
    Section *image = test_sectionOfType(SECTION_GEN3DIMAGE);
    gldrv_initRender();
    test_render(camera);
    // a depth buffer as if the whole frame were covered right at the eye
    glClearDepth(0.0);
    glClear(GL_DEPTH_BUFFER_BIT);
    glClearDepth(1.0);
    GLint stack = 0, value = 0;
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &stack);
    float before[16], after[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, before);
    test_render(image);
    // beyond the kernel's check: the camera's view and the stack come back as they were
    glGetFloatv(GL_MODELVIEW_MATRIX, after);
    for (int k = 0; k < 16; k++) EXPECT_EQ(after[k], before[k]) << "modelview element " << k;
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &value);
    EXPECT_EQ(value, stack);
    int col, row;
    project(0, 0.3f, 0, &col, &row);
    expectColour(test_readPixel(col, row), TOP, "in front of a depth buffer at the eye");
}

// ---------------------------------------------------------------------------------------------
// genMacroBox
// ---------------------------------------------------------------------------------------------

// Looking along -z from the origin, the screen centre of a copy turned by a degrees about
// (1, 2, 0) sees the direction (2 sin a / sqrt 5, -sin a / sqrt 5, -cos a). Every side shows the
// sky picture upright: up to about 48 degrees that direction meets the far side (z = -10) right of
// and below its middle, from 132 to 180 degrees the near side (z = +10, which faces the other way)
// left of and below it, from 180 to 228 right of and above it, past 312 the far side left of and
// above it.
static Pixel seenAtCentre(float degrees) {
    float a = fmodf(degrees, 360.0f);
    if (a > 3 && a < 45) return YELLOW;
    if (a > 135 && a < 177) return BLUE;
    if (a > 183 && a < 225) return GREEN;
    if (a > 315 && a < 357) return RED;
    ADD_FAILURE() << a << " degrees is not a turn these tests reason about";
    return BLACK;
}

TEST(GenMacroBox, CopiesTurnedBy26DegreesEachAndTheSectionTime) {
    struct Row {
        const char *name;
        float copies, alpha, runTime;
        int drawn;      // copies expected
    } rows[] = {
        {"one copy after 10 s", 1, 1, 10, 1},
        {"one copy after 150 s", 1, 1, 150, 1},
        {"three copies after 140 s: 140, 166 and 192 degrees", 3, 0.3f, 140, 3},
        {"two copies after 320 s: 320 and 346 degrees", 2, 0.4f, 320, 2},
        {"four quarters after 140 s, adding up to one picture", 4, 0.25f, 140, 4},
        {"half alpha", 1, 0.5f, 20, 1},
        {"1.9 copies are one", 1.9f, 1, 10, 1},
        {"no copies", 0, 1, 10, 0},
        {"a negative count is none", -3, 1, 10, 0},
    };
    const int count = sizeof rows / sizeof rows[0];
    std::string sections = fixture_loadingSection("start 90000\nend 90001\n") +
                           cameraSection(window(0, 1000.0f * count), "ahead.txt");
    for (int i = 0; i < count; i++)
        sections += skySection(window(1000.0f * i, 1000.0f * i + 400), 1, {rows[i].copies, rows[i].alpha});
    fixture_prepare("", sections);
    for (int i = 0; i < count; i++) {
        const Row &r = rows[i];
        std::vector<unsigned char> rgb = fixture_frameAt(1000.0f * i + r.runTime, 1000.0f);
        Pixel want = BLACK;
        for (int k = 0; k < r.drawn; k++) want = added(want, r.alpha, seenAtCentre(26.0f * k + r.runTime));
        expectColour(centre(rgb), want, r.name, 2);
    }
}

TEST(GenMacroBox, TurnedAboutOneTwoZero) {
    // About (1, 2, 0) the centre's direction leaves the middle of a side twice as far across as
    // up or down. A sky picture with a band where the distance across its middle is 1.5 to 2.5
    // times the distance up or down (another axis puts the centre outside it). The camera looks
    // along +x, so a turn in world space instead of eye space misses the band too.
    const int size = 256;
    std::string tga = std::string("\0\0\2", 3) + std::string(9, '\0') + test_le(size, 2) + test_le(size, 2) +
                      std::string("\x18\x20", 2);
    const Pixel band = {230, 120, 20}, other = {20, 120, 230};
    for (int j = 0; j < size; j++)
        for (int i = 0; i < size; i++) {
            float across = fabsf(i - size / 2 + 0.5f), upDown = fabsf(j - size / 2 + 0.5f);
            Pixel c = across > 1.5f * upDown && across < 2.5f * upDown ? band : other;
            tga += (char)c.b;
            tga += (char)c.g;
            tga += (char)c.r;
        }
    test_writeFile(assets() + "band.tga", tga);
    const float turns[] = {20, 160, 200, 340};
    test_writeFile(assets() + "east.txt", "0 0 0 0 0 0 1 0 0\n");
    std::string sections = fixture_loadingSection("start 5000\nend 5001\n") + cameraSection(window(0, 4000), "east.txt");
    for (int i = 0; i < 4; i++)
        sections += "[genMacroBox]\n" + window(1000.0f * i, 1000.0f * i + 400) + "layer 1\nstring " + assets() +
                    "band.tga\n" + test_params({1, 1});
    fixture_prepare("", sections);
    for (int i = 0; i < 4; i++) {
        std::vector<unsigned char> rgb = fixture_frameAt(1000.0f * i + turns[i], 1000.0f);
        expectColour(centre(rgb), band, "turned " + std::to_string(turns[i]) + " degrees");
    }
}

TEST(GenMacroBox, AHugeCountIsHeldAt360Copies) {
    fixture_prepare("", fixture_loadingSection("start 50\nend 51\n") + cameraSection(window(0, 20), "ahead.txt") +
                            skySection(window(0, 1), 1, {1e9f, 0.002f}) + skySection(window(2, 3), 1, {360, 0.002f}) +
                            skySection(window(4, 5), 1, {359, 0.002f}));
    std::vector<unsigned char> huge = fixture_frameAt(0.5f, 0.5f);
    std::vector<unsigned char> most = fixture_frameAt(2.5f, 2.0f);
    std::vector<unsigned char> fewer = fixture_frameAt(4.5f, 2.0f);
    Pixel c = centre(most);
    EXPECT_GT(c.r + c.g + c.b, 0) << "360 faint copies add up to something";
    EXPECT_TRUE(huge == most) << "a billion copies draw as 360";
    EXPECT_FALSE(fewer == most) << "one copy fewer shows";
}

TEST(GenMacroBox, NothingWithoutACameraDrawnBeforeIt) {
    struct Row {
        const char *name;
        float time;
        bool sky;
    } rows[] = {
        {"camera on the layer below", 10.5f, true},
        {"camera section over, none this frame", 11.5f, false},
        {"camera on a higher layer, drawn after the sky", 12.5f, false},
    };
    fixture_prepare("", fixture_loadingSection("start 50\nend 51\n") + cameraSection(window(10, 11), "ahead.txt") +
                            cameraSection(window(12, 13), "ahead.txt", 5) + skySection(window(0, 20), 1, {1, 1}));
    float previous = 0.0f;
    for (const Row &r : rows) {
        std::vector<unsigned char> rgb = fixture_frameAt(r.time, r.time - previous);
        previous = r.time;
        if (r.sky) {
            expectColour(centre(rgb), seenAtCentre(r.time), r.name);
            continue;
        }
        size_t lit = 0;
        for (unsigned char v : rgb) lit += v != 0;
        EXPECT_EQ(lit, 0u) << r.name;
    }
}

TEST(GenMacroBox, LeavesTheCamerasMatricesAtTheirStackDepths) {
    fixture_prepare("", fixture_loadingSection("start 50\nend 51\n") + skySection(window(0, 10), 1, {0, 1}) +
                            skySection(window(0, 10), 1, {3, 0.3f}));
    Camera *cam = camera_init(1);
    camera_fov_aspect(cam, 50.0f, glDriver.aspect);
    camera_locate(cam, 1, 2, 3);
    camera_target(cam, -2, 0.5f, -4);
    cam->roll = 15;
    float wantProjection[16], wantModelview[16];
    camera_glprojection(cam);
    glGetFloatv(GL_PROJECTION_MATRIX, wantProjection);
    camera_glmatrix(cam);
    glGetFloatv(GL_MODELVIEW_MATRIX, wantModelview);
    int index = 0;
    for (Section *s : test_sectionsOfType(SECTION_GENMACROBOX)) {
        std::string what = index++ ? "three copies" : "no copies";
        gldrv_initRender();
        demoSystem.activeCamera = cam;
        // matrices other than the camera's, one level down each stack
        glMatrixMode(GL_PROJECTION);
        glPushMatrix();
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        glLoadIdentity();
        GLint projectionDepth = 0, modelviewDepth = 0, value = 0;
        glGetIntegerv(GL_PROJECTION_STACK_DEPTH, &projectionDepth);
        glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &modelviewDepth);
        s->runTime = 7.0f;
        test_render(s);
        // beyond the kernel's check: the matrices and stacks the section found
        float projection[16], modelview[16];
        glGetFloatv(GL_PROJECTION_MATRIX, projection);
        glGetFloatv(GL_MODELVIEW_MATRIX, modelview);
        for (int k = 0; k < 16; k++) {
            EXPECT_FLOAT_EQ(projection[k], wantProjection[k]) << what << ": projection element " << k;
            EXPECT_FLOAT_EQ(modelview[k], wantModelview[k]) << what << ": modelview element " << k;
        }
        glGetIntegerv(GL_PROJECTION_STACK_DEPTH, &value);
        EXPECT_EQ(value, projectionDepth) << what;
        glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &value);
        EXPECT_EQ(value, modelviewDepth) << what;
        glPopMatrix();
        glMatrixMode(GL_PROJECTION);
        glPopMatrix();
        glMatrixMode(GL_MODELVIEW);
    }
    demoSystem.activeCamera = nullptr;
}
