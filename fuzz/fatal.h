// For the fuzz harnesses: a fatal message returns to the harness (longjmp) instead of ending the
// process; a scratch folder for the files each input is written to.
#pragma once

#include <fcntl.h>
#include <setjmp.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include "kernel/dkernel.h"

static jmp_buf fatal;

// The error module is replaced whole: its trap and shut-down hook are defined here too (neither is
// used: every fatal message comes back to the harness).
jmp_buf *errorTrap;
void (*errorShutdown)();

void dkernel_error(const char *format, ...) {
    char message[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(message, sizeof message, format, args);   // the format and its arguments still run
    va_end(args);
    longjmp(fatal, 1);
}

// A fresh folder under $TMPDIR (or /tmp), made once per process; scripts/fuzz points TMPDIR at
// its scratch folder so that nothing is left behind.
static const char *fuzz_scratchDir() {
    static char dir[512];
    if (!dir[0]) {
        const char *tmp = getenv("TMPDIR");
        snprintf(dir, sizeof dir, "%s/zelbar-fuzz-XXXXXX", tmp && tmp[0] ? tmp : "/tmp");
        if (!mkdtemp(dir)) abort();
    }
    return dir;
}

// The descriptor the next open will get. A stream left open is invisible to the leak check (the C
// library still lists it), so a harness looks whether this descriptor is taken after a load.
static int fuzz_nextFd() {
    int fd = open("/dev/null", O_RDONLY);
    if (fd < 0) abort();
    close(fd);
    return fd;
}
