// Hot reload: in this process (reloads given back whole, broken scripts reported while the demo
// plays on, a failed load bringing the last good demo back or holding, the demo time kept) and in
// the real player, edited under its feet while it plays.
#include <malloc.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <GL/gl.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "testutil.h"

#include "base/arena.h"
#include "base/watch.h"
#include "gfx/gldriver.h"
#include "gfx/texture.h"
#include "kernel/dkernel.h"
#include "kernel/reload.h"
#include "kernel/sections.h"

using Clock = std::chrono::steady_clock;

// ---------------------------------------------------------------------------------------------
// Scripts
// ---------------------------------------------------------------------------------------------

static const char *HEAD = "gl_fullscreen 0\ngl_width 320\ngl_height 240\ngl_rttWidth 256\ngl_rttHeight 128\n";

static std::string loadingSection(float start, float end) {
    char text[256];
    snprintf(text, sizeof text,
             "[loading]\nstart %g\nend %g\nlayer 0\nparam 1\nparam 0.5\nparam 0\nparam 1\n"
             "string data/back.bmp\nstring data/front.bmp\n",
             start, end);
    return text;
}

// rgba at the start, rgba at the end
static std::string fader(float start, float end, int layer, const std::vector<float> &p) {
    return "[efxFader]\n" + test_window(start, end, layer) + test_params(p);
}

static std::string camera(const std::string &spline) {
    return "[genCamera]\n" + test_window(0, 100, 0) + "param 45\nparam 0.1\nparam 100\nspline " + spline + "\n";
}

// scale x, y; centre x, y, z; alpha at the start and the end
static std::string image(const std::string &picture, float scale, float start = 0, float end = 100, float alpha0 = 1) {
    return "[gen3Dimage]\n" + test_window(start, end, 1) + "string " + picture + "\n" +
           test_params({scale, scale, 0, 0, 0, alpha0, 1});
}

// The pictures and splines the scripts name, in the current folder's data/.
static void writeAssets(const std::string &dir) {
    test_writePicture(dir + "/data/back.bmp", 8, 8, 0, 0, 255);
    test_writePicture(dir + "/data/front.bmp", 8, 8, 0, 255, 0);
    test_writePicture(dir + "/data/fonts/font.tga", 256, 256, 255, 255, 255);
    test_writePicture(dir + "/data/pic.bmp", 64, 32, 200, 0, 60);
    test_writeFile(dir + "/data/front.txt", "0 0 5 0 0 0 0 0 0\n");
}

// Prepares the demo as start-up does, in debug mode: the window's render target lives as long as
// the program, the demo in a generation of its own. The demo of the test before is given back.
static void prepare(const std::string &dir, const std::string &script) {
    section_endAll();
    int previous = arena_current();
    tex_releaseGeneration(previous);
    arena_release(previous);
    arena_open();
    test_writeFile(dir + "/data/script.txt", script);
    sectionStateCheck = 1;
    dkernel_loadScript();
    ASSERT_EQ(demoSystem.debug, 1) << "the reload tests run in debug mode";
    dkernel_openDemo();
    ASSERT_FALSE(reload_holding());
}

// Frames from `from` up to `to`, a tenth apart; the last one drawn.
static std::vector<unsigned char> playTo(float from, float to) {
    std::vector<unsigned char> frame;
    for (float t = from; t <= to + 1e-4f; t += 0.1f) frame = fixture_frameAt(t, 0.1f);
    return frame;
}

// reload_demo with its standard error kept.
static int reload(std::string *err) {
    testing::internal::CaptureStderr();
    int loaded = reload_demo();
    *err = testing::internal::GetCapturedStderr();
    return loaded;
}

// What the player prints when it starts on this script in a copy of the folder's data, where a
// fatal error ends it; a reload prints the same.
static std::string startupMessage(const std::string &dir, const std::string &script) {
    std::string other = test_tempDir(false);
    test_shell("cp -r '" + dir + "/data' '" + other + "/'");
    test_writeFile(other + "/data/script.txt", script);
    RunResult run = test_runPlayer(other, {}, 30);
    EXPECT_EQ(run.status, 255) << run.err;
    return run.err;
}

