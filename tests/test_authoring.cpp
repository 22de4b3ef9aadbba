// Moving through a demo while making it, in the real player driven by xdotool: P holds the
// picture, the clock and the music, Page Down / Page Up / Home jump, and none of it acts outside
// debug mode or on a recording.
#include <math.h>
#include <string.h>
#include <sys/wait.h>

#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "kernel/dkernel.h"
#include "kernel/sections.h"
#include "testutil.h"

using Clock = std::chrono::steady_clock;

static double since(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

static void sleepSeconds(double seconds) {
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

// Full-frame faders, one a 5-second segment: green tells the segment (40 a step) and red climbs
// from 0 to 255 across it, so one pixel tells the demo second to a fiftieth. Each segment lies
// above the one before, so at a shared second the later one shows.
static std::string timeFaders(int segments) {
    std::string text;
    for (int k = 0; k < segments; k++) {
        char section[256];
        float g = 40.0f * k / 255.0f;
        snprintf(section, sizeof section,
                 "[efxFader]\nstart %d\nend %d\nlayer %d\nparam 0\nparam %g\nparam 0\nparam 1\n"
                 "param 1\nparam %g\nparam 0\nparam 1\n",
                 5 * k, 5 * k + 5, k + 1, g, g);
        text += section;
    }
    return text;
}

// 320 x 240 window, 16:9 picture on lines 30 to 209; the overlays sit at its top left.
static const int SHOT_W = 320, SHOT_H = 240, PROBE_X = 300, PROBE_Y = 180;

static double secondShown(const std::vector<unsigned char> &shot) {
    if (shot.size() != (size_t)SHOT_W * SHOT_H * 3) return -1.0;
    const unsigned char *px = &shot[((size_t)PROBE_Y * SHOT_W + PROBE_X) * 3];
    return 5.0 * lround(px[1] / 40.0) + px[0] * 5.0 / 255.0;
}

static double secondShown(const std::string &path) {
    int w, h;
    return secondShown(test_decodePicture(path, &w, &h));
}

// One screenshot after some keys: when the keys went out and when the file was there. The
// picture in it was shown between the two.
struct Shot {
    std::string path;
    Clock::time_point typed, written;
};

static Shot shoot(const std::string &dir, int &count, const std::string &keys) {
    char name[32];
    snprintf(name, sizeof name, "/screen%02d.tga", count++);
    Shot shot{dir + name, Clock::now(), {}};
    test_typeKeys(keys.empty() ? "s" : keys + " s");
    if (!test_waitUntil([&] { return test_fileExists(shot.path); })) shot.path = "";
    shot.written = Clock::now();
    return shot;
}

// The player's font as random pixels: every character draws differently, so a changed figure in
// the timing overlay changes the picture.
static void noiseFont(const std::string &dir) {
    std::string cmd = "convert -size 256x256 xc: +noise Random -type TrueColor '" + dir + "/data/fonts/font.tga'";
    ASSERT_EQ(test_shell(cmd), 0) << cmd;
}

// Escape, and the player ends normally.
static RunResult quitPlayer(int pid, const std::string &dir) {
    test_typeKeys("Escape");
    RunResult run = test_waitPlayer(pid, dir, 30);
    EXPECT_EQ(run.status, 0) << run.err;
    return run;
}

TEST(Authoring, PauseHoldsThePictureAndTheClock) {
    setenv("DISPLAY", test_privateDisplay().c_str(), 1);
    std::string dir = test_tempDir();
    test_minimalScript(dir, "demo_name pausing\ndebug 1\ntiming 1\n", "start 0\nend 0.01\n", timeFaders(6));
    noiseFont(dir);
    int pid = test_startPlayer(dir);
    ASSERT_NE(test_focusWindow("pausing"), "");
    sleepSeconds(0.5);

    int n = 0;
    Shot held = shoot(dir, n, "p");
    sleepSeconds(1.5);
    Shot later = shoot(dir, n, "");
    Clock::time_point resumed = Clock::now();
    test_typeKeys("p");
    sleepSeconds(1.0);
    Shot running = shoot(dir, n, "");
    quitPlayer(pid, dir);
    ASSERT_NE(held.path, "");
    ASSERT_NE(later.path, "");
    ASSERT_NE(running.path, "");

    int w, h;
    std::vector<unsigned char> first = test_decodePicture(held.path, &w, &h);
    std::vector<unsigned char> second = test_decodePicture(later.path, &w, &h);
    ASSERT_EQ(first.size(), (size_t)SHOT_W * SHOT_H * 3);
    ASSERT_EQ(second.size(), first.size());
    // the overlay is in the picture: its lines are not the fader's colour
    const unsigned char *fader = &first[((size_t)PROBE_Y * SHOT_W + PROBE_X) * 3];
    int overlayPixels = 0;
    for (int y = 30; y < 66; y++)
        for (int x = 0; x < 160; x++)
            overlayPixels += memcmp(&first[((size_t)y * SHOT_W + x) * 3], fader, 3) != 0;
    EXPECT_GT(overlayPixels, 100) << "no timing overlay to compare";
    // the picture itself, then the overlay over it: a held frame is the same frame
    int differing = 0, firstX = -1, firstY = -1;
    bool pictureHeld = true;
    for (int y = 0; y < SHOT_H; y++)
        for (int x = 0; x < SHOT_W; x++) {
            size_t at = ((size_t)y * SHOT_W + x) * 3;
            if (memcmp(&first[at], &second[at], 3) == 0) continue;
            if (!differing++) firstX = x, firstY = y;
            if (y < 30 || y >= 66) pictureHeld = false;   // outside the overlay's three lines
        }
    EXPECT_TRUE(pictureHeld) << "the held picture changed";
    EXPECT_EQ(differing, 0) << "two held pictures differ, first at column " << firstX << " of line " << firstY;
    EXPECT_TRUE(test_readFile(held.path) == test_readFile(later.path));

    // the clock runs on from the held second: the 1.5 s held are not counted
    double on = secondShown(running.path) - secondShown(held.path);
    EXPECT_GT(on, 0.8);
    EXPECT_LT(on, since(resumed, running.written) + 0.1);
    EXPECT_FALSE(test_readFile(held.path) == test_readFile(running.path));
}

// A post effect that feeds the previous frame back (a swirl over a gradient) would go on turning
// if a paused frame were drawn again: the held picture stays put until the demo runs on.
TEST(Authoring, PauseHoldsAPictureThatFeedsOnTheLastFrame) {
    std::string dir = test_tempDir();
    ASSERT_EQ(test_shell("mkdir -p '" + dir + "/data' && convert -size 64x64 gradient:red-blue -rotate 30 "
                         "-extent 64x64 -type TrueColor 'BMP3:" + dir + "/data/grad.bmp'"), 0);
    fixture_prepareIn(dir, "debug 1\n",
                      "[loading]\nstart 0\nend 10\nparam 1\nparam 0.5\nparam 0\nparam 1\n"
                      "string data/grad.bmp\nstring data/grad.bmp\n"
                      "[efxRenderMesh]\nstart 0\nend 10\nlayer 5\nparam 3\nparam 0.9\nparam 0.9\nparam 0\n");
    for (int f = 0; f < 10; f++) fixture_frameAt(1.0f + f * 0.02f, 0.02f);
    demoSystem.paused = 1;
    std::vector<unsigned char> held = fixture_frameAt(1.2f, 0.0f);
    std::vector<unsigned char> again = fixture_frameAt(1.2f, 0.0f);
    EXPECT_EQ(test_differingPixels(held, again, 0), 0) << "the held picture moved";
    demoSystem.redraw = 1;      // a jump or a reload draws the frame anew
    std::vector<unsigned char> redrawn = fixture_frameAt(1.2f, 0.0f);
    demoSystem.paused = 0;
    std::vector<unsigned char> running = fixture_frameAt(1.2f, 0.0f);
    EXPECT_GT(test_differingPixels(held, redrawn, 0), 0) << "a redraw while paused draws nothing";
    EXPECT_GT(test_differingPixels(redrawn, running, 0), 0) << "the swirl does not move at all";
}

// After any jump the queues hold exactly what the new second says: every section of the window
// once, running when its window holds the second (with the run time of that second), waiting
// when it starts later, gone when it has ended. A queue that lost its links hangs or repeats here.
// A jump past the end lands just before it, on the last picture.
TEST(Authoring, JumpsLeaveTheQueuesAsTheNewSecondSays) {
    std::string dir = test_tempDir();
    std::string faders;
    const float windows[][2] = {{0, 3}, {1, 9}, {2, 4}, {4, 6}, {5, 12}, {11, 14}, {14, 20}};
    for (const auto &w : windows) {
        char section[160];
        snprintf(section, sizeof section, "[efxFader]\nstart %g\nend %g\nparam 0\nparam 0.1\nparam 0\n"
                 "param 0.5\nparam 0\nparam 0.1\nparam 0\nparam 0.5\n", w[0], w[1]);
        faders += section;
    }
    fixture_prepareIn(dir, "debug 1\ndemo_start 1\n",
                      fixture_loadingSection("start 0\nend 0.5\n") + faders);
    fixture_frameAt(1.0f, 0.0f);
    struct Jump {
        float to, expected;
    };
    const Jump jumps[] = {{6, 6}, {13, 13}, {3.5f, 3.5f}, {0, 1}, {19, 19}, {50, 20}, {5, 5}, {5, 5}, {2, 2}};
    for (const Jump &j : jumps) {
        SCOPED_TRACE("jump to " + std::to_string(j.to));
        dkernel_seek(j.to);
        ASSERT_FLOAT_EQ(demoSystem.demoTime, j.expected);
        EXPECT_EQ(demoSystem.frameTime, 0.0f);
        const float t = demoSystem.demoTime;
        for (Section *s = demoSystem.sectionList; s; s = s->next) {
            if (!section_inWindow(s)) continue;
            int running = 0, waiting = 0;
            for (Section *a = demoSystem.activeQueue; a && running < 100; a = a->layerNext) running += a == s;
            for (Section *w = demoSystem.waitingQueue; w && waiting < 100; w = w->queueNext) waiting += w == s;
            std::string what = "section " + std::to_string(s->startTime) + "-" + std::to_string(s->endTime);
            EXPECT_EQ(running + waiting, s->startTime <= t && s->endTime > t ? 1 : (s->startTime > t ? 1 : 0))
                << what;
            EXPECT_EQ(running, s->startTime <= t && s->endTime > t ? 1 : 0) << what;
            if (running) {
                EXPECT_FLOAT_EQ(s->runTime, t - s->startTime) << what;
            }
        }
        fixture_frameAt(t, 0.0f);
    }
}

TEST(Authoring, JumpsShowTheSectionOfTheNewSecond) {
    setenv("DISPLAY", test_privateDisplay().c_str(), 1);
    // six segments up to second 30, played from second 1
    std::string dir = test_tempDir();
    test_minimalScript(dir, "demo_name jumping\ndebug 1\ndemo_start 1\n", "start 0\nend 0.01\n", timeFaders(6));
    int pid = test_startPlayer(dir);
    ASSERT_NE(test_focusWindow("jumping"), "");
    sleepSeconds(0.3);

    const double HELD = -1;     // the second the pause held
    struct Step {
        const char *keys, *what;
        double base, offset;    // the second expected: base (HELD or 0) + offset
        double wait;            // seconds between the keys and the screenshot: the clock runs
    } steps[] = {
        {"p", "paused", HELD, 0, 0},
        {"Page_Down", "5 s on", HELD, 5, 0},
        {"Page_Down", "10 s on", HELD, 10, 0},
        {"Page_Up", "5 s back", HELD, 5, 0},
        {"Home", "home: the start second", 0, 1, 0},
        {"Page_Up", "not before the start", 0, 1, 0},
        {"Page_Down Page_Down Page_Down Page_Down Page_Down Page_Down Page_Down", "not past the end", 0, 30, 0},
        {"Page_Up", "back from the end", 0, 25, 0},
        {"p", "running on from there", 0, 25, 1.0},
        {"Home", "home while running", 0, 1, 0},
    };
    std::vector<Shot> shots;
    int n = 0;
    for (const Step &step : steps) {
        if (step.wait > 0) {
            test_typeKeys(step.keys);
            sleepSeconds(step.wait);
            shots.push_back(shoot(dir, n, ""));
        } else {
            shots.push_back(shoot(dir, n, step.keys));
        }
        shots.back().typed -= std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(step.wait));
        if (shots.back().path.empty()) break;
    }
    quitPlayer(pid, dir);
    ASSERT_EQ(shots.size(), sizeof steps / sizeof steps[0]);

    double held = secondShown(shots[0].path);
    EXPECT_GE(held, 1.0);
    EXPECT_LT(held, 10.0);
    bool running = false;
    for (size_t i = 0; i < shots.size(); i++) {
        const Step &step = steps[i];
        ASSERT_NE(shots[i].path, "") << step.what;
        double expected = (step.base == HELD ? held : step.base) + step.offset;
        double shown = secondShown(shots[i].path);
        if (i > 0 && std::string(step.keys) == "p") running = true;
        if (!running) {
            EXPECT_NEAR(shown, expected, 0.03) << step.what;
        } else {
            // at most the wall time from the keys to the file past the second jumped to
            EXPECT_GE(shown, expected + step.wait * 0.8) << step.what;
            EXPECT_LE(shown, expected + since(shots[i].typed, shots[i].written) + 0.1) << step.what;
        }
    }
}

// With a tempo Page Down and Page Up jump a bar: 100 bpm in 3/4 is a bar of 1.8 s.
TEST(Authoring, JumpsOfABarWithATempo) {
    setenv("DISPLAY", test_privateDisplay().c_str(), 1);
    std::string dir = test_tempDir();
    test_minimalScript(dir, "demo_name bars\ndebug 1\nbpm 100\nbeats_per_bar 3\ndemo_start bar:1\n",
                       "start 0\nend 0.01\n", timeFaders(6));
    int pid = test_startPlayer(dir);
    ASSERT_NE(test_focusWindow("bars"), "");
    sleepSeconds(0.3);
    // seconds from the first jump's: the held picture is the frame before the held second, a
    // frame's time earlier, and frames are slow on a loaded machine
    struct Step {
        const char *keys;
        double bars;
    } steps[] = {{"p", 0}, {"Page_Down", 0}, {"Page_Down", 1}, {"Page_Up", 0}, {"Page_Down Page_Down", 2}};
    std::vector<Shot> shots;
    int n = 0;
    for (const Step &step : steps) {
        shots.push_back(shoot(dir, n, step.keys));
        if (shots.back().path.empty()) break;
    }
    Shot home = shoot(dir, n, "Home Page_Down");
    quitPlayer(pid, dir);
    ASSERT_EQ(shots.size(), sizeof steps / sizeof steps[0]);
    ASSERT_NE(home.path, "");
    double first = secondShown(shots[1].path);
    double on = first - secondShown(shots[0].path);
    EXPECT_GT(on, 1.8 - 0.03) << "a bar, not 5 s";
    EXPECT_LT(on, 1.8 + 0.5) << "a bar, not 5 s";
    for (size_t i = 2; i < shots.size(); i++)
        EXPECT_NEAR(secondShown(shots[i].path), first + 1.8 * steps[i].bars, 0.03) << steps[i].keys;
    // Home goes to the start, bar 1; a bar on from there is bar 2
    EXPECT_NEAR(secondShown(home.path), 3.6, 0.03);
}

TEST(Authoring, KeysDoNothingOutsideDebugMode) {
    setenv("DISPLAY", test_privateDisplay().c_str(), 1);
    std::string dir = test_tempDir();
    test_minimalScript(dir, "demo_name plain\ndebug 0\n", "start 0\nend 0.01\n", timeFaders(6));
    int pid = test_startPlayer(dir);
    ASSERT_NE(test_focusWindow("plain"), "");
    sleepSeconds(0.3);
    int n = 0;
    Shot before = shoot(dir, n, "");
    Shot after = shoot(dir, n, "p Page_Down");
    sleepSeconds(1.0);
    Shot later = shoot(dir, n, "Page_Up Home");
    quitPlayer(pid, dir);
    ASSERT_NE(before.path, "");
    ASSERT_NE(after.path, "");
    ASSERT_NE(later.path, "");

    // the clock keeps to the wall clock: no jump ahead, no hold, no jump back
    double t0 = secondShown(before.path), t1 = secondShown(after.path), t2 = secondShown(later.path);
    EXPECT_GE(t1, t0);
    EXPECT_LE(t1 - t0, since(before.typed, after.written) + 0.1) << "Page Down jumped";
    EXPECT_GE(t2 - t1, 0.9) << "P held the clock or a key jumped back";
    EXPECT_LE(t2 - t1, since(after.typed, later.written) + 0.1);
}

TEST(Authoring, RecordingIgnoresTheKeys) {
    setenv("DISPLAY", test_privateDisplay().c_str(), 1);
    // many frames: a recording shows its window only a few times a second, and the keys need time
    std::string globals = "debug 1\nrecord 1\nrecord_fps 250\ncompress_tga 1\n";
    std::string plain = test_tempDir();
    test_minimalScript(plain, "demo_name quiet\n" + globals, "start 0\nend 0.01\n", timeFaders(4));
    RunResult reference = test_runPlayer(plain);
    ASSERT_EQ(reference.status, 0) << reference.err;

    std::string dir = test_tempDir();
    test_minimalScript(dir, "demo_name keyed\n" + globals, "start 0\nend 0.01\n", timeFaders(4));
    int pid = test_startPlayer(dir);
    ASSERT_NE(test_focusWindow("keyed"), "");
    // the keys over and over until the recording ends; S leaves a file when a round got there
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) test_typeKeys("p Page_Down Home Page_Up p Page_Down s");
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << test_readFile(dir + "/.stderr");
    EXPECT_TRUE(test_fileExists(dir + "/screen00.tga")) << "the recording ended before a key came";

    std::string names, keyedNames;
    test_shell("cd '" + plain + "/video' && ls", &names);
    test_shell("cd '" + dir + "/video' && ls", &keyedNames);
    EXPECT_EQ(keyedNames, names);
    EXPECT_TRUE(test_fileExists(plain + "/video/00000500.tga"));
    int differing = 0;
    std::string firstDiffering;
    for (size_t at = 0, end; (end = names.find('\n', at)) != std::string::npos; at = end + 1) {
        std::string name = names.substr(at, end - at);
        if (test_readFile(plain + "/video/" + name) != test_readFile(dir + "/video/" + name)) {
            if (!differing++) firstDiffering = name;
        }
    }
    EXPECT_EQ(differing, 0) << "first: " << firstDiffering;
}

