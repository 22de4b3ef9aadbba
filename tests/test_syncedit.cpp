// The sync editor link against a test editor: a socket server in this process speaking the editor's
// side of the protocol. Greeting, tracks asked for in order, keys and commands in (whole, split
// across polls, bad), rows out, and an editor that starts late, goes away and comes back.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <math.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "kernel/syncedit.h"
#include "kernel/synctrack.h"
#include "testutil.h"

// Plays the editor's end of the sync link over non-blocking loopback sockets and checks what the
// demo's end does with the bytes. Small builders make the commands as strings, to be sent or
// compared with what arrives. Both ends share one thread, so nothing moves unless pollOnce runs:
// it advances the demo's clock, polls the link and folds the events into seen. Waiting is
// therefore done by polling until a condition holds. The link is opened to a port that listenOn
// has found, so listenOn comes first.
static std::string be32(uint32_t v) {
    // High byte first: 70000 is 0x00011170 and goes out as 00 01 11 70. Zero bytes stay in the
    // string.
    return {(char)(v >> 24), (char)(v >> 16), (char)(v >> 8), (char)v};
}

static std::string setKey(uint32_t track, uint32_t row, float value, int interpolation) {
    uint32_t bits;
    memcpy(&bits, &value, 4);
    // The type byte is made by count and character because a literal "\0" would be read as an
    // empty C string, and the command would start with the track number.
    return std::string(1, '\0') + be32(track) + be32(row) + be32(bits) + std::string(1, (char)interpolation);
}
static std::string deleteKey(uint32_t track, uint32_t row) { return "\x01" + be32(track) + be32(row); }
static std::string setRow(uint32_t row) { return "\x03" + be32(row); }
// The literal has to become a std::string first: a bare literal plus a char would move a pointer
// instead of appending. Flag 0 still adds its byte.
static std::string pause(int flag) { return std::string("\x04") + (char)flag; }
// The length counts bytes and no end mark follows: "a b" gives 02 00 00 00 03 61 20 62.
static std::string getTrack(const std::string &name) { return "\x02" + be32((uint32_t)name.size()) + name; }

// ---------------------------------------------------------------------------------------------
// The test editor and the demo's side of the frame loop
// ---------------------------------------------------------------------------------------------

static unsigned ticks = 100000;        // the demo's clock: 16 ms a poll
static SyncEditEvents seen;            // what the polls since the last clearSeen() brought

// Pause starts at -1, meaning no PAUSE came, because 0 and 1 are both real flags. The values go in
// by position, so they depend on the order of the struct's fields.
static void clearSeen() { seen = SyncEditEvents{0, 0, -1, 0, 0, 0}; }

static void pollOnce() {
    ticks += 16;
    SyncEditEvents e;
    syncedit_poll(ticks, &e);
    if (e.seek) seen.seek = 1, seen.row = e.row;
    if (e.pause >= 0) seen.pause = e.pause;
    // Save and linkChanged latch while keys add up, so a command handled in one of several polls
    // still shows.
    seen.save |= e.save;
    seen.keys += e.keys;
    seen.linkChanged |= e.linkChanged;
}

// Polls (as frames do) until ready() holds; false after five seconds of wall time.
template <typename Ready>
static bool pumpUntil(Ready ready) {
    // Wall time, not ticks: ticks jump 16 per poll however fast the loop runs, while the sockets
    // need real time to deliver.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!ready()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        pollOnce();
    }
    return true;
}

static void pumpFew() {
    for (int i = 0; i < 4; i++) pollOnce();
}

struct TestEditor {
    int listening = -1, client = -1;
    int port = 0;
    std::string received;
    unsigned acceptedAt = 0;        // the demo's ticks when the connection came

