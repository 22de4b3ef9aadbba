// The gen3DS section drawn by the scheduler in a real window: models added over each other and
// mirroring the previous frame, where the turning models stand (checked against rotations
// computed here), the placement spline, four loads of one file, the string check, and frames
// recorded by the real player.
#include <gtest/gtest.h>

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "gfx/gldriver.h"
#include "kernel/dkernel.h"
#include "kernel/sections.h"
#include "refmath.h"
#include "testutil.h"
#include "toolkit/model3ds.h"
#include "toolkit/vecmath.h"

// ---------------------------------------------------------------------------------------------
// The camera, computed here
// ---------------------------------------------------------------------------------------------

// A render target read back, bottom row first.
struct Frame {
    std::vector<unsigned char> rgb;
    int width, height;
};

// Where a world point lands in a render target (column, row from the bottom), seen from (0, 0, 5)
// towards the origin with 45 degrees of field of view and the 16:9 picture.
static void project(const Frame &f, Vector p, float *col, float *row) {
    ref_project(p.x, p.y, p.z, 5, 45, 16.0f / 9.0f, f.width, f.height, col, row);
}

static std::vector<int> colourAt(const Frame &f, Vector p) {
    float col, row;
    project(f, p, &col, &row);
    if (!(col >= 0 && col < f.width && row >= 0 && row < f.height)) return {};
    const Pixel px = test_pixel(f.rgb, (int)col, (int)row, f.width);
    return {px.r, px.g, px.b};
}

static std::vector<int> times(const int *colour, int n) {
    std::vector<int> c;
    for (int i = 0; i < 3; i++) c.push_back(std::min(255, colour[i] * n));
    return c;
}

// ---------------------------------------------------------------------------------------------
// One scene for the whole program: texture id 0 is the render target only for the first window
// a process opens. Every test draws its frames after a restart, so it sees only the sections of
// the window of time it draws in.
// ---------------------------------------------------------------------------------------------

static const int BACKDROP[3] = {90, 60, 30};      // a previous frame of one colour everywhere
static const int BOUND[3] = {60, 100, 30};        // the picture left bound for the first model
static const Vector MARK_AT = {15, 0, 0};         // the marker cube, in model units
static const float MARK_HALF = 0.6f;     // small: a slightly wrong axis moves it off its spot

static std::string assets() {
    static std::string dir;
    if (!dir.empty()) return dir;
    dir = std::string("/tmp/zelbar-test-") + getenv("ZELBAR_TEST_RUN") + "-gen3ds/";
    RefMesh quad, big, dot, mark;
    ref_meshQuad(quad, {0, 0, 0}, {10, 0, 0}, {0, 10, 0});      // one unit across after the 0.1
    ref_meshQuad(big, {0, 0, 0}, {10, 0, 0}, {0, 10, 0});       // fills the view, drawn unscaled
    dot.vertices = {{0, 0, 0}};                                 // one face of no area: no pixel
    dot.faces = {0, 0, 0};
    ref_meshCube(mark, MARK_AT, MARK_HALF);
    ref_writeMesh(dir + "quad.3ds", quad);
    ref_writeMesh(dir + "big.3ds", big);
    ref_writeMesh(dir + "dot.3ds", dot);
    ref_writeMesh(dir + "mark.3ds", mark);
    test_writePicture(dir + "backdrop.bmp", 8, 8, BACKDROP[0], BACKDROP[1], BACKDROP[2]);
    test_writePicture(dir + "bound.bmp", 8, 8, BOUND[0], BOUND[1], BOUND[2]);
    test_writeFile(dir + "camera.txt", "0 0 5 0 0 0 0 0 0\n");
    return dir;
}

static std::string cameraSection(const std::string &window) {
    return "[genCamera]\n" + window + "layer 0\nparam 45\nparam 0.1\nparam 100\nspline " + assets() + "camera.txt\n";
}

// A genEnvironment section on layer 1: draws its model and leaves its picture bound.
static std::string envSection(const std::string &window, const std::string &model, const std::string &picture) {
    return "[genEnvironment]\n" + window + "layer 1\nstring " + assets() + "\nstring " + model + "\nstring " +
           assets() + picture + "\n";
}

