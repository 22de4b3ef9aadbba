// Section type `particletitle`: its private record, the title's particles and quad, for code that
// looks at the scene without drawing it.
#pragma once

#include "toolkit/rect.h"

struct Camera;
struct ParticleSystem;

struct ParticleTitleVars {
    ParticleSystem *particles;  // particle i = row * width + column of the title
    Rect3d quad;                // 256 x 128 in the plane z = 0, the title picture on it
    int width, height;          // of the title picture
    Camera *camera;             // set from the phase's spline every frame
};
