// Overlays: the exact timing text, and the real player's window read back while it runs, with a
// font whose cells encode the character, so the drawn text can be read off the window; the
// text's size in windows with bars, the demo's font or the player's own, the GL state left.
#include <gtest/gtest.h>
#include <GL/gl.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include "gfx/font.h"
#include "gfx/tga.h"
#include "kernel/overlay.h"
#include "kernel/dkernel.h"
#include "kernel/sections.h"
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
    float demoTime, demoStart, demoEnd;
    std::vector<std::pair<float, float>> sections;      // start and end, in script order
    bool camera;
    Vector location, target;
    const char *text;
};

const TimingCase TIMING_CASES[] = {
    {"second against demo_end", 59.6f, 250, 51.37f, 0.0f, 60.0f, {{0, 82}}, false, {}, {},
     "fps 60\nframe 250 second 51.4/60.0\nsound off"},
    {"demo_end after the last section: the demo ends with it", 59.6f, 250, 51.37f, 0.0f, 120.0f, {{0, 82}}, false,
     {}, {}, "fps 60\nframe 250 second 51.4/82.0\nsound off"},
    {"before the first measurement, no section", 0.0f, 0, 0.0f, 0.0f, 0.0f, {}, false, {}, {},
     "fps 0\nframe 0 second 0.0/0.0\nsound off"},
    {"without demo_end: the last section's end, wherever it is in the script", 24.4f, 7, 2.04f,
     0.0f, 0.0f, {{0, 0.5f}, {1, 82.5f}, {2, 40}}, true, {3, 3, 3}, {0, 0, 0},
     "fps 24\nframe 7 second 2.0/82.5\nsound off\n\ncamera position\n"
     "loc x:   3.0 tgt x: 0.0\nloc y:   3.0 tgt y: 0.0\nloc z:   3.0 tgt z: 0.0\n"},
    {"sections that end before demo_start are not the demo's", 30.0f, 1, 20.0f, 20.0f, 0.0f,
     {{0, 10}, {0, 15}}, false, {}, {}, "fps 30\nframe 1 second 20.0/20.0\nsound off"},
    {"locations padded to five, targets not", 100.0f, 12345, 600.96f, 0.0f, 999.0f, {{0, 1000}}, true,
     {-12.34f, 105.06f, 1234.44f}, {-250.5f, 0.04f, -0.04f},
     "fps 100\nframe 12345 second 601.0/999.0\nsound off\n\ncamera position\n"
     "loc x: -12.3 tgt x: -250.5\nloc y: 105.1 tgt y: 0.0\nloc z: 1234.4 tgt z: -0.0\n"},
};

TEST(OverlayText, TimingBlock) {
    static Section sections[4];
    for (const TimingCase &c : TIMING_CASES) {
        SCOPED_TRACE(c.name);
        Camera cam = {};
        cam.location = c.location;
        cam.target = c.target;
        demoSystem.fps = c.fps;
        demoSystem.frameCount = c.frameCount;
        demoSystem.demoTime = c.demoTime;
        demoSystem.demoStart = c.demoStart;
        demoSystem.demoEnd = c.demoEnd;
        demoSystem.sectionList = nullptr;
        for (size_t i = c.sections.size(); i-- > 0;) {
            sections[i] = {};
            sections[i].startTime = c.sections[i].first;
            sections[i].endTime = c.sections[i].second;
            sections[i].next = demoSystem.sectionList;
            demoSystem.sectionList = &sections[i];
        }
        demoSystem.activeCamera = c.camera ? &cam : nullptr;
        char text[256];
        overlay_timingText(text, sizeof text);
        EXPECT_EQ(std::string(text), c.text);
    }
    demoSystem.activeCamera = nullptr;
    demoSystem.sectionList = nullptr;
    demoSystem.demoStart = 0.0f;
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
    static Section longer;      // a section past demo_end: the demo ends at demo_end
    longer.startTime = 0.0f;
    longer.endTime = 40.0f;
    Section *list = demoSystem.sectionList;
    demoSystem.sectionList = &longer;
    char text[256];
    overlay_timingText(text, sizeof text);
    demoSystem.sectionList = list;
    EXPECT_STREQ(text, "fps 50\nframe 3 second 17.0/30.0 bar 8.2\nsound off");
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
    std::vector<std::vector<unsigned char>> pictures;   // each window picture, RGB, top row first
};

