// Scheduler and clock, in-process with a real window: which sections are prepared, the queue
// tie rules, when sections start, draw and retire, restarts, loading progress and key times.
#include <GL/gl.h>
#include <gtest/gtest-spi.h>
#include <math.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "gfx/gldriver.h"
#include "gfx/texture.h"
#include "kernel/dkernel.h"
#include "kernel/sections.h"
#include "toolkit/random.h"
#include "toolkit/spline.h"
#include "testutil.h"

static Section *nth(int index) {
    Section *s = demoSystem.sectionList;
    while (index-- > 0) s = s->next;
    return s;
}

static std::vector<Section *> waiting() {
    std::vector<Section *> v;
    for (Section *s = demoSystem.waitingQueue; s; s = s->queueNext) v.push_back(s);
    return v;
}

static std::vector<Section *> active() {
    std::vector<Section *> v;
    for (Section *s = demoSystem.activeQueue; s; s = s->layerNext) v.push_back(s);
    return v;
}

// One frame at a chosen demo time.
static void frameAt(float time, float step) {
    demoSystem.demoTime = time;
    demoSystem.frameTime = step;
    process_sectionQueues();
}

TEST(Scheduler, WaitingQueueByStartLaterScriptSectionFirstOnTies) {
    fixture_prepare("", fixture_loadingSection("start 5\nend 9\n") + fixture_loadingSection("start 2\nend 9\n") +
                    fixture_loadingSection("start 2\nend 9\n") + fixture_loadingSection("start 0\nend 9\n"));
    std::vector<Section *> expected = {nth(3), nth(2), nth(1), nth(0)};
    EXPECT_EQ(waiting(), expected);
    for (size_t i = 1; i < expected.size(); i++) EXPECT_EQ(expected[i]->queuePrev, expected[i - 1]);
}

TEST(Scheduler, DrawOrderByLayerEarlierStartedDrawnLast) {
    // A and B share start and layer, B later in the script: B starts first, A is drawn first
    fixture_prepare("", fixture_loadingSection("start 0\nend 9\nlayer 3\n") + fixture_loadingSection("start 0\nend 9\nlayer 1\n") +
                    fixture_loadingSection("start 0\nend 9\nlayer 2\n") + fixture_loadingSection("start 1\nend 9\nlayer 5\n") +
                    fixture_loadingSection("start 1\nend 9\nlayer 5\n"));
    frameAt(0.0f, 0.0f);
    std::vector<Section *> first = {nth(1), nth(2), nth(0)};
    EXPECT_EQ(active(), first);
    frameAt(1.0f, 1.0f);
    std::vector<Section *> second = {nth(1), nth(2), nth(0), nth(3), nth(4)};
    EXPECT_EQ(active(), second);
    for (size_t i = 1; i < second.size(); i++) EXPECT_EQ(second[i]->layerPrev, second[i - 1]);
}

TEST(Scheduler, SectionRunsFromItsStartUpToItsEnd) {
    fixture_prepare("", fixture_loadingSection("start 0\nend 10\n") + fixture_loadingSection("start 2\nend 4\n"));
    Section *s = nth(1);
    struct Row {
        float time;
        bool running;
    } rows[] = {{1.99f, false}, {2.0f, true}, {3.0f, true}, {3.99f, true}, {4.0f, false}, {6.0f, false}};
    float previous = 0.0f;
    for (const Row &r : rows) {
        frameAt(r.time, r.time - previous);
        previous = r.time;
        std::vector<Section *> now = active();
        bool running = std::find(now.begin(), now.end(), s) != now.end();
        EXPECT_EQ(running, r.running) << "at " << r.time;
        if (running) {
            EXPECT_FLOAT_EQ(s->runTime, r.time - 2.0f) << "at " << r.time;
        }
    }
    EXPECT_EQ(waiting().size(), 0u);
}

TEST(Scheduler, SectionStartedAndEndedBetweenTwoFramesIsNeverDrawn) {
    fixture_prepare("", fixture_loadingSection("start 0\nend 10\n") + fixture_loadingSection("start 1\nend 1.5\n"));
    frameAt(0.0f, 0.0f);
    frameAt(2.0f, 2.0f);
    EXPECT_EQ(active(), std::vector<Section *>{nth(0)});
    EXPECT_TRUE(waiting().empty());
}

