// The efxRenderMesh section: the warped grid of every formula (worked out here from the formulas,
// including their float steps), the mode taken from a script number, and the frame fed back
// through the mesh over a known picture, replacing and adding, frame by frame, in a real window.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "effects/efxRenderMesh.h"
#include "gfx/gldriver.h"
#include "kernel/dkernel.h"
#include "kernel/sections.h"
#include "testutil.h"

static const int N = RENDERMESH_POINTS;     // 21 points a side

static RenderMeshVars gridOf(int mode, float x) {
    RenderMeshVars record = RenderMeshVars();
    record.mode = mode;
    genTexCoords(N, &record, x);
    return record;
}

// ---------------------------------------------------------------------------------------------
// The grid: one point of one formula at one time
// ---------------------------------------------------------------------------------------------

TEST(RenderMeshGrid, FormulasAtChosenPointsAndTimes) {
    const double pi = M_PI;
    // the float sums of the animated formulas, formed here step by step
    const float x01 = 0.1f, x37 = 3.7f;
    const float sum01 = x01 + 100.0f, sum37 = x37 + 100.0f;
    const float q01 = sum01 * 21.0f * 20.0f * 20.0f;     // mode 5 at (20, 20)
    const float q37 = sum37 * 21.0f * 3.0f * 17.0f;      // mode 5 at (3, 17)
    const double tenth = 0.10000000149011612;             // 0.1 as a float
    // mode 3 at (0, 0): angles a = b = -9 pi / 32 about the moved point (-0.5315, -0.5315)
    const double a00 = -9 * pi / 32, m00 = -0.0315 - 0.5;
    // mode 3 at (14, 6): a = 5 pi / 32, b = -3 pi / 32; the point (0.2105, -0.2135)
    const double a146 = 5 * pi / 32, b146 = -3 * pi / 32, s146 = 0.7 + 0.0105 - 0.5, t146 = 0.3 - 0.0135 - 0.5;
    // mode 4 at (3, 15): r from (-7.5, 4.5), about the centre from (-0.35, 0.25)
    const double a315 = sqrt(7.5 * 7.5 + 4.5 * 4.5) * pi / 64;
    const double poleT = 0.01 * log(std::numeric_limits<double>::denorm_min());
    struct Row {
        const char *name;
        int mode;
        float x;
        int i, j;
        double s, t;
    } rows[] = {
        {"0: one hundredth added", 0, 0.0f, 7, 3, 0.35 + 0.01, 0.15 + 0.01},
        {"0: the same at another time", 0, 5.0f, 20, 0, 1.01, 0.01},
        {"1: grows away from (10.5, 10.5)", 1, 0.0f, 0, 20, 0.0 - 0.0105, 1.0 + 0.0095},
        {"1: a point below and left of it", 1, 2.0f, 4, 9, 0.2 - 0.0065, 0.45 - 0.0015},
        {"2: corner (20, 20)", 2, 0.0f, 20, 20, cos(pi * 19 / 50), cos(0.0)},
        {"2: (5, 12)", 2, 1.0f, 5, 12, 0.25 * cos(pi * -4 / 50), 0.6 * cos(pi * -7 / 100)},
        {"3: (0, 0)", 3, 0.0f, 0, 0, cos(a00) * m00 - sin(a00) * m00 + 0.5, sin(a00) * m00 + cos(a00) * m00 + 0.5},
        {"3: (14, 6)", 3, 0.0f, 14, 6, cos(a146) * s146 - sin(b146) * t146 + 0.5,
         sin(b146) * s146 + cos(a146) * t146 + 0.5},
        {"4: (3, 15)", 4, 0.0f, 3, 15, cos(a315) * -0.35 - sin(a315) * 0.25 + 0.5,
         sin(a315) * -0.35 + cos(a315) * 0.25 + 0.5},
        {"5: (20, 20) at 0.1, q a float product", 5, x01, 20, 20, 1.0 + 0.02 * sin((double)q01 / pi),
         1.0 + 0.02 * tan(400 * 0.01 * (double)sum01)},
        {"5: (3, 17) at 3.7", 5, x37, 3, 17, 0.15 + 0.02 * sin((double)q37 / pi),
         0.85 + 0.02 * tan(51 * 0.01 * (double)sum37)},
        {"5: (0, 9) at 0.1: no turn where i j is 0", 5, x01, 0, 9, 0.0, 0.45},
        {"6: (13, 8) at 0.1, the float tenth", 6, x01, 13, 8,
         0.65 + 0.02 * sin(sin(pi * (double)x01) * tenth * 13 * pi),
         0.4 + 0.02 * cos(cos(pi * (double)x01) * tenth * 8 * pi)},
        {"6: (20, 1) at 3.7", 6, x37, 20, 1, 1.0 + 0.02 * sin(sin(pi * (double)x37) * tenth * 20 * pi),
         0.05 + 0.02 * cos(cos(pi * (double)x37) * tenth * 1 * pi)},
        {"7: at 0, ln 2", 7, 0.0f, 6, 11, 0.3, 0.55 + 0.01 * log(2.0)},
        {"7: at 3.7", 7, x37, 6, 11, 0.3, 0.55 + 0.01 * log(cos((double)(x37 + x37) * pi) + 1)},
        {"7: at 0.5 the log's argument is the smallest double", 7, 0.5f, 6, 11, 0.3, 0.55 + poleT},
        {"7: at 1.5 too", 7, 1.5f, 20, 20, 1.0, 1.0 + poleT},
        {"8: undistorted", 8, 1.0f, 13, 2, 0.65, 0.1},
        {"-1: undistorted", -1, 1.0f, 13, 2, 0.65, 0.1},
    };
    for (const Row &r : rows) {
        RenderMeshVars g = gridOf(r.mode, r.x);
        EXPECT_NEAR(g.grid[r.i][r.j][0], r.s, 1e-13) << r.name;
        EXPECT_NEAR(g.grid[r.i][r.j][1], r.t, 1e-13) << r.name;
    }
}

