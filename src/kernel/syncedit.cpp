// The sync editor link: connect, greet, ask for every track, then read commands (buffered across
// polls, checked before use) and send the demo's row; any fault closes the link with one line on
// standard error and a new try follows a second later. All integers are big-endian on the wire.
#include "kernel/syncedit.h"

#include <errno.h>
#include <math.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include "kernel/synctrack.h"

// One static record holds the whole link, and syncedit_poll moves it along: it connects, waits for
// the socket to become writable, exchanges greetings and then reads commands, without blocking in
// any step. Outgoing bytes collect in editor.out until syncedit_flush gets them into the socket,
// and incoming ones in editor.in until syncedit_take can use them. Failures of an open socket end
// in syncedit_shut, which puts the link back to waiting so that a later poll tries again.
// syncedit_open has to come first, since a poll does nothing while the state is off. Nothing here
// takes a lock, so all calls belong on one thread.
#define SYNCEDIT_CONNECT_MS 3000    // a connection still pending this long is given up
#define SYNCEDIT_IN_MAX 4096
#define SYNCEDIT_READS_MAX 16       // reads a poll takes at most: a flood of keys spreads over frames
#define SYNCEDIT_OUT_MAX (1 << 20)  // unsent bytes past this: the editor is not reading

// These values are the first byte of a command on the wire, so they cannot be renumbered.
// GET_TRACK only goes out, and syncedit_read refuses it as an unknown type; SET_ROW travels both
// ways.
enum { CMD_SET_KEY = 0, CMD_DELETE_KEY = 1, CMD_GET_TRACK = 2, CMD_SET_ROW = 3, CMD_PAUSE = 4, CMD_SAVE_TRACKS = 5 };
// Finer than the link state: the state stays at waiting while connecting and greeting, and becomes
// live only when the editor's greeting has matched.
enum { PHASE_CONNECTING, PHASE_GREETING, PHASE_LIVE };

// Both greetings travel without their terminating zero, hence the sizeof minus one wherever they
// are used.
static const char demoGreeting[] = "hello, synctracker!";
static const char editorGreeting[] = "hello, demo!";

// ---------------------------------------------------------------------------------------------
// Module state
// ---------------------------------------------------------------------------------------------

static struct EditorLink {
    int state = SYNCEDIT_OFF;   // SYNCEDIT_OFF, _WAITING, _LIVE
    int fd = -1;                // the socket, -1 while waiting between tries
    int phase;                  // while fd is open
    char name[SYNCEDIT_HOST_MAX + 16];  // HOST:PORT, for messages
    sockaddr_storage address;
    socklen_t addressSize;
    unsigned now;               // ticks of the poll running
    unsigned tried;             // ticks of the last try
    int triedOnce;
    // Borrowed from the caller and not freed here; it has to outlive the link or be replaced
    // through syncedit_setTracks.
    SyncTracks *set;
    int asked;                  // tracks asked for on this connection: the editor's numbers
    unsigned char in[SYNCEDIT_IN_MAX];
    int inCount;                // an unfinished command (or greeting)
    unsigned char *out;         // bytes the socket has not taken yet
    size_t outCount, outCapacity;
    int row;                    // the row the editor's cursor is known to be at, -1 none
    int rowHeld;                // no row is sent before the editor has said where its cursor is
    unsigned liveSince;         // ticks of the greeting: an editor that says no row is not waited for
    int lost;                   // the link went down between polls: the next poll says so
} editor;

// ---------------------------------------------------------------------------------------------
// Commands
// ---------------------------------------------------------------------------------------------

static uint32_t syncedit_be32(const unsigned char *p) {
    // Each byte is widened before its shift, because a byte of 0x80 or more shifted by 24 as a
    // plain int would run into the sign bit. The bytes 00 00 01 02 give 258.
    return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
}

// Declared apart from its body to carry the format attribute, with which the compiler checks the
// arguments against the format.
static int syncedit_refuse(char *error, size_t errorSize, const char *format, ...)
    __attribute__((format(printf, 3, 4)));
static int syncedit_refuse(char *error, size_t errorSize, const char *format, ...) {
    va_list args;
    va_start(args, format);
    vsnprintf(error, errorSize, format, args);
    va_end(args);
    return -1;
}