// ---------------------------------------------------------------------------------------------
// Memory
// ---------------------------------------------------------------------------------------------

// AddressSanitizer brings its own allocator, which keeps freed blocks back for a while: there
// the heap is its count of bytes in use, and the resident size says nothing.
#if defined(__SANITIZE_ADDRESS__)
#define UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define UNDER_ASAN 1
#endif
#endif
#ifndef UNDER_ASAN
#define UNDER_ASAN 0
#endif
#if UNDER_ASAN
#include <sanitizer/allocator_interface.h>
#endif

static size_t heapInUse() {
#if UNDER_ASAN
    return __sanitizer_get_current_allocated_bytes();
#else
    struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
#endif
}

struct Usage {
    size_t heap;        // bytes handed out by malloc, mapped blocks included
    int entries;        // live texture table entries
    int texNumber;      // ids issued
    int glNames;        // GL texture names alive
    long rssKb;
};

static long residentKb() {
    std::string status = test_readFile("/proc/self/status");
    size_t at = status.find("VmRSS:");
    return at == std::string::npos ? -1 : atol(status.c_str() + at + 6);
}

static Usage usage() {
    Usage u;
    u.heap = heapInUse();
    u.entries = 0;
    for (int id = 0; id < tex_number; id++) u.entries += tex_array[id] != nullptr;
    u.texNumber = tex_number;
    u.glNames = 0;
    for (GLuint name = 1; name < 4096; name++) u.glNames += glIsTexture(name) == GL_TRUE;
    u.rssKb = residentKb();
    return u;
}

// Four small cubes for gen3DS, a path and a sprite for genPathway, a 256 x 256 picture floating
// in front: a reload that kept any of it would grow by kilobytes (the picture alone by 256 KB).
static std::string richDemo(const std::string &dir) {
    writeAssets(dir);
    std::vector<float> cube = {-1, -1, -1, 1, -1, -1, 1, 1, -1, -1, 1, -1, -1, -1, 1, 1, -1, 1, 1, 1, 1, -1, 1, 1};
    std::vector<unsigned> faces = {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7, 0, 1, 5, 0, 5, 4,
                                   2, 3, 7, 2, 7, 6, 1, 2, 6, 1, 6, 5, 0, 3, 7, 0, 7, 4};
    for (const char *name : {"a", "b", "c", "d"})
        test_writeFile(dir + "/data/models/" + name + ".3ds", test_model3ds(name, cube, faces));
    test_writePicture(dir + "/data/sprite.bmp", 8, 8, 255, 255, 255);
    test_shell("convert -size 256x256 plasma:fractal -type TrueColor '" + dir + "/data/big.bmp'");
    test_writeFile(dir + "/data/path.txt", "0 0 0\n1 2 0\n2 0 1\n3 1 -1\n");
    return std::string(HEAD) + "debug 1\n" + loadingSection(0, 0.01f) + camera("data/front.txt") +
           "[gen3DS]\n" + test_window(0, 100, 1) + "string data/models/\nstring a.3ds\nstring b.3ds\n"
           "string c.3ds\nstring d.3ds\n" +
           "[genPathway]\n" + test_window(0.5f, 100, 2) + "string data/sprite.bmp\nspline data/path.txt 5\n" +
           test_params({200, 0.1f, 1, 0.5f, 0.2f}) + image("data/big.bmp", 0.005f) +
           "[genParticletex]\n" + test_window(0.5f, 100, 3) + "string data/pic.bmp\nstring data/sprite.bmp\n" +
           test_params({0.05f, 0.02f, 1, 0, 0, 0, 1, 1}) + fader(0, 100, 4, {0, 0, 0.5f, 0.2f, 0.5f, 0, 0, 0.2f});
}

