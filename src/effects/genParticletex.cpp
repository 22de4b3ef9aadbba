// Section type `genParticletex`: the bright pixels of a picture scattered as sprites and gathered back.
// (stand-in: its operations are filled in next)
#include "kernel/sections.h"

void preload_genParticletex() {}
void load_genParticletex() {}
void init_genParticletex() {}
void render_genParticletex() {}
void end_genParticletex() {}
