// Section type `particletitle`: a title picture gathered out of particles, then shown growing.
// (stand-in: its operations are filled in next)
#include "kernel/sections.h"

void preload_particletitle() {}
void load_particletitle() {}
void init_particletitle() {}
void render_particletitle() {}
void end_particletitle() {}
