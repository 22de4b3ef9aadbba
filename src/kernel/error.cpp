// The one fatal path: shut the demo down, print the message as formatted, exit with -1; while a
// reload loads, print it and return to the reload instead.
// Kept in a file of its own so that a fuzzing harness can link its own version instead.
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "kernel/dkernel.h"
#include "kernel/error.h"
#include "kernel/reload.h"

void dkernel_error(const char *format, ...) {
    char message[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(message, sizeof message, format, args);
    va_end(args);
    if (errorTrap) {
        // a reload: the message is the same, and the demo that was playing goes on
        fflush(stdout);
        fputs(message, stderr);
        size_t length = strlen(message);
        if (length == 0 || message[length - 1] != '\n') fputc('\n', stderr);
        fflush(stderr);
        longjmp(*errorTrap, 1);
    }
    dkernel_closeDemo();
    fflush(stdout);
    fputs(message, stderr);
    fflush(stderr);
    exit(-1);
}
