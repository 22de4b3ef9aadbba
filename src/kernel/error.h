// The one fatal path: every failure of the program ends here, with a message and status -1.
#pragma once

#include <setjmp.h>

extern jmp_buf *errorTrap;          // set while a reload loads: a fatal error comes back here
extern void (*errorShutdown)();     // run before the message on the way out: closes the demo

// Shuts the demo down, writes the printf-style message (at most 1023 characters; bytes that are
// not printable as \xHH; a line feed added unless it ends in one) to standard error and exits
// with -1.
[[noreturn]] void dkernel_error(const char *format, ...) __attribute__((format(printf, 1, 2)));
