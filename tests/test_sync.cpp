// Params on sync tracks in the player: recorded from the editor's document, the script's errors,
// and the editor live (a test editor on a loopback socket) changing the next frame.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "gfx/gldriver.h"
#include "kernel/dkernel.h"
#include "kernel/sections.h"
#include "kernel/sync.h"
#include "kernel/syncedit.h"
#include "testutil.h"

namespace {

const int RTT_W = 256, RTT_H = 128;

// A white fader over black whose alpha, at the start and the end of its window, follows `track`:
// the frame's grey is the track's value.
std::string trackedFader(const std::string &track, float start, float end) {
    return "[efxFader]\n" + test_window(start, end, 1) + "param 1\nparam 1\nparam 1\nparam track:" + track +
           "\nparam 1\nparam 1\nparam 1\nparam track:" + track + "\n";
}

// The document the editor saves: rows at 120 bpm and 8 rows a beat, 16 a second.
const char *const DOCUMENT =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
    "<sync rows=\"128\"><tracks>\n"
    "<track name=\"intro:flash\">\n"
    "<key row=\"0\" value=\"0\" interpolation=\"1\"/>\n"
    "<key row=\"16\" value=\"1\" interpolation=\"0\"/>\n"
    "<key row=\"32\" value=\"0.5\" interpolation=\"0\"/>\n"
    "</track>\n"
    "<track name=\"unused\"><key row=\"0\" value=\"3\" interpolation=\"0\"/></track>\n"
    "</tracks></sync>\n";

double documentValue(double row) {
    if (row < 16) return row / 16;
    return row < 32 ? 1.0 : 0.5;
}

}  // namespace

// Frame k at k/8 s reads row 2k: linear up over the first second, then held steps.
TEST(SyncPlayer, RecordedFramesFollowTheDocumentsKeys) {
    std::string dir = test_tempDir(false);
    test_writeFile(dir + "/data/show.rocket", DOCUMENT);
    test_minimalScript(dir, "bpm 120\nrecord_fps 8\nsync_file data/show.rocket\n", "start 0\nend 0.001\n",
                       trackedFader("intro:flash", 0, 3));
    for (int run = 0; run < 2; run++) {
        RunResult r = test_runPlayer(dir, {}, 60.0, {"--record", "-"});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        const size_t frame = (size_t)RTT_W * RTT_H * 3;
        ASSERT_EQ(r.out.size(), 24 * frame);
        for (int k = 0; k < 24; k++) {
            const unsigned char grey = (unsigned char)r.out[k * frame + (64 * RTT_W + 128) * 3];
            EXPECT_NEAR(grey, 255.0 * documentValue(2.0 * k), 1.0) << "frame " << k << ", run " << run;
        }
    }
}