// A rising tone, 200 Hz at the start and 100 Hz higher each second, as mono 44.1 kHz Ogg Vorbis:
// a stretch of it tells which second of the file it is.
static const double TONE_BASE = 200.0, TONE_RISE = 100.0;
static const int RATE = 44100;

static void makeRisingTone(const std::string &dir, double seconds) {
    std::string pcm;
    double phase = 0.0;
    for (long i = 0; i < (long)(seconds * RATE); i++) {
        double t = (double)i / RATE;
        phase += 2.0 * M_PI * (TONE_BASE + TONE_RISE * t) / RATE;
        int v = (int)lround(0.5 * 32767.0 * sin(phase));
        pcm += test_le((unsigned)v & 0xffff, 2);
    }
    std::string wav = "RIFF" + test_le((unsigned)pcm.size() + 36, 4) + "WAVEfmt " + test_le(16, 4) +
                      test_le(1, 2) + test_le(1, 2) + test_le(RATE, 4) + test_le(RATE * 2, 4) + test_le(2, 2) +
                      test_le(16, 2) + "data" + test_le((unsigned)pcm.size(), 4) + pcm;
    test_writeFile(dir + "/tone.wav", wav);
    std::string cmd = "oggenc -Q -o '" + dir + "/data/music.ogg' '" + dir + "/tone.wav'";
    ASSERT_EQ(test_shell(cmd), 0) << cmd;
}

