// The player as a user runs it: fatal messages and exit statuses, the end of the demo, loops,
// and the keys typed into the real window (xdotool under Xvfb).
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "kernel/options.h"
#include "testutil.h"

#include <X11/Xlib.h>   // after gtest: its macros (None, Bool) would break gtest's headers
#include <X11/Xutil.h>

using ::testing::StartsWith;

static const char *loadingKeys = "param 1\nparam 0.5\nparam 0\nparam 1\nstring data/back.bmp\n"
                                 "string data/front.bmp\n";

// The green channel of window pixels (x, y) as the X server holds them: what was last shown.
static std::vector<int> windowGreen(const std::string &id, const std::vector<std::pair<int, int>> &at) {
    std::vector<int> green;
    Display *display = XOpenDisplay(nullptr);
    if (!display) return green;
    Window window = strtoul(id.c_str(), nullptr, 10);
    for (const auto &p : at) {
        XImage *image = XGetImage(display, window, p.first, p.second, 1, 1, AllPlanes, ZPixmap);
        if (!image) break;
        unsigned long pixel = XGetPixel(image, 0, 0), mask = image->green_mask;
        int shift = 0;
        while (mask && !(mask & 1)) {
            mask >>= 1;
            shift++;
        }
        green.push_back(mask ? (int)((pixel >> shift & mask) * 255 / mask) : 0);
        XDestroyImage(image);
    }
    XCloseDisplay(display);
    return green;
}

TEST(Player, FatalMessagesAndStatus) {
    struct Row {
        const char *name;
        std::string script;         // after the common window keys
        std::string message;        // exact, or a prefix when prefix is set
        bool prefix;
    } rows[] = {
        {"bad script line", "gl_width 320\nwidth 5\n", "Script: unknown variable 'width', line 7\n", false},
        {"no loading section", "[genCamera]\nstart 0\nend 1\nparam 60\nparam 0.1\nparam 100\n",
         "Script: loading section is not found\n", false},
        {"missing picture", "[loading]\nend 1\nparam 1\nparam 1\nparam 1\nparam 1\nstring data/none.bmp\n"
                            "string data/back.bmp\n",
         "Error loading texture data/none.bmp: ", true},
        {"picture without a known extension", "[loading]\nend 1\nparam 1\nparam 1\nparam 1\nparam 1\n"
                                              "string data/back.gif\nstring data/back.bmp\n",
         "Texture: error loading 'data/back.gif': not a .bmp, .jpg, .png or .tga picture\n", false},
        {"missing spline", "[loading]\nend 1\nspline data/none.spl\n" + std::string(loadingKeys),
         "Spline: error loading 'data/none.spl'\n", false},
    };
    for (const Row &r : rows) {
        std::string dir = test_tempDir();
        test_minimalScript(dir, "", "");   // pictures and font
        test_writeFile(dir + "/data/script.txt", "gl_fullscreen 0\ngl_width 320\ngl_height 240\n"
                                                 "gl_rttWidth 256\ngl_rttHeight 128\n" + r.script);
        RunResult run = test_runPlayer(dir);
        EXPECT_EQ(run.status, 255) << r.name;
        if (r.prefix) {
            EXPECT_THAT(run.err, StartsWith(r.message)) << r.name;
        } else {
            EXPECT_EQ(run.err, r.message) << r.name;
        }
        EXPECT_EQ(run.out, "") << r.name;
    }
}

TEST(Player, BadScriptOpensNoWindow) {
    // without a display, a window would fail first with its own message
    std::string dir = test_tempDir();
    test_writeFile(dir + "/data/script.txt", "gl_fullscreen 0\n[loading]\nstart -1\n");
    RunResult run = test_runPlayer(dir, {"DISPLAY="});
    EXPECT_EQ(run.status, 255);
    EXPECT_EQ(run.err, "Script: invalid section start, line 3\n");
    RunResult missing = test_runPlayer(test_tempDir(), {"DISPLAY="});
    EXPECT_EQ(missing.status, 255);
    EXPECT_EQ(missing.err, "Script not found\n");
}

TEST(Player, EndsAfterTheLastSectionOrTheEndSecond) {
    struct Row {
        const char *name;
        std::string globals, window;
        double atLeast, atMost;     // wall-clock seconds
    } rows[] = {
        {"last section ends", "", "start 0\nend 1\n", 0.9, 15},
        {"end second passed", "demo_end 0.5\n", "start 0\nend 60\n", 0.4, 15},
        {"start second skips ahead", "demo_start 59\n", "start 0\nend 60\n", 0.9, 15},
    };
    for (const Row &r : rows) {
        std::string dir = test_tempDir();
        test_minimalScript(dir, r.globals, r.window);
        auto start = std::chrono::steady_clock::now();
        RunResult run = test_runPlayer(dir, {}, 30);
        double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_EQ(run.status, 0) << r.name << run.err;
        EXPECT_EQ(run.err, "") << r.name;
        EXPECT_EQ(run.out, "") << r.name;
        EXPECT_GE(took, r.atLeast) << r.name;
        EXPECT_LE(took, r.atMost) << r.name;
    }
}

