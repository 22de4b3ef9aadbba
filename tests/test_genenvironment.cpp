// The genEnvironment section drawn by the scheduler in a real window: a one-colour picture on a
// model facing the camera, the picture quadrant the sphere map picks for tilted faces, the
// placement spline, the string check, and one recorded frame of the real player.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "gfx/gldriver.h"
#include "kernel/dkernel.h"
#include "kernel/sections.h"
#include "refmath.h"
#include "testutil.h"
#include "toolkit/vecmath.h"

// ---------------------------------------------------------------------------------------------
// Assets in one short folder (script strings hold at most 63 characters), removed with the run
// ---------------------------------------------------------------------------------------------

static const int RED[3] = {200, 40, 10}, GREEN[3] = {20, 190, 30}, BLUE[3] = {10, 50, 210},
                 YELLOW[3] = {220, 200, 0};
static const Vector CUBE_AT = {1.5f, 0, 0};

static std::string assets() {
    static std::string dir;
    if (!dir.empty()) return dir;
    dir = std::string("/tmp/zelbar-test-") + getenv("ZELBAR_TEST_RUN") + "-genenv/";
    RefMesh quad;
    ref_meshQuad(quad, {0, 0, 0}, {1, 0, 0}, {0, 1, 0});
    ref_writeMesh(dir + "quad.3ds", quad);
    RefMesh cube;
    ref_meshCube(cube, CUBE_AT, 0.5f);
    ref_writeMesh(dir + "cube.3ds", cube);
    test_writePicture(dir + "red.bmp", 8, 8, RED[0], RED[1], RED[2]);
    // quadrants: red top left, green top right, blue bottom left, yellow bottom right
    char cmd[512];
    snprintf(cmd, sizeof cmd,
             "convert \\( -size 8x8 'xc:rgb(%d,%d,%d)' 'xc:rgb(%d,%d,%d)' +append \\) "
             "\\( -size 8x8 'xc:rgb(%d,%d,%d)' 'xc:rgb(%d,%d,%d)' +append \\) -append -type TrueColor '%s'",
             RED[0], RED[1], RED[2], GREEN[0], GREEN[1], GREEN[2], BLUE[0], BLUE[1], BLUE[2], YELLOW[0],
             YELLOW[1], YELLOW[2], (dir + "quadrants.bmp").c_str());
    EXPECT_EQ(test_shell(cmd), 0);
    test_writeFile(dir + "camera.txt", "0 0 5 0 0 0 0 0 0\n");
    return dir;
}

// A camera at (0, 0, 5) looking at the origin, as a genCamera section on layer 0.
static std::string cameraSection(const std::string &window) {
    return "[genCamera]\n" + window + "layer 0\nparam 45\nparam 0.1\nparam 100\nspline " + assets() + "camera.txt\n";
}

static std::string envSection(const std::string &window, const std::string &model, const std::string &picture,
                              const std::string &more = "", const std::string &folder = assets()) {
    return "[genEnvironment]\n" + window + "layer 1\nstring " + folder + "\nstring " + model + "\nstring " +
           assets() + picture + "\n" + more;
}

// Where a world point lands in the render target (column, row from the bottom), through the
// camera above: 45 degrees of field of view and the picture's aspect.
static void project(Vector p, float *col, float *row) {
    ref_project(p.x, p.y, p.z, 5, 45, glDriver.aspect, glDriver.rttWidth, glDriver.rttHeight, col, row);
}

static void expectColourAt(const std::vector<unsigned char> &rgb, Vector p, const int *colour,
                           const std::string &what) {
    float col, row;
    project(p, &col, &row);
    ASSERT_TRUE(col >= 0 && col < glDriver.rttWidth && row >= 0 && row < glDriver.rttHeight) << what;
    static const int black[3] = {0, 0, 0};
    if (!colour) colour = black;
    EXPECT_EQ(test_pixel(rgb, (int)col, (int)row), (Pixel{colour[0], colour[1], colour[2]})) << what;
}

// ---------------------------------------------------------------------------------------------
// Drawing through the scheduler
// ---------------------------------------------------------------------------------------------