// Commands take effect one by one as they are read, so those ahead of a refused one stay applied
// when the result is -1. Events are only added to, never cleared, which lets one poll gather them
// over several calls.
int syncedit_read(SyncTracks *set, int asked, const unsigned char *bytes, int size, SyncEditEvents *events,
                  char *error, size_t errorSize) {
    int at = 0;
    while (at < size) {
        const unsigned char *c = bytes + at;
        // Whole length including the type byte: SET_KEY is 1 + 4 track + 4 row + 4 value + 1
        // interpolation = 14, and DELETE_KEY stops after the row at 9.
        int need;
        switch (c[0]) {
        case CMD_SET_KEY: need = 14; break;
        case CMD_DELETE_KEY: need = 9; break;
        case CMD_SET_ROW: need = 5; break;
        case CMD_PAUSE: need = 2; break;
        case CMD_SAVE_TRACKS: need = 1; break;
        // Without a known type there is no length, so the start of the next command cannot be
        // found and the stream is given up.
        default: return syncedit_refuse(error, errorSize, "a command of unknown type %d", c[0]);
        }
        // An unfinished command is left where it starts. With 20 bytes holding one SET_KEY and the
        // first 6 bytes of another, the result is 14 and the caller keeps the 6.
        if (size - at < need) break;
        if (c[0] == CMD_SET_KEY || c[0] == CMD_DELETE_KEY) {
            uint32_t track = syncedit_be32(c + 1), row = syncedit_be32(c + 5);
            const char *command = c[0] == CMD_SET_KEY ? "SET_KEY" : "DELETE_KEY";
            // The limit is what was asked for on this connection, not the size of the set: a track
            // made since then has no number the editor could know.
            if (track >= (uint32_t)asked)
                return syncedit_refuse(error, errorSize, "%s for track %u, but %d were asked for", command,
                                       track, asked);
            // Rows are unsigned on the wire but int in a key, so one above INT32_MAX would turn
            // negative in the cast below.
            if (row > INT32_MAX) return syncedit_refuse(error, errorSize, "%s at row %u", command, row);
            if (c[0] == CMD_DELETE_KEY) {
                synctrack_deleteKey(set->tracks[track], (int)row);
            } else {
                uint32_t bits = syncedit_be32(c + 9);
                float value;
                // Copies the bit pattern into the float; a cast would convert the number instead.
                memcpy(&value, &bits, 4);
                if (c[13] >= SYNC_INTERPOLATIONS)
                    return syncedit_refuse(error, errorSize, "SET_KEY with interpolation %d", c[13]);
                // An infinity or NaN would spread through the interpolation into the param, and
                // synctrack_readFile would refuse the exported file.
                if (!isfinite(value))
                    return syncedit_refuse(error, errorSize, "SET_KEY with a value that is not a finite number");
                synctrack_setKey(set->tracks[track], (int)row, value, c[13]);
            }
            // Counts commands, not changes: deleting a row that has no key counts as well.
            events->keys++;
        } else if (c[0] == CMD_SET_ROW) {
            uint32_t row = syncedit_be32(c + 1);
            if (row > INT32_MAX) return syncedit_refuse(error, errorSize, "SET_ROW to row %u", row);
            // A later SET_ROW overwrites an earlier one, so the caller seeks once, to the last row
            // named.
            events->seek = 1;
            events->row = (int)row;
        } else if (c[0] == CMD_PAUSE) {
            if (c[1] > 1) return syncedit_refuse(error, errorSize, "PAUSE with flag %d", c[1]);
            events->pause = c[1];
        } else {
            events->save = 1;
        }
        at += need;
    }
    return at;
}

// ---------------------------------------------------------------------------------------------
// The socket
// ---------------------------------------------------------------------------------------------

static void syncedit_shut(SyncEditEvents *events) {
    // The buffers keep their old contents here; syncedit_greet empties them once the next
    // connection is made.
    if (editor.fd >= 0) close(editor.fd);
    editor.fd = -1;
    // The retry delay runs from the moment of closing, not from when the lost connection was
    // opened.
    editor.tried = editor.now;
    editor.triedOnce = 1;
    // Only the end of a live link is news; a failed try was waiting before and still is. A caller
    // without events leaves the news in editor.lost, which the next poll hands out as linkChanged.
    if (editor.state == SYNCEDIT_LIVE) {
        if (events) events->linkChanged = 1;
        else editor.lost = 1;
    }
    editor.state = SYNCEDIT_WAITING;
}

// Closes the link with one line saying why; the demo plays on.
static void syncedit_drop(SyncEditEvents *events, const char *format, ...) __attribute__((format(printf, 2, 3)));
// For faults worth telling the user. A connection that is never made goes straight to
// syncedit_shut instead, or standard error would get a line for every try while no editor runs.
static void syncedit_drop(SyncEditEvents *events, const char *format, ...) {
    char why[SYNC_ERROR_MAX];
    va_list args;
    va_start(args, format);
    vsnprintf(why, sizeof why, format, args);
    va_end(args);
    fprintf(stderr, "Sync: the link to the editor at %s is closed: %s\n", editor.name, why);
    fflush(stderr);
    syncedit_shut(events);
}