// The second of the tone a block of samples starts at, from the spacing of its zero crossings
// (found to a fraction of a sample); NAN for silence.
static double toneSecond(const short *samples, int count) {
    double first = -1, last = -1;
    int crossings = 0;
    for (int i = 1; i < count; i++) {
        if ((samples[i - 1] < 0) == (samples[i] < 0)) continue;
        double at = i - 1 + (double)samples[i - 1] / (samples[i - 1] - samples[i]);
        if (crossings++ == 0) first = at;
        last = at;
    }
    if (crossings < 3) return NAN;
    double frequency = (crossings - 1) / 2.0 / ((last - first) / RATE);
    // the rise makes that the frequency halfway between the two crossings
    return (frequency - TONE_BASE) / TONE_RISE - (first + last) / 2 / RATE;
}

TEST(Authoring, MusicFollowsPauseAndJumps) {
    setenv("DISPLAY", test_privateDisplay().c_str(), 1);
    std::string dir = test_tempDir();
    makeRisingTone(dir, 20.0);
    test_minimalScript(dir, "demo_name tune\ndebug 1\nsnd_enable 1\nsnd_mp3file data/music.ogg\n",
                       "start 0\nend 0.01\n", timeFaders(4));
    // the disk driver writes a 4096-sample buffer each 93 ms or so: about as fast as it plays
    std::string capture = dir + "/out.raw";
    int pid = test_startPlayer(dir, {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + capture,
                                     "SDL_DISKAUDIODELAY=90"});
    ASSERT_NE(test_focusWindow("tune"), "");
    EXPECT_TRUE(test_waitUntil([&] {
        std::string out = test_readFile(capture);
        return out.find_first_not_of('\0') != std::string::npos;
    })) << "no music";
    sleepSeconds(1.5);
    test_typeKeys("Page_Down");
    sleepSeconds(1.5);
    test_typeKeys("p");
    sleepSeconds(1.2);
    test_typeKeys("p");
    sleepSeconds(1.2);
    test_typeKeys("Home");
    sleepSeconds(1.2);
    quitPlayer(pid, dir);

    // one callback fills one buffer: a seek falls between two buffers
    const int BLOCK = 4096;
    std::string out = test_readFile(capture);
    ASSERT_EQ(out.size() % (BLOCK * 2), 0u);
    struct Heard {
        size_t block;
        double second;
    };
    std::vector<Heard> heard;
    for (size_t b = 0; (b + 1) * BLOCK * 2 <= out.size(); b++) {
        double second = toneSecond((const short *)(out.data() + b * BLOCK * 2), BLOCK);
        if (!std::isnan(second)) heard.push_back({b, second});
    }
    ASSERT_GT(heard.size(), 20u);
    EXPECT_LT(heard[0].second, 0.1) << "the music starts at its first second";

    // where the music does not simply run on: the jumps and the pause
    const double blockSeconds = (double)BLOCK / RATE;
    struct Break {
        size_t silentBlocks;
        double from, to;
    };
    std::vector<Break> breaks;
    for (size_t i = 1; i < heard.size(); i++) {
        double step = heard[i].second - heard[i - 1].second;
        size_t silent = heard[i].block - heard[i - 1].block - 1;
        if (silent > 0 || fabs(step - blockSeconds) > 0.05)
            breaks.push_back({silent, heard[i - 1].second, heard[i].second});
    }
    std::string found;
    for (const Break &b : breaks)
        found += std::to_string(b.silentBlocks) + " silent, " + std::to_string(b.from) + " s to " +
                 std::to_string(b.to) + " s\n";
    ASSERT_EQ(breaks.size(), 3u) << found;
    // Page Down: 5 s on (the demo clock and the disk driver's pace differ a little)
    EXPECT_EQ(breaks[0].silentBlocks, 0u) << found;
    EXPECT_NEAR(breaks[0].to - breaks[0].from, 5.0, 1.0) << found;
    // P twice: silence, then on from where it stopped
    EXPECT_GE(breaks[1].silentBlocks, 6u) << found;
    EXPECT_NEAR(breaks[1].to - breaks[1].from, blockSeconds, 0.05) << found;
    // Home: the first second again
    EXPECT_EQ(breaks[2].silentBlocks, 0u) << found;
    EXPECT_GT(breaks[2].from, 7.0) << found;
    EXPECT_LT(breaks[2].to, 0.1) << found;
}

