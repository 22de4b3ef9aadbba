// Section type `particletitle`: the title's particles, for code that looks at the scene without
// drawing it.
#pragma once

struct ParticleSystem;

// The particles of the section loaded or drawn last: particle i = row * width + column of its title.
extern ParticleSystem *part_title;
