// Overlays: the exact timing text, and the real player's window read back while it runs, with a
// font whose cells encode the character, so the drawn text can be read off the window.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include "gfx/font.h"
#include "kernel/overlay.h"
#include "gfx/tga.h"
#include "kernel/dkernel.h"
#include "testutil.h"
#include "toolkit/camera.h"

namespace {

// ---------------------------------------------------------------------------------------------
// The timing text
// ---------------------------------------------------------------------------------------------

struct TimingCase {
    const char *name;
    float fps;
    int frameCount;
    float demoTime, demoEnd;
    bool camera;
    Vector location, target;
    const char *text;
};

const TimingCase TIMING_CASES[] = {
    {"second against the end second", 59.6f, 250, 51.37f, 120.0f, false, {}, {},
     "fps 60\nframe 250 second 51.4/120.0\nsound 0.0"},
    {"before the first measurement, no end second", 0.0f, 0, 0.0f, 0.0f, false, {}, {},
     "fps 0\nframe 0 second 0.0/0.0\nsound 0.0"},
    {"the default camera", 24.4f, 7, 2.04f, 0.0f, true, {3, 3, 3}, {0, 0, 0},
     "fps 24\nframe 7 second 2.0/0.0\nsound 0.0\n\ncamera position\n"
     "loc x:   3.0 tgt x: 0.0\nloc y:   3.0 tgt y: 0.0\nloc z:   3.0 tgt z: 0.0\n"},
    {"locations padded to five, targets not", 100.0f, 12345, 600.96f, 999.0f, true,
     {-12.34f, 105.06f, 1234.44f}, {-250.5f, 0.04f, -0.04f},
     "fps 100\nframe 12345 second 601.0/999.0\nsound 0.0\n\ncamera position\n"
     "loc x: -12.3 tgt x: -250.5\nloc y: 105.1 tgt y: 0.0\nloc z: 1234.4 tgt z: -0.0\n"},
};

TEST(OverlayText, TimingBlock) {
    for (const TimingCase &c : TIMING_CASES) {
        SCOPED_TRACE(c.name);
        Camera cam = {};
        cam.location = c.location;
        cam.target = c.target;
        demoSystem.fps = c.fps;
        demoSystem.frameCount = c.frameCount;
        demoSystem.demoTime = c.demoTime;
        demoSystem.demoEnd = c.demoEnd;
        demoSystem.activeCamera = c.camera ? &cam : nullptr;
        char text[256];
        overlay_timingText(text, sizeof text);
        EXPECT_EQ(std::string(text), c.text);
    }
    demoSystem.activeCamera = nullptr;
}

// With a tempo the second line also tells the bar and the beat in it, both counted from 0 as the
// script's bar:N counts: a time written as bar:N reads bar N.0.
TEST(OverlayText, BarAndBeatBesideTheSecond) {
    struct Case {
        float bpm;
        int beatsPerBar;
        float time;
        const char *bar;
    } cases[] = {
        {120, 4, 0.0f, " bar 0.0"},   {120, 4, 0.49f, " bar 0.0"},  {120, 4, 0.5f, " bar 0.1"},
        {120, 4, 1.99f, " bar 0.3"},  {120, 4, 2.0f, " bar 1.0"},   {120, 4, 17.0f, " bar 8.2"},
        {120, 3, 17.0f, " bar 11.1"}, {90, 4, 16.0f / 3, " bar 2.0"}, {140, 7, 60.0f, " bar 20.0"},
        {0, 4, 17.0f, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.bpm) + " bpm, " + std::to_string(c.beatsPerBar) + " beats, second " + std::to_string(c.time));
        demoSystem.bpm = c.bpm;
        demoSystem.beatsPerBar = c.beatsPerBar;
        char bar[48];
        overlay_barText(bar, sizeof bar, c.time);
        EXPECT_STREQ(bar, c.bar);
    }
    // in the timing block, beside the second
    demoSystem.bpm = 120;
    demoSystem.beatsPerBar = 4;
    demoSystem.fps = 50;
    demoSystem.frameCount = 3;
    demoSystem.demoTime = 17.0f;
    demoSystem.demoEnd = 30.0f;
    demoSystem.activeCamera = nullptr;
    char text[256];
    overlay_timingText(text, sizeof text);
    EXPECT_STREQ(text, "fps 50\nframe 3 second 17.0/30.0 bar 8.2\nsound 0.0");
    demoSystem.bpm = 0;
}

// ---------------------------------------------------------------------------------------------
// The player's window
// ---------------------------------------------------------------------------------------------

