// Fuzzes the script loader: any bytes as data/script.txt must load or end in a fatal message,
// never crash, overrun or hang. A fatal message returns here instead of ending the process.
#include <setjmp.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include "kernel/dkernel.h"
#include "kernel/sections.h"

static jmp_buf fatal;

void dkernel_error(const char *format, ...) {
    char message[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(message, sizeof message, format, args);
    va_end(args);
    longjmp(fatal, 1);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool ready = false;
    if (!ready) {
        char dir[] = "/tmp/zelbar-fuzz-XXXXXX";
        if (!mkdtemp(dir) || chdir(dir) != 0) abort();
        if (system("mkdir -p data") != 0) abort();
        ready = true;
    }
    FILE *f = fopen("data/script.txt", "wb");
    fwrite(data, 1, size, f);
    fclose(f);
    if (setjmp(fatal) == 0) {
        dkernel_loadScript();
        for (Section *s = demoSystem.sectionList; s; s = s->next) {
            if (s->type < 0 || s->type >= SECTION_TYPES || s->syncCount > SECTION_ITEMS_MAX ||
                s->paramCount > SECTION_ITEMS_MAX || s->stringCount > SECTION_ITEMS_MAX ||
                s->splineCount > SECTION_ITEMS_MAX || !(s->startTime >= 0.0f))
                abort();
        }
    }
    return 0;
}