TEST(GenEnvironment, OneColourPictureOnAQuadFacingTheCamera) {
    fixture_prepare("", fixture_loadingSection("start 50\nend 51\n") + cameraSection("start 0\nend 10\n") +
                            envSection("start 0\nend 10\n", "quad.3ds", "red.bmp"));
    // the colour would tint a picture drawn in modulate mode
    glColor3f(0.2f, 0.3f, 0.4f);
    std::vector<unsigned char> rgb = fixture_frameAt(0.0f, 0.0f);
    for (Vector p : std::vector<Vector>{{0, 0, 0}, {0.9f, 0.9f, 0}, {-0.9f, -0.9f, 0}, {0.9f, -0.9f, 0}})
        expectColourAt(rgb, p, RED, "on the quad at " + std::to_string(p.x) + ", " + std::to_string(p.y));
    for (Vector p : std::vector<Vector>{{1.2f, 0, 0}, {-1.2f, 0, 0}, {0, 1.2f, 0}, {0, -1.2f, 0}})
        expectColourAt(rgb, p, nullptr, "beside the quad at " + std::to_string(p.x) + ", " + std::to_string(p.y));
}

TEST(GenEnvironment, SphereMapPicksThePictureQuadrantOfTheNormal) {
    // Looking straight at a face with unit normal n, the sphere map reads the picture at
    // s = nx / 2 + 1/2, t = ny / 2 + 1/2; a picture's first row (its top) is t = 0.
    struct Row {
        const char *name;
        float nx, ny;
        const int *colour;
    } rows[] = {
        {"towards +x and +y: right, bottom", 1, 1, YELLOW},
        {"towards -x and +y: left, bottom", -1, 1, BLUE},
        {"towards +x and -y: right, top", 1, -1, GREEN},
        {"towards -x and -y: left, top", -1, -1, RED},
    };
    std::string sections = fixture_loadingSection("start 50\nend 51\n") + cameraSection("start 0\nend 10\n");
    for (size_t i = 0; i < sizeof rows / sizeof rows[0]; i++) {
        const Row &r = rows[i];
        Vector n = {r.nx, r.ny, 2};
        float len = sqrtf(n.x * n.x + n.y * n.y + n.z * n.z);
        n = ref_times(n, 1.0f / len);
        // two half-edges across n, with e1 x e2 along n
        Vector e1 = {n.z, 0, -n.x};
        e1 = ref_times(e1, 0.6f / sqrtf(e1.x * e1.x + e1.z * e1.z));
        Vector e2 = {n.y * e1.z - n.z * e1.y, n.z * e1.x - n.x * e1.z, n.x * e1.y - n.y * e1.x};
        RefMesh m;
        ref_meshQuad(m, {0, 0, 0}, e1, e2);
        std::string name = "tilt" + std::to_string(i) + ".3ds";
        ref_writeMesh(assets() + name, m);
        char window[64];
        snprintf(window, sizeof window, "start %zu\nend %zu.5\n", i + 1, i + 1);
        sections += envSection(window, name, "quadrants.bmp");
    }
    fixture_prepare("", sections);
    for (size_t i = 0; i < sizeof rows / sizeof rows[0]; i++) {
        std::vector<unsigned char> rgb = fixture_frameAt(i + 1.0f, 1.0f);
        expectColourAt(rgb, {0, 0, 0}, rows[i].colour, rows[i].name);
    }
}

