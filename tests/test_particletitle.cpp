// The particle title scene in a real GL context: the title's pixels read in their decoded layout
// into one particle each, the scatter drawn from the demo's sequence, the gathering flight over
// the 256 x 128 area, the quad's growth in the title phase, and the missing-input checks.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <math.h>

#include <string>
#include <vector>

#include "gfx/gldriver.h"
#include "gfx/texture.h"
#include "kernel/dkernel.h"
#include "kernel/sections.h"
#include "scenes/particletitle.h"
#include "testutil.h"
#include "toolkit/particles.h"
#include "toolkit/random.h"

// ---------------------------------------------------------------------------------------------
// Title pictures written byte by byte: 6 x 3 pixels, so 24-bit rows need padding to 20 bytes
// ---------------------------------------------------------------------------------------------

static const int W = 6, H = 3;

// The title's pixel at row r (0 = top), column k: distinct colours, a black one, one dark one
// that is dropped (10, 10, 5) and one just bright enough (10, 10, 10).
static void titlePixel(int r, int k, unsigned char *rgb) {
    if (r == 0 && k == 1) { rgb[0] = 0; rgb[1] = 0; rgb[2] = 0; return; }
    if (r == 1 && k == 2) { rgb[0] = 10; rgb[1] = 10; rgb[2] = 5; return; }
    if (r == 2 && k == 5) { rgb[0] = 10; rgb[1] = 10; rgb[2] = 10; return; }
    rgb[0] = (unsigned char)(40 + 30 * r + k);
    rgb[1] = (unsigned char)(200 - 20 * k);
    rgb[2] = (unsigned char)(100 + 7 * r * k);
}

static std::string le(unsigned v, int n) { return test_le(v, n); }

// 24-bit BMP: bottom row first, BGR, rows padded to 4 bytes.
static std::string titleBmp() {
    int pitch = (W * 3 + 3) & ~3;
    std::string body;
    for (int r = H - 1; r >= 0; r--) {
        for (int k = 0; k < W; k++) {
            unsigned char c[3];
            titlePixel(r, k, c);
            body += (char)c[2];
            body += (char)c[1];
            body += (char)c[0];
        }
        body += std::string(pitch - W * 3, '\0');
    }
    std::string head = "BM" + le(54 + body.size(), 4) + le(0, 4) + le(54, 4) + le(40, 4) + le(W, 4) + le(H, 4) +
                       le(1, 2) + le(24, 2) + le(0, 4) + le(body.size(), 4) + le(2835, 4) + le(2835, 4) +
                       le(0, 4) + le(0, 4);
    return head + body;
}

// Uncompressed Targa, top row first, BGR or BGRA.
static std::string titleTga(int bytes) {
    std::string s = le(0, 1) + le(0, 1) + le(2, 1) + le(0, 5) + le(0, 2) + le(0, 2) + le(W, 2) + le(H, 2) +
                    le(bytes * 8, 1) + le(bytes == 4 ? 0x28 : 0x20, 1);
    for (int r = 0; r < H; r++)
        for (int k = 0; k < W; k++) {
            unsigned char c[3];
            titlePixel(r, k, c);
            s += (char)c[2];
            s += (char)c[1];
            s += (char)c[0];
            if (bytes == 4) s += (char)255;
        }
    return s;
}

// A camera on the z axis at distance d looking at the origin: position, angles, target.
static std::string front(float d) { return "0 0 " + std::to_string(d) + " 0 0 0 0 0 0\n"; }

// A section from `start` to `end`; a sync that is not a number gives no sync line; `shown`, when
// given, is the picture shown once gathered.
static std::string titleSection(float end, float sync, const std::string &title, float start = 0,
                                const std::string &shown = "") {
    return "[particletitle]\nstart " + std::to_string(start) + "\nend " + std::to_string(end) + "\nlayer 1\n" +
           (isnan(sync) ? "" : "sync " + std::to_string(sync) + "\n") + "param 2\nstring " + title +
           (shown.empty() ? "" : "\nstring " + shown) + "\nspline data/gather.spl\nspline data/show.spl\n";
}

// One-colour 2:1 titles by file name, 8 x 4 unless given.
struct TitleColour {
    const char *file;
    Pixel colour;
    int width = 8, height = 4;
};

