// Command line: `zelbar [OPTIONS] [FOLDER]`. Each option stands for script keys and is applied
// after every parse of the script, so it overrides the script's key at start-up and in a reload.
#include "kernel/options.h"

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include "kernel/dkernel.h"
#include "kernel/sections.h"
#include "kernel/sync.h"
#include "kernel/syncedit.h"

// ---------------------------------------------------------------------------------------------
// Module state
// ---------------------------------------------------------------------------------------------

#define OPTION_KEYS_MAX 16
#define OPTION_SIZE_MAX 16384       // the largest side --size and --render take

// Turns the command line into a short table of script keys and values, which is replayed over the
// settings each time a script has been parsed. Parsing fills the table once and checks only the
// form of the arguments; applying it passes each pair to the script's own setter. What has no
// script key, the pipe flag and the profile name, is kept beside the table. A bad argument ends in
// the fatal path with the usage text, so the caller sees only a complete result.
struct OptionKey {
    // Kept as a pointer, not copied, so it must outlive the table; the callers pass string
    // literals.
    const char *key;            // a global script key
    char value[24];
};

static OptionKey optionKeys[OPTION_KEYS_MAX];
static int optionKeyCount;
static int optionPipe;          // --record -: frames to standard output
static const char *optionProfile;   // --profile FILE: the frame-time report's file
static int optionRecordView = -1;   // --record-view N, or -1: as the player shows a recording
static const char *optionSyncEditor;    // --sync-editor [HOST:PORT]: the sync editor live
static int optionDescribe;          // --describe: the script's facts instead of playing

static const char optionUsage[] =
    "Usage: zelbar [OPTIONS] [FOLDER]\n"
    "Plays the demo in FOLDER (default: the current folder) as its data/script.txt says;\n"
    "an option overrides the script's key of the same meaning.\n"
    "  --fullscreen     full screen (gl_fullscreen 1)\n"
    "  --window         in a window (gl_fullscreen 0)\n"
    "  --size WxH       window or screen mode, 0x0 for the desktop's (gl_width, gl_height)\n"
    "  --render WxH     render target, 0x0 for the picture area (gl_rttWidth, gl_rttHeight)\n"
    "  --no-vsync       do not wait for the display's refresh (gl_vsync 0)\n"
    "  --multisample N  N samples a pixel, 0 for none (gl_multisample)\n"
    "  --loop           start over at the end (loop 1)\n"
    "  --record -       record mode, every frame to standard output as raw RGB (record 1)\n"
    "  --record-view N  record mode: the window shows one frame in N (0: none; 8 unless given)\n"
    "  --sync-editor [HOST:PORT]  params on sync tracks live from the editor (127.0.0.1:1338; debug 1)\n"
    "  --profile FILE   frame times to FILE (CSV), a table per section at the end\n"
    "  --describe       print the demo's length, music, aspect and sizes (KEY VALUE lines)\n"
    "                   as the player reads them, and end without playing\n"
    "  --help           this text\n"
    "  --version        the version\n";

// ---------------------------------------------------------------------------------------------
// Functions
// ---------------------------------------------------------------------------------------------

const char *options_profile() {
    return optionProfile;
}

int options_recordPipe() {
    return optionPipe;
}

int options_describe() {
    return optionDescribe;
}

const char *options_usage() {
    return optionUsage;
}

[[noreturn]] __attribute__((format(printf, 1, 2))) static void options_fail(const char *format, ...) {
    char message[240];
    va_list args;
    va_start(args, format);
    vsnprintf(message, sizeof message, format, args);
    va_end(args);
    // Before anything is opened, so there is nothing to shut down: written here, the usage is
    // not cut at the fatal message's 1023 characters. The status is the fatal path's.
    fprintf(stderr, "zelbar: %s\n%s", message, optionUsage);
    fflush(stderr);
    exit(-1);
}

// Does not check for room: options_parse makes sure two slots are free before it handles an option
// that stores keys. The value is copied because options_sizeKeys reuses one buffer for both
// numbers.
static void options_key(const char *key, const char *value) {
    OptionKey &k = optionKeys[optionKeyCount++];
    k.key = key;
    snprintf(k.value, sizeof k.value, "%s", value);
}

enum { SIZE_GOOD, SIZE_MALFORMED, SIZE_TOO_LARGE };

// "WxH", each a whole number written in digits only, from 0 to OPTION_SIZE_MAX.
static int options_size(const char *text, int *width, int *height) {
    int parts[2] = {0, 0};
    const char *at = text;
    for (int i = 0; i < 2; i++) {
        if (*at < '0' || *at > '9') return SIZE_MALFORMED;
        // past the limit the digits are only read, so a long number cannot overflow
        for (; *at >= '0' && *at <= '9'; at++)
            if (parts[i] <= OPTION_SIZE_MAX) parts[i] = parts[i] * 10 + (*at - '0');
        if (i == 0 && *at++ != 'x') return SIZE_MALFORMED;
    }
    if (*at != '\0') return SIZE_MALFORMED;
    if (parts[0] > OPTION_SIZE_MAX || parts[1] > OPTION_SIZE_MAX) return SIZE_TOO_LARGE;
    *width = parts[0];
    *height = parts[1];
    return SIZE_GOOD;
}