TEST(Player, RecordModeFramesStepByTheRecordRate) {
    // 0.25 s at 8 frames a second: frames at 0 and 0.125 draw the section; at 0.25 it has
    // ended, and so has the demo: every frame drawn is written, none after
    std::string dir = test_tempDir();
    test_minimalScript(dir, "record 1\nrecord_fps 8\n", "start 0\nend 0.25\n");
    test_shell("mkdir -p '" + dir + "/video'");
    RunResult run = test_runPlayer(dir);
    EXPECT_EQ(run.status, 0) << run.err;
    for (int n = 0; n < 2; n++) {
        char name[64];
        snprintf(name, sizeof name, "/video/%08d.tga", n);
        EXPECT_TRUE(test_fileExists(dir + name)) << name;
    }
    EXPECT_FALSE(test_fileExists(dir + "/video/00000002.tga"));
}

// A folder argument plays the demo in that folder exactly as if started there: its script, its
// pictures and its video/ frames are all found and written relative to it.
TEST(Player, FolderArgumentPlaysThatDemo) {
    std::string demo = test_tempDir(false);
    test_minimalScript(demo, "record 1\nrecord_fps 8\n", "start 0\nend 0.25\n");
    std::string elsewhere = test_tempDir(false);
    for (const std::string &folder : {demo, "../" + demo.substr(demo.rfind('/') + 1)}) {
        test_shell("rm -rf '" + demo + "/video'");
        RunResult run = test_runPlayer(elsewhere, {}, 60.0, {folder});
        EXPECT_EQ(run.status, 0) << folder << run.err;
        EXPECT_EQ(run.err, "") << folder;
        EXPECT_TRUE(test_fileExists(demo + "/video/00000001.tga")) << folder;
        EXPECT_FALSE(test_fileExists(elsewhere + "/video")) << folder;
    }
}

TEST(Player, FolderArgumentErrors) {
    std::string dir = test_tempDir(false);
    test_shell("mkdir -p '" + dir + "/empty/data' && touch '" + dir + "/file'");
    // names longer than a message holds lose their middle, so the reason after them stays
    const std::string endless(5000, 'n');
    std::string deep = "deep";
    for (int i = 0; i < 15; i++) deep += "/" + std::string(190, (char)('a' + i));
    ASSERT_EQ(test_shell("mkdir -p '" + dir + "/" + deep + "'"), 0);
    struct Row {
        std::vector<std::string> args;
        std::string message;
    } rows[] = {
        {{"missing"}, "Demo folder 'missing' cannot be opened: No such file or directory\n"},
        {{"file"}, "Demo folder 'file' cannot be opened: Not a directory\n"},
        {{"empty"}, "No demo in 'empty': data/script.txt not found\n"},
        {{endless}, "Demo folder '" + endless.substr(0, 200) + "..." + endless.substr(0, 200) +
                        "' cannot be opened: File name too long\n"},
        {{deep}, "No demo in '" + deep.substr(0, 200) + "..." + deep.substr(deep.size() - 200) +
                     "': data/script.txt not found\n"},
        {{"empty", "missing"}, std::string("zelbar: one folder only, not also 'missing'\n") + options_usage()},
    };
    for (const Row &r : rows) {
        // no display: the message comes before any window
        RunResult run = test_runPlayer(dir, {"DISPLAY="}, 60.0, r.args);
        EXPECT_EQ(run.status, 255) << r.message;
        EXPECT_EQ(run.err, r.message);
        EXPECT_EQ(run.out, "") << r.message;
    }
}

TEST(Player, LoopRestartsUntilEscape) {
    setenv("DISPLAY", test_privateDisplay().c_str(), 1);   // keys go to this window alone
    std::string dir = test_tempDir();
    test_minimalScript(dir, "demo_name looping\nloop 1\n", "start 0\nend 0.3\n");
    int pid = test_startPlayer(dir);
    ASSERT_NE(test_focusWindow("looping"), "");
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));   // five runs of the demo
    EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), 0) << "the demo stopped instead of restarting";
    test_typeKeys("Escape");
    RunResult run = test_waitPlayer(pid, dir, 20);
    EXPECT_EQ(run.status, 0) << run.err;
}

TEST(Player, EscapeDuringLoadingEndsBeforeTheFirstFrame) {
    setenv("DISPLAY", test_privateDisplay().c_str(), 1);   // keys go to this window alone
    // many sections with big pictures keep the loading screen up long enough to press a key
    std::string dir = test_tempDir();
    test_writePicture(dir + "/data/big.jpg", 2048, 2048, 30, 60, 90);
    std::string sections;
    for (int i = 0; i < 150; i++)
        sections += "[loading]\nstart 0\nend 5\nparam 1\nparam 1\nparam 1\nparam 1\n"
                    "string data/big.jpg\nstring data/big.jpg\n";
    test_minimalScript(dir, "demo_name slowload\nrecord 1\n", "start 0\nend 5\n", sections);
    test_shell("mkdir -p '" + dir + "/video'");
    int pid = test_startPlayer(dir);
    ASSERT_NE(test_focusWindow("slowload"), "");
    test_typeKeys("Escape");
    RunResult run = test_waitPlayer(pid, dir, 60);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_FALSE(test_fileExists(dir + "/video/00000000.tga")) << "a demo frame was drawn";
}