TEST(ReloadMemory, FiftyReloadsGiveBackEverythingTheyTake) {
    std::string dir = test_tempDir();
    prepare(dir, richDemo(dir));
    // from second 6 the trail has grown whole: what the demo holds no longer grows with its time
    std::vector<unsigned char> before = playTo(0, 6);
    ASSERT_GT(test_litPixels(before), 1000) << "the demo draws";

    const int WARM = 6, RELOADS = 50;
    Usage base{}, last{};
    float t = 6;
    for (int i = 0; i < WARM + RELOADS; i++) {
        std::string err;
        ASSERT_EQ(reload(&err), 1) << "reload " << i << ": " << err;
        ASSERT_EQ(err.rfind("Reloaded at second ", 0), 0u) << err;
        fixture_frameAt(t += 0.1f, 0.1f);
        fixture_frameAt(t += 0.1f, 0.1f);
        if (i == WARM - 1) base = usage();
        if (i >= WARM) last = usage();
    }
    EXPECT_GT(test_litPixels(fixture_frameAt(t += 0.1f, 0.1f)), 1000) << "the reloaded demo draws";

    EXPECT_EQ(last.entries, base.entries);
    EXPECT_EQ(last.texNumber, base.texNumber);
    EXPECT_EQ(last.glNames, base.glNames);
    // malloc's own count: the GL driver's buffers wander by a KB now and then (a few KB over
    // these reloads), while one section record kept per reload (2 KB) would add 100 KB
    EXPECT_LT(last.heap, base.heap + 16384) << "the heap grew by " << (long)(last.heap - base.heap)
                                             << " bytes over " << RELOADS << " reloads";
    // Pages, not bytes: freed memory stays in the process for reuse and a picture's blocks land
    // where they fit, so the resident size steps by half a MB now and then; a kept 256 x 256
    // picture alone would add 12 MB over these reloads.
    if (!UNDER_ASAN) {
        EXPECT_LT(last.rssKb, base.rssKb + 4096) << "resident " << base.rssKb << " KB, then " << last.rssKb << " KB";
    }
}

TEST(ReloadMemory, BrokenScriptsLeaveNothingBehind) {
    std::string dir = test_tempDir();
    writeAssets(dir);
    std::string good = std::string(HEAD) + "debug 1\n" + loadingSection(0, 0.01f) + fader(0, 100, 5, {1, 0, 0, 1, 1, 0, 0, 1});
    prepare(dir, good);
    playTo(0, 1);
    // read as far as the unknown key: the parse has begun a demo of its own by then
    test_writeFile(dir + "/data/script.txt", std::string(HEAD) + "demo_name broken\ndebug 1\n" +
                                                  loadingSection(0, 0.01f) + "[gear]\n");
    std::string err;
    size_t base = 0;
    for (int i = 0; i < 40; i++) {
        ASSERT_EQ(reload(&err), 0) << err;
        if (i == 4) base = heapInUse();
    }
    // no drawing between these reloads: nothing else moves the count, and a kept name (32
    // bytes a reload) adds 1120
    size_t after = heapInUse();
    EXPECT_LT(after, base + 256) << "35 broken reloads kept " << (long)(after - base) << " bytes";
    test_writeFile(dir + "/data/script.txt", good);
    EXPECT_EQ(reload(&err), 1) << err;
}

// ---------------------------------------------------------------------------------------------
// Broken scripts and failed loads
// ---------------------------------------------------------------------------------------------