// The float steps are not rounding noise: worked in double, mode 5 and 6 land elsewhere.
TEST(RenderMeshGrid, FloatStepsOfModesFiveAndSixShowInTheGrid) {
    const double pi = M_PI;
    RenderMeshVars g5 = gridOf(5, 0.1f);
    double qDouble = ((double)0.1f + 100.0) * 21 * 20 * 20;
    EXPECT_GT(fabs(g5.grid[20][20][0] - (1.0 + 0.02 * sin(qDouble / pi))), 1e-6);
    EXPECT_GT(fabs(g5.grid[20][20][1] - (1.0 + 0.02 * tan(4.0 * ((double)0.1f + 100.0)))), 1e-8);
    RenderMeshVars g6 = gridOf(6, 0.1f);
    EXPECT_GT(fabs(g6.grid[13][8][0] - (0.65 + 0.02 * sin(sin(pi * (double)0.1f) * 0.1 * 13 * pi))), 1e-11);
}

TEST(RenderMeshGrid, EveryModeGivesFiniteCoordinatesAtEveryTime) {
    // x = 0.5, 1.5, ... put cos(2 pi x) at -1 exactly; record mode steps land on them
    for (int mode = -1; mode <= 8; mode++) {
        for (float x : {0.0f, 0.5f, 1.0f, 1.5f, 2.5f, 7.5f, 0.5f + 1.0f / 30, 0.5f - 1.0f / 30, 99.5f}) {
            RenderMeshVars g = gridOf(mode, x);
            int bad = 0;
            for (int i = 0; i < N; i++)
                for (int j = 0; j < N; j++) bad += !isfinite(g.grid[i][j][0]) + !isfinite(g.grid[i][j][1]);
            EXPECT_EQ(bad, 0) << "mode " << mode << " at " << x;
        }
    }
    // the frames next to the pole keep their own values
    RenderMeshVars before = gridOf(7, 0.5f - 1.0f / 30);
    EXPECT_NEAR(before.grid[4][4][1], 0.2 + 0.01 * log(cos((double)(2 * (0.5f - 1.0f / 30)) * M_PI) + 1), 1e-13);
}

