// Frame-time report (--profile FILE): a CSV row for every frame drawn, and at the end a table of
// frame times per section on standard output, the worst section first.
#pragma once

#include <stdio.h>

#define PROFILE_BUDGET_MS 16.7      // a frame longer than this misses a 60 Hz display

extern int profileOn;               // --profile given: the frame path writes a row per frame

void profile_open(const char *path);        // before the demo folder is entered; fatal when not writable
void profile_mark();                        // the first frame is timed from now
void profile_frame();                       // after a frame's sections drew: its row
void profile_finish();                      // the file closed, the table printed
void profile_table(const char *csvText, FILE *out);   // the table of a profile file's text
