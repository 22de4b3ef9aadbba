// Debug overlays drawn over the finished picture: frame rate, or the timing block.
#pragma once

#include <stddef.h>

void drawFps();
void drawTiming();
void overlay_timingText(char *text, size_t size);  // the timing block drawTiming prints
float overlay_endSecond();  // the demo's end: the last section's end in the window, or demo_end when earlier
void overlay_barText(char *text, size_t size, float seconds);  // " bar B.b" at seconds, "" without bpm