TEST(ReloadErrors, BrokenScriptIsReportedAndTheDemoPlaysOn) {
    std::string dir = test_tempDir();
    writeAssets(dir);
    std::string body = loadingSection(0, 0.01f);
    std::string good = std::string(HEAD) + "debug 1\n" + body + fader(0, 100, 5, {1, 0, 0, 1, 1, 0, 0, 1});
    prepare(dir, good);
    std::vector<unsigned char> red = playTo(0, 2);
    ASSERT_EQ(test_pixel(red, 128, 64), (Pixel{255, 0, 0}));

    struct Row {
        const char *name;
        std::string script;
    } rows[] = {
        {"unknown key", std::string(HEAD) + "debug 1\nfullscreen 1\n" + body + fader(0, 100, 5, {0, 1, 0, 1, 0, 1, 0, 1})},
        {"unknown section", good + "[gear]\nstart 0\nend 1\n"},
        {"a picture section without its picture", good + "[gen3Dimage]\n" + test_window(0, 100, 6) + test_params({1, 1, 0, 0, 0, 1, 1})},
        {"a fader with seven params", std::string(HEAD) + "debug 1\n" + body + fader(0, 100, 5, {0, 1, 0, 1, 0, 1, 0})},
        {"a camera with a param too many", good + "[genCamera]\n" + test_window(0, 100, 6) + test_params({60, 1, 100, 4})},
    };
    float t = 2;
    for (const Row &row : rows) {
        std::string expected = startupMessage(dir, row.script);
        test_writeFile(dir + "/data/script.txt", row.script);
        std::string err;
        EXPECT_EQ(reload(&err), 0) << row.name;
        EXPECT_EQ(err, expected) << row.name;
        EXPECT_FALSE(reload_holding()) << row.name;
        std::vector<unsigned char> next = fixture_frameAt(t += 0.1f, 0.1f);
        EXPECT_EQ(test_differingPixels(next, red, 0), 0) << row.name << ": the picture changed";
        EXPECT_FALSE(demoSystem.exitDemo) << row.name;
    }

    // fixed: the new fader's colour from the next frame on
    test_writeFile(dir + "/data/script.txt", std::string(HEAD) + "debug 1\n" + body + fader(0, 100, 5, {0, 1, 0, 1, 0, 1, 0, 1}));
    std::string err;
    char line[64];
    snprintf(line, sizeof line, "Reloaded at second %.2f in ", t);
    EXPECT_EQ(reload(&err), 1) << err;
    EXPECT_EQ(err.rfind(line, 0), 0u) << err;
    EXPECT_EQ(test_pixel(fixture_frameAt(t += 0.1f, 0.1f), 128, 64), (Pixel{0, 255, 0}));
}

TEST(ReloadErrors, MissingPictureBringsTheLastDemoBackOrHolds) {
    std::string dir = test_tempDir();
    writeAssets(dir);
    std::string base = std::string(HEAD) + "debug 1\n" + loadingSection(0, 0.01f) + camera("data/front.txt");
    std::string first = base + image("data/pic.bmp", 0.04f);
    prepare(dir, first);
    std::vector<unsigned char> shown = playTo(0, 2);
    int lit = test_litPixels(shown);
    ASSERT_GT(lit, 500) << "the picture is drawn";

    // a second picture that is not there: the first demo comes back as it was
    std::string missing = first + image("data/missing.bmp", 0.02f);
    std::string expected = startupMessage(dir, missing);
    test_writeFile(dir + "/data/script.txt", missing);
    std::string err;
    EXPECT_EQ(reload(&err), 0);
    EXPECT_EQ(err, expected);
    EXPECT_FALSE(reload_holding());
    EXPECT_EQ(test_differingPixels(fixture_frameAt(2.1f, 0.1f), shown, 0), 0) << "not the first demo's picture";

    // the picture both scripts use is gone: neither loads and the player holds, drawing nothing
    std::string second = base + image("data/pic.bmp", 0.02f);
    test_writeFile(dir + "/data/script.txt", second);
    test_shell("mv '" + dir + "/data/pic.bmp' '" + dir + "/pic.bmp'");
    std::string gone = startupMessage(dir, second);
    EXPECT_EQ(reload(&err), 0);
    EXPECT_EQ(err, gone + gone) << "the new script's failure, then the last good one's";
    EXPECT_TRUE(reload_holding());
    float t = 2.1f;
    for (int i = 0; i < 5; i++) {
        std::vector<unsigned char> held = fixture_frameAt(t += 0.1f, 0.1f);
        EXPECT_EQ(test_litPixels(held), 0) << "drawn while holding";
        EXPECT_FALSE(demoSystem.exitDemo) << "a holding player waits for a fix";
    }

    // the picture back: the new script plays
    test_shell("mv '" + dir + "/pic.bmp' '" + dir + "/data/pic.bmp'");
    EXPECT_EQ(reload(&err), 1) << err;
    EXPECT_FALSE(reload_holding());
    std::vector<unsigned char> now = fixture_frameAt(t += 0.1f, 0.1f);
    EXPECT_GT(test_litPixels(now), 100);
    EXPECT_LT(test_litPixels(now), lit) << "the second script draws the picture at half the size";
}