// A 4:3 window is all picture, and the render target covers all of it, so a recorded frame
// would hold the overlay if it were drawn before the capture. A 64-pixel font picture gives
// 4 x 4 glyphs: 40 characters a line.
const int WIN_W = 160;
const int WIN_H = 120;
const int GLYPH = 4;

// Cell i: red = 16 * column + 8, green = 16 * row + 8, blue full.
void writeCodedFont(const std::string &path) {
    const int side = 16 * GLYPH;
    std::vector<unsigned char> pixels(side * side * 3);
    for (int yTop = 0; yTop < side; yTop++) {
        for (int x = 0; x < side; x++) {
            unsigned char *p = &pixels[((size_t)(side - 1 - yTop) * side + x) * 3];
            p[0] = (unsigned char)(16 * (x / GLYPH) + 8);
            p[1] = (unsigned char)(16 * (yTop / GLYPH) + 8);
            p[2] = 255;
        }
    }
    tga_save(path.c_str(), pixels.data(), side, side, 0);
}

// The text drawn at the top-left of a window picture (RGB, top row first): one line per glyph
// row, each ending at the first place without a glyph; '?' where a glyph does not decode.
std::string readText(const std::vector<unsigned char> &rgb) {
    std::vector<std::string> lines;
    for (int line = 0; line < WIN_H / GLYPH; line++) {
        std::string text;
        for (int col = 0; col < WIN_W / GLYPH; col++) {
            int x = GLYPH * col + GLYPH / 2, y = GLYPH * line + GLYPH / 2;
            const unsigned char *p = &rgb[((size_t)y * WIN_W + x) * 3];
            if (p[0] < 4 && p[1] < 4 && p[2] < 4) break;
            int cell = p[0] / 16 + 16 * (p[1] / 16);
            bool clean = p[0] % 16 >= 6 && p[0] % 16 <= 10 && p[1] % 16 >= 6 && p[1] % 16 <= 10 &&
                         p[2] > 250;
            text += clean && cell < (int)strlen(strDebugFont) ? strDebugFont[cell] : '?';
        }
        lines.push_back(text);
    }
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    std::string all;
    for (size_t i = 0; i < lines.size(); i++) all += (i ? "\n" : "") + lines[i];
    return all;
}

