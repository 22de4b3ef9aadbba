// Hot reload in debug mode: the script and every file it named are watched, and a change
// reloads the demo at the same demo time; a broken change is reported and the demo plays on.
#pragma once

#include <stddef.h>

#include <string>

#define WATCH_INTERVAL_MS 250       // between two looks at the files

extern std::string scriptText;      // the script loaded last

const char *script_readText(std::string *text);            // data/script.txt; else why not (a message)
void dkernel_parseScript(const char *text, size_t length); // defaults, then the script text

void reload_start();                // at start-up: watch in debug mode outside record mode
void reload_poll();                 // between frames: look at the files now and then
int reload_demo();                  // reload now; 1 when the new script plays
int reload_holding();               // neither the new nor the last good script loads: wait for a fix
