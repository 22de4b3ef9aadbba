// Fuzzes the script loader: any bytes as data/script.txt must load or end in a fatal message,
// never crash, overrun or hang. A fatal message returns here instead of ending the process.
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "base/arena.h"
#include "kernel/sync.h"
#include "fatal.h"
#include "kernel/dkernel.h"
#include "kernel/sections.h"
#include "sound/sound.h"

// The loader's fopen and fclose come here (linked with --wrap), but are only tracked while an
// input loads. A fatal message leaves its script open, and only the stream itself can be given
// back (closing its descriptor would leak the stream record and its read buffer on every input).
#define FUZZ_FILES_MAX 8

static bool fuzz_tracking;
static FILE *fuzz_openFiles[FUZZ_FILES_MAX];   // streams the current input opened and kept

extern "C" FILE *__real_fopen(const char *path, const char *mode);
extern "C" int __real_fclose(FILE *file);

extern "C" FILE *__wrap_fopen(const char *path, const char *mode) {
    FILE *file = __real_fopen(path, mode);
    if (file && fuzz_tracking) {
        int i = 0;
        while (i < FUZZ_FILES_MAX && fuzz_openFiles[i]) i++;
        if (i == FUZZ_FILES_MAX) abort();   // the loader keeps more files open than it should
        fuzz_openFiles[i] = file;
    }
    return file;
}

extern "C" int __wrap_fclose(FILE *file) {
    for (FILE *&open : fuzz_openFiles)
        if (open == file) open = nullptr;
    return __real_fclose(file);
}

static void fuzz_closeLeftOpen() {
    for (FILE *&open : fuzz_openFiles) {
        if (open) __real_fclose(open);
        open = nullptr;
    }
}

// The player keeps what it loads until it exits; a fuzzer runs on, so give it back.
static void fuzz_freeScript() {
    arena_release(arena_current());     // sections, their strings and spline names
    demoSystem.sectionList = nullptr;
    free(demoSystem.demoName);
    demoSystem.demoName = nullptr;
    free(soundDriver.musicFile);
    soundDriver.musicFile = nullptr;
    sync_freeStrings(&syncState);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // the loader reads data/script.txt from the working directory: a scratch one, left again
    // after each input so that the fuzzer finds its corpus
    static std::string dir;
    if (dir.empty()) {
        dir = fuzz_scratchDir();
        if (mkdir((dir + "/data").c_str(), 0755) != 0) abort();
    }
    int home = open(".", O_RDONLY);
    if (home < 0 || chdir(dir.c_str()) != 0) abort();
    FILE *f = fopen("data/script.txt", "wb");
    if (!f) abort();
    fwrite(data, 1, size, f);
    fclose(f);
    int next = fuzz_nextFd();
    fuzz_tracking = true;
    if (setjmp(fatal) != 0) {
        fuzz_closeLeftOpen();
    } else {
        dkernel_loadScript();
        for (Section *s = demoSystem.sectionList; s; s = s->next) {
            if (s->type < 0 || s->type >= SECTION_TYPES || s->syncCount > SECTION_ITEMS_MAX ||
                s->paramCount > SECTION_ITEMS_MAX || s->stringCount > SECTION_ITEMS_MAX ||
                s->splineCount > SECTION_ITEMS_MAX || !(s->startTime >= 0.0f))
                abort();
        }
        // a load that ends normally closes its script
        for (FILE *open : fuzz_openFiles)
            if (open) abort();
    }
    fuzz_tracking = false;
    if (fcntl(next, F_GETFD) != -1) abort();   // a file opened some other way and kept
    fuzz_freeScript();
    if (fchdir(home) != 0) abort();
    close(home);
    return 0;
}