TEST(SyncPlayer, ScriptErrorsNameTheLineOrTheFile) {
    struct Row {
        const char *name;
        std::string globals, sections;
        bool document;
        std::string err;
    } rows[] = {
        {"a track without bpm", "record_fps 8\n", trackedFader("a", 0, 1), false,
         "Script: 'track:a' needs bpm set before it, line 23\n"},
        {"a track without a name", "bpm 120\n", "[efxFader]\nstart 0\nend 1\nparam track:\n", false,
         "Script: 'track:' needs a track's name, line 19\n"},
        {"a track not in the document", "bpm 120\nsync_file data/show.rocket\n", trackedFader("missing", 0, 1), true,
         "Sync: track 'missing' is not in 'data/show.rocket'\n"},
        {"no export file for a track", "bpm 120\n", trackedFader("intro:flash", 0, 1), false, ""},
        {"a track on a param read once at load", "bpm 120\n",
         "[genCamera]\nstart 0\nend 1\nparam track:fov\nparam 0.1\nparam 100\n", false,
         "Script: param 0 of genCamera is read once at load, so it cannot follow track 'fov', line 19\n"},
        {"rows per beat out of range", "bpm 120\nsync_rows_per_beat 0\n", trackedFader("a", 0, 1), false,
         "Script: invalid sync rows per beat, line 7\n"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        std::string dir = test_tempDir(false);
        if (row.document) test_writeFile(dir + "/data/show.rocket", DOCUMENT);
        test_minimalScript(dir, row.globals, "start 0\nend 0.001\n", row.sections);
        RunResult r = test_runPlayer(dir, {}, 60.0, {"--record", "-"});
        EXPECT_EQ(r.status, 255);
        if (!row.err.empty()) EXPECT_EQ(r.err, row.err);
        else EXPECT_THAT(r.err, ::testing::StartsWith("Sync: "));
        EXPECT_EQ(r.out, "");
    }
}

// ---------------------------------------------------------------------------------------------
// The editor live
// ---------------------------------------------------------------------------------------------

namespace {

std::string be32(uint32_t v) {
    return {(char)(v >> 24), (char)(v >> 16), (char)(v >> 8), (char)v};
}

std::string setKey(uint32_t track, uint32_t row, float value, int interpolation) {
    uint32_t bits;
    memcpy(&bits, &value, 4);
    return std::string(1, '\0') + be32(track) + be32(row) + be32(bits) + std::string(1, (char)interpolation);
}

// The editor's end of the socket; the demo's polls run between its steps.
struct Editor {
    int listening = -1, client = -1;
    std::string received;

    int listenAnywhere() {
        listening = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(bind(listening, (sockaddr *)&address, sizeof address), 0);
        EXPECT_EQ(listen(listening, 1), 0);
        socklen_t size = sizeof address;
        getsockname(listening, (sockaddr *)&address, &size);
        return ntohs(address.sin_port);
    }
    template <typename Ready>
    bool pump(Ready ready) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!ready()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            sync_poll();
            usleep(2000);
        }
        return true;
    }
    bool accept() {
        return pump([&] {
            client = accept4(listening, nullptr, nullptr, SOCK_NONBLOCK);
            int on = 1;
            if (client >= 0) setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
            return client >= 0;
        });
    }
    std::string read(size_t count) {
        pump([&] {
            char buffer[4096];
            ssize_t n;
            while ((n = recv(client, buffer, sizeof buffer, 0)) > 0) received.append(buffer, (size_t)n);
            return received.size() >= count;
        });
        std::string got = received.substr(0, count);
        received.erase(0, got.size());
        return got;
    }
    void send(const std::string &bytes) {
        ASSERT_EQ(::send(client, bytes.data(), bytes.size(), MSG_NOSIGNAL), (ssize_t)bytes.size());
        for (int i = 0; i < 20; i++) {
            sync_poll();
            usleep(1000);
        }
    }
    ~Editor() {
        if (client >= 0) close(client);
        if (listening >= 0) close(listening);
    }
};

}  // namespace

// Keys set and deleted in the editor show in the next frame; its cursor and pause move the demo;
// the demo's row goes back while it plays.
TEST(SyncPlayer, TheEditorLiveChangesTheNextFrame) {
    Editor editor;
    const int port = editor.listenAnywhere();
    std::string dir = test_tempDir();
    fixture_prepareIn(dir, "debug 1\nbpm 120\nsync_editor 127.0.0.1:" + std::to_string(port) + "\n",
                      fixture_loadingSection("start 0\nend 0.001\n") + trackedFader("live:flash", 0, 20));
    sync_load();
    ASSERT_TRUE(editor.accept());
    ASSERT_EQ(editor.read(19), "hello, synctracker!");
    editor.send("hello, demo!");
    const std::string name = "live:flash";
    ASSERT_EQ(editor.read(5 + name.size()), "\x02" + be32((uint32_t)name.size()) + name);

    auto centre = [&](float t) { return test_pixel(fixture_frameAt(t, 0.02f), RTT_W / 2, RTT_H / 2).r; };
    EXPECT_EQ(centre(0.1f), 0) << "no keys: 0";
    editor.send(setKey(0, 0, 1.0f, 0));
    EXPECT_EQ(centre(0.12f), 255) << "a key at row 0";
    editor.send(setKey(0, 4, 0.5f, 0));
    EXPECT_NEAR(centre(0.3f), 128, 1) << "row 4.8 after a key at row 4";
    editor.send("\x01" + be32(0) + be32(4));
    EXPECT_EQ(centre(0.32f), 255) << "the key at row 4 deleted";

    // the cursor moved to row 80 (5 s) and a pause: the demo seeks and holds
    editor.send("\x04\x01" + std::string("\x03") + be32(80));
    EXPECT_FLOAT_EQ(demoSystem.demoTime, 5.0f);
    EXPECT_EQ(demoSystem.paused, 1);
    // playing again, the demo moves on: its row goes back to the editor
    editor.send(std::string("\x04\x00", 2));
    EXPECT_EQ(demoSystem.paused, 0);
    demoSystem.demoTime = 6.0f;
    editor.received.clear();
    EXPECT_EQ(editor.read(5), "\x03" + be32(96));
    EXPECT_STREQ(sync_overlayText(), "row 96 editor: live");
    syncedit_close();
}
