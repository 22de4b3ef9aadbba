// Section type `thelake`: a rippling lake that mirrors two falling particle trails under its sky.
#include "kernel/sections.h"

void preload_thelake() {}
void load_thelake() {}
void init_thelake() {}
void render_thelake() {}
void end_thelake() {}