    void listenOn(int wanted = 0) {
        // Non-blocking, since a waiting accept would stop the one thread that also has to poll the
        // demo.
        listening = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        int on = 1;
        // Lets a test stop the editor and bind the same port again at once, even with old
        // connections still winding down.
        setsockopt(listening, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_port = htons((uint16_t)wanted);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(bind(listening, (sockaddr *)&address, sizeof address), 0) << strerror(errno);
        ASSERT_EQ(listen(listening, 4), 0);
        socklen_t size = sizeof address;
        // Port 0 lets the system pick a free one, so the number has to be asked for after the
        // bind.
        getsockname(listening, (sockaddr *)&address, &size);
        port = ntohs(address.sin_port);
    }
    bool acceptDemo() {
        bool ok = pumpUntil([&] {
            client = accept4(listening, nullptr, nullptr, SOCK_NONBLOCK);
            int on = 1;     // each send() arrives whole and at once, not held back for an ACK
            if (client >= 0) setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
            return client >= 0;
        });
        acceptedAt = ticks;
        received.clear();
        return ok;
    }
    // Ends when recv gives -1 (nothing more for now) or 0 (the demo closed); the two are not told
    // apart here.
    void drain() {
        char buffer[4096];
        ssize_t n;
        while ((n = recv(client, buffer, sizeof buffer, 0)) > 0) received.append(buffer, (size_t)n);
    }
    // The next `count` bytes the demo sends.
    std::string read(size_t count) {
        pumpUntil([&] {
            drain();
            return received.size() >= count;
        });
        std::string got = received.substr(0, count);
        received.erase(0, got.size());
        return got;
    }
    // Whatever the demo has sent after a few more polls.
    std::string pending() {
        // An empty result is how tests show that the demo stayed silent, so the polls come first
        // to give it the chance to speak.
        pumpFew();
        drain();
        std::string got = received;
        received.clear();
        return got;
    }
    // The demo closed its end.
    bool seesClose() {
        return pumpUntil([&] {
            char byte;
            // Zero is the orderly end of the stream. Unread bytes are eaten one by one on the way
            // there, so read what matters before calling this.
            return recv(client, &byte, 1, 0) == 0;
        });
    }
    // MSG_NOSIGNAL turns a write to a closed link into a failed check; otherwise SIGPIPE would end
    // the whole test program.
    void send(const std::string &bytes) { ASSERT_EQ(::send(client, bytes.data(), bytes.size(), MSG_NOSIGNAL), (ssize_t)bytes.size()); }
    void hangUp() {
        if (client >= 0) close(client);
        client = -1;
    }
    void stop() {
        hangUp();
        if (listening >= 0) close(listening);
        listening = -1;
    }
    // Accept, greet, take the GET_TRACKs of `names`: the editor's side of a connection.
    void handshake(const std::vector<std::string> &names) {
        ASSERT_TRUE(acceptDemo());
        ASSERT_EQ(read(19), "hello, synctracker!");
        send("hello, demo!");
        std::string asks;
        for (const std::string &name : names) asks += getTrack(name);
        ASSERT_EQ(read(asks.size()), asks);
        ASSERT_EQ(syncedit_state(), SYNCEDIT_LIVE);
    }
};

class SyncEdit : public ::testing::Test {
protected:
    // The link keeps pointing at this set: tracks added later are asked for, and keys from the
    // editor land here.
    SyncTracks set = {};
    TestEditor editor;
    void SetUp() override {
        clearSeen();
        // These become tracks 0, 1 and 2. A colon, a space and a byte beyond ASCII show that names
        // go over the wire unescaped.
        for (const char *name : {"intro:flash", "a b", "\xFF:x"}) synctrack_get(&set, name);
    }
    void TearDown() override {
        // The link goes first, while the set it points at and the editor's sockets still exist.
        syncedit_close();
        editor.stop();
    }
    void openLink() { ASSERT_TRUE(syncedit_open("127.0.0.1", editor.port, &set)); }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (int i = 0; i < set.count; i++) out.push_back(set.tracks[i]->name);
        return out;
    }
};

// ---------------------------------------------------------------------------------------------
// Tests
// ---------------------------------------------------------------------------------------------

TEST_F(SyncEdit, GreetingThenEveryTrackInOrder) {
    editor.listenOn();
    openLink();
    ASSERT_TRUE(editor.acceptDemo());
    EXPECT_EQ(editor.read(19), "hello, synctracker!");
    // nothing is asked before the editor has answered
    EXPECT_EQ(editor.pending(), "");
    EXPECT_EQ(syncedit_state(), SYNCEDIT_WAITING);
    EXPECT_STREQ(syncedit_stateName(), "waiting");
    clearSeen();
    editor.send("hello, demo!");
    std::string asks = getTrack("intro:flash") + getTrack("a b") + getTrack("\xFF:x");
    EXPECT_EQ(editor.read(asks.size()), asks);
    EXPECT_EQ(syncedit_state(), SYNCEDIT_LIVE);
    EXPECT_STREQ(syncedit_stateName(), "live");
    EXPECT_EQ(seen.linkChanged, 1);
    // a track made while live is asked for next, with the next number
    synctrack_get(&set, "late");
    EXPECT_EQ(editor.read(9), getTrack("late"));
    editor.send(setKey(3, 2, 4.0f, SYNC_STEP));
    pumpFew();
    EXPECT_EQ(synctrack_value(set.tracks[3], 2), 4.0f);
}