bool playerRunning(int pid) {
    siginfo_t info = {};
    return waitid(P_PID, pid, &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0;
}

struct Watched {
    RunResult result;
    std::vector<std::string> texts;     // text read from each window picture taken
};

// Runs the player and reads the overlay off its window, again and again, until it ends. The
// window sits in the screen's bottom-right corner, where other tests' windows do not cover it.
Watched watchPlayer(const std::string &dir, const std::string &name) {
    Watched w;
    std::string screen;
    test_shell("xdotool getdisplaygeometry", &screen);
    int screenW = 0, screenH = 0;
    sscanf(screen.c_str(), "%d %d", &screenW, &screenH);
    std::string place = "SDL_VIDEO_WINDOW_POS=" + std::to_string(screenW - WIN_W) + "," +
                        std::to_string(screenH - WIN_H);
    int pid = test_startPlayer(dir, {place});
    std::string window;
    while (window.empty() && playerRunning(pid)) {
        test_shell("xdotool search --name '^" + name + "$' 2>/dev/null", &window);
        usleep(20000);
    }
    window = window.substr(0, window.find('\n'));
    std::string shot = dir + "/window.png";
    while (!window.empty() && playerRunning(pid)) {
        // import waits for a mouse click when the window has gone: hence the timeout
        if (test_shell("timeout 10 import -window " + window + " '" + shot + "' 2>/dev/null") != 0)
            continue;
        int width, height;
        std::vector<unsigned char> rgb = test_decodePicture(shot, &width, &height);
        if (width == WIN_W && height == WIN_H && rgb.size() == (size_t)WIN_W * WIN_H * 3)
            w.texts.push_back(readText(rgb));
    }
    w.result = test_waitPlayer(pid, dir);
    return w;
}

std::string playerDir(const std::string &name, const std::string &flags,
                      const std::string &camera) {
    std::string dir = test_tempDir(false);
    test_minimalScript(dir,
                       "demo_name " + name + "\ngl_width 160\ngl_height 120\ngl_panoramic 0\n" +
                           "gl_rttWidth 160\ngl_rttHeight 120\ndemo_start 1\n" + flags,
                       "start 0\nend 0.5\n",
                       "[genCamera]\n" + camera + "param 60\nparam 0.1\nparam 100\n");
    writeCodedFont(dir + "/data/fonts/font.tga");
    // a black loading screen reads as no text at all
    test_writePicture(dir + "/data/back.bmp", 8, 8, 0, 0, 0);
    test_writePicture(dir + "/data/front.bmp", 8, 8, 0, 0, 0);
    return dir;
}

const std::string FPS = "fps \\d+";
const std::string TIMING = "fps \\d+\nframe (\\d+) second (\\d+\\.\\d)/0\\.0\nsound 0\\.0";
const std::string CAMERA = TIMING +
                           "\n\ncamera position\nloc x:   3\\.0 tgt x: 0\\.0\n"
                           "loc y:   3\\.0 tgt y: 0\\.0\nloc z:   3\\.0 tgt z: 0\\.0";

// Every text read matches one of the patterns, and each pattern was read at least once. Empty
// texts are pictures taken while loading, before the first frame.
void expectTexts(const std::vector<std::string> &texts, const std::vector<std::string> &patterns) {
    std::vector<int> seen(patterns.size());
    for (const std::string &text : texts) {
        if (text.empty()) continue;
        bool matched = false;
        for (size_t i = 0; i < patterns.size(); i++) {
            if (std::regex_match(text, std::regex(patterns[i]))) {
                seen[i]++;
                matched = true;
            }
        }
        EXPECT_TRUE(matched) << "unexpected overlay:\n" << text;
    }
    for (size_t i = 0; i < patterns.size(); i++)
        EXPECT_GT(seen[i], 0) << "never shown:\n" << patterns[i];
}

struct WindowCase {
    const char *name;           // also the window caption
    const char *flags;
    const char *camera;         // the genCamera section's window (demo from second 1)
    std::vector<std::string> patterns;
};

const WindowCase WINDOW_CASES[] = {
    {"overlayfps", "fps 1\n", "start 1\nend 2.5\n", {FPS}},
    {"overlaytiming", "timing 1\n", "start 2.5\nend 4\n", {TIMING, CAMERA}},
    {"overlayboth", "fps 1\ntiming 1\n", "start 1\nend 2.5\n", {FPS}},
};

TEST(OverlayPlayer, WindowShowsTheOverlayOfTheFlags) {
    setenv("DISPLAY", test_privateDisplay().c_str(), 1);   // no other window covers this one
    for (const WindowCase &c : WINDOW_CASES) {
        SCOPED_TRACE(c.name);
        std::string dir = playerDir(c.name, c.flags, c.camera);
        Watched w = watchPlayer(dir, c.name);
        EXPECT_EQ(w.result.status, 0) << w.result.err;
        EXPECT_EQ(w.result.err, "");
        expectTexts(w.texts, c.patterns);
    }
}

TEST(OverlayPlayer, RecordedFramesLeaveTheOverlayOut) {
    setenv("DISPLAY", test_privateDisplay().c_str(), 1);   // no other window covers this one
    // many frames: a recording shows the window only a few times a second
    std::string dir = playerDir("overlayrecord", "timing 1\nrecord 1\nrecord_fps 200\n",
                                "start 1\nend 20\n");
    test_shell("mkdir -p '" + dir + "/video'");
    Watched w = watchPlayer(dir, "overlayrecord");
    EXPECT_EQ(w.result.status, 0) << w.result.err;
    // the last frame comes after the camera section has ended: no camera block there
    std::vector<std::string> running;
    for (const std::string &text : w.texts)
        if (!std::regex_match(text, std::regex(TIMING))) running.push_back(text);
    expectTexts(running, {CAMERA});

    // the block shows the recorded clock: second 1 plus frame / 200
    std::regex timing(CAMERA);
    for (const std::string &text : w.texts) {
        std::smatch m;
        if (!std::regex_match(text, m, timing)) continue;
        double expected = 1.0 + std::stoi(m[1]) / 200.0;
        EXPECT_NEAR(std::stod(m[2]), expected, 0.051) << text;
    }

    // the camera draws nothing, so every recorded frame is black throughout
    EXPECT_TRUE(test_fileExists(dir + "/video/00000000.tga"));
    ASSERT_EQ(test_shell("convert '" + dir + "/video/*.tga' -evaluate-sequence max '" + dir +
                         "/brightest.png'"),
              0);
    int width, height;
    std::vector<unsigned char> brightest =
        test_decodePicture(dir + "/brightest.png", &width, &height);
    EXPECT_EQ(width, WIN_W);
    EXPECT_EQ(height, WIN_H);
    ASSERT_FALSE(brightest.empty());
    EXPECT_EQ((int)*std::max_element(brightest.begin(), brightest.end()), 0);
    test_shell("rm -rf '" + dir + "/video'");
}

}  // namespace
