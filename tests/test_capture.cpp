// Frame capture: recorded frames and screenshots as written TGA files, in this process and from
// the real player (record mode end to end, the S key pressed on its window).
#include <GL/gl.h>
#include <dirent.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "gfx/gldriver.h"
#include "kernel/dkernel.h"
#include "testutil.h"

using ::testing::ElementsAreArray;

namespace {

// ---------------------------------------------------------------------------------------------
// Helpers
// ---------------------------------------------------------------------------------------------

typedef std::vector<unsigned char> Bytes;

struct Rgb {
    int r, g, b;
};

std::vector<std::string> listDir(const std::string &dir) {
    std::vector<std::string> names;
    if (DIR *d = opendir(dir.c_str())) {
        while (dirent *e = readdir(d))
            if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The 18 header bytes of a 24-bit picture, lower-left origin, nothing optional.
void expectHeader(const std::string &file, int width, int height, bool compressed) {
    std::string bytes = test_readFile(file);
    ASSERT_GE(bytes.size(), 18u) << file;
    const unsigned char want[18] = {0, 0, (unsigned char)(compressed ? 10 : 2), 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                    (unsigned char)(width & 255), (unsigned char)(width >> 8),
                                    (unsigned char)(height & 255), (unsigned char)(height >> 8), 24, 0};
    EXPECT_THAT(Bytes(bytes.begin(), bytes.begin() + 18), ElementsAreArray(want)) << file;
    if (!compressed) EXPECT_EQ(bytes.size(), 18u + (size_t)width * height * 3) << file;
    else EXPECT_LT(bytes.size(), 18u + (size_t)width * height * 3) << file;
}

// Decoded by ImageMagick, top row first; fails the test when the size differs.
Bytes decodeAs(const std::string &file, int width, int height) {
    int w, h;
    Bytes rgb = test_decodePicture(file, &w, &h);
    EXPECT_EQ(w, width) << file;
    EXPECT_EQ(h, height) << file;
    if (rgb.size() != (size_t)width * height * 3) {
        ADD_FAILURE() << file << " decodes to " << rgb.size() << " bytes";
        return Bytes((size_t)width * height * 3);
    }
    return rgb;
}

Rgb pixelAt(const Bytes &rgb, int width, int x, int yTop) {
    const unsigned char *p = &rgb[((size_t)yTop * width + x) * 3];
    return {p[0], p[1], p[2]};
}

void expectNear(Rgb got, Rgb want, int tolerance, const std::string &where) {
    EXPECT_NEAR(got.r, want.r, tolerance) << where;
    EXPECT_NEAR(got.g, want.g, tolerance) << where;
    EXPECT_NEAR(got.b, want.b, tolerance) << where;
}

// ---------------------------------------------------------------------------------------------
// In this process
// ---------------------------------------------------------------------------------------------

const Rgb QUARTERS[2][2] = {{{255, 0, 0}, {0, 0, 255}}, {{0, 255, 0}, {255, 255, 255}}};

// Each quarter of the current viewport in its own colour: [top][right].
void drawQuarters() {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, 1, 0, 1, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_TEXTURE_2D);
    glBegin(GL_QUADS);
    for (int top = 0; top < 2; top++) {
        for (int right = 0; right < 2; right++) {
            const Rgb &c = QUARTERS[top][right];
            float x = right * 0.5f, y = top * 0.5f;
            glColor3ub(c.r, c.g, c.b);
            glVertex2f(x, y);
            glVertex2f(x + 0.5f, y);
            glVertex2f(x + 0.5f, y + 0.5f);
            glVertex2f(x, y + 0.5f);
        }
    }
    glEnd();
    glEnable(GL_TEXTURE_2D);
}

TEST(CaptureGl, RecordedFrameIsTheRenderTargetArea) {
    // rows of 90 pixels are 270 bytes: no multiple of the GL's default pack alignment
    const int RTT_W = 90, RTT_H = 60;
    test_openWindow(320, 240, RTT_W, RTT_H);
    test_tempDir();
    test_shell("mkdir video");
    // through pixel buffer objects (asked for even on this software GL) and straight
    for (int way = 0; way < 4; way++) {
        const int compress = way & 1, pbo = way & 2;
        SCOPED_TRACE(std::string(compress ? "compressed" : "plain") + (pbo ? ", pixel buffers" : ""));
        capture_usePbo(pbo ? 2 : 0);
        test_shell("rm -f video/*");
        gldrv_initRender();
        drawQuarters();
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        glDriver.compressTga = compress;
        gldrv_capture(41 + compress);
        capture_finish();   // the writer thread has written it
        std::string file = compress ? "video/00000042.tga" : "video/00000041.tga";
        expectHeader(file, RTT_W, RTT_H, compress);
        Bytes rgb = decodeAs(file, RTT_W, RTT_H);
        int wrong = 0;
        for (int y = 0; y < RTT_H; y++)
            for (int x = 0; x < RTT_W; x++) {
                Rgb want = QUARTERS[y < RTT_H / 2][x >= RTT_W / 2];
                Rgb got = pixelAt(rgb, RTT_W, x, y);
                if (got.r != want.r || got.g != want.g || got.b != want.b) wrong++;
            }
        EXPECT_EQ(wrong, 0);
        EXPECT_EQ(listDir("video"), std::vector<std::string>{file.substr(6)});
    }
    capture_usePbo(1);

    // without the folder the capture makes it
    test_shell("rm -r video");
    glDriver.compressTga = 0;
    gldrv_capture(0);
    capture_finish();
    EXPECT_EQ(listDir("video"), std::vector<std::string>{"00000000.tga"});
    expectHeader("video/00000000.tga", RTT_W, RTT_H, false);
}

// Frames go to the writer one frame late through pixel buffers: each still lands in its own file.
TEST(CaptureGl, FramesInARowKeepTheirNumbersAndPictures) {
    test_openWindow(320, 240, 64, 32);
    test_tempDir();
    const float shades[] = {0.2f, 0.6f, 1.0f};
    for (int pbo : {2, 0}) {
        SCOPED_TRACE(pbo ? "pixel buffers" : "straight");
        capture_usePbo(pbo);
        test_shell("rm -rf video");
        glDriver.compressTga = 0;
        for (int n = 0; n < 3; n++) {
            gldrv_initRender();
            glClearColor(shades[n], 0, 0, 1);
            glClear(GL_COLOR_BUFFER_BIT);
            gldrv_capture(n);
        }
        glClearColor(0, 0, 0, 0);
        capture_finish();
        ASSERT_EQ(listDir("video"), (std::vector<std::string>{"00000000.tga", "00000001.tga", "00000002.tga"}));
        for (int n = 0; n < 3; n++) {
            Bytes rgb = decodeAs("video/0000000" + std::to_string(n) + ".tga", 64, 32);
            EXPECT_EQ(pixelAt(rgb, 64, 10, 10).r, (int)(shades[n] * 255 + 0.5f)) << "frame " << n;
        }
    }
    capture_usePbo(1);
}

TEST(CaptureGl, ScreenshotIsThePictureShownAtTheNextSwap) {
    // a window whose sides are not powers of two and whose rows are not a multiple of 4 bytes
    const int W = 301, H = 200;
    test_openWindow(W, H, 128, 64);
    test_tempDir();
    const char *files[2] = {"screen00.tga", "screen01.tga"};
    for (int compress = 0; compress < 2; compress++) {
        SCOPED_TRACE(files[compress]);
        glDriver.compressTga = compress;
        // asked for between two frames, as the S key is
        gldrv_screenshot();
        EXPECT_FALSE(test_fileExists(files[compress])) << "written before the picture was finished";

        gldrv_initRender();
        drawQuarters();
        gldrv_endRender();
        Bytes shown((size_t)W * H * 3);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, W, H, GL_RGB, GL_UNSIGNED_BYTE, shown.data());
        gldrv_swap();

        Bytes shownTopFirst;
        for (int y = H - 1; y >= 0; y--)
            shownTopFirst.insert(shownTopFirst.end(), shown.begin() + (size_t)y * W * 3,
                                 shown.begin() + (size_t)(y + 1) * W * 3);
        expectHeader(files[compress], W, H, compress);
        EXPECT_TRUE(decodeAs(files[compress], W, H) == shownTopFirst);
        // once written, later swaps write nothing more
        gldrv_swap();
        EXPECT_EQ(listDir("."), std::vector<std::string>(files, files + compress + 1));
    }
    // two presses before one swap: two files of the same picture
    glDriver.compressTga = 0;
    gldrv_screenshot();
    gldrv_screenshot();
    gldrv_swap();
    EXPECT_TRUE(test_readFile("screen02.tga") == test_readFile("screen03.tga"));
    EXPECT_EQ(test_readFile("screen02.tga").size(), 18u + (size_t)W * H * 3);
}

TEST(CaptureGl, ScreenshotThatCannotBeWrittenIsReportedAndPlayGoesOn) {
    test_openWindow(64, 48, 32, 32);
    test_tempDir();
    // the first free name leads into a folder that is not there
    test_shell("ln -s missing/shot.tga screen00.tga");
    gldrv_screenshot();
    testing::internal::CaptureStderr();
    gldrv_swap();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Capture: cannot write 'screen00.tga': No such file or directory\n");
    test_shell("mkdir missing");
    gldrv_screenshot();
    gldrv_swap();
    EXPECT_EQ(test_readFile("missing/shot.tga").size(), 18u + 64u * 48u * 3u);
}

TEST(CaptureGl, TakenScreenshotNamesAreLookedAtNotOpened) {
    test_openWindow(64, 48, 32, 32);
    test_tempDir();
    // a pipe holds a name: opened to see whether it is there, it would wait for a writer
    ASSERT_EQ(test_shell("mkfifo screen00.tga"), 0);
    alarm(20);
    gldrv_screenshot();
    gldrv_swap();
    alarm(0);
    EXPECT_EQ(test_readFile("screen01.tga").size(), 18u + 64u * 48u * 3u);
}

// ---------------------------------------------------------------------------------------------
// The player
// ---------------------------------------------------------------------------------------------

// The scripts' loading section is the only section: a blue picture under a green one that shows
// at the loading progress reached, 1/2 (one load done of one type and one section), and an
// orange bar filled up to half its width, 0.18 to 0.2 of the height from the bottom.
const Rgb LOADING_PICTURE = {0, 128, 128};
const Rgb LOADING_BAR = {255, 128, 0};

// The loading picture filling the rows top..top+height of a picture of width w (top row first).
void expectLoadingPicture(const Bytes &rgb, int width, int top, int height, const std::string &name) {
    const float xs[3] = {0.25f, 0.5f, 0.75f};
    const float ysFromBottom[3] = {0.35f, 0.5f, 0.7f};
    for (float fx : xs)
        for (float fy : ysFromBottom) {
            int x = (int)(fx * width), y = top + (int)((1.0f - fy) * height);
            expectNear(pixelAt(rgb, width, x, y), LOADING_PICTURE, 3,
                       name + " at " + std::to_string(x) + "," + std::to_string(y));
        }
    int x = (int)(0.3f * width), y = top + (int)((1.0f - 0.19f) * height);
    expectNear(pixelAt(rgb, width, x, y), LOADING_BAR, 8, name + " bar");
}

std::string recordDir(bool compress, bool videoFolder) {
    std::string dir = test_tempDir(false);
    test_minimalScript(dir, std::string("record 1\nrecord_fps 10\ncompress_tga ") + (compress ? "1" : "0") + "\n",
                       "start 0\nend 1\n");
    if (videoFolder) test_shell("mkdir '" + dir + "/video'");
    return dir;
}

TEST(CapturePlayer, RecordModeWritesEveryFrameOfTheRenderTarget) {
    const int RTT_W = 256, RTT_H = 128;     // the minimal script's render target
    // Frame n is drawn at exactly n/10 second while that time is before the demo's end (1 s):
    // ten frames, the last at 0.9 s, and none drawn at the end or after it.
    std::vector<std::string> names;
    for (int n = 0; n < 10; n++) {
        char name[32];
        snprintf(name, sizeof name, "%08d.tga", n);
        names.push_back(name);
    }

    std::vector<Bytes> plainFrames;
    for (int compress = 0; compress < 2; compress++) {
        SCOPED_TRACE(compress ? "compressed" : "plain");
        std::string dir = recordDir(compress, true);
        RunResult r = test_runPlayer(dir);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out, "");
        ASSERT_EQ(listDir(dir + "/video"), names);
        for (size_t n = 0; n < names.size(); n++) {
            std::string file = dir + "/video/" + names[n];
            expectHeader(file, RTT_W, RTT_H, compress);
            Bytes rgb = decodeAs(file, RTT_W, RTT_H);
            expectLoadingPicture(rgb, RTT_W, 0, RTT_H, names[n]);
            if (!compress) {
                plainFrames.push_back(rgb);
            } else if (n < plainFrames.size()) {
                EXPECT_TRUE(rgb == plainFrames[n]) << names[n];
            }
        }
    }
}