static std::string gen3dsSection(const std::string &window, const std::vector<std::string> &models,
                                 const std::string &more = "", const std::string &folder = assets()) {
    std::string s = "[gen3DS]\n" + window + "layer 2\nstring " + folder + "\n";
    for (const std::string &m : models) s += "string " + m + "\n";
    return s + more;
}

// Windows of time: camera only at 0.5; the backdrop at 1; the additive pair at 2; marker rows from 10.
static const float GAP = 0.5f, BACKDROP_AT = 1.0f, PAIR_AT = 2.0f;

struct MarkerRow {
    const char *name;
    float t;                            // the section's runTime
    std::vector<std::string> splines;   // one key each
    float key[9];                       // the key, when exactly one spline is given
};

static const MarkerRow MARKER_ROWS[] = {
    {"t 0, no spline", 0.0f, {}, {}},
    {"t 1.5, no spline", 1.5f, {}, {}},
    {"t 0, moved by -15 model units along x", 0.0f, {"1 1 1 0 0 0 -15 0 0"}, {1, 1, 1, 0, 0, 0, -15, 0, 0}},
    {"t 1.5, scaled, moved along y, then turned about z", 1.5f, {"1.2 1.2 1.2 0 0 90 0 -5 0"},
     {1.2f, 1.2f, 1.2f, 0, 0, 90, 0, -5, 0}},
    {"t 0, two splines: neither is used", 0.0f, {"1 1 1 0 0 0 -15 0 0", "1 1 1 0 0 0 -15 0 0"}, {}},
};
static const int MARKER_ROW_COUNT = sizeof MARKER_ROWS / sizeof MARKER_ROWS[0];

static float markerStart(int row) {
    return 10.0f + 2.0f * row;
}

static void gen3ds_scene() {
    static bool prepared = false;
    if (prepared) return;
    prepared = true;
    std::string sections = fixture_loadingSection("start 200\nend 201\n") + cameraSection("start 0\nend 100\n") +
                           envSection("start 1\nend 1.5\n", "big.3ds", "backdrop.bmp") +
                           envSection("start 2\nend 2.5\n", "dot.3ds", "bound.bmp") +
                           gen3dsSection("start 2\nend 2.5\n", {"quad.3ds", "quad.3ds", "dot.3ds", "dot.3ds"});
    for (int i = 0; i < MARKER_ROW_COUNT; i++) {
        std::string splines;
        for (size_t k = 0; k < MARKER_ROWS[i].splines.size(); k++) {
            std::string file = assets() + "place" + std::to_string(i) + "-" + std::to_string(k) + ".txt";
            test_writeFile(file, MARKER_ROWS[i].splines[k] + "\n");
            splines += "spline " + file + "\n";
        }
        char window[64];
        snprintf(window, sizeof window, "start %g\nend %g\n", markerStart(i), markerStart(i) + 1.9f);
        sections += gen3dsSection(window, {"mark.3ds", "mark.3ds", "mark.3ds", "mark.3ds"}, splines);
    }
    fixture_prepare("gl_width 1024\ngl_height 768\ngl_rttWidth 1024\ngl_rttHeight 512\n", sections);
    ASSERT_EQ(rtTexID, 0);
}

// The frame at `time` with the section clocks at time - start, as after a restart.
static Frame frameAfterRestart(float time, float runTime) {
    init_control_vars();
    loop_sectionQueues();
    return {fixture_frameAt(time, runTime), glDriver.rttWidth, glDriver.rttHeight};
}

// ---------------------------------------------------------------------------------------------
// Drawing
// ---------------------------------------------------------------------------------------------