// The loading screen is read at every start, also when the window starts after it: a reload
// naming a loading picture that is not there fails as the next start would, and a picture that
// comes back reloads.
TEST(ReloadErrors, MissingLoadingPictureFailsAsAtStartUp) {
    std::string dir = test_tempDir();
    writeAssets(dir);
    const std::string head = std::string(HEAD) + "debug 1\ndemo_start 2\n";
    std::string good = head + loadingSection(0, 0.01f) + fader(0, 100, 5, {1, 0, 0, 1, 1, 0, 0, 1});
    prepare(dir, good);
    playTo(2, 2.5f);
    std::string loading = loadingSection(0, 0.01f);
    loading.replace(loading.find("data/front.bmp"), 14, "data/other.bmp");
    std::string missing = head + loading + fader(0, 100, 5, {0, 1, 0, 1, 0, 1, 0, 1});
    std::string expected = startupMessage(dir, missing);
    EXPECT_NE(expected.find("data/other.bmp"), std::string::npos) << expected;
    test_writeFile(dir + "/data/script.txt", missing);
    std::string err;
    EXPECT_EQ(reload(&err), 0);
    EXPECT_EQ(err, expected);
    EXPECT_FALSE(reload_holding());
    EXPECT_EQ(test_pixel(fixture_frameAt(2.6f, 0.1f), 128, 64), (Pixel{255, 0, 0})) << "the last demo plays on";

    test_writePicture(dir + "/data/other.bmp", 8, 8, 255, 255, 0);
    EXPECT_EQ(reload(&err), 1) << err;
    EXPECT_EQ(test_pixel(fixture_frameAt(2.7f, 0.1f), 128, 64), (Pixel{0, 255, 0}));
}

// ---------------------------------------------------------------------------------------------
// Demo time
// ---------------------------------------------------------------------------------------------

// The same script reloaded at second 3 draws at 3.1 what the demo draws there without a reload:
// the sections of that second run (each from its own start), those before and after do not.
TEST(ReloadTime, SameScriptReloadedDrawsTheSameFrame) {
    struct Row {
        const char *name;
        std::string sections;
    } rows[] = {
        {"faders: one moving with its own time, one ended, one not begun",
         loadingSection(0, 0.01f) + fader(1, 5, 2, {0, 0, 0, 1, 1, 0.5f, 0, 1}) +
             fader(0, 2, 3, {0, 0, 1, 1, 0, 0, 1, 1}) + fader(4, 6, 4, {0, 1, 0, 1, 0, 1, 0, 1})},
        {"a picture fading in under a camera", loadingSection(0, 0.01f) + camera("data/front.txt") +
                                                   image("data/pic.bmp", 0.04f, 2, 6, 0)},
        {"the loading screen as a section in its window", loadingSection(0, 10)},
    };
    for (const Row &row : rows) {
        std::string dir = test_tempDir();
        writeAssets(dir);
        std::string script = std::string(HEAD) + "debug 1\n" + row.sections;
        prepare(dir, script);
        playTo(0, 3);
        std::vector<unsigned char> straight = fixture_frameAt(3.1f, 0.1f);

        prepare(dir, script);
        playTo(0, 3);
        std::string err;
        ASSERT_EQ(reload(&err), 1) << row.name << ": " << err;
        EXPECT_EQ(err.rfind("Reloaded at second 3.00 in ", 0), 0u) << err;
        std::vector<unsigned char> reloaded = fixture_frameAt(3.1f, 0.1f);
        EXPECT_GT(test_litPixels(straight), 100) << row.name;
        EXPECT_EQ(test_differingPixels(reloaded, straight, 1), 0) << row.name;
    }
}

