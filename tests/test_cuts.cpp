// Cuts and the demo's end as recordings meet them: a section is drawn while start <= time < end,
// so the frame of a cut shows the new section alone, and no frame is drawn at the end or after;
// and a recording is the same frames whatever is shown and however busy the machine is.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "testutil.h"

namespace {

const int RTT_W = 256, RTT_H = 128;     // the minimal script's render target
const size_t FRAME_BYTES = (size_t)RTT_W * RTT_H * 3;

// A fader covering the whole frame with one opaque colour.
std::string coverFader(float start, float end, int layer, float r, float g, float b) {
    return "[efxFader]\n" + test_window(start, end, layer) +
           test_params({r, g, b, 1.0f, r, g, b, 1.0f});
}

// Records the demo in dir into standard output; the raw frames, top row first.
std::vector<std::string> recordFrames(const std::string &dir) {
    RunResult r = test_runPlayer(dir, {}, 120.0, {"--record", "-"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out.size() % FRAME_BYTES, 0u);
    std::vector<std::string> frames;
    for (size_t at = 0; at + FRAME_BYTES <= r.out.size(); at += FRAME_BYTES)
        frames.push_back(r.out.substr(at, FRAME_BYTES));
    return frames;
}

Pixel middle(const std::string &frame) {
    const size_t at = ((size_t)(RTT_H / 2) * RTT_W + RTT_W / 2) * 3;
    return {(unsigned char)frame[at], (unsigned char)frame[at + 1], (unsigned char)frame[at + 2]};
}

}  // namespace

// Red up to T on the higher layer, blue from T on the lower one: drawn both, the frame of the cut
// would be red over blue; it is blue alone, and every frame before it is red.
TEST(Cuts, TheFrameOfACutShowsTheNewSectionAlone) {
    struct Row {
        float fps, cut;
    } rows[] = {{10, 1.5f}, {30, 1.5f}, {60, 1.5f}, {10, 0.7f}, {30, 0.7f}, {60, 0.7f}};
    for (const Row &row : rows) {
        SCOPED_TRACE(std::to_string(row.fps) + " fps, cut at " + std::to_string(row.cut));
        std::string dir = test_tempDir(false);
        char globals[64];
        snprintf(globals, sizeof globals, "record_fps %g\n", row.fps);
        test_minimalScript(dir, globals, "start 0\nend 0.001\n",
                           coverFader(0, row.cut, 2, 1, 0, 0) + coverFader(row.cut, row.cut + 0.5f, 1, 0, 0, 1));
        std::vector<std::string> frames = recordFrames(dir);
        const int cutFrame = (int)(row.cut * row.fps + 0.5f);
        ASSERT_GT((int)frames.size(), cutFrame);
        EXPECT_EQ(middle(frames[cutFrame - 1]), (Pixel{255, 0, 0})) << "the frame before the cut";
        EXPECT_EQ(middle(frames[cutFrame]), (Pixel{0, 0, 255})) << "the frame of the cut";
    }
}

// From demo_start S to the end E at F frames a second: exactly (E - S) x F frames, frame k at
// S + k/F, the last one before E still showing the demo (no empty frame at or after the end).
TEST(Cuts, ARecordingHoldsExactlyTheFramesBeforeTheEnd) {
    struct Row {
        const char *name;
        std::string globals;
        float sectionsEnd;
        size_t frames;
    } rows[] = {
        {"sections end at 5 s, from 1 s at 10 fps", "demo_start 1\nrecord_fps 10\n", 5, 40},
        {"demo_end 4 before them", "demo_start 1\ndemo_end 4\nrecord_fps 10\n", 5, 30},
        {"demo_end after the last section", "demo_end 9\nrecord_fps 10\n", 5, 50},
        {"a quarter second at 8 fps", "record_fps 8\n", 0.25f, 2},
        {"two seconds at 30 fps", "record_fps 30\n", 2, 60},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        std::string dir = test_tempDir(false);
        test_minimalScript(dir, row.globals, "start 0\nend 0.001\n",
                           coverFader(0, row.sectionsEnd, 1, 0, 1, 0));
        std::vector<std::string> frames = recordFrames(dir);
        ASSERT_EQ(frames.size(), row.frames);
        EXPECT_EQ(middle(frames.back()), (Pixel{0, 255, 0})) << "the last frame";
    }
}

// A window of no length is prepared, started and ended, never drawn: the green one at 1 s over
// the red fader leaves that frame red.
TEST(Cuts, AWindowOfNoLengthIsNeverDrawn) {
    std::string dir = test_tempDir(false);
    test_minimalScript(dir, "record_fps 10\n", "start 0\nend 0.001\n",
                       coverFader(0, 2, 1, 1, 0, 0) + "[efxFader]\nend 1\nstart 1\nlayer 2\n" +
                           test_params({0, 1, 0, 1, 0, 1, 0, 1}));
    std::vector<std::string> frames = recordFrames(dir);
    ASSERT_EQ(frames.size(), 20u);
    for (size_t k = 0; k < frames.size(); k++) EXPECT_EQ(middle(frames[k]), (Pixel{255, 0, 0})) << "frame " << k;
}

// The production recorded three ways: quietly as the player shows a recording; showing every
// frame beside a busy loop on every core; showing none with the software GL on one thread. What
// is shown, the machine's load and its threads change no frame, and the recording is exactly
// 82 s of frames.
TEST(Recordings, TheProductionIsTheSameFramesHoweverItIsShownAndWhateverTheLoad) {
    const std::string demo = test_generatedDemo("production");
    const int W = 128, H = 72, FPS = 10;
    const std::string script = test_readFile(demo + "/data/script.txt");
    std::string dir = test_tempDir(false);
    test_shell("mkdir -p '" + dir + "/data' && for f in '" + demo + "'/data/*; do ln -s \"$f\" '" + dir + "/data/'; done"
               " && rm '" + dir + "/data/script.txt'");
    // the script with a rate of its own and no music, after its own global keys
    const size_t sections = script.find("\n[") + 1;
    test_writeFile(dir + "/data/script.txt", script.substr(0, sections) + "record_fps " + std::to_string(FPS) +
                                                 "\nsnd_enable 0\n" + script.substr(sections));
    auto record = [&](const std::string &view, const std::vector<std::string> &env) {
        RunResult r = test_runPlayer(dir, env, 240.0,
                                     {"--window", "--size", "320x180", "--render", "128x72", "--record-view", view,
                                      "--record", "-"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out.size(), (size_t)82 * FPS * W * H * 3) << "82 s of frames";
        return r.out;
    };
    const std::string quiet = record("8", {});
    int cores = (int)std::thread::hardware_concurrency();
    std::vector<int> busy;
    for (int i = 0; i < cores; i++) {
        pid_t pid = fork();
        if (pid == 0) {
            for (volatile unsigned n = 0;; n++) {
            }
        }
        busy.push_back(pid);
    }
    const std::string loaded = record("1", {});
    for (int pid : busy) kill(pid, SIGKILL);
    for (int pid : busy) waitpid(pid, nullptr, 0);
    const std::string unseen = record("0", {"LP_NUM_THREADS=1"});
    const size_t frame = (size_t)W * H * 3;
    auto firstDifference = [&](const std::string &a, const std::string &b) {
        for (size_t at = 0; at < a.size() && at < b.size(); at += frame)
            if (a.compare(at, frame, b, at, frame) != 0) return (long)(at / frame);
        return -1L;
    };
    EXPECT_EQ(firstDifference(quiet, loaded), -1) << "first frame that differs, every frame shown and under load";
    EXPECT_EQ(firstDifference(quiet, unseen), -1) << "first frame that differs, none shown on one GL thread";
}
