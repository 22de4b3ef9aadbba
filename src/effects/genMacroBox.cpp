// Section type `genMacroBox`: turning, faint copies of a sky box around the camera.
// (stand-in: its operations are filled in next)
#include "kernel/sections.h"

void preload_genMacroBox() {}
void load_genMacroBox() {}
void init_genMacroBox() {}
void render_genMacroBox() {}
void end_genMacroBox() {}
