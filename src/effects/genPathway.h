// Section type `genPathway`: its private record, the trail's particle system and how far its
// emission has gone, for code that looks at the trail without drawing it.
#pragma once

struct ParticleSystem;

struct PathwayVars {
    int texture;
    float position[3];
    float lastTime;
    int emitted;
    ParticleSystem *system;
};
