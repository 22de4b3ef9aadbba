// For the fuzz harnesses: a fatal message returns to the harness (longjmp) instead of ending the
// process, and the file the failed loader left open can be closed afterwards.
#pragma once

#include <fcntl.h>
#include <setjmp.h>
#include <stdarg.h>
#include <stdio.h>
#include <unistd.h>

#include "kernel/dkernel.h"

static jmp_buf fatal;

void dkernel_error(const char *format, ...) {
    char message[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(message, sizeof message, format, args);   // the format and its arguments still run
    va_end(args);
    longjmp(fatal, 1);
}

// The descriptor the next open will get: a loader that fails leaves its file open there.
static int fuzz_nextFd() {
    int next = dup(0);
    close(next);
    return next;
}

static void fuzz_closeLeaked(int fd) {
    if (fcntl(fd, F_GETFD) != -1) close(fd);
}