// Whole-grid shapes: the fixed points, scales and turns the formulas stand for.
TEST(RenderMeshGrid, ShapesOfTheTimelessModes) {
    RenderMeshVars one = gridOf(1, 0.0f), two = gridOf(2, 0.0f), four = gridOf(4, 0.0f);
    for (int i = 0; i < N; i++) {
        for (int j = 0; j < N; j++) {
            const double s0 = i / 20.0, t0 = j / 20.0;
            // mode 1: 2 % larger about screen point (0.525, 0.525), i.e. the picture shrinks toward it
            EXPECT_NEAR(one.grid[i][j][0] - 0.525, 1.02 * (s0 - 0.525), 1e-12);
            EXPECT_NEAR(one.grid[i][j][1] - 0.525, 1.02 * (t0 - 0.525), 1e-12);
            // mode 2: scaled toward the corner (0, 0), never past it
            EXPECT_LE(two.grid[i][j][0], s0 + 1e-15);
            EXPECT_LE(two.grid[i][j][1], t0 + 1e-15);
            EXPECT_GE(two.grid[i][j][0], 0.0);
            EXPECT_GE(two.grid[i][j][1], 0.0);
            // mode 4: the same distance from the centre, turned counter-clockwise by r pi / 64
            double ds = four.grid[i][j][0] - 0.5, dt = four.grid[i][j][1] - 0.5;
            EXPECT_NEAR(hypot(ds, dt), hypot(s0 - 0.5, t0 - 0.5), 1e-12);
            if (i != 10 || j != 10) {
                double turn = atan2(dt, ds) - atan2(t0 - 0.5, s0 - 0.5);
                turn = remainder(turn, 2 * M_PI);
                EXPECT_NEAR(turn, hypot(i - 10.5, j - 10.5) * M_PI / 64, 1e-12) << i << ", " << j;
            }
        }
    }
    EXPECT_EQ(two.grid[0][0][0], 0.0);
    EXPECT_EQ(two.grid[0][0][1], 0.0);
    // the corner farthest from the grid's middle (10.5, 10.5) turned by about 0.73 rad, the point at
    // the middle of the screen not moved
    double corner = atan2(four.grid[0][0][1] - 0.5, four.grid[0][0][0] - 0.5) - atan2(-0.5, -0.5);
    EXPECT_NEAR(remainder(corner, 2 * M_PI), 0.729, 0.001);
    EXPECT_LT(hypot(four.grid[10][10][0] - 0.5, four.grid[10][10][1] - 0.5), 0.002);
}

// ---------------------------------------------------------------------------------------------
// The mode a script number gives
// ---------------------------------------------------------------------------------------------

TEST(RenderMeshLoad, ModeFromTheFirstParam) {
    test_openWindow(320, 240, 64, 64);
    struct Row {
        const char *name;
        float param;
        int mode;           // -1: the undistorted mesh, whatever the field holds
    } rows[] = {
        {"7.9 truncated", 7.9f, 7},
        {"-0.5 truncated toward zero", -0.5f, 0},
        {"3", 3.0f, 3},
        {"8: past the formulas", 8.0f, -1},
        {"-1", -1.0f, -1},
        {"1e30", 1e30f, -1},
        {"-1e30", -1e30f, -1},
        {"infinity", INFINITY, -1},
        {"not a number", NAN, -1},
    };
    for (const Row &r : rows) {
        Section *s = (Section *)calloc(1, sizeof(Section));
        s->type = SECTION_EFXRENDERMESH;
        s->params[0] = r.param;
        s->paramCount = 1;
        mySection = s;
        section_allocVars(s);
        sectionFunction[SECTION_EFXRENDERMESH].load();
        RenderMeshVars *v = (RenderMeshVars *)s->vars;
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(v->haveCopy, 0) << r.name;
        if (r.mode >= 0) {
            EXPECT_EQ(v->mode, r.mode) << r.name;
            continue;
        }
        genTexCoords(N, v, 0.5f);
        for (int i = 0; i < N; i += 5)
            for (int j = 0; j < N; j += 4) {
                EXPECT_EQ(v->grid[i][j][0], i / 20.0) << r.name;
                EXPECT_EQ(v->grid[i][j][1], j / 20.0) << r.name;
            }
    }
}

// ---------------------------------------------------------------------------------------------
// Frames: the copy fed back through the mesh over a known picture
// ---------------------------------------------------------------------------------------------

static const int W = 200, H = 100;      // one hundredth is 2 columns and 1 row

typedef std::vector<int> Picture;       // W x H RGB, bottom row first

static Picture picture(const std::vector<unsigned char> &rgb) {
    return Picture(rgb.begin(), rgb.end());
}

// dst + a src, as an 8-bit frame buffer holds it
static int addScaled(int dst, int src, double a) {
    return std::min(255, dst + (int)lround(src * a));
}

// A texture offset the mesh applies to every point alike (modes 0 and 7, and 0 for the undistorted
// mesh), in texture units.
struct Offset {
    double s, t;
};

// Reads the copy at texture coordinates (u, v) as the copy's texture does: linear filtering,
// coordinates clamped to [0, 1], black border texels beyond the edge.
static double sampleCopy(const Picture &copy, double u, double v, int c) {
    double x = std::min(1.0, std::max(0.0, u)) * W - 0.5, y = std::min(1.0, std::max(0.0, v)) * H - 0.5;
    int x0 = (int)floor(x), y0 = (int)floor(y);
    double fx = x - x0, fy = y - y0, sum = 0;
    for (int dy = 0; dy < 2; dy++)
        for (int dx = 0; dx < 2; dx++) {
            int tx = x0 + dx, ty = y0 + dy;
            if (tx < 0 || tx >= W || ty < 0 || ty >= H) continue;
            sum += (dx ? fx : 1 - fx) * (dy ? fy : 1 - fy) * copy[(ty * W + tx) * 3 + c];
        }
    return sum;
}