// The sync editor's document is watched like the script: an edit of its keys is read again by
// the reload, and a document that no longer holds a track the script names keeps the demo.
TEST(ReloadSync, AnEditedDocumentIsReadAgainAndABrokenOneKeepsTheDemo) {
    auto document = [](const std::string &track, float value) {
        char key[96];
        snprintf(key, sizeof key, "<key row=\"0\" value=\"%g\" interpolation=\"0\"/>", value);
        return "<sync rows=\"64\"><tracks><track name=\"" + track + "\">" + key + "</track></tracks></sync>\n";
    };
    std::string dir = test_tempDir();
    writeAssets(dir);
    test_writeFile(dir + "/data/show.rocket", document("flash", 0.25f));
    const std::string flash = "[efxFader]\nstart 0\nend 100\nlayer 2\nparam 1\nparam 1\nparam 1\nparam track:flash\n"
                              "param 1\nparam 1\nparam 1\nparam track:flash\n";
    prepare(dir, std::string(HEAD) + "debug 1\nbpm 120\nsync_file data/show.rocket\n" + loadingSection(0, 0.01f) + flash);
    auto grey = [](float t) { return test_pixel(fixture_frameAt(t, 0.1f), 128, 64).r; };
    EXPECT_NEAR(grey(1.0f), 64, 1);

    watch_changed();
    test_writeFile(dir + "/data/show.rocket", document("flash", 0.75f));
    test_shell("touch -d '+2 seconds' '" + dir + "/data/show.rocket'");
    EXPECT_TRUE(watch_changed()) << "the document is not watched";
    std::string err;
    ASSERT_EQ(reload(&err), 1) << err;
    EXPECT_NEAR(grey(1.1f), 191, 1);

    test_writeFile(dir + "/data/show.rocket", document("other", 0.5f));
    EXPECT_EQ(reload(&err), 0);
    EXPECT_EQ(err, "Sync: track 'flash' is not in 'data/show.rocket'\n");
    EXPECT_NEAR(grey(1.2f), 191, 1) << "the demo that played goes on";
}

// ---------------------------------------------------------------------------------------------
// The real player
// ---------------------------------------------------------------------------------------------

static double since(Clock::time_point from) {
    return std::chrono::duration<double>(Clock::now() - from).count();
}

static int countOf(const std::string &text, const std::string &what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
    return n;
}

// The player's window with the keyboard; a search can fail while windows come and go, so again.
static bool focus(const std::string &name) {
    return test_waitUntil([&] { return !test_focusWindow(name).empty(); }, 30);
}

// A screenshot of the next picture (S), decoded: 320 x 240 RGB, top row first.
static std::vector<unsigned char> screenshot(const std::string &dir, int &count) {
    char name[32];
    snprintf(name, sizeof name, "/screen%02d.tga", count++);
    test_typeKeys("s");
    std::string path = dir + name;
    if (!test_waitUntil([&] { return test_fileExists(path); }, 20)) return {};
    std::this_thread::sleep_for(std::chrono::milliseconds(100));   // written whole
    int w, h;
    return test_decodePicture(path, &w, &h);
}

// The screenshot's pixel (x, y), top row first: the shots are 320 pixels wide.
static Pixel screenPixel(const std::vector<unsigned char> &shot, int x, int y) {
    return test_pixel(shot, x, y, 320);
}

static bool near(Pixel a, Pixel b, int tolerance = 3) {
    return abs(a.r - b.r) <= tolerance && abs(a.g - b.g) <= tolerance && abs(a.b - b.b) <= tolerance;
}