TEST(Scheduler, TimeWindowDecidesWhatIsPrepared) {
    fixture_prepare("demo_start 10\ndemo_end 12\n",
            fixture_loadingSection("start 5\nend 15\n") + fixture_loadingSection("start 2\nend 8\n") +
                fixture_loadingSection("start 12\nend 20\n") + fixture_loadingSection("start 11.9\nend 20\n") +
                fixture_loadingSection("start 3\nend 10\n"));
    std::vector<Section *> expected = {nth(0), nth(3)};
    EXPECT_EQ(waiting(), expected);
    EXPECT_EQ(demoSystem.sectionsToLoad, 2);
    EXPECT_EQ(nth(1)->vars, nullptr);   // never loaded
    frameAt(10.0f, 0.0f);
    EXPECT_FLOAT_EQ(nth(0)->runTime, 5.0f);
}

TEST(Scheduler, LoadingProgressCountsTypesAndSections) {
    // the loading section (in the window), two more loading sections and two genCamera sections:
    // 2 types + 5 sections; the loading type has no preload step of its own
    std::string camera = "[genCamera]\nstart 0\nend 5\nparam 60\nparam 0.1\nparam 100\n";
    fixture_prepare("", fixture_loadingSection("start 0\nend 1\n") + camera + fixture_loadingSection("start 1\nend 2\n") + camera +
                    fixture_loadingSection("start 2\nend 3\n"));
    EXPECT_EQ(demoSystem.typesToLoad, 2);
    EXPECT_EQ(demoSystem.sectionsToLoad, 5);
    EXPECT_EQ(demoSystem.loadedCount, 6);
    EXPECT_EQ(mySection, nth(0));
}

TEST(Scheduler, ManySmallSectionsPrepareQuicklyAndTheLastStepIsShown) {
    // a loading picture for every step took a display frame each: 1,000 faders in the default
    // window took ten seconds
    std::string faders;
    for (int i = 0; i < 1000; i++)
        faders += "[efxFader]\n" + test_window(i * 0.01f, i * 0.01f + 0.01f, 1) + test_params({0, 0, 0, 1, 0, 0, 0, 0});
    auto began = std::chrono::steady_clock::now();
    fixture_prepare("gl_width 800\ngl_height 600\n", fixture_loadingSection("start 0\nend 0.01\n") + faders);
    double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    EXPECT_LT(took, 2.0);
    // 1,001 loads and one preload of 1,003 steps: the picture shown last (still in the back
    // buffer, nothing was drawn after it) has the orange bar, 0.15 to 0.85 of the picture's width
    // and 0.18 to 0.2 of its height, all but full
    EXPECT_EQ(demoSystem.loadedCount, 1002);
    const GlDriver &g = glDriver;
    const Pixel p = test_readPixel(g.pictureX + (int)(0.84f * g.pictureWidth), g.pictureY + (int)(0.19f * g.pictureHeight));
    EXPECT_NEAR(p.r, 255, 8);
    EXPECT_NEAR(p.g, 128, 8);
    EXPECT_NEAR(p.b, 0, 8);
}

TEST(Scheduler, LoadingSectionOutsideTheWindowStillDrivesTheScreen) {
    fixture_prepare("demo_start 5\n", fixture_loadingSection("start 0\nend 1\n") + fixture_loadingSection("start 4\nend 9\n"));
    EXPECT_NE(nth(0)->vars, nullptr);
    EXPECT_EQ(waiting(), std::vector<Section *>{nth(1)});
    EXPECT_EQ(demoSystem.typesToLoad + demoSystem.sectionsToLoad, 2);
}

TEST(Scheduler, DemoEndsWhenBothQueuesAreEmptyOrTheEndIsPassed) {
    fixture_prepare("", fixture_loadingSection("start 0\nend 1\n") + fixture_loadingSection("start 3\nend 4\n"));
    frameAt(0.0f, 0.0f);
    EXPECT_FALSE(demoSystem.exitDemo);
    frameAt(2.0f, 2.0f);   // a gap: nothing runs, but a section still waits
    EXPECT_FALSE(demoSystem.exitDemo);
    frameAt(3.99f, 1.99f);
    EXPECT_FALSE(demoSystem.exitDemo);
    frameAt(4.0f, 0.01f);   // the last section's end
    EXPECT_TRUE(demoSystem.exitDemo);

    fixture_prepare("demo_end 20\n", fixture_loadingSection("start 0\nend 100\n"));
    frameAt(19.99f, 0.0f);
    EXPECT_FALSE(demoSystem.exitDemo);
    frameAt(20.0f, 0.01f);
    EXPECT_TRUE(demoSystem.exitDemo);
}

