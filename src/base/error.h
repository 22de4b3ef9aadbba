// The one fatal path: every failure of the program ends here, with a message and status -1.
#pragma once

#include <setjmp.h>

// While a trap is set (a reload loading), a fatal error prints its message and comes back there.
extern jmp_buf *errorTrap;
// Run on the way out, before the message: the kernel sets it to close the demo.
extern void (*errorShutdown)();

// Runs the shut-down hook, writes the printf-style message (at most 1023 characters; bytes that are
// not printable as \xHH; a line feed added unless it ends in one) to standard error and exits
// with -1.
[[noreturn]] void dkernel_error(const char *format, ...) __attribute__((format(printf, 1, 2)));
