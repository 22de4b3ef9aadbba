// Section type `genParticletex`: its private record, one sprite per bright pixel of the picture,
// for code that looks at the particles without drawing them.
#pragma once

#include <stdint.h>

#include "toolkit/vecmath.h"

struct TexParticle {
    Vector position;
    Vector scatter;
    uint16_t column;
    uint16_t row;
    unsigned char rgba[4];
};

struct ParticleTexVars {
    int picture;
    int sprite;
    TexParticle *particles;
    int count;
    float size;
    float halfWidth;
    float halfHeight;
    float rowStep;
    float columnStep;
};
