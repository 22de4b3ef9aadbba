// The genWireframe section in a real GL context: edges on real pixels in the pulsing colour at
// the turned pose, back-face culling, the GL state it leaves, one random draw per frame, each
// section its own model, the input checks, and a recorded run of the real player.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glu.h>
#include <math.h>
#include <string.h>

#include <string>
#include <vector>

#include "gfx/gldriver.h"
#include "kernel/dkernel.h"
#include "kernel/sections.h"
#include "refmath.h"
#include "testutil.h"
#include "toolkit/random.h"

// ---------------------------------------------------------------------------------------------
// Models: triangles in engine axes, written as 3DS files (the file's axes are (x, -z, y))
// ---------------------------------------------------------------------------------------------

struct Tri {
    float v[3][3];
};

static std::string model3ds(const std::vector<Tri> &tris) {
    std::vector<float> xyz;
    std::vector<unsigned> faces;
    for (const Tri &t : tris)
        for (const float *p : t.v) {
            faces.push_back((unsigned)xyz.size() / 3);
            xyz.insert(xyz.end(), p, p + 3);
        }
    return test_model3ds("wire", xyz, faces);
}

// An upright triangle around (cx, 0, z); reversed: the other winding.
static Tri triangleAt(float cx, float z, bool reversed) {
    Tri t = {{{cx - 0.6f, -0.6f, z}, {cx + 0.6f, -0.6f, z}, {cx, 0.6f, z}}};
    if (reversed) std::swap(t.v[1], t.v[2]);
    return t;
}

static const Tri LEFT = triangleAt(1.2f, 5.0f, false);     // +x is the camera's left
static const Tri RIGHT = triangleAt(-1.2f, 5.0f, true);

// ---------------------------------------------------------------------------------------------
// Sections and the picture expected of them
// ---------------------------------------------------------------------------------------------

// Models of the in-process tests live in one short folder of this run (a script string holds at
// most 63 characters), removed with the run's other scratch folders.
static std::string modelDir() {
    return std::string("/tmp/zelbar-test-") + getenv("ZELBAR_TEST_RUN") + "-models/";
}

// A section of the model <folder><file>, drawn from 0 to 10 s; params in script order.
static std::string wireSection(const std::string &file, const std::vector<float> &params, int layer = 0,
                               const std::string &folder = modelDir()) {
    std::string text = "[genWireframe]\nstart 0\nend 10\nlayer " + std::to_string(layer) + "\nstring " +
                       folder + "\nstring " + file + "\n";
    for (float p : params) {
        char line[64];
        snprintf(line, sizeof line, "param %.9g\n", p);
        text += line;
    }
    return text;
}

// The colour params 1 to 11 and culling after the width.
static std::vector<float> wireParams(float width, std::vector<float> colour, float cull) {
    std::vector<float> p = {width};
    p.insert(p.end(), colour.begin(), colour.end());
    p.push_back(cull);
    return p;
}

// Writes the models, then prepares a loading section (drawn only at 0 s) and the sections.
static void wirePrepare(const std::vector<std::pair<std::string, std::vector<Tri>>> &models,
                        const std::string &sections) {
    for (const auto &m : models) test_writeFile(modelDir() + m.first, model3ds(m.second));
    fixture_prepare("", fixture_loadingSection("start 0\nend 0.01\n") + sections);
}

// Where a model point shows at demo time t: turned 10 t degrees about y, seen from the origin
// along +z with a 60 degree field of view.
// With `ahead`, the turned model is moved that far along +z.
static void wireProject(const float *p, double t, double *wx, double *wy, double ahead = 0.0) {
    double a = 10.0 * t * M_PI / 180.0;
    double x = p[0] * cos(a) + p[2] * sin(a), y = p[1], z = -p[0] * sin(a) + p[2] * cos(a) + ahead;
    ref_window(x, y, z, ref_lookAt(0, 0, 0, 0, 0, 100), ref_perspective(60.0, glDriver.aspect, 0.01, 100.0),
               glDriver.rttWidth, glDriver.rttHeight, wx, wy);
}

// Edge e (from corner e to corner e + 1) of a triangle at demo time t: whether the colour is
// found within `reach` pixels of its middle.
static bool edgeShows(const std::vector<unsigned char> &rgb, const Tri &tri, int e, double t, Pixel colour,
                      int tolerance = 0, int reach = 1, double ahead = 0.0) {
    double ax, ay, bx, by;
    wireProject(tri.v[e], t, &ax, &ay, ahead);
    wireProject(tri.v[(e + 1) % 3], t, &bx, &by, ahead);
    int cx = (int)((ax + bx) / 2), cy = (int)((ay + by) / 2);
    for (int y = cy - reach; y <= cy + reach; y++)
        for (int x = cx - reach; x <= cx + reach; x++) {
            if (x < 0 || y < 0 || x >= glDriver.rttWidth || y >= glDriver.rttHeight) continue;    // off the picture
            Pixel p = test_pixel(rgb, x, y);
            if (abs(p.r - colour.r) <= tolerance && abs(p.g - colour.g) <= tolerance &&
                abs(p.b - colour.b) <= tolerance)
                return true;
        }
    return false;
}