// Pixels of the picture's colour mixed half with the fader: how large the floating picture is.
static int pictureArea(const std::vector<unsigned char> &shot, Pixel mixed) {
    int n = 0;
    for (size_t i = 0; i + 2 < shot.size(); i += 3)
        n += near({shot[i], shot[i + 1], shot[i + 2]}, mixed, 6);
    return n;
}

TEST(ReloadPlayer, EditsDuringPlayShowWithinASecondOrTwo) {
    setenv("DISPLAY", test_privateDisplay().c_str(), 1);
    std::string dir = test_tempDir(false);
    writeAssets(dir);
    auto script = [&](const std::vector<float> &colour, const std::string &extra) {
        std::vector<float> p = {colour[0], colour[1], colour[2], 0.5f, colour[0], colour[1], colour[2], 0.5f};
        return std::string(HEAD) + "demo_name reloading\ndebug 1\n" + extra + loadingSection(0, 0.01f) +
               camera("data/front.txt") + image("data/pic.bmp", 0.03f) + fader(0, 1000, 5, p);
    };
    test_writeFile(dir + "/data/script.txt", script({0, 0, 1}, ""));
    int pid = test_startPlayer(dir);
    ASSERT_TRUE(focus("reloading")) << test_readFile(dir + "/.stderr");
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    int shots = 0;
    // a corner of the picture area, away from the floating picture
    const int CX = 10, CY = 40;

    std::vector<unsigned char> shot = screenshot(dir, shots);
    EXPECT_TRUE(near(screenPixel(shot, CX, CY), {0, 0, 128})) << "blue at half";
    int area = pictureArea(shot, {100, 0, 158});
    EXPECT_GT(area, 200) << "the picture under the fader";

    // Waits for the n-th "Reloaded" line; the seconds from the edit to it.
    auto reloadedAfter = [&](int n, Clock::time_point edited) {
        bool seen = test_waitUntil([&] { return countOf(test_readFile(dir + "/.stderr"), "Reloaded at second") >= n; }, 10);
        return seen ? since(edited) : -1.0;
    };
    struct Edit {
        const char *what;
        double seconds;
    };
    std::vector<Edit> measured;

    // the fader's colour
    Clock::time_point edited = Clock::now();
    test_writeFile(dir + "/data/script.txt", script({0, 1, 0}, ""));
    measured.push_back({"fader colour", reloadedAfter(1, edited)});
    shot = screenshot(dir, shots);
    EXPECT_TRUE(near(screenPixel(shot, CX, CY), {0, 128, 0})) << "green at half";

    // broken: reported, the green picture plays on
    std::string broken = script({1, 0, 0}, "fullscreen 1\n");
    std::string message = startupMessage(dir, broken);
    test_writeFile(dir + "/data/script.txt", broken);
    EXPECT_TRUE(test_waitUntil([&] { return test_readFile(dir + "/.stderr").find(message) != std::string::npos; }, 10))
        << test_readFile(dir + "/.stderr");
    shot = screenshot(dir, shots);
    EXPECT_TRUE(near(screenPixel(shot, CX, CY), {0, 128, 0})) << "still green";

    // fixed
    edited = Clock::now();
    test_writeFile(dir + "/data/script.txt", script({1, 0, 0}, ""));
    measured.push_back({"fixed script", reloadedAfter(2, edited)});
    shot = screenshot(dir, shots);
    EXPECT_TRUE(near(screenPixel(shot, CX, CY), {128, 0, 0})) << "red at half";
    area = pictureArea(shot, {228, 0, 30});

    // the camera's spline: twice as far, the picture a quarter of the size
    edited = Clock::now();
    test_writeFile(dir + "/data/front.txt", "0 0 10 0 0 0 0 0 0\n");
    measured.push_back({"spline", reloadedAfter(3, edited)});
    shot = screenshot(dir, shots);
    int farther = pictureArea(shot, {228, 0, 30});
    EXPECT_GT(farther, area / 8);
    EXPECT_LT(farther, area / 2);

    // the picture: another colour
    edited = Clock::now();
    test_writePicture(dir + "/data/pic.bmp", 64, 32, 0, 200, 0);
    measured.push_back({"picture", reloadedAfter(4, edited)});
    shot = screenshot(dir, shots);
    EXPECT_GT(pictureArea(shot, {128, 100, 0}), farther / 2) << "the new picture's colour";
    EXPECT_EQ(pictureArea(shot, {228, 0, 30}), 0) << "the old picture's colour";

    test_typeKeys("Escape");
    RunResult run = test_waitPlayer(pid, dir, 30);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(countOf(run.err, "Reloaded at second"), 4) << run.err;
    for (const Edit &e : measured) {
        printf("  %s: reloaded %.2f s after the edit\n", e.what, e.seconds);
        EXPECT_GE(e.seconds, 0.0) << e.what << ": no reload";
        // the files are looked at every 250 ms and a change confirmed at the next look: well
        // under a second on an idle machine, slack for a loaded one
        EXPECT_LT(e.seconds, 2.0) << e.what;
    }
}

