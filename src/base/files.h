// Opening the files a demo names: regular files only, so that a pipe or a device named by
// mistake is refused at once instead of blocking the load for ever.
#pragma once

#include <stdio.h>
#include <sys/stat.h>

// The file opened for reading in binary mode; none when it cannot be opened, is not a regular
// file or is the file refused below, with *reason saying why (the system's words, or ours).
FILE *file_openRegular(const char *path, const char **reason);
// From now on the file `info` describes is never opened for reading: reason is what it is.
void file_refuse(const struct stat *info, const char *reason);

// Standard input, output and error that are closed are opened on /dev/null, so that no file
// opened later takes their numbers (and output meant for them). Run first thing.
void file_guardStandard();
int file_closedAtStart(int fd);     // 1 when standard stream fd (0-2) was closed at the start