// The flare, the title file (white when no bytes are given), any one-colour titles and both
// splines in a fresh folder; the sequence starts from its fixed seeds just before the sections load.
static void titlePrepare(const std::string &name, const std::string &bytes, const std::string &sections,
                         float distance = 200.0f, const std::vector<TitleColour> &titles = {}) {
    std::string dir = test_tempDir();
    test_writePicture(dir + "/data/particletitle/flares/grayflare.jpg", 16, 16, 255, 255, 255);
    // no bytes: a white 2:1 title
    if (bytes.empty()) test_writePicture(dir + "/data/" + name, 8, 4, 255, 255, 255);
    else test_writeFile(dir + "/data/" + name, bytes);
    for (const TitleColour &title : titles)
        test_writePicture(dir + "/data/" + title.file, title.width, title.height, title.colour.r, title.colour.g,
                          title.colour.b);
    test_writeFile(dir + "/data/gather.spl", front(distance));
    test_writeFile(dir + "/data/show.spl", front(distance));
    rand_seed(0, 0);
    fixture_prepareIn(dir, "", fixture_loadingSection("start 100\nend 101\n") + sections);
}

// The particles of the nth title section, from its record.
static ParticleSystem *titleParticles(int nth = 0) {
    const Section *s = test_sectionOfType(SECTION_PARTICLETITLE, nth);
    return s ? ((const ParticleTitleVars *)s->vars)->particles : nullptr;
}

// ---------------------------------------------------------------------------------------------
// Loading
// ---------------------------------------------------------------------------------------------