// The copy as the mesh shows it: each pixel centre reads the copy at its own place plus the offset
// (one hundredth is 2 columns and 1 row).
static Picture throughMesh(const Picture &copy, Offset o) {
    Picture out(copy.size(), 0);
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++)
            for (int c = 0; c < 3; c++) {
                double u = (x + 0.5) / W + o.s, v = (y + 0.5) / H + o.t;
                out[(y * W + x) * 3 + c] = (int)lround(sampleCopy(copy, u, v, c));
            }
    return out;
}

// One frame by the rules: the background, the previous copy added (not on the first frame), a new
// copy, a clear unless adding, the copy through the mesh, and (adding) the result as the copy.
static Picture ruleFrame(const Picture &background, Picture &copy, bool first, double opacity, bool additive,
                         Offset mesh) {
    Picture frame = background;
    if (!first)
        for (size_t k = 0; k < frame.size(); k++) frame[k] = addScaled(frame[k], copy[k], opacity);
    copy = frame;
    if (!additive) std::fill(frame.begin(), frame.end(), 0);
    Picture shown = throughMesh(copy, mesh);
    for (size_t k = 0; k < frame.size(); k++) frame[k] = addScaled(frame[k], shown[k], opacity);
    if (additive) copy = frame;
    return frame;
}

static void expectPicture(const Picture &got, const Picture &want, const std::string &what) {
    int worst = 0, wx = 0, wy = 0, wc = 0;
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++)
            for (int c = 0; c < 3; c++) {
                int d = abs(got[(y * W + x) * 3 + c] - want[(y * W + x) * 3 + c]);
                if (d > worst) worst = d, wx = x, wy = y, wc = c;
            }
    // 8-bit rounding at every blend, carried through the frames
    EXPECT_LE(worst, 3) << what << ": column " << wx << ", row " << wy << ", channel " << wc << " is "
                        << got[(wy * W + wx) * 3 + wc] << ", the rules give " << want[(wy * W + wx) * 3 + wc];
}

// A picture of four dim quadrants (left/right split at column 100, top/bottom at row 50) as the
// loading screen on layer 0 for the whole test; its progress bar is transparent.
static std::string quadrantsLoading() {
    char cmd[512];
    snprintf(cmd, sizeof cmd,
             "mkdir -p data && convert \\( -size 100x50 'xc:rgb(90,20,40)' 'xc:rgb(20,70,10)' +append \\) "
             "\\( -size 100x50 'xc:rgb(10,30,120)' 'xc:rgb(60,60,60)' +append \\) -append "
             "-type TrueColor data/quads.bmp");
    EXPECT_EQ(test_shell(cmd), 0);
    return "[loading]\nstart 0\nend 1000\nlayer 0\nparam 0\nparam 0\nparam 0\nparam 0\n"
           "string data/quads.bmp\nstring data/quads.bmp\n";
}

static std::string meshSection(float start, float end, const std::vector<float> &params) {
    char text[128];
    snprintf(text, sizeof text, "[efxRenderMesh]\nstart %g\nend %g\nlayer 1\n", start, end);
    std::string s = text;
    for (float p : params) {
        snprintf(text, sizeof text, "param %.9g\n", p);
        s += text;
    }
    return s;
}

static const char *RTT = "gl_rttWidth 200\ngl_rttHeight 100\n";

