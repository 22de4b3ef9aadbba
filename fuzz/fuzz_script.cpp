// Fuzzes the script loader: any bytes as data/script.txt must load or end in a fatal message,
// never crash, overrun or hang. A fatal message returns here instead of ending the process.
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "fatal.h"
#include "kernel/dkernel.h"
#include "kernel/sections.h"
#include "sound/sound.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // the loader reads data/script.txt from the working directory: a scratch one, left again
    // after each input so that the fuzzer finds its corpus
    static char dir[] = "/tmp/zelbar-fuzz-XXXXXX";
    static bool ready = false;
    if (!ready) {
        if (!mkdtemp(dir)) abort();
        if (system((std::string("mkdir -p ") + dir + "/data").c_str()) != 0) abort();
        ready = true;
    }
    int home = open(".", O_RDONLY);
    if (chdir(dir) != 0) abort();
    FILE *f = fopen("data/script.txt", "wb");
    fwrite(data, 1, size, f);
    fclose(f);
    // a fatal message leaves the script open (the real program exits there): close it here
    int next = fuzz_nextFd();
    if (setjmp(fatal) != 0) {
        fuzz_closeLeaked(next);
    } else {
        dkernel_loadScript();
        for (Section *s = demoSystem.sectionList; s; s = s->next) {
            if (s->type < 0 || s->type >= SECTION_TYPES || s->syncCount > SECTION_ITEMS_MAX ||
                s->paramCount > SECTION_ITEMS_MAX || s->stringCount > SECTION_ITEMS_MAX ||
                s->splineCount > SECTION_ITEMS_MAX || !(s->startTime >= 0.0f))
                abort();
        }
    }
    // the player keeps what it loads until it exits; a fuzzer runs on, so give it back
    for (Section *s = demoSystem.sectionList, *next; s; s = next) {
        next = s->next;
        for (int i = 0; i < s->stringCount; i++) free(s->strings[i]);
        for (int i = 0; i < s->splineCount; i++) free(s->splineFiles[i]);
        free(s);
    }
    demoSystem.sectionList = nullptr;
    free(demoSystem.demoName);
    demoSystem.demoName = nullptr;
    free(soundDriver.musicFile);
    soundDriver.musicFile = nullptr;
    if (fchdir(home) != 0) abort();
    close(home);
    return 0;
}