static bool interiorBlack(const std::vector<unsigned char> &rgb, const Tri &tri, double t) {
    float centre[3];
    for (int k = 0; k < 3; k++) centre[k] = (tri.v[0][k] + tri.v[1][k] + tri.v[2][k]) / 3;
    double x, y;
    wireProject(centre, t, &x, &y);
    Pixel p = test_pixel(rgb, (int)x, (int)y);
    return p.r == 0 && p.g == 0 && p.b == 0;
}

static int channel(double value) {
    return (int)lround(fmin(fmax(value, 0.0), 1.0) * 255.0);
}

// ---------------------------------------------------------------------------------------------
// Drawing
// ---------------------------------------------------------------------------------------------

TEST(GenWireframe, EdgesInThePulsingColourAtTheTurnedPose) {
    // red 0.5 + 0.4 sin(1.3 t), green 0.3 + 0.25 sin(0.7 t), blue 0.6 - 0.35 sin(2.1 t), of demo time
    const std::vector<float> colour = {0.5f, 0.4f, 1.3f, 0.3f, 0.25f, 0.7f, 0.6f, -0.35f, 2.1f, 0.2f, 0.8f};
    wirePrepare({{"pair.3ds", {LEFT, RIGHT}}}, wireSection("pair.3ds", wireParams(3, colour, 0)));
    float previous = 0.0f;
    for (float t : {0.25f, 0.75f, 1.5f}) {
        SCOPED_TRACE("demo time " + std::to_string(t));
        std::vector<unsigned char> rgb = fixture_frameAt(t, t - previous);
        previous = t;
        const Pixel expected = {channel(colour[0] + colour[1] * sin(colour[2] * (double)t)),
                                channel(colour[3] + colour[4] * sin(colour[5] * (double)t)),
                                channel(colour[6] + colour[7] * sin(colour[8] * (double)t))};
        for (const Tri &tri : {LEFT, RIGHT}) {
            for (int e = 0; e < 3; e++) EXPECT_TRUE(edgeShows(rgb, tri, e, t, expected, 1)) << "edge " << e;
            EXPECT_TRUE(interiorBlack(rgb, tri, t)) << "only the edges are drawn";
            // a slanted edge where another turn (none, or the other way) would put it is empty
            if (t >= 0.75f) {
                for (double wrong : {0.0, -(double)t})
                    EXPECT_FALSE(edgeShows(rgb, tri, 1, wrong, expected, 1, 0)) << "pose of time " << wrong;
            }
        }
    }
}

TEST(GenWireframe, AFourteenthParamSetsTheModelAheadTurningAboutItsOwnCentre) {
    // a steady colour; the same pair drawn 2.5 and 6 units further ahead, and at the camera
    const std::vector<float> colour = {0.9f, 0, 0, 0.6f, 0, 0, 0.3f, 0, 0, 1, 0};
    const Pixel expected = {channel(0.9), channel(0.6), channel(0.3)};
    // 45 degrees turn the pair about its centre ahead; about the camera it would leave the view
    struct Row {
        float ahead;
        bool given;
        float t;
    } rows[] = {{2.5f, true, 4.5f}, {6.0f, true, 4.5f}, {0.0f, false, 0.5f}};
    for (const Row &r : rows) {
        SCOPED_TRACE("ahead " + std::to_string(r.ahead));
        std::vector<float> params = wireParams(2, colour, 0);
        if (r.given) params.push_back(r.ahead);
        wirePrepare({{"pair.3ds", {LEFT, RIGHT}}}, wireSection("pair.3ds", params));
        const float t = r.t;
        std::vector<unsigned char> rgb = fixture_frameAt(t, t);
        for (const Tri &tri : {LEFT, RIGHT}) {
            for (int e = 0; e < 3; e++)
                EXPECT_TRUE(edgeShows(rgb, tri, e, t, expected, 1, 1, r.ahead)) << "edge " << e;
            if (r.ahead > 0.0f) {
                EXPECT_FALSE(edgeShows(rgb, tri, 1, t, expected, 1, 0, r.ahead / 2))
                    << "nor half as far ahead";
            }
        }
    }
}