TEST(Player, OverlayKeysSwitchTheFlags) {
    setenv("DISPLAY", test_privateDisplay().c_str(), 1);
    // the loading section lies before the demo's start, so a black genCamera frame is all that
    // is drawn and the (plain white) glyphs stand out
    std::string dir = test_tempDir();
    test_minimalScript(dir, "demo_name overlays\ndemo_start 1\n", "start 0\nend 1\n",
                       "[genCamera]\nstart 0\nend 60\nparam 60\nparam 0.1\nparam 100\n");
    int pid = test_startPlayer(dir);
    std::string id = test_focusWindow("overlays");
    ASSERT_NE(id, "");

    // 320x240 window, 16:9 picture: 180 lines from line 30; a glyph is 16 units, 12 lines high,
    // so (4, 36) lies in the overlay's first line and (4, 48) in its second
    struct Step {
        const char *key, *what;
        bool firstLine, secondLine;     // after the key; for "s", what the screenshot shows
    } steps[] = {
        // the fps overlay seen coming and going proves demo frames (not loading) are shown
        {"f", "warm-up fps", true, false},
        {"f", "warm-up off", false, false},
        {"s", "no overlay", false, false},
        {"f", "F: fps", true, false},
        {"s", "F: fps", true, false},
        {"f", "F again", false, false},
        {"t", "then T: timing", true, true},
        {"s", "F again, then T: timing", true, true},
        {"f", "F after T", true, false},
        {"s", "F after T: fps only", true, false},
        {"t", "T after F", true, true},
        {"s", "T after F: timing", true, true},
    };
    auto lit = [](int green) { return green > 200; };
    // one key at a time, each waited for: a flag switched before a frame shows it, or a key
    // handled before a screenshot is read, would put the wrong picture in the file
    int shots = 0;
    for (const Step &step : steps) {
        test_typeKeys(step.key);
        bool seen;
        if (std::string(step.key) == "s") {
            char name[32];
            snprintf(name, sizeof name, "/screen%02d.tga", shots++);
            seen = test_waitUntil([&] { return test_fileExists(dir + name); });
            EXPECT_TRUE(seen) << "no screenshot for " << step.what;
        } else {
            seen = test_waitUntil([&] {
                std::vector<int> g = windowGreen(id, {{4, 36}, {4, 48}});
                return g.size() == 2 && lit(g[0]) == step.firstLine && lit(g[1]) == step.secondLine;
            });
            EXPECT_TRUE(seen) << "the window never showed " << step.what;
        }
        if (!seen) break;   // the keys after it would only wait in vain
    }
    test_typeKeys("Escape");
    RunResult run = test_waitPlayer(pid, dir, 60);
    EXPECT_EQ(run.status, 0) << run.err;

    int n = 0;
    for (const Step &step : steps) {
        if (std::string(step.key) != "s") continue;
        char name[32];
        snprintf(name, sizeof name, "/screen%02d.tga", n++);
        int w, h;
        std::vector<unsigned char> shot = test_decodePicture(dir + name, &w, &h);
        ASSERT_EQ(shot.size(), 320u * 240u * 3u) << step.what;
        auto green = [&](int x, int y) { return shot[(y * 320 + x) * 3 + 1]; };
        EXPECT_EQ(lit(green(4, 36)), step.firstLine) << step.what;
        EXPECT_EQ(lit(green(4, 48)), step.secondLine) << step.what;
    }
    EXPECT_FALSE(test_fileExists(dir + "/screen05.tga")) << "one screenshot per S";
}

// What a window manager sends when the user closes a window.
static void closeWindow(const std::string &id) {
    Display *display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    XEvent event = {};
    event.xclient.type = ClientMessage;
    event.xclient.window = strtoul(id.c_str(), nullptr, 10);
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = XInternAtom(display, "WM_DELETE_WINDOW", False);
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, event.xclient.window, False, NoEventMask, &event);
    XCloseDisplay(display);
}

TEST(Player, ClosingTheWindowEndsTheDemo) {
    setenv("DISPLAY", test_privateDisplay().c_str(), 1);
    std::string dir = test_tempDir();
    test_minimalScript(dir, "demo_name closing\nloop 1\n", "start 0\nend 0.5\n");
    int pid = test_startPlayer(dir);
    std::string id = test_focusWindow("closing");
    ASSERT_NE(id, "");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    closeWindow(id);
    RunResult run = test_waitPlayer(pid, dir, 20);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
}
