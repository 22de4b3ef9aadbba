// The picture particles (genParticletex) in a real window: which pixels become particles and with
// what colour for BMP, Targa and JPEG layouts, the random scatter drawn six values a particle, the
// easing back into place and the alpha fade, the picture upright in the camera's view, input checks.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "effects/genParticletex.h"
#include "gfx/gldriver.h"
#include "kernel/dkernel.h"
#include "kernel/sections.h"
#include "refmath.h"
#include "testutil.h"
#include "toolkit/random.h"

using ::testing::StrEq;

// 3 x 2: odd width, so 24-bit BMP rows are padded; red and blue differ wherever it matters
static const int W = 3, H = 2;
// The pixels 150,0,0 and 150,0,3 sit on either side of the brightness threshold: their sums of 150
// and 153 give means of 50 and 51. Four of the six pixels pass, and the scatter test asserts that
// count, so a changed grid needs a changed count there.
static const Pixel GRID[H][W] = {
    {{200, 10, 40}, {150, 0, 0}, {150, 0, 3}},      // bright (83), not (50), bright (51)
    {{0, 0, 0}, {30, 60, 250}, {255, 255, 255}},    // not, bright (113), bright
};

static std::string le(unsigned v, int bytes) { return test_le(v, bytes); }

// 24-bit BMP, bottom row first, BGR, rows padded to 4 bytes.
static std::string bmp24(const Pixel *px, int w, int h) {
    // Rounds the row length up to a multiple of 4: three pixels take 9 bytes, and (9 + 3) & ~3
    // gives 12.
    int pitch = (w * 3 + 3) & ~3;
    std::string body;
    for (int row = h - 1; row >= 0; row--) {
        std::string line;
        for (int c = 0; c < w; c++) {
            const Pixel &p = px[row * w + c];
            line += (char)p.b;
            line += (char)p.g;
            line += (char)p.r;
        }
        // Fills the padding with zero bytes, three of them for the 3-pixel grid.
        line.resize(pitch, '\0');
        body += line;
    }
    // These fields add up to the 40 bytes the first one announces. The height is written as a
    // positive number, which in a BMP means bottom row first, so it must agree with the loop
    // above.
    std::string info = le(40, 4) + le(w, 4) + le(h, 4) + le(1, 2) + le(24, 2) + le(0, 4) +
                       le(body.size(), 4) + le(2835, 4) + le(2835, 4) + le(0, 4) + le(0, 4);
    // The file header is 14 bytes, so the pixels begin at 14 + 40 = 54. For the grid the body is 2
    // rows of 12 bytes and the whole file 78.
    return "BM" + le(14 + 40 + body.size(), 4) + le(0, 4) + le(54, 4) + info + body;
}

// Uncompressed true-colour Targa, top row first (origin flag), BGR or BGRA.
static std::string tga(const Pixel *px, int w, int h, int bits) {
    // The fields make up the fixed 18-byte Targa header with no id text or colour map. In the last
    // byte 0x20 puts the origin at the top, and 0x28 adds the 8 alpha bits a 32-bit pixel carries.
    std::string s = le(0, 1) + le(0, 1) + le(2, 1) + le(0, 5) + le(0, 2) + le(0, 2) + le(w, 2) + le(h, 2) +
                    le(bits, 1) + le(bits == 32 ? 0x28 : 0x20, 1);
    // Targa rows have no padding, so the pixels run on without a break: a 24-bit grid row is 9
    // bytes here against 12 in the BMP.
    for (int i = 0; i < w * h; i++) {
        s += (char)px[i].b;
        s += (char)px[i].g;
        s += (char)px[i].r;
        // The file's alpha is opaque while the load test expects 127 from the section's parameter,
        // so an alpha copied from the picture would show up.
        if (bits == 32) s += (char)255;
    }
    return s;
}

// The division is between integers and truncates: a sum of 152 gives 50 and fails, 153 gives 51
// and passes.
static bool bright(const Pixel &p) { return (p.r + p.g + p.b) / 3 > 50; }