TEST(GenWireframe, WithoutPulseTheColourIsTheScriptsOwn) {
    // no pulse amplitude: red, green and blue are params 1, 4 and 7 whatever the time and alpha
    const std::vector<float> colour = {0.2f, 0, 3.0f, 0.6f, 0, 5.0f, 1.0f, 0, 7.0f, 0.1f, 0.9f};
    wirePrepare({{"pair.3ds", {LEFT, RIGHT}}}, wireSection("pair.3ds", wireParams(2, colour, 0)));
    const Pixel expected = {51, 153, 255};
    float previous = 0.0f;
    for (float t : {0.1f, 0.6f, 1.3f}) {
        std::vector<unsigned char> rgb = fixture_frameAt(t, t - previous);
        previous = t;
        int lit = 0;
        for (size_t i = 0; i < rgb.size(); i += 3) {
            if (rgb[i] == 0 && rgb[i + 1] == 0 && rgb[i + 2] == 0) continue;
            lit++;
            ASSERT_EQ(rgb[i], expected.r) << "time " << t;
            ASSERT_EQ(rgb[i + 1], expected.g) << "time " << t;
            ASSERT_EQ(rgb[i + 2], expected.b) << "time " << t;
        }
        EXPECT_GT(lit, 100) << "time " << t;
        for (int e = 0; e < 3; e++) EXPECT_TRUE(edgeShows(rgb, LEFT, e, t, expected)) << "time " << t;
    }
}

TEST(GenWireframe, OnlyExactlyOneCullsBackFaces) {
    const std::vector<float> white = {1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0};
    // the projection below needs the window and the driver's aspect
    wirePrepare({{"pair.3ds", {LEFT, RIGHT}}}, wireSection("pair.3ds", wireParams(3, white, 0)));
    // which triangle faces the camera follows from its corners on the screen, counterclockwise
    double area[2];
    const Tri tris[2] = {LEFT, RIGHT};
    for (int i = 0; i < 2; i++) {
        double x[3], y[3];
        for (int c = 0; c < 3; c++) wireProject(tris[i].v[c], 0.5, &x[c], &y[c]);
        area[i] = (x[1] - x[0]) * (y[2] - y[0]) - (x[2] - x[0]) * (y[1] - y[0]);
    }
    ASSERT_TRUE(area[0] * area[1] < 0) << "one triangle of each winding";
    const Tri &front = area[0] > 0 ? LEFT : RIGHT, &back = area[0] > 0 ? RIGHT : LEFT;
    struct Row {
        const char *name;
        float cull;
        bool backShows;
    } rows[] = {
        {"1 culls", 1.0f, false},
        {"0 does not", 0.0f, true},
        {"0.5 does not", 0.5f, true},
        {"2 does not", 2.0f, true},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        wirePrepare({{"pair.3ds", {LEFT, RIGHT}}}, wireSection("pair.3ds", wireParams(3, white, row.cull)));
        std::vector<unsigned char> rgb = fixture_frameAt(0.5f, 0.5f);
        for (int e = 0; e < 3; e++) {
            EXPECT_TRUE(edgeShows(rgb, front, e, 0.5, {255, 255, 255})) << "front edge " << e;
            EXPECT_EQ(edgeShows(rgb, back, e, 0.5, {255, 255, 255}), row.backShows) << "back edge " << e;
        }
    }
}

TEST(GenWireframe, EachSectionDrawsItsOwnModel) {
    // loaded in start order: the left model first, the right one last
    const std::vector<float> red = {1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0}, green = {0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0};
    wirePrepare({{"left.3ds", {LEFT}}, {"right.3ds", {RIGHT}}},
                wireSection("left.3ds", wireParams(3, red, 0), 1) + wireSection("right.3ds", wireParams(3, green, 0), 2));
    std::vector<unsigned char> rgb = fixture_frameAt(0.5f, 0.5f);
    for (int e = 0; e < 3; e++) {
        EXPECT_TRUE(edgeShows(rgb, LEFT, e, 0.5, {255, 0, 0})) << "left model, first section, edge " << e;
        EXPECT_TRUE(edgeShows(rgb, RIGHT, e, 0.5, {0, 255, 0})) << "right model, second section, edge " << e;
        EXPECT_FALSE(edgeShows(rgb, RIGHT, e, 0.5, {255, 0, 0}, 0, 2)) << "first section draws no other model";
        EXPECT_FALSE(edgeShows(rgb, LEFT, e, 0.5, {0, 255, 0}, 0, 2)) << "second section draws no other model";
    }
}

