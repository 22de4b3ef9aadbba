// The one fatal path: shut the demo down, print the message as formatted, exit with -1.
// Kept in a file of its own so that a fuzzing harness can link its own version instead.
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>

#include "kernel/dkernel.h"
#include "kernel/error.h"

void dkernel_error(const char *format, ...) {
    char message[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(message, sizeof message, format, args);
    va_end(args);
    dkernel_closeDemo();
    fflush(stdout);
    fputs(message, stderr);
    fflush(stderr);
    exit(-1);
}
