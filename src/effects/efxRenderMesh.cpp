// Section type `efxRenderMesh`: the frame fed back through a warped 20 x 20 grid.
// (stand-in: its operations are filled in next)
#include "kernel/sections.h"

void preload_efxRenderMesh() {}
void load_efxRenderMesh() {}
void init_efxRenderMesh() {}
void render_efxRenderMesh() {}
void end_efxRenderMesh() {}
