// Section type `meditation`: a sphere-mapped sculpture in a fivefold swirling sky, with halos,
// rings and 500 glowing points.
#include "kernel/sections.h"

void preload_meditation() {}
void load_meditation() {}
void init_meditation() {}
void render_meditation() {}
void end_meditation() {}
