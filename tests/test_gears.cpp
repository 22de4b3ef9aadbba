// The gears scene in a real GL context: every wheel's pose and the camera against a picture drawn
// here with poses composed by an independent matrix computation, motion by the section's own
// clock, the picture's own colours, the spline check, and a recorded run with the generated assets.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glu.h>
#include <math.h>
#include <string.h>

#include <string>
#include <vector>

#include "gfx/gldriver.h"
#include "gfx/texture.h"
#include "kernel/dkernel.h"
#include "kernel/sections.h"
#include "refmath.h"
#include "testutil.h"
#include "toolkit/model.h"
#include "toolkit/spline.h"

// ---------------------------------------------------------------------------------------------
// Pointer models: a small tetrahedron from near a wheel's centre out along one axis, so that a
// wheel's turn shows; written as 3DS files (the file's axes are (x, -z, y) of the engine's)
// ---------------------------------------------------------------------------------------------

// Tip at length along x (or z), a base of the given half-width near the centre.
static std::string pointer3ds(float length, float halfWidth, bool alongZ) {
    float p[4][3] = {{length, 0, 0}, {0.2f * length, -halfWidth, -halfWidth},
                     {0.2f * length, -halfWidth, halfWidth}, {0.2f * length, halfWidth, 0}};
    if (alongZ)
        for (float *v : p) std::swap(v[0], v[2]);
    std::vector<float> xyz;
    for (const float *v : p) xyz.insert(xyz.end(), v, v + 3);
    return test_model3ds("pointer", xyz, {0, 1, 2, 0, 2, 3, 0, 3, 1, 1, 3, 2});
}

// ---------------------------------------------------------------------------------------------
// The scene's fixed files and sections, prepared as start-up prepares them
// ---------------------------------------------------------------------------------------------

static const int PICTURE[3] = {200, 120, 40};   // the reflection picture's one colour

// Camera keys: position, angles, target.
static const char *CAMERA =
    "0.9 0.7 1.6 0 0 0 0 0 0\n"
    "-1.2 0.4 1.3 0 10 0 0.05 0 0\n"
    "-1.5 -0.6 -0.9 5 0 -8 0 0.1 0\n";

// The scene's files in a fresh folder, entered, and the sections prepared in an 800 x 600 window
// with a 512 x 512 render target; a loading section runs only at 100 s.
static void gearsPrepare(const std::string &sections) {
    std::string dir = test_tempDir();
    test_writeFile(dir + "/data/gears/models/gear1.3d", pointer3ds(0.16f, 0.02f, false));
    test_writeFile(dir + "/data/gears/models/gear2.3d", pointer3ds(0.08f, 0.012f, false));
    test_writeFile(dir + "/data/gears/models/gear3.3d", pointer3ds(0.06f, 0.01f, true));
    test_writePicture(dir + "/data/gears/textures/guitar.jpg", 16, 16, PICTURE[0], PICTURE[1], PICTURE[2]);
    test_writeFile(dir + "/data/camera.spl", CAMERA);
    fixture_prepareIn(dir, "gl_width 800\ngl_height 600\ngl_rttWidth 512\ngl_rttHeight 512\n",
                      fixture_loadingSection("start 100\nend 101\n") + sections);
}

static std::string gearsSection(float start, float end) {
    return "[gears]\nstart " + std::to_string(start) + "\nend " + std::to_string(end) +
           "\nlayer 1\nspline data/camera.spl\n";
}

// ---------------------------------------------------------------------------------------------
// The expected picture: matrices composed here (column-major, as GL keeps them)
// ---------------------------------------------------------------------------------------------

struct Placed {
    int model;      // 0, 1, 2: gear1, gear2, gear3
    RefMatrix pose;
};

// A gear cube turned by a degrees under `base`: its four wheels and its two trains.
static void cubePoses(double a, const RefMatrix &base, std::vector<Placed> &out) {
    out.push_back({0, ref_mul(base, ref_mul(ref_move(0, -0.2f, 0), ref_turn(a + 4.5, 0, 1, 0)))});
    out.push_back({0, ref_mul(base, ref_mul(ref_move(0, 0.2f, 0), ref_turn(a, 0, -1, 0)))});
    out.push_back({0, ref_mul(base, ref_mul(ref_move(0, 0, 0.2f), ref_mul(ref_turn(90, 1, 0, 0), ref_turn(a, 0, 1, 0))))});
    out.push_back({0, ref_mul(base, ref_mul(ref_move(0, 0, -0.2f), ref_mul(ref_turn(90, 1, 0, 0), ref_turn(a + 4.5, 0, -1, 0))))});
    for (const RefMatrix &side : {ref_identity(), ref_turn(180, 0, 1, 0)}) {
        RefMatrix train = ref_mul(base, side);
        out.push_back({1, ref_mul(train, ref_mul(ref_move(0.2f, 0.025f, 0.12f), ref_mul(ref_turn(90, 0, 0, 1), ref_turn(2.66667 * a + 12, 0, 1, 0))))});
        out.push_back({1, ref_mul(train, ref_mul(ref_move(0.2f, -0.025f, -0.12f), ref_mul(ref_turn(90, 0, 0, 1), ref_turn(2.66667 * a, 0, 1, 0))))});
        out.push_back({2, ref_mul(train, ref_mul(ref_move(0.2f, 0, 0), ref_mul(ref_turn(90, 0, 0, 1), ref_turn(4 * a, 0, -1, 0))))});
    }
}