TEST_F(SyncEdit, CommandsFromTheEditor) {
    editor.listenOn();
    openLink();
    editor.handshake(names());
    // as the editor does on connection: pause, its cursor, the keys of the tracks asked for
    editor.send(pause(1) + setRow(32) + setKey(1, 0, 1.5f, SYNC_LINEAR) + setKey(1, 8, 5.5f, SYNC_STEP) +
                setKey(0, 3, -2.0f, SYNC_RAMP));
    pumpFew();
    EXPECT_EQ(seen.pause, 1);
    EXPECT_EQ(seen.seek, 1);
    EXPECT_EQ(seen.row, 32);
    EXPECT_EQ(seen.keys, 3);
    // Halfway from 1.5 at row 0 to 5.5 at row 8: 1.5 + 0.5 * 4 = 3.5.
    EXPECT_FLOAT_EQ(synctrack_value(set.tracks[1], 4), 3.5f);
    EXPECT_EQ(synctrack_value(set.tracks[0], 9), -2.0f);
    EXPECT_EQ(set.tracks[2]->keyCount, 0);
    clearSeen();
    editor.send(deleteKey(1, 8) + setKey(1, 0, 0.25f, SYNC_LINEAR) + pause(0));
    pumpFew();
    EXPECT_EQ(seen.keys, 2);
    EXPECT_EQ(seen.pause, 0);
    EXPECT_EQ(seen.seek, 0);
    EXPECT_EQ(synctrack_value(set.tracks[1], 4), 0.25f);
    EXPECT_EQ(set.tracks[1]->keyCount, 1);
    clearSeen();
    editor.send("\x05");
    pumpFew();
    EXPECT_EQ(seen.save, 1);
    EXPECT_EQ(seen.pause, -1);
    EXPECT_EQ(syncedit_state(), SYNCEDIT_LIVE);
}

TEST_F(SyncEdit, CommandsSplitAcrossPolls) {
    editor.listenOn();
    openLink();
    editor.handshake(names());
    // Fourteen bytes, then five: the key is complete at index 13 and the row at index 18. 70000
    // needs three of its four bytes, so bytes joined in the wrong order would show.
    std::string bytes = setKey(2, 7, 9.0f, SYNC_STEP) + setRow(70000);
    for (size_t i = 0; i < bytes.size(); i++) {
        editor.send(bytes.substr(i, 1));
        pumpFew();
        EXPECT_EQ(set.tracks[2]->keyCount, i >= 13 ? 1 : 0) << "after byte " << i;
        EXPECT_EQ(seen.seek, i == bytes.size() - 1 ? 1 : 0) << "after byte " << i;
    }
    EXPECT_EQ(synctrack_value(set.tracks[2], 7), 9.0f);
    EXPECT_EQ(seen.row, 70000);
}

TEST_F(SyncEdit, RowsSentBack) {
    editor.listenOn();
    openLink();
    editor.handshake(names());
    // the editor's cursor is not pulled before the editor has said where it is
    syncedit_row(5);
    EXPECT_EQ(editor.pending(), "");
    editor.send(pause(1) + setRow(32));
    pumpFew();
    syncedit_row(32);               // where the editor put it: nothing to say
    EXPECT_EQ(editor.pending(), "");
    syncedit_row(33);
    syncedit_row(33);
    syncedit_row(300);
    EXPECT_EQ(editor.pending(), setRow(33) + setRow(300));
}

TEST_F(SyncEdit, RowsSentBackToAnEditorThatSaysNone) {
    editor.listenOn();
    openLink();
    editor.handshake(names());
    // Counted from after going live. Once SYNCEDIT_RETRY_MS has gone by without a SET_ROW, the
    // demo sends its row anyway.
    unsigned start = ticks;
    pumpUntil([&] { return ticks - start > SYNCEDIT_RETRY_MS; });
    syncedit_row(6);
    EXPECT_EQ(editor.pending(), setRow(6));
}

// Track 0's keys as "row:value ...".
static std::string keysOf0(const SyncTracks &set) {
    std::string out;
    for (int k = 0; k < set.tracks[0]->keyCount; k++)
        out += (k ? " " : "") + std::to_string(set.tracks[0]->keys[k].row) + ":" +
               std::to_string((int)set.tracks[0]->keys[k].value);
    return out;
}

struct BadRow {
    const char *name;
    std::string bytes;      // after a good SET_KEY of track 0, row 1
    const char *why;
};