// Runs the player and reads the overlay off its window, again and again, until it ends. The
// window sits in the screen's bottom-right corner, where other tests' windows do not cover it.
Watched watchPlayer(const std::string &dir, const std::string &name, int winW = WIN_W,
                    int winH = WIN_H) {
    Watched w;
    std::string screen;
    test_shell("xdotool getdisplaygeometry", &screen);
    int screenW = 0, screenH = 0;
    sscanf(screen.c_str(), "%d %d", &screenW, &screenH);
    std::string place = "SDL_VIDEO_WINDOW_POS=" + std::to_string(screenW - winW) + "," +
                        std::to_string(screenH - winH);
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
        if (width != winW || height != winH || rgb.size() != (size_t)winW * winH * 3) continue;
        if (winW == WIN_W && winH == WIN_H) w.texts.push_back(readText(rgb));
        w.pictures.push_back(rgb);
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
// the timing block of a demo ending at `end`, with the sound figure `sound` (patterns), without
// and with the camera
std::string timing(const std::string &end, const std::string &sound = "off") {
    return "fps \\d+\nframe (\\d+) second (\\d+\\.\\d)/" + end + "\nsound " + sound;
}
std::string camera(const std::string &end, const std::string &sound = "off") {
    return timing(end, sound) +
           "\n\ncamera position\nloc x:   3\\.0 tgt x: 0\\.0\n"
           "loc y:   3\\.0 tgt y: 0\\.0\nloc z:   3\\.0 tgt z: 0\\.0";
}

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
    {"overlaytiming", "timing 1\n", "start 2.5\nend 4\n", {timing("4\\.0"), camera("4\\.0")}},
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

// With music the sound figure is the music's second: the demo's second from demo_start, a
// little ahead by what the sound card holds; without music it reads "off".
TEST(OverlayPlayer, SoundFigureIsTheMusicsSecond) {
    setenv("DISPLAY", test_privateDisplay().c_str(), 1);
    std::string dir = playerDir("overlaymusic", "timing 1\nsnd_enable 1\nsnd_mp3file data/music.ogg\n",
                                "start 1\nend 4\n");
    std::string cmd = "sox -R -n -r 44100 -c 2 -b 16 '" + dir + "/m.wav' synth 10 sine 220 vol 0.4 && " +
                      "oggenc -Q -o '" + dir + "/data/music.ogg' '" + dir + "/m.wav'";
    ASSERT_EQ(test_shell(cmd), 0) << cmd;
    Watched w = watchPlayer(dir, "overlaymusic");
    EXPECT_EQ(w.result.status, 0) << w.result.err;
    const std::string figure = "(\\d+\\.\\d)";
    std::regex block(camera("4\\.0", figure));
    int seen = 0;
    for (const std::string &text : w.texts) {
        std::smatch m;
        if (!std::regex_match(text, m, block)) continue;
        double second = std::stod(m[2]), music = std::stod(m[3]);
        // the sound card's pace, which a loaded machine holds back a little
        EXPECT_GE(music, second - 1.0 - 0.75) << text;
        EXPECT_LE(music, second - 1.0 + 0.4) << text;
        seen++;
    }
    EXPECT_GT(seen, 0);
    expectTexts(w.texts, {camera("4\\.0", figure)});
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
        if (!std::regex_match(text, std::regex(timing("20\\.0")))) running.push_back(text);
    expectTexts(running, {camera("20\\.0")});

    // the block shows the recorded clock: second 1 plus frame / 200
    std::regex block(camera("20\\.0"));
    for (const std::string &text : w.texts) {
        std::smatch m;
        if (!std::regex_match(text, m, block)) continue;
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

// ---------------------------------------------------------------------------------------------
// Size, place and font of the text in the window
// ---------------------------------------------------------------------------------------------

// The lit pixels of a window picture (RGB, top row first) in its first `rows` rows, where the
// text is and the loading screen's bar is not: their bounding box, and whether every pixel
// inside it is lit.
struct LitBox {
    int left = -1, top = -1, width = 0, height = 0;
    bool solid = false;
};

LitBox litBox(const std::vector<unsigned char> &rgb, int winW, int rows) {
    LitBox b;
    int right = -1, bottom = -1;
    auto lit = [&](int x, int y) {
        const unsigned char *p = &rgb[((size_t)y * winW + x) * 3];
        return p[0] > 3 || p[1] > 3 || p[2] > 3;
    };
    for (int y = 0; y < rows; y++) {
        for (int x = 0; x < winW; x++) {
            if (!lit(x, y)) continue;
            if (b.left < 0 || x < b.left) b.left = x;
            if (b.top < 0) b.top = y;
            right = std::max(right, x);
            bottom = y;
        }
    }
    if (b.left < 0) return b;
    b.width = right - b.left + 1;
    b.height = bottom - b.top + 1;
    b.solid = true;
    for (int y = b.top; y <= bottom; y++)
        for (int x = b.left; x <= right; x++) b.solid = b.solid && lit(x, y);
    return b;
}

// A short demo at window size with the fps overlay over a black picture; the minimal script's
// font picture is white throughout, so each character is a 16-pixel square.
std::string fpsDir(const std::string &name, int winW, int winH, int panoramic) {
    std::string dir = test_tempDir(false);
    test_minimalScript(dir,
                       "demo_name " + name + "\ngl_width " + std::to_string(winW) + "\ngl_height " +
                           std::to_string(winH) + "\ngl_panoramic " + std::to_string(panoramic) +
                           "\ngl_rttWidth 128\ngl_rttHeight 64\nfps 1\n",
                       "start 0\nend 0.5\n",
                       "[genCamera]\nstart 0.5\nend 2\nparam 60\nparam 0.1\nparam 100\n");
    test_writePicture(dir + "/data/back.bmp", 8, 8, 0, 0, 0);
    test_writePicture(dir + "/data/front.bmp", 8, 8, 0, 0, 0);
    return dir;
}

// Bars around the picture leave the text its size: it starts at the picture's top-left corner
// and is 16 pixels tall, one pixel a texel, as in a window that is all picture.
TEST(OverlayPlayer, TextKeepsItsSizeWhateverTheBars) {
    setenv("DISPLAY", test_privateDisplay().c_str(), 1);
    struct Case {
        const char *name;
        int winW, winH, panoramic;
        int pictureX, pictureTop;   // the picture's top-left corner in the window
    } cases[] = {
        {"barsnone", 160, 120, 0, 0, 0},
        {"barsaboveandbelow", 160, 120, 1, 0, 15},
        {"barsbeside", 240, 120, 0, 40, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Watched w = watchPlayer(fpsDir(c.name, c.winW, c.winH, c.panoramic), c.name, c.winW, c.winH);
        EXPECT_EQ(w.result.status, 0) << w.result.err;
        int shown = 0;
        for (const std::vector<unsigned char> &rgb : w.pictures) {
            LitBox b = litBox(rgb, c.winW, c.pictureTop + 40);
            if (b.left < 0) continue;       // loading
            shown++;
            EXPECT_EQ(b.left, c.pictureX);
            EXPECT_EQ(b.top, c.pictureTop);
            EXPECT_EQ(b.height, 16);
            EXPECT_EQ(b.width % 16, 0) << b.width;
            EXPECT_GE(b.width, 16 * 5) << "fps and a figure";
            EXPECT_TRUE(b.solid);
        }
        EXPECT_GT(shown, 0);
    }
}

// The demo's own font picture where it has one; else the player's, the glyphs the production's
// generator draws, shown one pixel a texel.
TEST(OverlayPlayer, TextInTheDemosFontElseThePlayersOwn) {
    setenv("DISPLAY", test_privateDisplay().c_str(), 1);
    int fontW, fontH;
    std::vector<unsigned char> font = test_decodePicture(
        test_generatedDemo("font") + "/data/fonts/font.tga", &fontW, &fontH);
    ASSERT_EQ(fontW, 256);

    std::string red = fpsDir("fontred", WIN_W, WIN_H, 0);
    test_writePicture(red + "/data/fonts/font.tga", 256, 256, 255, 0, 0);
    Watched w = watchPlayer(red, "fontred");
    EXPECT_EQ(w.result.status, 0) << w.result.err;
    int shown = 0;
    for (const std::vector<unsigned char> &rgb : w.pictures) {
        LitBox b = litBox(rgb, WIN_W, 40);
        if (b.left < 0) continue;
        shown++;
        EXPECT_EQ(b.height, 16);
        EXPECT_TRUE(b.solid);
        const unsigned char *p = &rgb[((size_t)b.top * WIN_W + b.left) * 3];
        EXPECT_TRUE(p[0] == 255 && p[1] == 0 && p[2] == 0)
            << "(" << (int)p[0] << ", " << (int)p[1] << ", " << (int)p[2] << ")";
    }
    EXPECT_GT(shown, 0);

    std::string none = fpsDir("fontnone", WIN_W, WIN_H, 0);
    ASSERT_EQ(test_shell("rm -r '" + none + "/data/fonts'"), 0);
    w = watchPlayer(none, "fontnone");
    EXPECT_EQ(w.result.status, 0) << w.result.err;
    EXPECT_EQ(w.result.err, "");
    shown = 0;
    for (const std::vector<unsigned char> &rgb : w.pictures) {
        if (litBox(rgb, WIN_W, 40).left < 0) continue;
        shown++;
        // "fps " from the font picture's cells, in the window's first 16 rows
        int differing = 0, lit = 0;
        const char *text = "fps ";
        for (int i = 0; i < 4; i++) {
            int cell = (int)(strchr(strDebugFont, text[i]) - strDebugFont);
            for (int y = 0; y < 16; y++) {
                for (int x = 0; x < 16; x++) {
                    int drawn = rgb[((size_t)y * WIN_W + 16 * i + x) * 3];
                    int glyph = font[((size_t)(16 * (cell / 16) + y) * 256 + 16 * (cell % 16) + x) * 3];
                    differing += abs(drawn - glyph) > 9;
                    lit += drawn > 100;
                }
            }
        }
        EXPECT_EQ(differing, 0);
        EXPECT_GT(lit, 60) << "the glyphs of f, p and s";
    }
    EXPECT_GT(shown, 0);
}

// ---------------------------------------------------------------------------------------------
// GL state
// ---------------------------------------------------------------------------------------------

// Drawn after the frame, before the next one's sections: whatever the overlay changes it puts
// back, the matrix mode included, or the next frame's first section is blamed for it.
TEST(OverlayGl, OverlaysLeaveTheStateAsTheyFoundIt) {
    test_openWindow(320, 240, 256, 128);
    test_tempDir();
    text_load_font(&debugFont, strDebugFont, 16, 16, "data/fonts/font.tga");
    for (int overlay = 0; overlay < 2; overlay++) {
        SCOPED_TRACE(overlay ? "timing" : "fps");
        glViewport(0, 0, 320, 240);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glViewport(10, 20, 300, 200);
        GLfloat projection[16], modelview[16], after[16];
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(0, 1, 0, 1, -1, 1);
        glGetFloatv(GL_PROJECTION_MATRIX, projection);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glTranslatef(0.25f, 0.5f, 0);
        glGetFloatv(GL_MODELVIEW_MATRIX, modelview);
        if (overlay) drawTiming();
        else drawFps();

        GLint mode, view[4];
        glGetIntegerv(GL_MATRIX_MODE, &mode);
        EXPECT_EQ(mode, GL_MODELVIEW);
        glGetFloatv(GL_MODELVIEW_MATRIX, after);
        for (int i = 0; i < 16; i++) EXPECT_FLOAT_EQ(after[i], modelview[i]) << "modelview " << i;
        glGetFloatv(GL_PROJECTION_MATRIX, after);
        for (int i = 0; i < 16; i++) EXPECT_FLOAT_EQ(after[i], projection[i]) << "projection " << i;
        glGetIntegerv(GL_VIEWPORT, view);
        EXPECT_TRUE(view[0] == 10 && view[1] == 20 && view[2] == 300 && view[3] == 200);
        EXPECT_FALSE(glIsEnabled(GL_BLEND));
        EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
        EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
        // and the text is there, in the viewport's top-left corner
        int lit = 0;
        for (int y = 0; y < 16; y++)
            for (int x = 0; x < 48; x++) lit += !(test_readPixel(10 + x, 20 + 199 - y) == Pixel{0, 0, 0});
        EXPECT_GT(lit, 40) << "the glyphs of f, p and s";
    }
}

}  // namespace