// With the demo held, the free camera still flies: Space prints where it is before and after
// Up is held for a while, and the demo second stays where it was.
TEST(Authoring, FreeCameraFliesWhilePaused) {
    setenv("DISPLAY", test_privateDisplay().c_str(), 1);
    std::string dir = test_tempDir();
    test_minimalScript(dir, "demo_name flying\ndebug 1\n", "start 0\nend 0.01\n",
                       "[genCamera]\nstart 0\nend 30\nparam 60\nparam 0.1\nparam 100\n" + timeFaders(6));
    int pid = test_startPlayer(dir);
    ASSERT_NE(test_focusWindow("flying"), "");
    sleepSeconds(0.3);
    // Space is held for a while: a press shorter than a frame under load would be missed
    const char *printKey = "xdotool keydown space && sleep 0.3 && xdotool keyup space";
    int n = 0;
    test_typeKeys("p");
    test_shell(printKey);
    Shot before = shoot(dir, n, "");
    test_shell("xdotool keydown Up && sleep 1 && xdotool keyup Up");
    sleepSeconds(0.3);
    test_shell(printKey);
    Shot after = shoot(dir, n, "");
    RunResult run = quitPlayer(pid, dir);
    ASSERT_NE(before.path, "");
    ASSERT_NE(after.path, "");

    EXPECT_NEAR(secondShown(after.path), secondShown(before.path), 0.01) << "the demo moved on";
    float a[9], b[9];
    size_t second = run.out.find('\n') + 1;
    ASSERT_EQ(sscanf(run.out.c_str(), "{%f, %f, %f, %f, %f, %f, %f, %f, %f},", &a[0], &a[1], &a[2], &a[3],
                     &a[4], &a[5], &a[6], &a[7], &a[8]), 9) << run.out;
    ASSERT_EQ(sscanf(run.out.c_str() + second, "{%f, %f, %f, %f, %f, %f, %f, %f, %f},", &b[0], &b[1], &b[2],
                     &b[3], &b[4], &b[5], &b[6], &b[7], &b[8]), 9) << run.out;
    double moved = sqrt((b[0] - a[0]) * (b[0] - a[0]) + (b[1] - a[1]) * (b[1] - a[1]) +
                        (b[2] - a[2]) * (b[2] - a[2]));
    EXPECT_GT(moved, 0.5) << run.out;
}