TEST(Scheduler, RestartRebuildsTheQueuesWithoutLoading) {
    fixture_prepare("loop 1\n", fixture_loadingSection("start 0\nend 1\n") + fixture_loadingSection("start 0.5\nend 2\n"));
    void *loaded = nth(1)->vars;
    int textures = tex_number;
    frameAt(0.0f, 0.0f);
    frameAt(1.0f, 1.0f);
    frameAt(2.5f, 1.5f);
    ASSERT_TRUE(demoSystem.exitDemo);
    myRand();
    // what the main loop does at a restart
    init_control_vars();
    loop_sectionQueues();
    EXPECT_FALSE(demoSystem.exitDemo);
    EXPECT_FLOAT_EQ(demoSystem.demoTime, 0.0f);
    EXPECT_EQ(waiting(), (std::vector<Section *>{nth(0), nth(1)}));
    EXPECT_TRUE(active().empty());
    EXPECT_FLOAT_EQ(nth(1)->runTime, 0.0f);
    EXPECT_EQ(nth(1)->vars, loaded);
    EXPECT_EQ(tex_number, textures);
    rand_seed(0, 0);
    uint32_t fresh = myRand();
    init_control_vars();
    EXPECT_EQ(myRand(), fresh);   // the sequence starts over
}

TEST(Scheduler, SplineKeysSpreadOverTheirDuration) {
    test_tempDir();
    std::string sections = fixture_loadingSection("start 0\nend 1\n") +
                           "[genCamera]\nstart 0\nend 6\nparam 60\nparam 0.1\nparam 100\n"
                           "spline data/path.spl 8\nspline data/path.spl\nspline data/one.spl\n";
    std::string dir = test_tempDir();
    test_writeFile(dir + "/data/path.spl", "0 0 0 0 0 0 0 0 0\n1 1 1 1 1 1 1 1 1\n2 2 2 2 2 2 2 2 2\n"
                                           "3 3 3 3 3 3 3 3 3\n4 4 4 4 4 4 4 4 4\n");
    test_writeFile(dir + "/data/one.spl", "{5, 6, 7, 0, 0, 0, 0, 0, 0},\n");
    test_writePicture(dir + "/data/back.bmp", 8, 8, 0, 0, 255);
    test_writePicture(dir + "/data/front.bmp", 8, 8, 0, 255, 0);
    test_writeFile(dir + "/data/script.txt", "gl_fullscreen 0\ngl_width 320\ngl_height 240\n"
                                             "gl_rttWidth 256\ngl_rttHeight 128\n" + sections);
    dkernel_loadScript();
    gldrv_init();
    init_control_vars();
    init_sectionQueues();
    Section *s = nth(1);
    ASSERT_EQ(s->splineCount, 3);
    const float times8[] = {0, 2, 4, 6, 8};
    const float times6[] = {0, 1.5f, 3, 4.5f, 6};
    for (int j = 0; j < 5; j++) {
        EXPECT_FLOAT_EQ(s->splines[0]->keys[j].time, times8[j]);
        EXPECT_FLOAT_EQ(s->splines[1]->keys[j].time, times6[j]);
    }
    EXPECT_FLOAT_EQ(s->splines[0]->duration, 8.0f);
    EXPECT_FLOAT_EQ(s->splines[1]->duration, 6.0f);
    EXPECT_EQ(s->splines[2]->keyCount, 1);
}

TEST(Clock, FirstFrameAtTheStartThenWallClockSteps) {
    SDL_Init(SDL_INIT_TIMER);
    demoSystem.record = 0;
    demoSystem.demoStart = 30.0f;
    init_control_vars();
    init_timer();
    EXPECT_FLOAT_EQ(demoSystem.demoTime, 30.0f);
    EXPECT_FLOAT_EQ(demoSystem.frameTime, 0.0f);
    Uint32 before = SDL_GetTicks();
    SDL_Delay(500);   // a slow frame
    process_timer();
    float took = (SDL_GetTicks() - before) * 0.001f;   // at least 0.5, more on a busy machine
    EXPECT_GE(demoSystem.frameTime, 0.499f);
    EXPECT_NEAR(demoSystem.frameTime, took, 0.003f);
    EXPECT_NEAR(demoSystem.demoTime, 30.0f + took, 0.003f);
    EXPECT_NEAR(demoSystem.fps, 1.0f / demoSystem.frameTime, 1e-3);   // window over 0.2 s
    EXPECT_EQ(demoSystem.frameCount, 1);
    EXPECT_EQ(demoSystem.fpsFrames, 0);
    SDL_Delay(100);
    process_timer();
    // demo time never drifts from the wall clock
    EXPECT_NEAR(demoSystem.demoTime, 30.0f + (SDL_GetTicks() * 0.001f - demoSystem.timerBase), 0.002f);
}