// Every wheel at the section's own time t: the inner cube at 30 t degrees, the outer one twice
// as large, tumbling 20 t degrees about (0.25, 0.5, 0.75), its wheels at 15 t.
static std::vector<Placed> scenePoses(double t) {
    std::vector<Placed> wheels;
    cubePoses(30 * t, ref_identity(), wheels);
    cubePoses(15 * t, ref_mul(ref_scale(2), ref_turn(20 * t, 0.25, 0.5, 0.75)), wheels);
    return wheels;
}

struct Reference {
    Scene3ds *models[3];
    int texture;
};

static Reference referenceLoad() {
    Reference r;
    const char *names[3] = {"gear1.3d", "gear2.3d", "gear3.3d"};
    for (int i = 0; i < 3; i++) r.models[i] = model_load("data/gears/models/", names[i]);
    r.texture = tex_load("data/gears/textures/guitar.jpg");
    tex_upload(r.texture);
    return r;
}

// The picture expected at the section's time t from camera values (position, angles, target):
// drawn into the render-target area and read back, bottom row first.
static std::vector<unsigned char> referenceFrame(const Reference &ref, double t, const float *key) {
    gldrv_initRender();
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(ref_perspective(60.0, glDriver.aspect, 0.01, 1000.0).m);
    glMatrixMode(GL_MODELVIEW);
    const RefMatrix view = ref_keyView(key);
    tex_bind(ref.texture);
    for (const Placed &wheel : scenePoses(t)) {
        glLoadMatrixf(ref_mul(view, wheel.pose).m);
        render_env3ds(ref.models[wheel.model]);
    }
    glLoadIdentity();
    return test_readRenderTarget();
}

// ---------------------------------------------------------------------------------------------
// Drawing
// ---------------------------------------------------------------------------------------------

TEST(Gears, EveryWheelAndTheCameraFollowTheSectionsOwnClock) {
    // three sections of the same scene; the later two start at 10 and 20 s
    gearsPrepare(gearsSection(0, 4) + gearsSection(10, 14) + gearsSection(20, 24));
    const Reference ref = referenceLoad();
    struct Row {
        const char *name;
        float start, time;
    } rows[] = {
        {"base pose at the start", 0, 0},
        {"after 1 s", 0, 1},
        {"after 2.5 s, between camera keys", 0, 2.5f},
        {"1 s after a start at 10 s", 10, 11},
        {"1 s after a start at 20 s", 20, 21},
    };
    float previous = 0.0f;
    std::vector<unsigned char> oneSecond;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // the current colour must not tint the picture
        glColor4f(0.0f, 0.0f, 1.0f, 1.0f);
        std::vector<unsigned char> frame = fixture_frameAt(row.time, row.time - previous);
        previous = row.time;
        const Section *s = test_sectionStarting(SECTION_GEARS, row.start);
        ASSERT_NEAR(s->runTime, row.time - row.start, 1e-5);
        float key[9];
        spline_read(s->splines[0], s->runTime, key, 9);
        std::vector<unsigned char> expected = referenceFrame(ref, s->runTime, key);
        EXPECT_GT(test_litPixels(expected), 1000) << "the wheels are in view";
        EXPECT_LE(test_differingPixels(frame, expected), 10) << "of " << test_litPixels(expected) << " pixels drawn";
        for (size_t i = 0; i < frame.size(); i += 3) {
            if (!frame[i] && !frame[i + 1] && !frame[i + 2]) continue;
            ASSERT_NEAR(frame[i], PICTURE[0], 3) << "the picture's own colour";
            ASSERT_NEAR(frame[i + 1], PICTURE[1], 3);
            ASSERT_NEAR(frame[i + 2], PICTURE[2], 3);
        }
        if (row.start > 0) {
            if (oneSecond.empty()) oneSecond = frame;
            else EXPECT_TRUE(frame == oneSecond) << "the same picture 1 s after either start";
        }
    }
}

// ---------------------------------------------------------------------------------------------
// The real player with the generator's gear models, picture and camera path
// ---------------------------------------------------------------------------------------------

TEST(GearsPlayer, RecordsTheGeneratedMachineTurning) {
    std::string dir = test_tempDir(false);
    RunResult r = test_recordGenerated(dir, "gears", "[gears]\nstart 0\nend 1\nspline data/splines/gears_camera.spl\n");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    int w, h, w2, h2;
    std::vector<unsigned char> early = test_decodePicture(dir + "/video/00000002.tga", &w, &h);
    std::vector<unsigned char> late = test_decodePicture(dir + "/video/00000008.tga", &w2, &h2);
    ASSERT_EQ(w, 256);
    ASSERT_EQ(h, 128);
    ASSERT_EQ(late.size(), early.size());
    EXPECT_GT(test_litPixels(early), w * h / 20) << "the machine fills part of the picture";
    EXPECT_GT(test_differingPixels(early, late), w * h / 100) << "and moves";
}
