// Section type `particletitle`: the title's particles, for code that looks at the scene without
// drawing it.
#pragma once

struct ParticleSystem;

extern ParticleSystem *part_title;      // particle i = row * width + column of the title