TEST(GenWireframe, OneRandomDrawPerFrameWhateverTheWidth) {
    // a width that is not above 0 draws no line, but the frame still takes its draw
    struct Row {
        const char *name;
        float width;
        bool lines;
    } rows[] = {
        {"width 3", 3, true},
        {"width 0", 0, false},
        {"width -2", -2, false},
        {"width nan", NAN, false},
    };
    const std::vector<float> white = {1, 0, 0, 1, 0, 0, 1, 0, 0, 0.5f, 0.5f};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        wirePrepare({{"pair.3ds", {LEFT, RIGHT}}}, wireSection("pair.3ds", wireParams(row.width, white, 0)));
        float previous = 0.0f;
        for (float t : {0.2f, 0.4f, 0.6f}) {
            const uint32_t x = SEED_X, y = SEED_Y;
            std::vector<unsigned char> rgb = fixture_frameAt(t, t - previous);
            previous = t;
            const uint32_t next = myRand();
            rand_seed(x, y);
            myRand();
            EXPECT_EQ(next, myRand()) << "time " << t;
            EXPECT_EQ(edgeShows(rgb, LEFT, 0, t, {255, 255, 255}), row.lines) << "time " << t;
        }
    }
}

// The state the section leaves for the sections after it, read back with glGet.
TEST(GenWireframe, LeavesFilledPolygonsWidthOneAndCullingAsItWas) {
    const std::vector<float> white = {1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0};
    struct Row {
        const char *name;
        float cull;
        bool before, after;
    } rows[] = {
        {"1, culling off before: off", 1.0f, false, false},
        {"1, culling on before: turned off", 1.0f, true, false},
        {"0, culling on before: untouched", 0.0f, true, true},
        {"0.5, culling on before: untouched", 0.5f, true, true},
        {"0.5, culling off before: untouched", 0.5f, false, false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        wirePrepare({{"pair.3ds", {LEFT, RIGHT}}}, wireSection("pair.3ds", wireParams(4, white, row.cull)));
        fixture_frameAt(0.5f, 0.5f);
        demoSystem.demoTime = 1.0f;
        gldrv_initRender();
        if (row.before) glEnable(GL_CULL_FACE);
        test_render(test_sectionOfType(SECTION_GENWIREFRAME));

        // beyond the kernel's check: the line drawing's own state and the culling it found
        GLint mode[2];
        GLfloat width, view[16];
        glGetIntegerv(GL_POLYGON_MODE, mode);
        glGetFloatv(GL_LINE_WIDTH, &width);
        glGetFloatv(GL_MODELVIEW_MATRIX, view);
        EXPECT_EQ(mode[0], GL_FILL);
        EXPECT_EQ(mode[1], GL_FILL);
        EXPECT_EQ(width, 1.0f);
        EXPECT_EQ((bool)glIsEnabled(GL_CULL_FACE), row.after);
        // the camera's view, without the model's turn: looking along +z mirrors x and z
        const float expected[16] = {-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1};
        for (int k = 0; k < 16; k++) EXPECT_NEAR(view[k], expected[k], 1e-6) << "view element " << k;
        glDisable(GL_CULL_FACE);
    }
}

// ---------------------------------------------------------------------------------------------
// The real player, recording
// ---------------------------------------------------------------------------------------------

TEST(GenWireframePlayer, RecordedFramesShowTheEdgesInTheScriptsColour) {
    std::string dir = test_tempDir(false);
    test_writeFile(dir + "/data/models/pair.3ds", model3ds({LEFT, RIGHT}));
    test_minimalScript(dir, "record 1\nrecord_fps 10\n", "start 0\nend 0.01\n",
                       wireSection("pair.3ds", wireParams(2, {0.2f, 0, 1, 0.6f, 0, 1, 1, 0, 1, 1, 0}, 1), 0,
                                   "data/models/") +
                           "[EOF]\n");
    RunResult r = test_runPlayer(dir);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // the frame at 1 s: every drawn pixel is an edge in the script's colour
    int w, h;
    std::vector<unsigned char> rgb = test_decodePicture(dir + "/video/00000010.tga", &w, &h);
    ASSERT_EQ(w, 256);
    ASSERT_EQ(h, 128);
    int lit = 0;
    for (size_t i = 0; i < rgb.size(); i += 3) {
        if (rgb[i] == 0 && rgb[i + 1] == 0 && rgb[i + 2] == 0) continue;
        lit++;
        ASSERT_EQ(rgb[i], 51);
        ASSERT_EQ(rgb[i + 1], 153);
        ASSERT_EQ(rgb[i + 2], 255);
    }
    EXPECT_GT(lit, 50);
}