TEST(CapturePlayer, RecordModeMakesTheMissingVideoFolder) {
    std::string withFolder = recordDir(false, true);
    std::string without = recordDir(false, false);
    for (const std::string &dir : {withFolder, without}) {
        RunResult r = test_runPlayer(dir);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
    }
    std::vector<std::string> names = listDir(withFolder + "/video");
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(listDir(without + "/video"), names);
    for (const std::string &name : names)
        EXPECT_TRUE(test_readFile(without + "/video/" + name) == test_readFile(withFolder + "/video/" + name))
            << name;
}

TEST(CapturePlayer, RecordModeDoesNotMixWithAnEarlierRecording) {
    struct Row {
        const char *name;
        const char *video;      // shell commands making video/ in the demo folder
        bool window;            // refused before the window (run without a display), else plays
        const char *err;
    } rows[] = {
        {"500 frames of an earlier run", "mkdir video && for n in $(seq -f %08g 0 499); do echo old > video/$n.tga; done",
         false, "Capture: video/ already holds 500 frames of an earlier recording: move or delete them first\n"},
        {"one frame", "mkdir video && echo old > video/00000007.tga", false,
         "Capture: video/ already holds 1 frame of an earlier recording: move or delete them first\n"},
        {"no numbered frame", "mkdir video && echo old > video/notes.txt && echo old > video/0001.tga && "
                              "echo old > video/000000001.tga", true, ""},
        // the name is there but leads nowhere: the reason is that, not the name being taken
        {"a dangling link", "ln -s nowhere video", true,
         "Capture: cannot write 'video/00000000.tga': No such file or directory\n"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        std::string dir = recordDir(false, false);
        ASSERT_EQ(test_shell("cd '" + dir + "' && " + row.video), 0);
        std::vector<std::string> before = listDir(dir + "/video");
        RunResult r = test_runPlayer(dir, row.window ? std::vector<std::string>{}
                                                     : std::vector<std::string>{"DISPLAY", "SDL_VIDEODRIVER=x11"});
        EXPECT_EQ(r.err, row.err);
        EXPECT_EQ(r.status, *row.err ? 255 : 0);
        EXPECT_EQ(r.out, "");
        std::vector<std::string> after = listDir(dir + "/video");
        if (*row.err) {
            // nothing deleted, nothing written
            EXPECT_EQ(after, before);
            for (const std::string &name : after) EXPECT_EQ(test_readFile(dir + "/video/" + name), "old\n") << name;
        } else {
            EXPECT_GT(after.size(), before.size());
            EXPECT_EQ(test_readFile(dir + "/video/notes.txt"), "old\n");
        }
    }
}


// The frames a failed recording left behind: all whole, numbered from 0 without a gap.
void expectWholeFrames(const std::string &dir, int width, int height, int *count) {
    std::vector<std::string> names = listDir(dir + "/video");
    *count = (int)names.size();
    for (int n = 0; n < *count; n++) {
        char name[32];
        snprintf(name, sizeof name, "%08d.tga", n);
        ASSERT_EQ(names[n], name);
        EXPECT_EQ(test_readFile(dir + "/video/" + name).size(), 18u + (size_t)width * height * 3) << name;
    }
}

std::string captureMessage(int frame, const char *reason) {
    char name[32];
    snprintf(name, sizeof name, "video/%08d.tga", frame);
    return std::string("Capture: cannot write '") + name + "': " + reason + "\n";
}

TEST(CapturePlayer, FrameThatCannotBeWrittenEndsThePlayer) {
    const int RTT_W = 256, RTT_H = 128;
    {
        SCOPED_TRACE("video is a file");
        std::string dir = recordDir(false, false);
        test_writeFile(dir + "/video", "not a folder");
        RunResult r = test_runPlayer(dir);
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.err, captureMessage(0, "Not a directory"));
        EXPECT_EQ(r.out, "");
    }
    {
        SCOPED_TRACE("read-only folder");
        std::string dir = recordDir(false, false);
        Mount readOnly(dir + "/video", "ro,size=1m");
        if (!readOnly.mounted) {
            if (geteuid() == 0) {
                ADD_FAILURE() << "cannot mount a read-only folder here";
            } else {
                chmod((dir + "/video").c_str(), 0555);
            }
        }
        RunResult r = test_runPlayer(dir);
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.err, captureMessage(0, readOnly.mounted ? "Read-only file system" : "Permission denied"));
        EXPECT_EQ(listDir(dir + "/video"), std::vector<std::string>{});
    }
    {
        SCOPED_TRACE("full disk");
        // 900 KiB holds nine frames of 256 x 128 (98 322 bytes each); the recording has ten
        std::string dir = recordDir(false, false);
        Mount small(dir + "/video", "size=900k");
        RunResult r;
        std::string reason = "No space left on device";
        if (small.mounted) {
            r = test_runPlayer(dir);
        } else {
            // no mount here: a file-size limit below one frame cuts the first frame short
            struct rlimit old, limit;
            getrlimit(RLIMIT_FSIZE, &old);
            limit = old;
            limit.rlim_cur = 50000;
            signal(SIGXFSZ, SIG_IGN);   // the player gets the error instead of the signal
            setrlimit(RLIMIT_FSIZE, &limit);
            r = test_runPlayer(dir);
            setrlimit(RLIMIT_FSIZE, &old);
            signal(SIGXFSZ, SIG_DFL);
            reason = "File too large";
        }
        int written = 0;
        expectWholeFrames(dir, RTT_W, RTT_H, &written);
        if (small.mounted) {
            EXPECT_GE(written, 8);
        }
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.err, captureMessage(written, reason.c_str()));
    }
}