TEST(GenEnvironment, PlacementSplineScalesTurnsAndMovesTheModel) {
    // the cube lies about (1.5, 0, 0); the spline's channels scale, turn about x, y, z, and move,
    // the move applying to the model first
    struct Row {
        const char *name;
        std::vector<std::string> keys;     // one spline file each
        Vector at;                         // where the cube is drawn
        Vector empty;                      // where it is not
    } rows[] = {
        {"no spline: model coordinates are world coordinates", {}, CUBE_AT, {0, 0, -1.5f}},
        {"one key turning 90 degrees about y", {"{1, 1, 1, 0, 90, 0, 0, 0, 0}"}, {0, 0, -1.5f}, CUBE_AT},
        {"two splines: neither is used", {"1 1 1 0 90 0 0 0 0", "1 1 1 0 90 0 0 0 0"}, CUBE_AT, {0, 0, -1.5f}},
        {"moved along z, then turned about y", {"1 1 1 0 90 0 0 0 -1.5"}, {-1.5f, 0, -1.5f}, CUBE_AT},
        {"turned about z and x: x goes to y, then y to z", {"1 1 1 90 0 90 0 0 0"}, {0, 0, 1.5f}, CUBE_AT},
        {"three channels: a scale, the turn and the move read as 0", {"0.5 0.5 0.5"}, {0.75f, 0, 0},
         {1.75f, 0, 0}},
    };
    std::string sections = fixture_loadingSection("start 50\nend 51\n") + cameraSection("start 0\nend 20\n");
    for (size_t i = 0; i < sizeof rows / sizeof rows[0]; i++) {
        std::string splines;
        for (size_t k = 0; k < rows[i].keys.size(); k++) {
            std::string file = assets() + "place" + std::to_string(i) + "-" + std::to_string(k) + ".txt";
            test_writeFile(file, rows[i].keys[k] + "\n");
            splines += "spline " + file + "\n";
        }
        char window[64];
        snprintf(window, sizeof window, "start %zu\nend %zu.5\n", i + 1, i + 1);
        sections += envSection(window, "cube.3ds", "red.bmp", splines);
    }
    fixture_prepare("", sections);
    for (size_t i = 0; i < sizeof rows / sizeof rows[0]; i++) {
        // late in the section's window: a one-key spline holds at every time
        std::vector<unsigned char> rgb = fixture_frameAt(i + 1.4f, 1.0f);
        expectColourAt(rgb, rows[i].at, RED, std::string(rows[i].name) + ": the cube");
        expectColourAt(rgb, rows[i].empty, nullptr, std::string(rows[i].name) + ": empty");
    }
}

// ---------------------------------------------------------------------------------------------
// The real player
// ---------------------------------------------------------------------------------------------

TEST(GenEnvironmentPlayer, RecordedFrameShowsThePictureOnTheModel) {
    std::string dir = test_tempDir(false);
    test_minimalScript(dir, "record 1\nrecord_fps 10\ndemo_end 0.05\n", "start 5\nend 6\n",
                       cameraSection("start 0\nend 1\n") + envSection("start 0\nend 1\n", "quad.3ds", "red.bmp"));
    RunResult r = test_runPlayer(dir);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    int w = 0, h = 0;
    std::vector<unsigned char> top = test_decodePicture(dir + "/video/00000000.tga", &w, &h);
    ASSERT_EQ(w, 256);
    ASSERT_EQ(h, 128);
    const unsigned char *centre = &top[((size_t)(h / 2) * w + w / 2) * 3];
    EXPECT_EQ(std::vector<int>(centre, centre + 3), std::vector<int>(RED, RED + 3));
    EXPECT_EQ(std::vector<int>(&top[0], &top[3]), std::vector<int>({0, 0, 0}));
}

// The model's folder joins its file name with or without a '/' of its own.
TEST(GenEnvironmentPlayer, ModelFolderWithOrWithoutItsSeparator) {
    for (const char *folder : {"models", "models/"}) {
        SCOPED_TRACE(folder);
        std::string dir = test_tempDir(false);
        ASSERT_EQ(test_shell("ln -s '" + assets() + "' '" + dir + "/models'"), 0);
        test_minimalScript(dir, "record 1\nrecord_fps 10\ndemo_end 0.01\n", "start 5\nend 6\n",
                           cameraSection("start 0\nend 1\n") +
                               envSection("start 0\nend 1\n", "quad.3ds", "red.bmp", "", folder));
        RunResult r = test_runPlayer(dir);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        int w = 0, h = 0;
        std::vector<unsigned char> top = test_decodePicture(dir + "/video/00000000.tga", &w, &h);
        ASSERT_EQ(w, 256);
        ASSERT_EQ(h, 128);
        const unsigned char *centre = &top[((size_t)(h / 2) * w + w / 2) * 3];
        EXPECT_EQ(std::vector<int>(centre, centre + 3), std::vector<int>(RED, RED + 3));
    }
}
