// Watched files: a fixed table of paths and stamps (inode, mode, size, modification time); a file
// that appears, goes, is replaced or is written is a change.
#include "base/watch.h"

#include <string.h>
#include <sys/stat.h>

struct WatchedFile {
    char path[WATCH_PATH_MAX];
    int present;
    ino_t inode;
    mode_t mode;                // a file made unreadable or readable again is a change too
    off_t size;
    struct timespec modified;
};

static WatchedFile watched[WATCH_MAX];
static int watchedCount;
static int watching;

static void watch_stamp(WatchedFile *w) {
    struct stat info;
    w->present = stat(w->path, &info) == 0;
    w->inode = w->present ? info.st_ino : 0;
    w->mode = w->present ? info.st_mode : 0;
    w->size = w->present ? info.st_size : 0;
    w->modified = w->present ? info.st_mtim : timespec{0, 0};
}

static int watch_restamp(WatchedFile *w) {
    WatchedFile now = *w;
    watch_stamp(&now);
    int changed = now.present != w->present || now.inode != w->inode || now.mode != w->mode ||
                  now.size != w->size ||
                  now.modified.tv_sec != w->modified.tv_sec || now.modified.tv_nsec != w->modified.tv_nsec;
    *w = now;
    return changed;
}

void watch_enable(int on) { watching = on; }

void watch_clear() { watchedCount = 0; }

void watch_file(const char *path) {
    if (!watching || !path || strlen(path) >= WATCH_PATH_MAX) return;
    for (int i = 0; i < watchedCount; i++)
        if (strcmp(watched[i].path, path) == 0) return;
    if (watchedCount == WATCH_MAX) return;
    WatchedFile *w = &watched[watchedCount++];
    strcpy(w->path, path);
    watch_stamp(w);
}

int watch_changed() {
    int changed = 0;
    for (int i = 0; i < watchedCount; i++) changed |= watch_restamp(&watched[i]);
    return changed;
}