TEST(ReloadPlayer, OutsideDebugModeAnEditChangesNothing) {
    setenv("DISPLAY", test_privateDisplay().c_str(), 1);
    std::string dir = test_tempDir(false);
    writeAssets(dir);
    auto script = [&](float r, float g) {
        return std::string(HEAD) + "demo_name steady\ndebug 0\n" + loadingSection(0, 0.01f) +
               fader(0, 1000, 5, {r, g, 0, 1, r, g, 0, 1});
    };
    test_writeFile(dir + "/data/script.txt", script(1, 0));
    int pid = test_startPlayer(dir);
    ASSERT_TRUE(focus("steady")) << test_readFile(dir + "/.stderr");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    test_writeFile(dir + "/data/script.txt", script(0, 1));
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    int shots = 0;
    std::vector<unsigned char> shot = screenshot(dir, shots);
    test_typeKeys("Escape");
    RunResult run = test_waitPlayer(pid, dir, 30);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(near(screenPixel(shot, 160, 120), {255, 0, 0})) << "still red";
    EXPECT_EQ(run.err.find("Reloaded"), std::string::npos) << run.err;
}

// Record mode takes frames at a fixed step: a recording edited half way is the recording of the
// script it started with, byte for byte.
TEST(ReloadPlayer, RecordingIgnoresEdits) {
    setenv("DISPLAY", test_privateDisplay().c_str(), 1);
    auto script = [&](float g) {
        return std::string("gl_fullscreen 0\ngl_width 320\ngl_height 240\ngl_rttWidth 64\ngl_rttHeight 32\n"
                           "debug 1\nrecord 1\nrecord_fps 25\ndemo_end 80\n") +
               loadingSection(0, 0.01f) + fader(0, 80, 5, {1, g, 0, 1, 0, g, 1, 1});
    };
    std::string plain = test_tempDir(false);
    writeAssets(plain);
    test_writeFile(plain + "/data/script.txt", script(0));
    RunResult reference = test_runPlayer(plain, {}, 60);
    ASSERT_EQ(reference.status, 0) << reference.err;

    std::string edited = test_tempDir(false);
    writeAssets(edited);
    test_writeFile(edited + "/data/script.txt", script(0));
    int pid = test_startPlayer(edited);
    EXPECT_TRUE(test_waitUntil([&] { return test_fileExists(edited + "/video/00000010.tga"); }, 30));
    test_writeFile(edited + "/data/script.txt", script(1));
    // a watcher would have reloaded within a second
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    bool running = !test_fileExists(edited + "/video/00002000.tga");
    RunResult run = test_waitPlayer(pid, edited, 60);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err.find("Reloaded"), std::string::npos) << run.err;
    if (!running) printf("  the recording ended before the edit had settled: a weak check this time\n");

    std::string diff;
    EXPECT_EQ(test_shell("diff -r '" + plain + "/video' '" + edited + "/video' 2>&1", &diff), 0) << diff;
    EXPECT_TRUE(test_fileExists(edited + "/video/00001999.tga"));
}

