// The particle trail (genPathway) in a real window: emission one interval ahead on the path with
// single-precision stepping, the random drift drawn six values a particle at each start, the drift
// over frames, restart, additive tinted sprites, unusable counts, wide path splines, input checks.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "effects/genPathway.h"
#include "gfx/gldriver.h"
#include "kernel/dkernel.h"
#include "kernel/sections.h"
#include "testutil.h"
#include "toolkit/particles.h"
#include "toolkit/random.h"
#include "toolkit/spline.h"

using ::testing::StrEq;

// rate, size, red, green, blue
static std::string pathSection(float start, float end, const std::string &spline, const std::vector<float> &p) {
    // Times go out through %g with six significant digits, so a window such as 9.05 to 14.05 must
    // read back as the same float for tests that look a section up by its start and end.
    char text[128];
    snprintf(text, sizeof text, "[genPathway]\nstart %g\nend %g\nlayer 1\nstring data/sprite.bmp\nspline %s\n",
             start, end, spline.c_str());
    std::string s = text;
    // The header is already copied into s, so the same buffer serves for the param lines. Their
    // order sets the index in params: the rate lands in params[0], the size in params[1] and the
    // colour in params[2] to params[4].
    for (float v : p) {
        snprintf(text, sizeof text, "param %g\n", v);
        s += text;
    }
    return s;
}

static std::string camera(float start, float end) {
    char window[64];
    snprintf(window, sizeof window, "start %g\nend %g\n", start, end);
    return std::string("[genCamera]\n") + window + "layer 0\nparam 45\nparam 0.1\nparam 100\nspline data/front.txt\n";
}

// A folder with a white sprite, a curved path, a still path, a six-channel path and a camera.
static std::string assets() {
    std::string dir = test_tempDir();
    // White, so the colour on screen comes from the section's tint alone.
    test_writePicture(dir + "/data/sprite.bmp", 8, 8, 255, 255, 255);
    test_writeFile(dir + "/data/path.txt", "0 0 0\n1 2 0\n2 0 1\n3 1 -1\n");
    // Both keys lie at the origin, so whatever offset a particle shows on this path is drift and
    // not motion along the path.
    test_writeFile(dir + "/data/still.txt", "0 0 0\n0 0 0\n");
    // the extra channels are large enough to wreck any field they would land in
    test_writeFile(dir + "/data/wide.txt", "0 0 0 7e8 7e8 7e8\n1 2 0 7e8 7e8 7e8\n2 0 1 7e8 7e8 7e8\n");
    test_writeFile(dir + "/data/front.txt", "0 0 5 0 0 0 0 0 0\n");
    return dir;
}

// Valid for genPathway sections whose load has run, since the cast itself checks nothing.
static PathwayVars *varsOf(Section *s) { return (PathwayVars *)s->vars; }

// Rate times window length, cut down to a whole number: 4 a second over 2.1 s is 8.4 and gives 8,
// 10 a second over 4.95 s is 49.5 and gives 49.
static int capacity(const Section *s) { return particle_count(s->params[0] * (s->endTime - s->startTime)); }

// Emission times as the section steps them: single-precision sums of the interval, up to t.
static std::vector<float> emissionTimes(const Section *s, float t) {
    // Repeated addition is deliberate: multiplying k by the interval would round differently. Ten
    // sums of 0.1f land just above 1, so at t = 1 the list stops at ten entries instead of eleven.
    // The size limit matters once the particles run out: 4 a second for 2 s has nine due times, 0
    // to 2.0, but a capacity of 8 keeps eight.
    std::vector<float> times;
    float interval = 1.0f / s->params[0];
    float time = 0.0f;
    while (time <= t && (int)times.size() < capacity(s)) {
        times.push_back(time);
        time += interval;
    }
    return times;
}

static int activeCount(const ParticleSystem *ps) {
    // Goes through the whole array rather than stopping at the first inactive entry, so a particle
    // switched on out of order is counted too.
    int n = 0;
    for (int i = 0; i < ps->count; i++) n += ps->particles[i].active != 0;
    return n;
}

// The path's point for emission time `time`: one interval ahead, first three channels.
static void pathPoint(const Section *s, float time, float out[3]) {
    // Room for the widest spline, so a six-channel path can be read whole before its first three
    // values are kept.
    float all[SPLINE_CHANNELS_MAX];
    spline_read(s->splines[0], time + 1.0f / s->params[0], all, SPLINE_CHANNELS_MAX);
    for (int c = 0; c < 3; c++) out[c] = all[c];
}

