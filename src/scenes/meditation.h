// Section type `meditation`: the 500 glowing points, for code that looks at the scene without
// drawing it.
#pragma once

struct ParticleSystem;

extern ParticleSystem *meditation_particles;    // placed once from the demo's sequence, never moved