// Record mode holds the demo once: a loop asked by the script or the command line does not start
// the recording over (it wrote the frames again on every pass, for ever).
TEST(CapturePlayer, RecordModePlaysTheDemoOnceWhateverTheLoop) {
    const int W = 32, H = 16;   // small frames: a recording that does not end fills little by the timeout
    struct Row {
        const char *name;
        const char *globals;
        std::vector<std::string> args;
        bool pipe;
    } rows[] = {
        {"loop 1, frames to video/", "loop 1\n", {}, false},
        {"--loop, frames to video/", "", {"--loop"}, false},
        {"loop 1, frames to standard output", "loop 1\n", {"--record", "-"}, true},
        {"--loop, frames to standard output", "", {"--loop", "--record", "-"}, true},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        std::string dir = test_tempDir(false);
        test_minimalScript(dir, std::string("record 1\nrecord_fps 10\n") + row.globals, "start 0\nend 1\n");
        std::vector<std::string> args = {"--render", "32x16"};
        args.insert(args.end(), row.args.begin(), row.args.end());
        RunResult r = test_runPlayer(dir, {}, 20.0, args);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        // ten frames, from 0 to 0.9 s
        int written = (int)(r.out.size() / (W * H * 3));
        if (row.pipe) {
            EXPECT_EQ(r.out.size(), (size_t)written * W * H * 3);
        } else {
            expectWholeFrames(dir, W, H, &written);
            EXPECT_EQ(r.out, "");
        }
        EXPECT_EQ(written, 10);
    }
}