TEST(Gen3DS, ModelsAddUpAndTheTurningOnesMirrorThePreviousFrame) {
    gen3ds_scene();
    // The first two models are the same quad, unturned at t 0: the first shows the picture left
    // bound below it, the second the previous frame's middle, which is the quad as drawn then.
    Frame rgb = frameAfterRestart(GAP, 0.0f);
    ASSERT_EQ(colourAt(rgb, {0, 0, 0}), std::vector<int>({0, 0, 0})) << "the frame before is black";
    for (int frame = 1; frame <= 3; frame++) {
        rgb = frameAfterRestart(PAIR_AT, 0.0f);
        std::string what = "frame " + std::to_string(frame);
        for (Vector p : std::vector<Vector>{{0, 0, 0}, {0.08f, 0.08f, 0}, {-0.08f, -0.08f, 0}})
            EXPECT_EQ(colourAt(rgb, p), times(BOUND, frame)) << what << " on the quad";
        // the quad is one unit across: the section draws at a tenth of the model's size
        EXPECT_EQ(colourAt(rgb, {0.9f, 0.9f, 0}), colourAt(rgb, {0, 0, 0})) << what << " quad corner";
        for (Vector p : std::vector<Vector>{{1.1f, 0, 0}, {-1.1f, 0, 0}, {0, 1.1f, 0}})
            EXPECT_EQ(colourAt(rgb, p), std::vector<int>({0, 0, 0})) << what << " beside the quad";
    }
}

TEST(Gen3DS, TurningModelsStandWhereTheirAccumulatedRotationsPutThem) {
    gen3ds_scene();
    // Every model is the marker cube and shows the backdrop drawn the frame before (the turning
    // ones through texture 0, the first through the render target the frame end left bound). Model
    // k is turned by the rotations of the models before it and its own, then the spline places
    // the group (move, turn about z, y, x, scale) and the section scales it by 0.1.
    const Vector a = {-0.5f, 1.25f, 0.3f}, b = {-0.5f, 1.25f, 0.38f};
    for (int i = 0; i < MARKER_ROW_COUNT; i++) {
        const MarkerRow &r = MARKER_ROWS[i];
        Vector at[4];
        at[0] = MARK_AT;
        at[1] = ref_rotate(MARK_AT, r.t * 80, a);
        at[2] = ref_rotate(ref_rotate(MARK_AT, r.t * 45 + 60, b), r.t * 80, a);
        at[3] = ref_rotate(ref_rotate(ref_rotate(MARK_AT, r.t * 30 + 220, a), r.t * 45 + 60, b), r.t * 80, a);
        for (Vector &p : at) {
            if (r.splines.size() == 1) {
                const float *k = r.key;
                p = ref_add(p, {k[6], k[7], k[8]});
                p = ref_rotate(ref_rotate(ref_rotate(p, k[5], {0, 0, 1}), k[4], {0, 1, 0}), k[3], {1, 0, 0});
                p = {p.x * k[0], p.y * k[1], p.z * k[2]};
            }
            p = ref_times(p, 0.1f);
        }

        frameAfterRestart(BACKDROP_AT, 0.0f);
        Frame rgb = frameAfterRestart(markerStart(i) + r.t, r.t);
        for (int m = 0; m < 4; m++) {
            std::string what = std::string(r.name) + ", model " + std::to_string(m);
            // cubes at one place add up; a cube seen through adds its far side too
            int together = 0;
            float col, row;
            project(rgb, at[m], &col, &row);
            for (int n = 0; n < 4; n++) {
                float c2, r2;
                project(rgb, at[n], &c2, &r2);
                float apart = hypotf(col - c2, row - r2);
                if (apart < 0.01f) together++;
                else ASSERT_GT(apart, 30.0f) << what << ": the cubes of models " << m << " and " << n << " overlap";
            }
            ASSERT_TRUE(col > 12 && col < rgb.width - 12 && row > 12 && row < rgb.height - 12) << what;
            std::vector<int> least = times(BACKDROP, together);
            std::vector<int> seen = colourAt(rgb, at[m]);
            for (int c = 0; c < 3; c++) EXPECT_GE(seen[c], least[c]) << what << ", channel " << c;
        }
    }
}