// Appends to the unsent bytes, doubling the buffer until they fit: 4000 waiting and 200 more need
// 4200, so 4096 becomes 8192. When memory runs out it returns false and the queue stays as it was.
static bool syncedit_queue(const void *bytes, size_t size) {
    if (editor.outCount + size > editor.outCapacity) {
        size_t capacity = editor.outCapacity ? editor.outCapacity : 4096;
        while (capacity < editor.outCount + size) capacity *= 2;
        // The result goes into its own variable because a failed realloc leaves the old block
        // allocated, and editor.out must still point to it.
        unsigned char *grown = (unsigned char *)realloc(editor.out, capacity);
        if (!grown) return false;
        editor.out = grown;
        editor.outCapacity = capacity;
    }
    memcpy(editor.out + editor.outCount, bytes, size);
    editor.outCount += size;
    return true;
}

static void syncedit_queue32(uint32_t value) {
    // Highest byte first, the reverse of syncedit_be32: 258 goes out as 00 00 01 02.
    unsigned char bytes[4] = {(unsigned char)(value >> 24), (unsigned char)(value >> 16), (unsigned char)(value >> 8),
                              (unsigned char)value};
    syncedit_queue(bytes, 4);
}

// Sends what the socket takes now; false when the link broke (already closed).
static bool syncedit_flush(SyncEditEvents *events) {
    size_t sent = 0;
    while (sent < editor.outCount) {
        // MSG_NOSIGNAL makes a closed peer show up as an error here; without it the write would
        // raise SIGPIPE, which ends the process by default.
        ssize_t n = send(editor.fd, editor.out + sent, editor.outCount - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            sent += (size_t)n;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        syncedit_drop(events, "%s", n < 0 ? strerror(errno) : "nothing was sent");
        return false;
    }
    // What the socket did not take moves to the front, so the next flush goes on at the exact byte
    // where this one stopped.
    memmove(editor.out, editor.out + sent, editor.outCount - sent);
    editor.outCount -= sent;
    // Checked after sending, so only bytes the socket has refused count against the limit.
    if (editor.outCount > SYNCEDIT_OUT_MAX) {
        syncedit_drop(events, "the editor takes nothing that is sent");
        return false;
    }
    return true;
}

// GET_TRACK for the tracks made since the last were asked for.
static void syncedit_ask() {
    // editor.asked is both the number the editor will use for the track and the place to go on
    // from, so calling this on every poll sends nothing until the set grows. It relies on tracks
    // being appended to the set and never reordered.
    for (; editor.set && editor.asked < editor.set->count; editor.asked++) {
        const char *name = editor.set->tracks[editor.asked]->name;
        unsigned char command = CMD_GET_TRACK;
        size_t length = strlen(name);
        syncedit_queue(&command, 1);
        syncedit_queue32((uint32_t)length);
        syncedit_queue(name, length);
    }
}

static void syncedit_connect() {
    // Noted before anything can fail, so that a socket which cannot be made also waits for the
    // retry delay.
    editor.tried = editor.now;
    editor.triedOnce = 1;
    int fd = socket(editor.address.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return;
    int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);  // a SET_ROW goes out at once
    editor.fd = fd;
    editor.phase = PHASE_CONNECTING;
    // A non-blocking connect normally reports EINPROGRESS. If it succeeds at once, the phase is
    // still connecting, and the writable check in syncedit_poll finds the socket ready.
    if (connect(fd, (const sockaddr *)&editor.address, editor.addressSize) != 0 && errno != EINPROGRESS)
        syncedit_shut(nullptr);
}

// The connection is made: greet, and wait for the editor's greeting.
static void syncedit_greet() {
    // Clears all that belonged to the previous connection. Stale input would be taken for the
    // greeting, and asked has to restart at 0 because the editor numbers tracks anew; row -1
    // matches no row of the demo.
    editor.phase = PHASE_GREETING;
    editor.inCount = 0;
    editor.outCount = 0;
    editor.asked = 0;
    editor.row = -1;
    editor.rowHeld = 1;
    syncedit_queue(demoGreeting, sizeof demoGreeting - 1);
}

// What is in editor.in: the greeting, then commands.
static void syncedit_take(SyncEditEvents *events) {
    if (editor.phase == PHASE_GREETING) {
        int length = (int)sizeof editorGreeting - 1;
        if (editor.inCount < length) {
            // Compares what has arrived so far, so a wrong peer is dropped at its first wrong
            // byte, while a correct start such as "hel" waits for the rest of the 12.
            if (memcmp(editor.in, editorGreeting, editor.inCount) != 0)
                syncedit_drop(events, "it did not answer the greeting");
            return;
        }
        if (memcmp(editor.in, editorGreeting, length) != 0) {
            syncedit_drop(events, "it did not answer the greeting");
            return;
        }
        // Commands may arrive in the same read as the greeting. They move to the front and are
        // read further down in this same call.
        memmove(editor.in, editor.in + length, editor.inCount - length);
        editor.inCount -= length;
        editor.phase = PHASE_LIVE;
        editor.state = SYNCEDIT_LIVE;
        editor.liveSince = editor.now;
        events->linkChanged = 1;
        syncedit_ask();
        // A failed flush has already closed the link, so the bytes left in the buffer must not be
        // applied.
        if (!syncedit_flush(events)) return;
    }
    char error[SYNC_ERROR_MAX];
    int used = syncedit_read(editor.set, editor.asked, editor.in, editor.inCount, events, error, sizeof error);
    if (used < 0) {
        syncedit_drop(events, "%s", error);
        return;
    }
    memmove(editor.in, editor.in + used, editor.inCount - used);
    editor.inCount -= used;
    // The row the editor just named counts as sent. After a seek to 64, syncedit_row(64) stays
    // silent and syncedit_row(65) sends.
    if (events->seek) {
        editor.row = events->row;
        editor.rowHeld = 0;
    }
}

// ---------------------------------------------------------------------------------------------
// Functions
// ---------------------------------------------------------------------------------------------

bool syncedit_parseAddress(const char *text, char *host, size_t hostSize, int *port) {
    const char *colon;
    const char *start = text, *end;
    // "[::1]:1400" gives host ::1 and port 1400, and "[::1]" the default port; anything but a
    // colon after the bracket is refused. The brackets keep the address's own colons apart from
    // the port's.
    if (text[0] == '[') {
        start = text + 1;
        end = strchr(start, ']');
        if (!end) return false;
        colon = end[1] == ':' ? end + 1 : nullptr;
        if (end[1] && !colon) return false;
    } else {
        colon = strrchr(text, ':');
        end = colon ? colon : text + strlen(text);
    }
    size_t length = (size_t)(end - start);
    if (length == 0) {
        start = SYNCEDIT_HOST;
        length = strlen(SYNCEDIT_HOST);
    }
    // The terminating zero needs a byte too, so a host of exactly hostSize characters is refused.
    if (length >= hostSize) return false;
    memcpy(host, start, length);
    host[length] = 0;
    *port = SYNCEDIT_PORT;
    if (!colon) return true;
    const char *digits = colon + 1;
    // Five digits at most keep atoi within int; 99999 gets past this line and fails the range
    // check below. A colon with nothing after it is refused rather than given the default port.
    if (!digits[0] || strspn(digits, "0123456789") != strlen(digits) || strlen(digits) > 5) return false;
    *port = atoi(digits);
    return *port >= 1 && *port <= 65535;
}

bool syncedit_open(const char *host, int port, SyncTracks *set) {
    // Lets open be called on a link already in use: the old socket and buffer are released before
    // new ones are made.
    syncedit_close();
    char service[16];
    snprintf(service, sizeof service, "%d", port);
    addrinfo hints = {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *found = nullptr;
    int status = getaddrinfo(host, service, &hints, &found);
    if (status != 0 || !found) {
        fprintf(stderr, "Sync: cannot find the editor's host '%s' (%s)\n", host, gai_strerror(status));
        fflush(stderr);
        return false;
    }
    // Only the first address found is kept, and it is copied because the list is freed next. Later
    // tries reuse it without another lookup.
    memcpy(&editor.address, found->ai_addr, found->ai_addrlen);
    editor.addressSize = found->ai_addrlen;
    freeaddrinfo(found);
    snprintf(editor.name, sizeof editor.name, strchr(host, ':') ? "[%s]:%d" : "%s:%d", host, port);
    editor.set = set;
    editor.state = SYNCEDIT_WAITING;
    editor.fd = -1;
    editor.triedOnce = 0;
    // the buffer is made here, not in a frame; only a flood of track names grows it later
    editor.outCapacity = 4096;
    // Failing here does not fail the open: with the capacity set to 0, syncedit_queue tries to
    // allocate again when it first has something to send.
    editor.out = (unsigned char *)malloc(editor.outCapacity);
    if (!editor.out) editor.outCapacity = 0;
    return true;
}

void syncedit_setTracks(SyncTracks *set) {
    editor.set = set;
    if (editor.state == SYNCEDIT_OFF) return;
    // the editor numbers tracks by the order they were asked for on a connection
    if (editor.fd >= 0) syncedit_shut(nullptr);
    // Has to follow syncedit_shut, which sets the flag; cleared, it makes the next poll connect
    // without waiting for the retry delay.
    editor.triedOnce = 0;
}

void syncedit_poll(unsigned ticks, SyncEditEvents *events) {
    *events = SyncEditEvents{0, 0, -1, 0, 0, editor.lost};
    // Cleared only after its value went into the events above, so a lost link is reported once.
    editor.lost = 0;
    editor.now = ticks;
    if (editor.state == SYNCEDIT_OFF) return;
    if (editor.fd < 0) {
        // The unsigned difference stays right when the tick counter wraps: from 4294967000 to 200
        // it is 496 ms, still inside the delay.
        if (editor.triedOnce && ticks - editor.tried < SYNCEDIT_RETRY_MS) return;
        syncedit_connect();
        if (editor.fd < 0) return;
    }
    if (editor.phase == PHASE_CONNECTING) {
        pollfd ready = {editor.fd, POLLOUT, 0};
        // With a timeout of 0 this only looks; a result of 0 means the connection is still
        // pending.
        if (poll(&ready, 1, 0) == 0) {
            if (ticks - editor.tried >= SYNCEDIT_CONNECT_MS) syncedit_shut(events);
            return;
        }
        int fault = 0;
        socklen_t size = sizeof fault;
        // A socket also becomes ready when its connect fails, so SO_ERROR has to tell which of the
        // two happened.
        if (getsockopt(editor.fd, SOL_SOCKET, SO_ERROR, &fault, &size) != 0 || fault != 0) {
            syncedit_shut(events);  // nobody there yet: quietly, a new try follows
            return;
        }
        syncedit_greet();
    }
    // Catches tracks added to the set while the link is up; those known at the greeting were asked
    // for in syncedit_take.
    if (editor.phase == PHASE_LIVE) syncedit_ask();
    if (editor.outCount && !syncedit_flush(events)) return;
    // The descriptor is checked on each round because syncedit_take may have closed the link.
    for (int reads = 0; reads < SYNCEDIT_READS_MAX && editor.fd >= 0; reads++) {
        // There is room on every round: syncedit_take leaves less than a greeting or one command,
        // 13 bytes at most. That matters because a read of length 0 would return 0 and look like
        // the editor leaving.
        ssize_t n = recv(editor.fd, editor.in + editor.inCount, sizeof editor.in - editor.inCount, MSG_DONTWAIT);
        if (n > 0) {
            editor.inCount += (int)n;
            syncedit_take(events);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        if (n < 0) syncedit_drop(events, "%s", strerror(errno));
        else if (editor.inCount) syncedit_drop(events, "the editor went away in the middle of a command");
        else syncedit_drop(events, "the editor went away");
    }
}

void syncedit_row(int row) {
    if (editor.state != SYNCEDIT_LIVE || editor.phase != PHASE_LIVE) return;
    // Sending at once would pull the editor's cursor to the demo's row before the editor could
    // name its own. After the delay with no SET_ROW from it, the demo goes first.
    if (editor.rowHeld && editor.now - editor.liveSince >= SYNCEDIT_RETRY_MS) editor.rowHeld = 0;
    if (editor.rowHeld || row == editor.row) return;
    unsigned char command = CMD_SET_ROW;
    syncedit_queue(&command, 1);
    syncedit_queue32((uint32_t)row);
    editor.row = row;
    // There are no events to fill here, so a link that breaks in this flush is reported by the
    // next poll.
    syncedit_flush(nullptr);
}

int syncedit_state() { return editor.state; }

const char *syncedit_stateName() {
    // Indexed by the link state, so the order must match the SYNCEDIT_ values 0, 1 and 2.
    static const char *const names[] = {"off", "waiting", "live"};
    return names[editor.state];
}

void syncedit_close() {
    // Closes without a message or a linkChanged event. Repeating it does no harm, since the
    // descriptor is -1 and the buffer null after the first time.
    if (editor.fd >= 0) close(editor.fd);
    editor.fd = -1;
    editor.state = SYNCEDIT_OFF;
    editor.inCount = 0;
    editor.outCount = 0;
    free(editor.out);
    editor.out = nullptr;
    editor.outCapacity = 0;
}