// The numbers sit on the edges: track 3 is the first past 0 to 2, and 0x80000000 is one more than
// the largest int. Rows and tracks are unsigned in the messages, hence 4294967295 and not -1.
static const BadRow badRows[] = {
    {"unknown type", "\x09", "a command of unknown type 9"},
    {"the demo's own GET_TRACK", getTrack("x"), "a command of unknown type 2"},
    {"track not asked for", setKey(3, 0, 1, 0), "SET_KEY for track 3, but 3 were asked for"},
    {"deleting in a track not asked for", deleteKey(0xFFFFFFFFu, 0), "DELETE_KEY for track 4294967295, but 3 were asked for"},
    {"interpolation 4", setKey(0, 2, 1, 4), "SET_KEY with interpolation 4"},
    {"a value that is not a number", setKey(0, 2, NAN, 1), "SET_KEY with a value that is not a finite number"},
    {"a key past the last row", setKey(0, 0x80000000u, 1, 1), "SET_KEY at row 2147483648"},
    {"a cursor past the last row", setRow(0xFFFFFFFFu), "SET_ROW to row 4294967295"},
    {"pause flag 2", pause(2), "PAUSE with flag 2"},
};

TEST_F(SyncEdit, BadCommandsCloseTheLinkAndAPollReconnects) {
    editor.listenOn();
    openLink();
    editor.handshake(names());
    for (const BadRow &row : badRows) {
        SCOPED_TRACE(row.name);
        // Keys outlive the link, so the key left by the row before could otherwise let the check
        // below pass.
        synctrack_clearKeys(set.tracks[0]);
        clearSeen();
        ::testing::internal::CaptureStderr();
        editor.send(setKey(0, 1, 2.0f, SYNC_STEP) + row.bytes + setKey(0, 5, 3.0f, SYNC_STEP));
        EXPECT_TRUE(pumpUntil([] { return syncedit_state() == SYNCEDIT_WAITING; }));
        // Read before seesClose, whose polls would move the clock on.
        unsigned droppedAt = ticks;
        EXPECT_TRUE(editor.seesClose());
        EXPECT_EQ(::testing::internal::GetCapturedStderr(),
                  "Sync: the link to the editor at 127.0.0.1:" + std::to_string(editor.port) + " is closed: " +
                      row.why + "\n");
        EXPECT_EQ(seen.linkChanged, 1);
        // what came before the bad command stands, nothing after it is taken
        EXPECT_EQ(keysOf0(set), "1:2");
        // acceptDemo overwrites client, so the old descriptor has to be closed before the next
        // handshake.
        editor.hangUp();
        // the next try comes a second later, and greets again
        editor.handshake(names());
        EXPECT_GE(editor.acceptedAt - droppedAt, (unsigned)SYNCEDIT_RETRY_MS);
        // 64 ms is four polls of slack for the connection to be made and taken.
        EXPECT_LE(editor.acceptedAt - droppedAt, (unsigned)SYNCEDIT_RETRY_MS + 64);
    }
}

TEST_F(SyncEdit, CutStreamsAndAWrongGreeting) {
    editor.listenOn();
    openLink();
    struct {
        const char *name;
        bool greet;
        std::string bytes;
        const char *why;
    } rows[] = {
        {"cut inside a command", true, setKey(0, 1, 2, 0).substr(0, 6), "the editor went away in the middle of a command"},
        {"gone between commands", true, setRow(4), "the editor went away"},
        {"cut inside the greeting", false, "hello, de", "the editor went away in the middle of a command"},
        {"another greeting", false, "hello, world!", "it did not answer the greeting"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        if (row.greet) {
            editor.handshake(names());
        } else {
            ASSERT_TRUE(editor.acceptDemo());
            ASSERT_EQ(editor.read(19), "hello, synctracker!");
        }
        ::testing::internal::CaptureStderr();
        editor.send(row.bytes);
        // Only the wrong greeting is left open, to show that the demo hangs up by itself; in the
        // other rows the editor's close is the event under test.
        if (row.greet || strcmp(row.why, "it did not answer the greeting") != 0) editor.hangUp();
        EXPECT_TRUE(pumpUntil([] { return syncedit_state() == SYNCEDIT_WAITING; }));
        // Before the greeting is answered the state is already waiting, so the wait above can end
        // without a poll. These polls make the demo read the bytes and print its message.
        pumpFew();
        EXPECT_EQ(::testing::internal::GetCapturedStderr(),
                  "Sync: the link to the editor at 127.0.0.1:" + std::to_string(editor.port) + " is closed: " +
                      row.why + "\n");
        editor.hangUp();
    }
    // and a later poll reconnects
    editor.handshake(names());
}

TEST_F(SyncEdit, EditorStartsLateAndGoesAway) {
    // a port nobody listens on, for now
    editor.listenOn();
    int port = editor.port;
    editor.stop();
    ASSERT_TRUE(syncedit_open("127.0.0.1", port, &set));
    ::testing::internal::CaptureStderr();
    auto start = std::chrono::steady_clock::now();
    // 200 polls of 16 ms are 3200 ms on the demo's clock but take almost no real time unless a
    // connect blocks.
    for (int i = 0; i < 200; i++) pollOnce();       // three seconds of frames, a try every second
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(seconds, 0.5);        // no poll waits for the editor
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");    // not being there is no fault
    EXPECT_EQ(syncedit_state(), SYNCEDIT_WAITING);
    editor.listenOn(port);
    editor.handshake(names());
    clearSeen();
    ::testing::internal::CaptureStderr();
    editor.stop();
    EXPECT_TRUE(pumpUntil([] { return syncedit_state() == SYNCEDIT_WAITING; }));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "Sync: the link to the editor at 127.0.0.1:" + std::to_string(port) + " is closed: the editor went away\n");
    EXPECT_EQ(seen.linkChanged, 1);
    // back again: every track is asked for anew, numbered from 0
    editor.listenOn(port);
    editor.handshake(names());
    editor.send(setKey(0, 0, 8.0f, SYNC_STEP));
    pumpFew();
    EXPECT_EQ(synctrack_value(set.tracks[0], 0), 8.0f);
}

