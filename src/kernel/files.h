// Opening the files a demo names: regular files only, so that a pipe or a device named by
// mistake is refused at once instead of blocking the load for ever.
#pragma once

#include <stdio.h>

// The file opened for reading in binary mode; none when it cannot be opened or is not a regular
// file, with *reason saying why (the system's words, or "not a regular file").
FILE *file_openRegular(const char *path, const char **reason);
