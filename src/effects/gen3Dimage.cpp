// Section type `gen3Dimage`: a picture floating in the scene, fading.
// (stand-in: its operations are filled in next)
#include "kernel/sections.h"

void preload_gen3Dimage() {}
void load_gen3Dimage() {}
void init_gen3Dimage() {}
void render_gen3Dimage() {}
void end_gen3Dimage() {}