// params: spacing, sprite size, scatter range, centre x y z, alpha at start, at end
static std::string particleSection(float start, float end, int layer, const std::string &picture,
                                   const std::vector<float> &p) {
    char window[96];
    snprintf(window, sizeof window, "start %g\nend %g\nlayer %d\n", start, end, layer);
    return std::string("[genParticletex]\n") + window + "string " + picture + "\nstring data/sprite.bmp\n" +
           test_params(p);
}

// The eye at (0, 0, 5) from front.txt and the 45 degrees are repeated in project() below; change
// them together or the expected pixels move away from the drawn ones.
static std::string camera(float start, float end) {
    char window[64];
    snprintf(window, sizeof window, "start %g\nend %g\n", start, end);
    return std::string("[genCamera]\n") + window + "layer 0\nparam 45\nparam 0.1\nparam 100\nspline data/front.txt\n";
}

// A folder with the grid picture in several formats, a white sprite and a camera spline.
static std::string assets() {
    std::string dir = test_tempDir();
    const Pixel *px = &GRID[0][0];
    test_writeFile(dir + "/data/grid.bmp", bmp24(px, W, H));
    test_writeFile(dir + "/data/grid24.tga", tga(px, W, H, 24));
    test_writeFile(dir + "/data/grid32.tga", tga(px, W, H, 32));
    // White, so that a drawn particle can show its pixel's own colour, which the upright test
    // compares.
    test_writePicture(dir + "/data/sprite.bmp", 8, 8, 255, 255, 255);
    test_writeFile(dir + "/data/front.txt", "0 0 5 0 0 0 0 0 0\n");
    return dir;
}

// Valid only for a genParticletex section that has been loaded, since the cast checks nothing.
static const ParticleTexVars *varsOf(Section *s) { return (const ParticleTexVars *)s->vars; }

// ---------------------------------------------------------------------------------------------
// Which pixels, in which order, with which colour
// ---------------------------------------------------------------------------------------------

TEST(GenParticletexLoad, BrightPixelsInRowOrderWithTheirColourForEveryLayout) {
    std::string dir = assets();
    // a JPEG whose rows need no padding (4 x 3 bytes); its decoded colour read by ImageMagick
    test_writePicture(dir + "/data/solid.jpg", 4, 2, 180, 90, 20);
    struct Row {
        const char *name;
        const char *file;
    } rows[] = {
        {"24-bit BMP, rows padded to 4 bytes", "data/grid.bmp"},
        {"24-bit Targa, BGR", "data/grid24.tga"},
        {"32-bit Targa, BGRA", "data/grid32.tga"},
        {"JPEG, RGB", "data/solid.jpg"},
    };
    std::string sections = fixture_loadingSection("start 50\nend 51\n");
    for (const Row &r : rows) sections += particleSection(0, 10, 1, r.file, {1, 0.1f, 1, 0, 0, 0, 0.5f, 0.5f});
    fixture_prepareIn(dir, "", sections);

    // Sections are matched to rows by index, here and in the tests below, so the count is asserted
    // before any row is read through it.
    std::vector<Section *> found = test_sectionsOfType(SECTION_GENPARTICLETEX);
    ASSERT_EQ(found.size(), sizeof rows / sizeof rows[0]);
    for (size_t i = 0; i < found.size(); i++) {
        std::vector<Pixel> pixels;
        int w = W, h = H;
        // The first three files hold the grid unchanged, so GRID itself is the expectation. JPEG
        // is lossy, so its expected colours have to come from decoding the file.
        if (i < 3) {
            pixels.assign(&GRID[0][0], &GRID[0][0] + W * H);
        } else {
            // Also replaces w and h with the JPEG's 4 and 2, which the loops and the half sizes
            // below then use.
            std::vector<unsigned char> rgb = test_decodePicture(dir + "/" + rows[i].file, &w, &h);
            for (int k = 0; k < w * h; k++) pixels.push_back({rgb[k * 3], rgb[k * 3 + 1], rgb[k * 3 + 2]});
        }
        const ParticleTexVars *v = varsOf(found[i]);
        int n = 0;
        for (int row = 0; row < h; row++) {
            for (int col = 0; col < w; col++) {
                const Pixel &p = pixels[row * w + col];
                if (!bright(p)) continue;
                // Stops before reading past the particle array when too few were made; the count
                // check after the loops catches too many.
                ASSERT_LT(n, v->count) << rows[i].name;
                const TexParticle &q = v->particles[n++];
                std::string what = std::string(rows[i].name) + ", pixel " + std::to_string(col) + "," +
                                   std::to_string(row);
                EXPECT_EQ(q.column, col) << what;
                EXPECT_EQ(q.row, row) << what;
                EXPECT_EQ(q.rgba[0], p.r) << what;
                EXPECT_EQ(q.rgba[1], p.g) << what;
                EXPECT_EQ(q.rgba[2], p.b) << what;
                // 0.5 * 255 is 127.5, truncated to 127.
                EXPECT_EQ(q.rgba[3], (int)(0.5f * 255)) << what;
            }
        }
        EXPECT_EQ(v->count, n) << rows[i].name;
        EXPECT_FLOAT_EQ(v->halfWidth, w * 0.5f) << rows[i].name;
        EXPECT_FLOAT_EQ(v->halfHeight, h * 0.5f) << rows[i].name;
    }
}

