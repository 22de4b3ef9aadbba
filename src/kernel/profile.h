// Frame-time report (--profile FILE): a CSV row for every frame drawn, written to FILE at the end,
// and a table of frame times per section on standard output, the worst section first.
#pragma once

#include <stdio.h>

#define PROFILE_BUDGET_MS 16.7      // a frame longer than this misses a 60 Hz display

extern int profileOn;               // FILE taken: the frame path writes a row per frame

void profile_name(const char *path);        // --profile FILE, before the demo folder is entered: a
                                            // relative name is taken from where the player started
void profile_open();                        // once the script is checked: FILE opened, fatal when it
                                            // is not a new or a regular file of its own
void profile_mark();                        // the first frame is timed from now
void profile_frame();                       // after a frame's sections drew: its row
void profile_finish();                      // the table printed, then FILE written whole (or fatal)
void profile_table(const char *csvText, FILE *out);   // the table of a profile file's text