long sizeOf(const std::string &path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 ? (long)info.st_size : 0;
}

// A stop signal ends a recording with its reason and status 255 (it ended like a finished one,
// with status 0), once every frame handed to the writer is written whole; the count it says is
// what was written.
TEST(CapturePlayer, AStopSignalEndsARecordingWithWholeFrames) {
    const int W = 256, H = 128;     // the minimal script's render target
    const size_t frameBytes = (size_t)W * H * 3;
    struct Row {
        const char *name;
        int number;
        const char *signal;
        bool record, pipe;
    } rows[] = {
        {"SIGTERM, frames to video/", SIGTERM, "SIGTERM", true, false},
        {"SIGINT, frames to standard output", SIGINT, "SIGINT", true, true},
        {"SIGHUP, frames to video/", SIGHUP, "SIGHUP", true, false},
        {"SIGTERM while playing", SIGTERM, "SIGTERM", false, false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        std::string dir = test_tempDir(false);
        // far longer than the test waits
        test_minimalScript(dir, row.record ? "record 1\nrecord_fps 25\n" : "", "start 0\nend 100000\n");
        int pid = test_startPlayer(dir, {}, row.pipe ? std::vector<std::string>{"--record", "-"}
                                                     : std::vector<std::string>{});
        auto framesOut = [&] {
            return row.pipe ? sizeOf(dir + "/.stdout") / (long)frameBytes : (long)listDir(dir + "/video").size();
        };
        if (row.record) {
            EXPECT_TRUE(test_waitUntil([&] { return framesOut() >= 3; }));
        } else {
            usleep(1000000);
        }
        kill(pid, row.number);
        RunResult r = test_waitPlayer(pid, dir, 30);
        EXPECT_EQ(r.status, 255);
        if (!row.record) {
            EXPECT_EQ(r.err, std::string("Stopped by ") + row.signal + "\n");
            continue;
        }
        int written = (int)(r.out.size() / frameBytes);
        if (row.pipe) {
            EXPECT_EQ(r.out.size(), written * frameBytes);
        } else {
            expectWholeFrames(dir, W, H, &written);
        }
        EXPECT_GE(written, 3);
        EXPECT_EQ(r.err, std::string("Stopped by ") + row.signal + ": the recording ends after " +
                             std::to_string(written) + " frames\n");
    }
}

struct ShotCase {
    const char *name;
    int present;            // screen00.tga onwards already there
    int compress;
    const char *written;    // the new file, or "" for none
    const char *err;        // standard error: a screenshot lost is said, and play goes on
};

const ShotCase SHOT_CASES[] = {
    {"forty taken", 40, 0, "screen40.tga", ""},
    {"all taken", 100, 0, "", "Capture: no screenshot written: screen00.tga to screen99.tga are all taken\n"},
    {"compressed", 0, 1, "screen00.tga", ""},
};

// The player's window, 320 x 240 at 16:9: 180 picture rows between bars of 30.
const int WIN_W = 320, WIN_H = 240, PICTURE = 180, BAR = 30;

void xdo(const std::string &args) {
    EXPECT_EQ(test_shell("xdotool " + args), 0) << args;
}

TEST(CapturePlayer, SKeyWritesTheNextFreeScreenshot) {
    setenv("DISPLAY", test_privateDisplay().c_str(), 1);   // keys go to this window alone
    for (const ShotCase &c : SHOT_CASES) {
        SCOPED_TRACE(c.name);
        std::string title = "zelbarshot" + std::to_string(getpid()) + "-" + std::to_string(c.present);
        std::string dir = test_tempDir(false);
        test_minimalScript(dir, "demo_name " + title + "\ncompress_tga " + std::to_string(c.compress) + "\n",
                           "start 0\nend 30\n");
        std::vector<std::string> before;
        for (int n = 0; n < c.present; n++) {
            char name[32];
            snprintf(name, sizeof name, "screen%02d.tga", n);
            test_writeFile(dir + "/" + name, std::string("taken ") + name);
            before.push_back(name);
        }

        int pid = test_startPlayer(dir);
        std::string window = test_findWindow(title, 20);
        if (window.empty()) {
            test_waitPlayer(pid, dir, 0);
            ADD_FAILURE() << "no window named " << title;
            continue;
        }
        xdo("windowfocus --sync " + window);
        usleep(1000000);    // loading done, frames running
        xdo("key s");
        std::string file = dir + "/" + c.written;
        for (int i = 0; i < 500 && *c.written && !test_fileExists(file); i++) usleep(20000);
        xdo("key Escape");
        RunResult r = test_waitPlayer(pid, dir, 30);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, c.err);

        for (const std::string &name : before)
            EXPECT_EQ(test_readFile(dir + "/" + name), "taken " + name) << "overwritten";
        std::vector<std::string> after = before;
        if (*c.written) after.push_back(c.written);
        std::sort(after.begin(), after.end());
        std::vector<std::string> screens;
        for (const std::string &name : listDir(dir))
            if (name.rfind("screen", 0) == 0) screens.push_back(name);
        EXPECT_EQ(screens, after);
        if (!*c.written) continue;

        expectHeader(file, WIN_W, WIN_H, c.compress);
        Bytes rgb = decodeAs(file, WIN_W, WIN_H);
        int lit = 0;
        for (int y = 0; y < WIN_H; y++) {
            if (y >= BAR && y < BAR + PICTURE) continue;
            for (int x = 0; x < WIN_W * 3; x++) lit += rgb[(size_t)y * WIN_W * 3 + x] != 0;
        }
        EXPECT_EQ(lit, 0) << "bars are not black";
        expectLoadingPicture(rgb, WIN_W, BAR, PICTURE, c.written);
    }
}

}  // namespace
