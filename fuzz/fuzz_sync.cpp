// Fuzzes what reaches the sync tracks from outside: the editor's command stream (taken in pieces of
// any size, as polls read it), .track files and .rocket documents. The first byte chooses which.
// Nothing may crash, leak or leave a file open; tracks always stay sorted with valid interpolations,
// and a .track file that reads must be written back byte for byte.
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "base/arena.h"
#include "fatal.h"
#include "kernel/syncedit.h"
#include "kernel/synctrack.h"

static void fuzz_checkTracks(const SyncTracks *set) {
    const double rows[] = {-1e30, -1.0, 0.0, 0.5, 1.0, 7.25, 100.0, 65535.5, 2147483647.0, 1e30};
    for (int i = 0; i < set->count; i++) {
        const SyncTrack *track = set->tracks[i];
        if (track->keyCount < 0 || track->keyCount > track->keyCapacity) abort();
        for (int k = 0; k < track->keyCount; k++) {
            if (k > 0 && track->keys[k].row <= track->keys[k - 1].row) abort();
            if (track->keys[k].interpolation < 0 || track->keys[k].interpolation >= SYNC_INTERPOLATIONS) abort();
        }
        for (double row : rows) synctrack_value(track, row);
        if (track->keyCount) synctrack_value(track, track->keys[track->keyCount / 2].row + 0.5);
    }
}

static void fuzz_writeFile(const std::string &path, const uint8_t *data, size_t size) {
    FILE *f = fopen(path.c_str(), "wb");
    if (!f) abort();
    fwrite(data, 1, size, f);
    fclose(f);
}

static std::string fuzz_readFile(const std::string &path) {
    std::string text;
    FILE *f = fopen(path.c_str(), "rb");
    if (!f) abort();
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
    fclose(f);
    return text;
}

// The bytes as polls would take them: pieces of 1 to 64 bytes onto what an unfinished command left.
static void fuzz_commands(SyncTracks *set, const uint8_t *data, size_t size) {
    for (const char *name : {"a", "b:c", "d", "not asked for"}) synctrack_get(set, name);
    size_t piece = size ? 1 + data[0] % 64 : 1;
    unsigned char buffer[4096 + 64];
    int count = 0;
    char error[SYNC_ERROR_MAX];
    for (size_t at = size ? 1 : 0; at < size;) {
        size_t take = size - at < piece ? size - at : piece;
        memcpy(buffer + count, data + at, take);
        count += (int)take;
        at += take;
        SyncEditEvents events = {0, 0, -1, 0, 0, 0};
        int used = syncedit_read(set, 3, buffer, count, &events, error, sizeof error);
        if (used < 0) break;
        if (used > count || count - used >= 14) abort();    // a whole command never waits
        if (events.pause < -1 || events.pause > 1 || (events.seek && events.row < 0)) abort();
        memmove(buffer, buffer + used, count - used);
        count -= used;
        fuzz_checkTracks(set);
    }
    fuzz_checkTracks(set);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static std::string dir;
    if (dir.empty()) dir = fuzz_scratchDir();
    if (size < 1) return 0;
    int mode = data[0] % 3;
    data++;
    size--;
    int generation = arena_open();
    int next = fuzz_nextFd();
    SyncTracks set = {};
    char error[SYNC_ERROR_MAX];
    if (mode == 0) {
        fuzz_commands(&set, data, size);
    } else if (mode == 1) {
        std::string path = dir + "/in.track";
        fuzz_writeFile(path, data, size);
        SyncTrack *track = synctrack_get(&set, "t:x");
        if (synctrack_readFile(track, path.c_str(), error, sizeof error)) {
            fuzz_checkTracks(&set);
            std::string prefix = dir + "/out";
            if (!synctrack_writeFiles(&set, prefix.c_str(), error, sizeof error)) abort();
            if (fuzz_readFile(prefix + "_t-3Ax.track") != std::string((const char *)data, size)) abort();
        }
    } else {
        std::string path = dir + "/in.rocket";
        fuzz_writeFile(path, data, size);
        // every track checked, none kept; then two asked for
        synctrack_readDocument(&set, path.c_str(), error, sizeof error);
        synctrack_get(&set, "a");
        synctrack_get(&set, "b:c");
        if (synctrack_readDocument(&set, path.c_str(), error, sizeof error)) fuzz_checkTracks(&set);
    }
    if (fcntl(next, F_GETFD) != -1) abort();
    arena_release(generation);
    return 0;
}