// ---------------------------------------------------------------------------------------------
// The scatter: six draws a particle, sign from the first, magnitude modulo the range
// ---------------------------------------------------------------------------------------------

TEST(GenParticletexLoad, ScatterDrawsSignAndMagnitudeInOrderAcrossSections) {
    std::string dir = assets();
    struct Row {
        const char *name;
        float param;
        unsigned range;     // the range the draws are reduced by
    } rows[] = {
        {"7.9 truncated to 7", 7.9f, 7},
        {"range 1: no scatter", 1, 1},
        {"0 taken as 1", 0, 1},
        {"negative taken as 1", -3, 1},
        {"a large range", 1000, 1000},
    };
    std::string sections = fixture_loadingSection("start 50\nend 51\n");
    // Windows of one second in rising order make the load order equal the row order, which the
    // replay of the random sequence below depends on.
    for (size_t i = 0; i < sizeof rows / sizeof rows[0]; i++)
        sections += particleSection(i, i + 1, 1, "data/grid.bmp", {1, 0.1f, rows[i].param, 0, 0, 0, 1, 1});
    fixture_prepareIn(dir, "", sections);

    // sections load in start order, each continuing the one sequence from its seed
    rand_seed(0, 0);
    std::vector<Section *> found = test_sectionsOfType(SECTION_GENPARTICLETEX);
    ASSERT_EQ(found.size(), sizeof rows / sizeof rows[0]);
    for (size_t i = 0; i < found.size(); i++) {
        const ParticleTexVars *v = varsOf(found[i]);
        // Four particles of six draws use 24 numbers, so the second row's expectations start at
        // the 25th. A wrong number of draws in one section would upset all the later ones.
        ASSERT_EQ(v->count, 4) << rows[i].name;
        for (int n = 0; n < v->count; n++) {
            float want[3];
            for (float &c : want) {
                // Separate declarators are evaluated left to right, so the sign is drawn first.
                // Two calls inside one expression would have no fixed order.
                uint32_t s = myRand(), m = myRand();
                // With range 7, a magnitude draw of 16 and an odd sign draw give -2. With range 1
                // the remainder is 0, and a resulting -0 still compares equal to 0.
                c = ((s & 1) ? -1.0f : 1.0f) * (float)(m % rows[i].range);
            }
            const TexParticle &q = v->particles[n];
            std::string what = std::string(rows[i].name) + ", particle " + std::to_string(n);
            EXPECT_EQ(q.scatter.x, want[0]) << what;
            EXPECT_EQ(q.scatter.y, want[1]) << what;
            EXPECT_EQ(q.scatter.z, want[2]) << what;
            // No frame has been drawn yet, so the position is still the bare scatter, without
            // spacing or easing.
            EXPECT_EQ(q.position.x, want[0]) << what;
            EXPECT_EQ(q.position.y, want[1]) << what;
            EXPECT_EQ(q.position.z, want[2]) << what;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// The easing back and the fade
// ---------------------------------------------------------------------------------------------

TEST(GenParticletexRender, EasesBackIntoPlaceAndFadesTheAlphaByte) {
    std::string dir = assets();
    struct Row {
        const char *name;
        float spacing, from, to;
    } rows[] = {
        {"spacing 0.5, alpha 1 to 0", 0.5f, 1.0f, 0.0f},
        {"spacing 2, alpha 0.2 to 0.9", 2.0f, 0.2f, 0.9f},
        {"alpha 1.2 saturates, not wraps", 1.0f, 1.2f, 1.2f},
        {"alpha below 0 is 0", 1.0f, -0.5f, -0.5f},
    };
    const float start = 2, end = 6;
    std::string sections = camera(0, 20) + fixture_loadingSection("start 50\nend 51\n");
    // The four sections share one window, so each frame moves them all. The centre's z of -20 does
    // not enter the positions expected below: they are relative to the centre.
    for (const Row &r : rows)
        sections += particleSection(start, end, 1, "data/grid.bmp", {r.spacing, 0.05f, 9, 0, 0, -20, r.from, r.to});
    fixture_prepareIn(dir, "", sections);

    std::vector<Section *> found = test_sectionsOfType(SECTION_GENPARTICLETEX);
    ASSERT_EQ(found.size(), sizeof rows / sizeof rows[0]);
    float previous = 0;
    for (float t : {2.0f, 3.0f, 4.5f, 5.99f}) {
        fixture_frameAt(t, t - previous);
        previous = t;
        float run = t - start, d = end - start;
        // Falls from 1 at the start through 0.5 half way to 0 at the end; at 3 s, run is 1 of 4
        // and f is about 0.854.
        float f = (float)(0.5 * cos(M_PI * run / d) + 0.5);
        for (size_t i = 0; i < found.size(); i++) {
            const Row &r = rows[i];
            const ParticleTexVars *v = varsOf(found[i]);
            // For the first row at 3 s this is (1 - 1/4) * 255 = 191.25, so the byte is 191.
            float a = (r.from + run * (r.to - r.from) / d) * 255;
            // The limits are applied before the conversion: 1.2 * 255 is 306, which would wrap to
            // 50 in a byte.
            int alpha = a <= 0 ? 0 : a >= 255 ? 255 : (int)a;
            for (int n = 0; n < v->count; n++) {
                const TexParticle &q = v->particles[n];
                std::string what = std::string(r.name) + " at " + std::to_string(t) + " s, particle " +
                                   std::to_string(n);
                // Rows run along x and columns along y in the stored positions, so the height goes
                // with x and the width with y. At spacing 0.5, once the scatter is gone, row 0
                // rests at -0.5 and row 1 at 0.
                EXPECT_FLOAT_EQ(q.position.x, q.scatter.x * f + r.spacing * q.row - H * r.spacing * 0.5f) << what;
                EXPECT_FLOAT_EQ(q.position.y, q.scatter.y * f + r.spacing * q.column - W * r.spacing * 0.5f)
                    << what;
                EXPECT_FLOAT_EQ(q.position.z, q.scatter.z * f) << what;
                EXPECT_EQ(q.rgba[3], alpha) << what;
            }
        }
    }
    // at the end of the window exactly in place
    Section *s = found[0];
    // The last frame above stops just short of the end, so the time is set by hand and the section
    // rendered directly. There the cosine is -1, the scatter factor is 0, and z can be compared
    // exactly.
    s->runTime = end - start;
    gldrv_initRender();
    test_render(s);
    const ParticleTexVars *v = varsOf(s);
    for (int n = 0; n < v->count; n++) {
        const TexParticle &q = v->particles[n];
        EXPECT_FLOAT_EQ(q.position.x, 0.5f * q.row - H * 0.25f) << n;
        EXPECT_FLOAT_EQ(q.position.y, 0.5f * q.column - W * 0.25f) << n;
        EXPECT_EQ(q.position.z, 0.0f) << n;
        EXPECT_EQ(q.rgba[3], 0) << n;
    }
}

// ---------------------------------------------------------------------------------------------
// The picture upright in the view, coloured like its pixels
// ---------------------------------------------------------------------------------------------

// Where a point lands in the render target (column, row from the bottom) seen from (0, 0, 5).
static void project(float x, float y, float z, int *col, int *row) {
    float c, r;
    ref_project(x, y, z, 5, 45, glDriver.aspect, glDriver.rttWidth, glDriver.rttHeight, &c, &r);
    *col = (int)c;
    *row = (int)r;
}

TEST(GenParticletexRender, StandsUprightAtItsCentreInThePixelsColours) {
    std::string dir = assets();
    const float spacing = 0.6f, cx = 0.3f, cy = -0.2f;
    // Scatter range 1 means no scatter, so the particles are in place even at 2 s, half way
    // through the window, where the easing factor is still 0.5. The small sprite against a spacing
    // of 0.6 keeps neighbours apart.
    fixture_prepareIn(dir, "", camera(0, 20) + fixture_loadingSection("start 50\nend 51\n") +
                                   particleSection(1, 3, 1, "data/grid.bmp", {spacing, 0.08f, 1, cx, cy, 0, 1, 1}));
    std::vector<unsigned char> rgb = fixture_frameAt(2.0f, 1.0f);
    for (int row = 0; row < H; row++) {
        for (int col = 0; col < W; col++) {
            // columns along +x, row 0 at the top
            float x = cx + spacing * col - W * spacing * 0.5f;
            // The minus sign puts row 0 on top: y is -0.2 + 0.6 = 0.4 for row 0 and -0.2 for row
            // 1, while the columns lie at x = -0.6, 0 and 0.6.
            float y = cy - (spacing * row - H * spacing * 0.5f);
            int px, py;
            project(x, y, 0, &px, &py);
            const Pixel got = test_pixel(rgb, px, py);
            const Pixel &p = GRID[row][col];
            std::string what = "pixel " + std::to_string(col) + "," + std::to_string(row);
            // Places of dark pixels are sampled too and must stay black, which shows that no
            // particle was drawn there.
            Pixel want = bright(p) ? p : Pixel{0, 0, 0};
            EXPECT_NEAR(got.r, want.r, 2) << what;
            EXPECT_NEAR(got.g, want.g, 2) << what;
            EXPECT_NEAR(got.b, want.b, 2) << what;
        }
    }
}

TEST(GenParticletexRender, AllDarkPictureDrawsNothing) {
    std::string dir = assets();
    // A mean of exactly 50 is the brightest grey that still fails the test, so the section has to
    // load and draw with no particles at all.
    test_writePicture(dir + "/data/dark.bmp", 5, 3, 50, 50, 50);
    fixture_prepareIn(dir, "", camera(0, 20) + fixture_loadingSection("start 50\nend 51\n") +
                                   particleSection(1, 3, 1, "data/dark.bmp", {1, 0.5f, 4, 0, 0, 0, 1, 1}));
    std::vector<Section *> found = test_sectionsOfType(SECTION_GENPARTICLETEX);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(varsOf(found[0])->count, 0);
    EXPECT_EQ(test_litPixels(fixture_frameAt(2.0f, 1.0f)), 0);
}