TEST(Clock, RecordModeStepsExactlyOneFramePerStep) {
    demoSystem.record = 1;
    demoSystem.recordFps = 25.0f;
    demoSystem.demoStart = 3.0f;
    init_control_vars();
    init_timer();
    for (int n = 0; n <= 1000; n++) {
        // counted, not summed: no drift however many frames
        EXPECT_EQ(demoSystem.demoTime, (float)(3.0 + n / 25.0)) << "frame " << n;
        EXPECT_EQ(demoSystem.frameCount, n);
        if (n == 4) {
            EXPECT_FLOAT_EQ(demoSystem.fps, 0.0f);   // 0.2 s not yet reached
        }
        process_timer();
        // the step between two exact times, each rounded to a float near 40 s
        EXPECT_NEAR(demoSystem.frameTime, 1.0f / 25.0f, 1e-5f);
    }
    EXPECT_NEAR(demoSystem.fps, 25.0f, 0.01f);
}

TEST(Clock, StepsStayExactAcrossTheTickCounterWrapAndAfterDays) {
    demoSystem.record = 0;
    struct Row {
        const char *name;
        Uint32 start;       // SDL ticks when the clock starts
        Uint32 frames[3];   // ticks at the end of three frames
    } rows[] = {
        {"counter wraps", 0xFFFFFF00u, {0xFFFFFFF0u, 0x00000010u, 0x00000110u}},
        {"a day on", 86400000u, {86400016u, 86400033u, 86400050u}},
        {"49 days on", 4233600000u, {4233600016u, 4233600032u, 4233601032u}},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        demoSystem.demoStart = 2.0f;
        init_control_vars();
        timer_start(r.start);
        for (Uint32 ticks : r.frames) {
            timer_step(ticks);
            double elapsed = (double)(Uint32)(ticks - r.start) / 1000.0;
            EXPECT_NEAR(demoSystem.demoTime, 2.0 + elapsed, 1e-6);
        }
        // steps are whole milliseconds, not multiples of a coarse float grid
        EXPECT_NEAR(demoSystem.frameTime, ((double)(Uint32)(r.frames[2] - r.frames[1])) / 1000.0, 1e-6);
    }
    demoSystem.demoStart = 0.0f;
}

TEST(Scheduler, EndRunsWithItsOwnSection) {
    // nothing is drawn at 2 s, so the last operation the frame ran is the first section's end
    fixture_prepare("", fixture_loadingSection("start 0\nend 1\nlayer 2\n") + fixture_loadingSection("start 3\nend 5\nlayer 1\n"));
    frameAt(0.0f, 0.0f);
    frameAt(2.0f, 2.0f);
    EXPECT_TRUE(active().empty());
    EXPECT_EQ(mySection, nth(0));
}

TEST(Scheduler, LoadingSectionInTheDemoIsShownOnlyByTheFrameEnd) {
    fixture_prepare("", fixture_loadingSection("start 0\nend 9\n"));
    // each picture that reaches the window is read just before its swap
    for (int frame = 0; frame < 3; frame++) {
        SCOPED_TRACE("frame " + std::to_string(frame));
        std::string name = "screen0" + std::to_string(frame) + ".tga";
        gldrv_screenshot();
        frameAt(frame * 0.5f, frame ? 0.5f : 0.0f);
        int w = 0, h = 0;
        std::vector<unsigned char> rgb = test_decodePicture(name, &w, &h);
        ASSERT_EQ(w, 320);
        ASSERT_EQ(h, 240);
        auto at = [&](int x, int yTop) { return test_pixel(rgb, x, yTop, w); };
        // 16:9 in 320 x 240: 180 picture rows between bars of 30, all of it the loading
        // picture: green over blue at the progress reached (one step of two)
        for (int x : {20, 160, 300}) {
            EXPECT_EQ(at(x, 10), (Pixel{0, 0, 0})) << "top bar at " << x;
            EXPECT_EQ(at(x, 230), (Pixel{0, 0, 0})) << "bottom bar at " << x;
            for (int y : {60, 120}) {
                Pixel got = at(x, y);
                EXPECT_TRUE(got.r == 0 && abs(got.g - 128) <= 4 && abs(got.b - 128) <= 4)
                    << x << "," << y << " is " << got;
            }
        }
    }
}

