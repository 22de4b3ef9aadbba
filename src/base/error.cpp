// The one fatal path: run the shut-down hook, print the message, exit with -1; while a trap is set
// (a reload loading), print it and return to the trap instead.
// Kept in a file of its own so that a fuzzing harness can link its own version instead.
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "base/error.h"

jmp_buf *errorTrap;
void (*errorShutdown)();

// The message as a terminal takes it: bytes that are not printable (a name from a damaged file,
// a byte-order mark) written as \xHH, and one line feed at the end so a prompt starts on a line
// of its own.
static void error_print(const char *message) {
    size_t length = strlen(message);
    for (size_t i = 0; i < length; i++) {
        unsigned char c = (unsigned char)message[i];
        if (c == '\n' || (c >= 0x20 && c < 0x7F)) fputc(c, stderr);
        else fprintf(stderr, "\\x%02X", c);
    }
    if (length == 0 || message[length - 1] != '\n') fputc('\n', stderr);
    fflush(stderr);
}

void dkernel_error(const char *format, ...) {
    char message[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(message, sizeof message, format, args);
    va_end(args);
    if (errorTrap) {
        // a reload: the message is the same, and the demo that was playing goes on
        fflush(stdout);
        error_print(message);
        longjmp(*errorTrap, 1);
    }
    if (errorShutdown) errorShutdown();
    fflush(stdout);
    error_print(message);
    exit(-1);
}