TEST_F(SyncEdit, NewTracksStartTheLinkAgain) {
    editor.listenOn();
    openLink();
    editor.handshake(names());
    SyncTracks reloaded = {};
    synctrack_get(&reloaded, "only");
    // Track numbers are places in the set, so a new set makes the old numbers meaningless and the
    // link has to greet and ask again.
    syncedit_setTracks(&reloaded);
    EXPECT_TRUE(editor.seesClose());
    editor.hangUp();
    ASSERT_TRUE(editor.acceptDemo());
    EXPECT_EQ(editor.read(19), "hello, synctracker!");
    editor.send("hello, demo!");
    EXPECT_EQ(editor.read(9), getTrack("only"));
    editor.send(setKey(0, 0, 1.0f, SYNC_STEP));
    pumpFew();
    EXPECT_EQ(reloaded.tracks[0]->keyCount, 1);
    EXPECT_EQ(set.tracks[0]->keyCount, 0);
}

TEST(SyncEditAddress, Parse) {
    // Without a port the address gets 1338, and without a host 127.0.0.1. Brackets keep the colons
    // of an IPv6 address apart from the one before the port; 0 and 65536 lie just outside the
    // ports accepted.
    struct {
        const char *text;
        bool ok;
        const char *host;
        int port;
    } rows[] = {
        {"", true, "127.0.0.1", 1338},
        {"10.0.0.2", true, "10.0.0.2", 1338},
        {":4000", true, "127.0.0.1", 4000},
        {"editor.local:1", true, "editor.local", 1},
        {"[::1]:65535", true, "::1", 65535},
        {"[::1]", true, "::1", 1338},
        {"h:0", false, "", 0},
        {"h:65536", false, "", 0},
        {"h:", false, "", 0},
        {"h:12a", false, "", 0},
        {"h:-1", false, "", 0},
        {"[::1", false, "", 0},
        {"[::1]x", false, "", 0},
    };
    for (const auto &row : rows) {
        char host[SYNCEDIT_HOST_MAX] = "";
        int port = 0;
        EXPECT_EQ(syncedit_parseAddress(row.text, host, sizeof host, &port), row.ok) << row.text;
        if (!row.ok) continue;
        EXPECT_STREQ(host, row.host) << row.text;
        EXPECT_EQ(port, row.port) << row.text;
    }
    // Room for three characters and the end mark, too little for "abcd".
    char small[4];
    int port;
    EXPECT_FALSE(syncedit_parseAddress("abcd:1", small, sizeof small, &port));
}

TEST(SyncEditAddress, UnknownHostLeavesTheLinkOff) {
    SyncTracks set = {};
    ::testing::internal::CaptureStderr();
    // Names under .invalid are reserved so that they do not resolve, which makes the lookup fail
    // without depending on a real host.
    EXPECT_FALSE(syncedit_open("no-such-host.invalid", 1338, &set));
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.rfind("Sync: cannot find the editor's host 'no-such-host.invalid' (", 0), 0u) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1);
    EXPECT_EQ(syncedit_state(), SYNCEDIT_OFF);
    SyncEditEvents e;
    // An editor that is not there is tried again, but a host that was not found leaves nothing to
    // try: the poll keeps the link off.
    syncedit_poll(0, &e);
    EXPECT_EQ(syncedit_state(), SYNCEDIT_OFF);
}
