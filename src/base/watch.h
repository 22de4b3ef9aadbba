// Watched files: the files a demo read, each with the stamp it had then, so that a change to any
// of them can be noticed. Loaders add what they read; the reload machinery looks.
#pragma once

#define WATCH_MAX 512               // files watched at once
#define WATCH_PATH_MAX 256

void watch_enable(int on);          // off: watch_file ignores every file (record mode, no debug)
void watch_clear();                 // forget every file
void watch_file(const char *path);  // a loader read this file (ignored unless enabled)
int watch_changed();                // 1 when a file changed since the last look; the stamps are taken anew
