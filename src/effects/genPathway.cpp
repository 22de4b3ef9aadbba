// Section type `genPathway`: a glowing particle trail growing along a spline.
// (stand-in: its operations are filled in next)
#include "kernel/sections.h"

void preload_genPathway() {}
void load_genPathway() {}
void init_genPathway() {}
void render_genPathway() {}
void end_genPathway() {}