// ---------------------------------------------------------------------------------------------
// Emission: how many, where, with what colour
// ---------------------------------------------------------------------------------------------

TEST(GenPathwayEmission, OneParticlePerIntervalAtThePointOneIntervalAhead) {
    std::string dir = assets();
    // One frame at this time serves all the rows. Each start is T minus the wanted run time, so
    // the sections are of different ages when that frame is drawn.
    const float T = 10.0f;
    struct Row {
        const char *name;
        float start, end;
        const char *spline;
        std::vector<float> params;
        int capacity;     // known from the window
        int active;       // known from the stepping
    } rows[] = {
        {"runTime 0: the first particle", T, T + 5, "data/path.txt 5", {10, 0.2f, 1, 0.5f, 0.25f}, 50, 1},
        {"runTime 0.95: ten", T - 0.95f, T - 0.95f + 5, "data/path.txt 5", {10, 0.2f, 1, 0.5f, 0.25f}, 50, 10},
        {"runTime 1: still ten, the sum passed 1", T - 1, T + 4, "data/path.txt 5", {10, 0.2f, 0, 1, 0}, 50, 10},
        {"runTime 3: the sum has fallen behind, 31", T - 3, T + 2, "data/path.txt 5", {10, 0.2f, 1, 0, 1}, 50, 31},
        {"capacity reached before the clock", T - 2, T + 0.1f, "data/path.txt 3", {4, 0.2f, 0, 0, 1}, 8, 8},
        {"six-channel path: position takes three", T - 0.95f, T + 4, "data/wide.txt 5", {10, 0.2f, 1, 1, 1}, 49, 10},
    };
    // The loading section sits at 50 to 51 s, well clear of the frame under test.
    std::string sections = camera(0, 100) + fixture_loadingSection("start 50\nend 51\n");
    for (const Row &r : rows) sections += pathSection(r.start, r.end, r.spline, r.params);
    fixture_prepareIn(dir, "", sections);
    // This is the first frame for all the sections, so one step has to emit everything that fell
    // due since their starts.
    fixture_frameAt(T, 0.1f);

    std::vector<Section *> found = test_sectionsOfType(SECTION_GENPATHWAY);
    ASSERT_EQ(found.size(), sizeof rows / sizeof rows[0]);
    for (Section *s : found) {
        // Rows are found by exact window and not by position in the list, so two rows must not
        // share both start and end.
        const Row *r = nullptr;
        for (const Row &row : rows)
            if (row.start == s->startTime && row.end == s->endTime) r = &row;
        ASSERT_TRUE(r);
        PathwayVars *v = varsOf(s);
        ParticleSystem *ps = v->system;
        std::vector<float> times = emissionTimes(s, s->runTime);
        // The literal from the row comes first and the helper is compared with it afterwards. That
        // anchors capacity() and emissionTimes() to known numbers before the particle loop relies
        // on them.
        ASSERT_EQ(ps->count, r->capacity) << r->name;
        EXPECT_EQ(ps->count, capacity(s)) << r->name;
        EXPECT_EQ(activeCount(ps), r->active) << r->name;
        EXPECT_EQ((int)times.size(), r->active) << r->name;
        EXPECT_EQ(v->emitted, r->active) << r->name;
        // The step ends by storing the run time, which is the base for the next frame's time step.
        EXPECT_EQ(v->lastTime, s->runTime) << r->name;
        ASSERT_EQ(ps->textureCount, 1) << r->name;
        EXPECT_EQ(ps->textures[0], v->texture) << r->name;
        EXPECT_FLOAT_EQ(ps->size, s->params[1]) << r->name;
        // first frame: the speed was 0 during the step, so each sits on its point
        for (int k = 0; k < ps->count; k++) {
            const Particle &p = ps->particles[k];
            std::string what = std::string(r->name) + ", particle " + std::to_string(k);
            // Entries past the emitted ones must be off. Skipping them also keeps times[k] inside
            // the list.
            if (k >= (int)times.size()) {
                EXPECT_FALSE(p.active) << what;
                continue;
            }
            float want[3];
            pathPoint(s, times[k], want);
            EXPECT_FLOAT_EQ(p.position.x, want[0]) << what;
            EXPECT_FLOAT_EQ(p.position.y, want[1]) << what;
            EXPECT_FLOAT_EQ(p.position.z, want[2]) << what;
            EXPECT_EQ(p.color[0], s->params[2]) << what;
            EXPECT_EQ(p.color[1], s->params[3]) << what;
            EXPECT_EQ(p.color[2], s->params[4]) << what;
            // On a first frame the step is the whole run time, and it ages all emitted particles
            // alike, however late in the step they were due. The lifetime drops from 1000 before
            // alpha is taken from it: at run time 3 the duration is 997 and alpha is 1 - 3/997,
            // about 0.997.
            float dt = s->runTime;
            EXPECT_FLOAT_EQ(p.color[3], 1.0f - dt / (1000.0f - dt)) << what;
            EXPECT_FLOAT_EQ(p.duration, 1000.0f - dt) << what;
            EXPECT_EQ(p.textureSlot, 0) << what;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// The random drift: six draws a particle at each start, none while running
// ---------------------------------------------------------------------------------------------

static Vector replayDrift() {
    float c[3];
    for (float &v : c) {
        // Two draws per component, sign first and size second; the declarators are evaluated in
        // that order. An odd first draw means negative: 7 then 250 gives -0.002 * 50 = -0.1.
        // Swapping them would use the same number of draws but give other values.
        uint32_t s = myRand(), m = myRand();
        v = ((s & 1) ? -1.0f : 1.0f) * 0.002f * (float)(m % 100);
    }
    return {c[0], c[1], c[2]};
}

TEST(GenPathwayDrift, SixDrawsAParticleAtStartAndEulerDriftAfterwards) {
    std::string dir = assets();
    fixture_prepareIn(dir, "", camera(0, 100) + fixture_loadingSection("start 50\nend 51\n") +
                                   pathSection(2, 6, "data/still.txt 4", {5, 0.2f, 1, 1, 1}));
    Section *s = test_sectionOfType(SECTION_GENPATHWAY);
    ParticleSystem *ps = varsOf(s)->system;
    ASSERT_EQ(ps->count, 20);

    // A frame before the section's start at 2 s, so the seed saved next is the state just before
    // its draws.
    fixture_frameAt(1.0f, 0.1f);
    uint32_t x0 = SEED_X, y0 = SEED_Y;
    // At 5 a second, three particles are due by 0.5 s (0, 0.2, 0.4) and seven by 1.25 s, which
    // leaves both drifted and freshly emitted ones to compare.
    const float t1 = 0.5f, t2 = 1.25f;
    fixture_frameAt(2.0f + t1, t1);
    uint32_t x1 = SEED_X, y1 = SEED_Y;

    // the same seed replayed: the draws and their number must match
    rand_seed(x0, y0);
    std::vector<Vector> drift;
    // Covers the full capacity of 20, not just the emitted particles, because the drift is drawn
    // for all of them at the start: 120 draws.
    for (int i = 0; i < ps->count; i++) drift.push_back(replayDrift());
    // Equal end states show that the frame took exactly as many draws as the replay.
    EXPECT_EQ(SEED_X, x1);
    EXPECT_EQ(SEED_Y, y1);
    for (int i = 0; i < ps->count; i++) {
        EXPECT_EQ(ps->particles[i].acceleration.x, drift[i].x) << "particle " << i;
        EXPECT_EQ(ps->particles[i].acceleration.y, drift[i].y) << "particle " << i;
        EXPECT_EQ(ps->particles[i].acceleration.z, drift[i].z) << "particle " << i;
        // The largest remainder is 99, and 99 * 0.002 = 0.198.
        EXPECT_LE(fabsf(drift[i].x), 0.198f + 1e-6f);
    }

    // a later frame draws nothing; the first ones have moved by speed a*t1 over the step
    float r1 = s->runTime;
    // Sets the state explicitly, so the check that nothing is drawn does not depend on where the
    // replay ended.
    rand_seed(x1, y1);
    fixture_frameAt(2.0f + t2, t2 - t1);
    EXPECT_EQ(SEED_X, x1);
    EXPECT_EQ(SEED_Y, y1);
    // Taken from the section's own clock, since a difference of rounded floats need not equal t2 -
    // t1.
    float dt = s->runTime - r1;
    std::vector<float> first = emissionTimes(s, r1), now = emissionTimes(s, s->runTime);
    ASSERT_LT(first.size(), now.size());
    EXPECT_EQ(activeCount(ps), (int)now.size());
    for (size_t k = 0; k < now.size(); k++) {
        const Particle &p = ps->particles[k];
        Vector speed = {0, 0, 0};
        // Position moves by the old speed, and the speed grows afterwards. The first step
        // therefore moved nothing and left a * r1; the second moves by that times dt. With a =
        // 0.1, r1 = 0.5 and dt = 0.75 the offset is 0.0375. Particles emitted in the second step
        // had no speed yet and stay at the origin.
        if (k < first.size()) speed = {drift[k].x * r1, drift[k].y * r1, drift[k].z * r1};
        std::string what = "particle " + std::to_string(k);
        EXPECT_FLOAT_EQ(p.position.x, speed.x * dt) << what;
        EXPECT_FLOAT_EQ(p.position.y, speed.y * dt) << what;
        EXPECT_FLOAT_EQ(p.position.z, speed.z * dt) << what;
    }
    // a frame with no time step leaves the living particles where they drifted
    std::vector<Vector> before;
    for (size_t k = 0; k < now.size(); k++) before.push_back(ps->particles[k].position);
    // The early particles carry speed by now, so a step measured from anything but the previous
    // frame would shift them, and placing them on the path again would pull them back to the
    // origin.
    fixture_frameAt(2.0f + t2, 0.0f);
    for (size_t k = 0; k < now.size(); k++) {
        EXPECT_EQ(ps->particles[k].position.x, before[k].x) << "same time, particle " << k;
        EXPECT_EQ(ps->particles[k].position.y, before[k].y) << "same time, particle " << k;
        EXPECT_EQ(ps->particles[k].position.z, before[k].z) << "same time, particle " << k;
    }

    // a still path spreads out: the early particles no longer share a point
    int moved = 0;
    // A drawn size can be 0, so a single particle may rightly stay put; one that moved is enough.
    for (size_t k = 0; k < first.size(); k++)
        moved += ps->particles[k].position.x != 0 || ps->particles[k].position.y != 0 ||
                 ps->particles[k].position.z != 0;
    EXPECT_GT(moved, 0);

    // a restart empties the trail and draws again; the next frame rebuilds it on the path
    uint32_t x2 = SEED_X, y2 = SEED_Y;
    // init takes no argument and works on the section mySection points to, so this must be set
    // first.
    mySection = s;
    sectionFunction[SECTION_GENPATHWAY].init();
    EXPECT_EQ(activeCount(ps), 0);
    EXPECT_EQ(varsOf(s)->lastTime, 0.0f);
    // Back to the state saved before init, so the replay meets the restart's own draws.
    rand_seed(x2, y2);
    for (int i = 0; i < ps->count; i++) {
        Vector d = replayDrift();
        EXPECT_EQ(ps->particles[i].acceleration.x, d.x) << "restart, particle " << i;
        EXPECT_EQ(ps->particles[i].acceleration.z, d.z) << "restart, particle " << i;
    }
    // With lastTime back at 0 this step spans the full 1.5 s. The particles return to the origin
    // only if the restart cleared their speeds too; a leftover speed would carry them away from
    // it.
    fixture_frameAt(2.0f + 1.5f, 0.25f);
    std::vector<float> again = emissionTimes(s, s->runTime);
    EXPECT_EQ(activeCount(ps), (int)again.size());
    for (size_t k = 0; k < again.size(); k++) {
        EXPECT_EQ(ps->particles[k].position.x, 0.0f) << "rebuilt, particle " << k;
        EXPECT_EQ(ps->particles[k].position.y, 0.0f) << "rebuilt, particle " << k;
    }
}

// ---------------------------------------------------------------------------------------------
// Drawing: additive, tinted sprites in the camera's view
// ---------------------------------------------------------------------------------------------

TEST(GenPathwayRender, TintedSpritesAddUpWhereTheyOverlap) {
    std::string dir = assets();
    // Low enough that two sprites add up to 0.6 and stay clear of saturation, where the sum could
    // not be told from a brighter single one.
    const float red = 0.3f;
    // one particle, then two on the same point (a still path, first frame of each section)
    fixture_prepareIn(dir, "", camera(0, 100) + fixture_loadingSection("start 50\nend 51\n") +
                                   pathSection(0, 1, "data/still.txt 1", {10, 0.5f, red, 0, 0}) +
                                   pathSection(1, 2, "data/still.txt 1", {10, 0.5f, red, 0, 0}));
    // Separate sections make each picture a first frame without drift. At 1.15 s the second has
    // run 0.15 s, so emissions at 0 and 0.1 are due and both sit on one point.
    struct Row {
        const char *name;
        float time;
        int particles;
    } rows[] = {{"one sprite", 0.05f, 1}, {"two sprites on one point", 1.15f, 2}};
    for (const Row &r : rows) {
        std::vector<unsigned char> rgb = fixture_frameAt(r.time, 0.05f);
        const Pixel centre = test_pixel(rgb, glDriver.rttWidth / 2, glDriver.rttHeight / 2);
        // The second section has run longer, which makes its alpha about 0.99985 instead of
        // 0.99995, far less than the tolerance can notice.
        float alpha = 1.0f - 0.05f / (1000.0f - 0.05f);
        // About 76.5 for one sprite and 153 for two. Ordinary alpha blending would leave the
        // second case near 76.5 as well.
        float want = r.particles * red * alpha * 255.0f;
        EXPECT_NEAR(centre.r, want, 3.0) << r.name;
        EXPECT_EQ(centre.g, 0) << r.name;
        EXPECT_EQ(centre.b, 0) << r.name;
        int lit = test_litPixels(rgb);
        EXPECT_GT(lit, 0) << r.name;
        // The sprite must cover a part of the picture, not fill it.
        EXPECT_LT(lit, glDriver.rttWidth * glDriver.rttHeight / 2) << r.name;
    }
}

// ---------------------------------------------------------------------------------------------
// Counts from script numbers that cannot be counts
// ---------------------------------------------------------------------------------------------

TEST(GenPathwayLoad, UnusableRatesAndWindowsGiveAnEmptyTrail) {
    std::string dir = assets();
    struct Row {
        const char *name;
        float start, end;
        const char *rate;
    } rows[] = {
        {"negative rate", 0, 5, "-10"},
        {"zero rate", 1, 5, "0"},
        {"infinite rate", 2, 5, "inf"},
        {"undefined rate", 3, 5, "nan"},
    };
    std::string sections = camera(0, 100) + fixture_loadingSection("start 50\nend 51\n");
    for (const Row &r : rows) {
        char text[192];
        snprintf(text, sizeof text,
                 "[genPathway]\nstart %g\nend %g\nlayer 1\nstring data/sprite.bmp\nspline data/path.txt 5\n"
                 "param %s\nparam 0.2\nparam 1\nparam 1\nparam 1\n",
                 r.start, r.end, r.rate);
        sections += text;
    }
    fixture_prepareIn(dir, "", sections);
    std::vector<Section *> found = test_sectionsOfType(SECTION_GENPATHWAY);
    ASSERT_EQ(found.size(), sizeof rows / sizeof rows[0]);
    for (size_t i = 0; i < found.size(); i++) {
        EXPECT_EQ(varsOf(found[i])->system->count, 0) << rows[i].name;
        EXPECT_EQ(varsOf(found[i])->system->particles, nullptr) << rows[i].name;
    }
    // the running ones draw nothing and emit nothing
    std::vector<unsigned char> rgb = fixture_frameAt(4.5f, 0.5f);
    EXPECT_EQ(test_litPixels(rgb), 0);
    for (size_t i = 0; i < found.size(); i++) EXPECT_EQ(varsOf(found[i])->emitted, 0) << rows[i].name;

    // the script refuses such a window, but a section record may still carry one
    static char sprite[] = "data/sprite.bmp";
    Section *s = (Section *)calloc(1, sizeof(Section));
    s->type = SECTION_GENPATHWAY;
    s->startTime = 4;
    s->endTime = 2;
    s->paramCount = 5;
    s->params[0] = 10;
    s->stringCount = 1;
    s->strings[0] = sprite;
    s->splineCount = 1;
    s->splines[0] = found[0]->splines[0];
    mySection = s;
    section_allocVars(s);
    sectionFunction[SECTION_GENPATHWAY].load();
    sectionFunction[SECTION_GENPATHWAY].init();
    EXPECT_EQ(varsOf(s)->system->count, 0) << "end before start";
}