TEST(ParticleTitle, EveryPixelInItsDecodedLayoutBecomesOneScatteredParticle) {
    struct Case {
        const char *name;
        const char *file;
        std::string bytes;
    } cases[] = {
        {"BMP: BGR, rows padded to 4 bytes", "title.bmp", titleBmp()},
        {"Targa: BGR, rows padded", "title.tga", titleTga(3)},
        {"Targa with alpha: 4 bytes a pixel", "title32.tga", titleTga(4)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        titlePrepare(c.file, c.bytes, titleSection(4, 2, std::string("data/") + c.file));
        const uint32_t afterX = SEED_X, afterY = SEED_Y;
        const ParticleSystem *title = titleParticles();
        ASSERT_NE(title, nullptr);
        ASSERT_EQ(title->count, W * H);
        EXPECT_FLOAT_EQ(title->size, 2.0f);

        // the same sequence replayed: sign and magnitude for x, y, z, row by row
        rand_seed(0, 0);
        for (int r = 0; r < H; r++)
            for (int k = 0; k < W; k++) {
                SCOPED_TRACE("row " + std::to_string(r) + " column " + std::to_string(k));
                const Particle &p = title->particles[r * W + k];
                float v[3];
                for (float &x : v) {
                    uint32_t s = myRand(), m = myRand();
                    x = (s % 2 ? -1.0f : 1.0f) * (float)(m % 200);
                }
                EXPECT_EQ(p.speed.x, v[0]);
                EXPECT_EQ(p.speed.y, v[1]);
                EXPECT_EQ(p.speed.z, v[2]);
                EXPECT_EQ(p.position.x, v[0]);
                EXPECT_EQ(p.position.z, v[2]);
                unsigned char rgb[3];
                titlePixel(r, k, rgb);
                for (int ch = 0; ch < 3; ch++) EXPECT_NEAR(p.color[ch], rgb[ch] / 255.0, 1e-6) << "channel " << ch;
                EXPECT_EQ(p.color[3], 1.0f);
                EXPECT_EQ(p.active, (rgb[0] + rgb[1] + rgb[2]) / 255.0 >= 0.1 ? 1 : 0);
                EXPECT_EQ(p.textureSlot, 0);
            }
        // exactly six draws a pixel: the draws after the load see the same sequence
        EXPECT_EQ(SEED_X, afterX);
        EXPECT_EQ(SEED_Y, afterY);
    }
}

// ---------------------------------------------------------------------------------------------
// The gathering: home plus a shrinking share of the scatter, over the whole 256 x 128 area
// ---------------------------------------------------------------------------------------------

TEST(ParticleTitle, ParticlesFlyHomeOverThe256By128AreaByTheSync) {
    titlePrepare("title.bmp", titleBmp(), titleSection(4, 2, "data/title.bmp"));
    const ParticleSystem *title = titleParticles();
    std::vector<Vector> scatter;
    for (int i = 0; i < W * H; i++) scatter.push_back(title->particles[i].speed);

    struct Case {
        const char *name;
        float t;
        double share;
    } cases[] = {
        {"start: the whole scatter", 0.0f, 1.0},
        {"a quarter of the way", 0.5f, 0.5 * (cos(M_PI / 4) + 1)},
        {"half-way: half the scatter", 1.0f, 0.5},
        {"just before the sync: nearly home", 1.999f, 0.5 * (cos(1.999 * M_PI / 2) + 1)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fixture_frameAt(c.t, 0.02f);
        for (int r = 0; r < H; r++)
            for (int k = 0; k < W; k++) {
                const Particle &p = title->particles[r * W + k];
                const Vector &s = scatter[r * W + k];
                if (!p.active) {
                    // left where the load put them
                    EXPECT_EQ(p.position.x, s.x);
                    EXPECT_EQ(p.position.y, s.y);
                    continue;
                }
                // rows spread over 256 along x, columns over 128 along y, for any title size
                double homeX = 256.0 * r / W - 64, homeY = 128.0 * k / H - 128;
                EXPECT_NEAR(p.position.x, s.x * c.share + homeX, 1e-3) << "row " << r << " column " << k;
                EXPECT_NEAR(p.position.y, s.y * c.share + homeY, 1e-3) << "row " << r << " column " << k;
                EXPECT_NEAR(p.position.z, s.z * c.share, 1e-3) << "row " << r << " column " << k;
            }
    }
}

TEST(ParticleTitle, GatheredParticlesStandUprightAndAddTheirColours) {
    // tiny billboards, seen from 200 units: the top-left pixel lands top left, the black one is absent
    titlePrepare("title.bmp", titleBmp(), titleSection(4, 2, "data/title.bmp"));
    std::vector<unsigned char> rgb = fixture_frameAt(2.0f - 1e-4f, 0.02f);
    float hh = 200.0f * tanf(50.0f * (float)M_PI / 180.0f), hw = hh * glDriver.aspect;
    auto at = [&](float x, float y) {
        int col = (int)((x / hw + 1) * 0.5f * glDriver.rttWidth), row = (int)((y / hh + 1) * 0.5f * glDriver.rttHeight);
        return test_pixel(rgb, col, row);
    };
    struct Case {
        const char *name;
        int r, k;
    } cases[] = {{"top left", 0, 0}, {"top right", 0, 5}, {"bottom left", 2, 0}, {"black pixel", 0, 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // after the turn: column k at 128 k / H - 128, row r at 64 - 256 r / W
        const Pixel seen = at(128.0f * c.k / H - 128.0f, 64.0f - 256.0f * c.r / W);
        const int px[3] = {seen.r, seen.g, seen.b};
        unsigned char expected[3];
        titlePixel(c.r, c.k, expected);
        for (int ch = 0; ch < 3; ch++) EXPECT_NEAR(px[ch], expected[ch], 12) << "channel " << ch;
    }
}

// ---------------------------------------------------------------------------------------------
// The title phase: the quad grows by 40 % from the sync to the end
// ---------------------------------------------------------------------------------------------

// Lit pixels (in one channel) along the middle row and the middle column of the render target.
static void litSpan(const std::vector<unsigned char> &rgb, int *across, int *down, int channel = 0) {
    int w = glDriver.rttWidth, h = glDriver.rttHeight;
    *across = *down = 0;
    for (int x = 0; x < w; x++) *across += rgb[((size_t)(h / 2) * w + x) * 3 + channel] > 128;
    for (int y = 0; y < h; y++) *down += rgb[((size_t)y * w + w / 2) * 3 + channel] > 128;
}

TEST(ParticleTitle, TheQuadGrowsByFortyPercentOverTheTitlePhase) {
    struct Case {
        const char *name;
        float end, sync, t;
        double scale;
    } cases[] = {
        {"at the sync", 4, 2, 2, 1.0},
        {"half-way through the title phase", 4, 2, 3, 1.2},
        {"at the end", 4, 2, 4, 1.4},
        {"sync at 0: the quad from the first frame", 4, 0, 0, 1.0},
        {"no sync: the quad from the first frame", 4, NAN, 0, 1.0},
        {"no sync, half-way", 4, NAN, 2, 1.2},
        {"sync at the end: a phase of no length stays at 1", 2, 2, 2, 1.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        titlePrepare("white.bmp", "", titleSection(c.end, c.sync, "data/white.bmp"));
        Section *s = test_sectionOfType(SECTION_PARTICLETITLE);
        ASSERT_NE(s, nullptr);
        std::vector<unsigned char> rgb;
        if (c.t < c.end) {
            // through the frame, so the state the title phase leaves is checked
            rgb = fixture_frameAt(c.t, 0.02f);
        } else {
            // the section's last instant, drawn on its own (the state check runs as well)
            gldrv_initRender();
            demoSystem.demoTime = c.t;
            s->runTime = c.t;
            test_render(s);
            rgb = test_readRenderTarget();
        }
        int across, down;
        litSpan(rgb, &across, &down);
        float hh = 200.0f * tanf(50.0f * (float)M_PI / 180.0f), hw = hh * glDriver.aspect;
        EXPECT_NEAR(across, 256.0 * c.scale / (2 * hw) * glDriver.rttWidth, 1.5);
        EXPECT_NEAR(down, 128.0 * c.scale / (2 * hh) * glDriver.rttHeight, 1.5);
    }
}

// ---------------------------------------------------------------------------------------------
// Sections of one demo, each with its own title
// ---------------------------------------------------------------------------------------------

TEST(ParticleTitle, EachSectionShowsItsOwnTitle) {
    const Pixel red = {255, 0, 0}, green = {0, 255, 0};
    titlePrepare("white.bmp", "", titleSection(1, 0, "data/red.bmp") + titleSection(3, 0, "data/green.bmp", 2), 200.0f,
                 {{"red.bmp", red}, {"green.bmp", green}});
    ASSERT_EQ(test_sectionsOfType(SECTION_PARTICLETITLE).size(), 2u);
    struct Case {
        float t;
        Pixel centre;
        int nth;                    // the section drawn
    } cases[] = {{0.5f, red, 0}, {2.5f, green, 1}};
    float previous = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE("at " + std::to_string(c.t) + " s");
        std::vector<unsigned char> rgb = fixture_frameAt(c.t, c.t - previous);
        previous = c.t;
        EXPECT_EQ(test_pixel(rgb, glDriver.rttWidth / 2, glDriver.rttHeight / 2), c.centre);
        // the particles of each title are its own too: as many as its pixels, in its colour
        const ParticleSystem *title = titleParticles(c.nth);
        ASSERT_NE(title, nullptr);
        EXPECT_EQ(title->count, 8 * 4);
        EXPECT_FLOAT_EQ(title->particles[0].color[0], c.centre.r / 255.0f);
        EXPECT_FLOAT_EQ(title->particles[0].color[1], c.centre.g / 255.0f);
    }
}

// A small particle picture and a large shown one: the particles come from the first, a pixel
// each, and once gathered the quad shows the second over the same 256 x 128.
TEST(ParticleTitle, ASecondPictureIsTheTitleShownOnceGathered) {
    const Pixel red = {255, 0, 0}, green = {0, 255, 0};
    titlePrepare("white.bmp", "", titleSection(4, 2, "data/red.bmp", 0, "data/shown.bmp"), 200.0f,
                 {{"red.bmp", red}, {"shown.bmp", green, 64, 32}});
    const ParticleSystem *title = titleParticles();
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->count, 8 * 4) << "a particle a pixel of the first picture";
    float hh = 200.0f * tanf(50.0f * (float)M_PI / 180.0f), hw = hh * glDriver.aspect;
    auto at = [&](const std::vector<unsigned char> &rgb, float x, float y) {
        int col = (int)((x / hw + 1) * 0.5f * glDriver.rttWidth), row = (int)((y / hh + 1) * 0.5f * glDriver.rttHeight);
        return test_pixel(rgb, col, row);
    };

    // just before the sync, the particle of row 1, column 2 stands gathered in the first's colour
    std::vector<unsigned char> rgb = fixture_frameAt(2.0f - 1e-4f, 0.02f);
    EXPECT_EQ(at(rgb, 128.0f * 2 / 4 - 128.0f, 64.0f - 256.0f * 1 / 8), red);
    // half-way through the title phase, the quad shows the second, grown by a fifth
    rgb = fixture_frameAt(3.0f, 1.0f);
    EXPECT_EQ(at(rgb, 0.0f, 0.0f), green);
    int across, down;
    litSpan(rgb, &across, &down, 1);
    EXPECT_NEAR(across, 256.0 * 1.2 / (2 * hw) * glDriver.rttWidth, 1.5);
    EXPECT_NEAR(down, 128.0 * 1.2 / (2 * hh) * glDriver.rttHeight, 1.5);
}