static void options_sizeKeys(const char *option, const char *value, const char *widthKey,
                             const char *heightKey) {
    int w, h;
    if (!value) options_fail("%s needs a size (WxH)", option);
    int form = options_size(value, &w, &h);
    if (form == SIZE_MALFORMED) options_fail("malformed size '%s' (WxH, e.g. 1920x1080)", value);
    if (form == SIZE_TOO_LARGE)
        options_fail("%s %s is too large: at most %d pixels a side", option, value, OPTION_SIZE_MAX);
    char text[16];
    snprintf(text, sizeof text, "%d", w);
    options_key(widthKey, text);
    snprintf(text, sizeof text, "%d", h);
    options_key(heightKey, text);
}

// A whole number written in digits only, from 0 to max; -1 for anything else (none, empty, a
// sign, a fraction, too large). Past the limit the digits are only read, so it cannot overflow.
static int options_wholeNumber(const char *text, int max) {
    if (!text || !*text) return -1;
    int value = 0;
    const char *at = text;
    for (; *at >= '0' && *at <= '9'; at++)
        if (value <= max) value = value * 10 + (*at - '0');
    return *at || value > max ? -1 : value;
}

const char *options_parse(int argc, char *argv[]) {
    optionKeyCount = 0;
    optionPipe = 0;
    optionProfile = nullptr;
    optionDescribe = 0;
    optionRecordView = -1;
    optionSyncEditor = nullptr;
    const char *folder = nullptr;
    bool optionsEnd = false;
    for (int i = 1; i < argc; i++) {
        const char *arg = argv[i];
        const char *next = i + 1 < argc ? argv[i + 1] : nullptr;
        if (optionsEnd || arg[0] != '-' || arg[1] == '\0') {
            if (folder) options_fail("one folder only, not also '%s'", arg);
            folder = arg;
        } else if (strcmp(arg, "--") == 0) {
            optionsEnd = true;
        } else if (strcmp(arg, "--help") == 0) {
            fputs(optionUsage, stdout);
            exit(0);
        } else if (strcmp(arg, "--version") == 0) {
            printf("zelbar %s\n", ZELBAR_VERSION);
            exit(0);
        } else if (strcmp(arg, "--describe") == 0) {
            optionDescribe = 1;
        } else if (optionKeyCount + 2 > OPTION_KEYS_MAX) {
            options_fail("too many options at '%s'", arg);
        } else if (strcmp(arg, "--fullscreen") == 0) {
            options_key("gl_fullscreen", "1");
        } else if (strcmp(arg, "--window") == 0) {
            options_key("gl_fullscreen", "0");
        } else if (strcmp(arg, "--no-vsync") == 0) {
            options_key("gl_vsync", "0");
        } else if (strcmp(arg, "--multisample") == 0) {
            if (options_wholeNumber(next, 64) < 0)
                options_fail("--multisample takes a whole number of samples from 0 to 64, not '%s'", next ? next : "");
            options_key("gl_multisample", next);
            i++;
        } else if (strcmp(arg, "--loop") == 0) {
            options_key("loop", "1");
        } else if (strcmp(arg, "--size") == 0) {
            options_sizeKeys(arg, next, "gl_width", "gl_height");
            i++;
        } else if (strcmp(arg, "--render") == 0) {
            options_sizeKeys(arg, next, "gl_rttWidth", "gl_rttHeight");
            i++;
        } else if (strcmp(arg, "--record") == 0) {
            // only the pipe: the frame files come from the script's record key
            if (!next || strcmp(next, "-") != 0) options_fail("--record takes - (frames to standard output), not '%s'", next ? next : "");
            options_key("record", "1");
            optionPipe = 1;
            i++;
        } else if (strcmp(arg, "--record-view") == 0) {
            // 0 shows none, 1 every frame
            int every = options_wholeNumber(next, 100000);
            if (every < 0)
                options_fail("--record-view takes a whole number of frames from 0 to 100000, not '%s'", next ? next : "");
            optionRecordView = every;
            i++;
        } else if (strcmp(arg, "--sync-editor") == 0) {
            // the address is optional: a next argument is one when it reads as HOST:PORT and
            // is no folder (the demo's)
            options_key("debug", "1");
            optionSyncEditor = SYNCEDIT_HOST ":1338";
            struct stat info;
            char host[SYNCEDIT_HOST_MAX];
            int port;
            if (next && next[0] != '-' && strchr(next, ':') && stat(next, &info) != 0) {
                if (!syncedit_parseAddress(next, host, sizeof host, &port))
                    options_fail("--sync-editor takes HOST:PORT (the port from 1 to 65535), not '%s'", next);
                optionSyncEditor = next;
                i++;
            }
        } else if (strcmp(arg, "--profile") == 0) {
            if (!next || !*next) options_fail("%s needs a file", arg);
            // a forgotten FILE would take the next option for its name, and - reads as standard output
            if (strcmp(next, "-") == 0)
                options_fail("--profile takes a file, not '-': the report is written to a file (its table to "
                             "standard output)");
            if (next[0] == '-')
                options_fail("--profile takes a file, not the option '%s' (a file of that name: ./%s)", next, next);
            optionProfile = next;
            i++;
        } else {
            options_fail("unknown option '%s'", arg);
        }
    }
    return folder;
}

void options_apply() {
    for (int i = 0; i < optionKeyCount; i++) script_setGlobal(optionKeys[i].key, optionKeys[i].value, 0);
    demoSystem.recordPipe = optionPipe;
    if (optionRecordView >= 0) recordViewFrames = optionRecordView;
    if (optionSyncEditor) sync_setEditor(optionSyncEditor);
}