TEST(Scheduler, SectionThatLeavesTheGlStateChangedIsNamed) {
    struct Row {
        const char *name;
        void (*spoil)();    // done before the frame: the loading section does not undo it
        const char *message;
    } rows[] = {
        {"depth writes", [] { glDepthMask(GL_FALSE); }, "Section loading left depth writes off"},
        {"lighting", [] { glEnable(GL_LIGHTING); }, "Section loading left lighting on"},
        {"texture mode behind the cache",
         [] {
             // the manager believes replace is set, so the pictures' binds do not set it again
             glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
         },
         "Section loading left a texture mode set behind the texture manager"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        fixture_prepare("", fixture_loadingSection("start 0\nend 9\n"));
        fixture_frameAt(0.0f, 0.0f);
        EXPECT_EXIT(
            {
                row.spoil();
                fixture_frameAt(0.5f, 0.5f);
            },
            ::testing::ExitedWithCode(255), ::testing::StrEq(std::string(row.message) + "\n"));
    }
}

// The tests' own drawing of one section runs the same check: a leak fails the test, with the
// check's message, instead of ending the test program; a clean drawing passes.
TEST(Scheduler, DirectDrawingInATestRunsTheStateCheck) {
    fixture_prepare("", fixture_loadingSection("start 0\nend 9\n"));
    fixture_frameAt(0.0f, 0.0f);
    static Section *loading;
    loading = test_sectionOfType(SECTION_LOADING);
    gldrv_initRender();
    glEnable(GL_LIGHTING);
    EXPECT_NONFATAL_FAILURE(test_render(loading), "Section loading left lighting on");
    glDisable(GL_LIGHTING);
    test_render(loading);
}

TEST(Scheduler, ScriptNumbersBecomeCountsWithinTheirRange) {
    struct Row {
        float value;
        int count;
    } rows[] = {
        {-3.0f, 0}, {0.0f, 0}, {0.9f, 0}, {2.7f, 2}, {64.0f, 64}, {65.0f, 64}, {1e30f, 64},
        {INFINITY, 64}, {-INFINITY, 0}, {NAN, 0},
    };
    for (const Row &row : rows) EXPECT_EQ(section_count(row.value, 64), row.count) << row.value;
}

TEST(Scheduler, ProgressAndRampsRunOverTheWindowAndAWindowOfNoLengthIsAtItsEnd) {
    // `end` before an equal `start` leaves the duration known at the `end` line (3) behind: the
    // window the section runs in is what counts
    fixture_prepare("", fixture_loadingSection("start 2\nend 6\n") + fixture_loadingSection("end 3\nstart 3\n") +
                            fixture_loadingSection("start 1\nend 1.5\n"));
    struct Row {
        const char *name;
        int section;
        float time, progress, ramp;     // ramp from 0.2 to 0.6
    } rows[] = {
        {"at the start", 0, 0.0f, 0.0f, 0.2f},
        {"a quarter through", 0, 1.0f, 0.25f, 0.3f},
        {"at the end", 0, 4.0f, 1.0f, 0.6f},
        {"past the end", 0, 6.0f, 1.5f, 0.8f},
        {"half through half a second", 2, 0.25f, 0.5f, 0.4f},
        {"no length, at its time", 1, 0.0f, 1.0f, 0.6f},
        {"no length, any time", 1, 2.0f, 1.0f, 0.6f},
    };
    for (const Row &r : rows) {
        const Section *s = nth(r.section);
        EXPECT_FLOAT_EQ(section_progress(s, r.time), r.progress) << r.name;
        EXPECT_FLOAT_EQ(section_ramp(s, r.time, 0.2f, 0.6f), r.ramp) << r.name;
        EXPECT_EQ(section_hasMiddle(s), r.section != 1) << r.name;
    }
    // a window of no length stands exactly at `to`, not at from + (to - from)
    EXPECT_EQ(section_ramp(nth(1), 0.0f, 0.1f, 0.7f), 0.7f);
}
