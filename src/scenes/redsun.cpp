// Section type `redsun`: six coloured glow quads turning about the origin, camera on a spline.
// (stand-in: its operations are filled in next)
#include "kernel/sections.h"

void preload_redsun() {}
void load_redsun() {}
void init_redsun() {}
void render_redsun() {}
void end_redsun() {}