TEST(RenderMeshFrames, FeedbackFrameByFrameOverAKnownPicture) {
    const Offset none = {0, 0}, hundredth = {0.01, 0.01};
    // mode 7 moves the picture by 0.01 ln(cos(2 pi x) + 1): ln 2 hundredths down at whole seconds;
    // at half seconds the logarithm's argument is the smallest double, far below the picture
    const Offset ln2 = {0, 0.01 * log(2.0)};
    const Offset pole = {0, 0.01 * log(std::numeric_limits<double>::denorm_min())};
    struct Row {
        const char *name;
        std::vector<float> params;
        bool additive;
        double from, to;        // opacity at the section's start and end (4 s later)
        float step;             // section seconds between the frames
        Offset mesh[4];         // the mesh's offset at each frame
    } rows[] = {
        {"mode 0 at opacity 0 leaves black", {0, 0, 0, 0}, false, 0.0, 0.0, 1,
         {hundredth, hundredth, hundredth, hundredth}},
        {"replacing, undistorted (mode 8)", {8, 0.8f, 0.4f, 0}, false, 0.8, 0.4, 1, {none, none, none, none}},
        {"adding, undistorted (mode -1)", {-1, 0.5f, 0.5f, 1}, true, 0.5, 0.5, 1, {none, none, none, none}},
        {"replacing, mode 0: one hundredth toward the lower left", {0, 0.9f, 0.6f, 0}, false, 0.9, 0.6, 1,
         {hundredth, hundredth, hundredth, hundredth}},
        {"adding, mode 0: the moves pile up", {0, 0.6f, 0.2f, 2}, true, 0.6, 0.2, 1,
         {hundredth, hundredth, hundredth, hundredth}},
        {"adding, mode 7 through two poles", {7, 0.4f, 0.4f, 1}, true, 0.4, 0.4, 0.5, {ln2, pole, ln2, pole}},
    };
    const int count = sizeof rows / sizeof rows[0];
    // multisampled, the copy is taken of the resolved frame
    for (const char *samples : {"gl_multisample 0\n", "gl_multisample 4\n"}) {
        SCOPED_TRACE(samples);
        std::string dir = test_tempDir();
        std::string sections = quadrantsLoading();
        // row k runs from 10k + 1 for 4 s; four frames from its start
        for (int k = 0; k < count; k++) sections += meshSection(10 * k + 1, 10 * k + 5, rows[k].params);
        fixture_prepareIn(dir, std::string(RTT) + samples, sections);
        ASSERT_EQ(glDriver.rttWidth, W);
        ASSERT_EQ(glDriver.rttHeight, H);

        Picture background = picture(fixture_frameAt(0.5f, 0.5f));
        ASSERT_EQ(background[(10 * W + 10) * 3 + 2], 120) << "the bottom left quadrant";
        for (int k = 0; k < count; k++) {
            const Row &r = rows[k];
            Picture copy;
            for (int n = 0; n < 4; n++) {
                double opacity = r.from + n * r.step * (r.to - r.from) / 4;
                Picture want = ruleFrame(background, copy, n == 0, opacity, r.additive, r.mesh[n]);
                Picture got = picture(fixture_frameAt(10 * k + 1 + n * r.step, n ? r.step : 0.5f));
                expectPicture(got, want, std::string(r.name) + ", frame " + std::to_string(n));
            }
        }
    }
}

TEST(RenderMeshFrames, RestartedSectionShowsNoCopyFromTheEarlierRun) {
    std::string dir = test_tempDir();
    fixture_prepareIn(dir, RTT, quadrantsLoading() + meshSection(1, 5, {8, 0.5f, 0.5f, 1}));
    Picture background = picture(fixture_frameAt(0.5f, 0.5f));
    Picture first = picture(fixture_frameAt(1.0f, 0.5f));
    fixture_frameAt(2.0f, 1.0f);
    fixture_frameAt(3.0f, 1.0f);
    // the demo loops: queues rebuilt, each section's init run again when it starts
    init_control_vars();
    loop_sectionQueues();
    fixture_frameAt(0.5f, 0.5f);
    Picture again = picture(fixture_frameAt(1.0f, 0.5f));
    Picture copy, want = ruleFrame(background, copy, true, 0.5, true, {0, 0});
    expectPicture(first, want, "first run");
    expectPicture(again, want, "after the restart");
}

// A section built in code may have a window that is not above 0: no middle, its end value.
TEST(RenderMeshFrames, WindowNotAboveZeroShowsTheEndOpacity) {
    test_openWindow(320, 240, 64, 64);
    for (float duration : {0.0f, -2.0f}) {
        Section *s = (Section *)calloc(1, sizeof(Section));
        s->type = SECTION_EFXRENDERMESH;
        const float params[4] = {8, 0.2f, 0.6f, 0};
        for (float p : params) s->params[s->paramCount++] = p;
        s->duration = duration;
        s->endTime = duration;
        s->runTime = 1.0f;
        mySection = s;
        section_allocVars(s);
        sectionFunction[SECTION_EFXRENDERMESH].load();
        sectionFunction[SECTION_EFXRENDERMESH].init();

        gldrv_initRender();
        glClearColor(100 / 255.0f, 100 / 255.0f, 100 / 255.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        glClearColor(0, 0, 0, 0);
        test_render(s);

        Pixel px = test_readPixel(32, 32);
        for (int c : {px.r, px.g, px.b}) EXPECT_NEAR(c, 60, 1) << "duration " << duration;
    }
}