TEST(Gen3DS, OneFileNamedFourTimesLoadsFourModels) {
    gen3ds_scene();
    const Section *s = demoSystem.sectionList;
    while (s && !(s->type == SECTION_GEN3DS && strcmp(s->strings[1], "mark.3ds") == 0)) s = s->next;
    ASSERT_NE(s, nullptr);
    Scene3ds *const *models = (Scene3ds *const *)s->vars;
    for (int i = 0; i < 4; i++) {
        ASSERT_NE(models[i], nullptr);
        ASSERT_EQ(models[i]->objectCount, 1);
        EXPECT_EQ(models[i]->objects[0].faceCount, 12);
        for (int j = 0; j < i; j++) {
            EXPECT_NE(models[i], models[j]) << i << " and " << j;
            EXPECT_NE(models[i]->objects, models[j]->objects) << i << " and " << j;
            EXPECT_NE(models[i]->objects[0].vertices, models[j]->objects[0].vertices) << i << " and " << j;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// The real player
// ---------------------------------------------------------------------------------------------

TEST(Gen3DSPlayer, RecordedFramesAddThePreviousFrame) {
    std::string dir = test_tempDir(false);
    // frames at 0 and 0.1 seconds; the render target starts black
    test_minimalScript(dir, "record 1\nrecord_fps 10\ndemo_end 0.15\n", "start 5\nend 6\n",
                       cameraSection("start 0\nend 1\n") + envSection("start 0\nend 1\n", "dot.3ds", "bound.bmp") +
                           gen3dsSection("start 0\nend 1\n", {"quad.3ds", "quad.3ds", "dot.3ds", "dot.3ds"}));
    RunResult r = test_runPlayer(dir);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    Frame frames[2];
    for (int n = 0; n < 2; n++) {
        Frame &f = frames[n];
        std::vector<unsigned char> top =
            test_decodePicture(dir + "/video/0000000" + std::to_string(n) + ".tga", &f.width, &f.height);
        ASSERT_EQ(f.width, 256);    // the minimal script's render target
        ASSERT_EQ(f.height, 128);
        f.rgb.resize(top.size());
        for (int y = 0; y < f.height; y++)
            memcpy(&f.rgb[(size_t)y * f.width * 3], &top[(size_t)(f.height - 1 - y) * f.width * 3], (size_t)f.width * 3);
    }
    EXPECT_EQ(colourAt(frames[0], {0, 0, 0}), times(BOUND, 1)) << "first frame: the bound picture over black";
    EXPECT_EQ(colourAt(frames[0], {1.5f, 0, 0}), std::vector<int>({0, 0, 0})) << "first frame beside the quad";
    // At 0.1 s the second quad has turned 8 degrees about the mostly upright axis: its left half
    // stands in front of the first quad and mirrors the first frame's quad.
    EXPECT_EQ(colourAt(frames[1], {-0.3f, 0, 0}), times(BOUND, 2)) << "second frame";
}

// The models' folder joins its file names with or without a '/' of its own.
TEST(Gen3DSPlayer, ModelFolderWithOrWithoutItsSeparator) {
    for (const char *folder : {"models", "models/"}) {
        SCOPED_TRACE(folder);
        std::string dir = test_tempDir(false);
        ASSERT_EQ(test_shell("ln -s '" + assets() + "' '" + dir + "/models'"), 0);
        test_minimalScript(dir, "record 1\nrecord_fps 10\ndemo_end 0.01\n", "start 5\nend 6\n",
                           cameraSection("start 0\nend 1\n") + envSection("start 0\nend 1\n", "dot.3ds", "bound.bmp") +
                               gen3dsSection("start 0\nend 1\n", {"quad.3ds", "quad.3ds", "dot.3ds", "dot.3ds"}, "",
                                             folder));
        RunResult r = test_runPlayer(dir);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        Frame f;
        std::vector<unsigned char> top = test_decodePicture(dir + "/video/00000000.tga", &f.width, &f.height);
        ASSERT_EQ(f.width, 256);
        ASSERT_EQ(f.height, 128);
        f.rgb.resize(top.size());
        for (int y = 0; y < f.height; y++)
            memcpy(&f.rgb[(size_t)y * f.width * 3], &top[(size_t)(f.height - 1 - y) * f.width * 3], (size_t)f.width * 3);
        EXPECT_EQ(colourAt(f, {0, 0, 0}), times(BOUND, 1)) << "the quad";
    }
}
