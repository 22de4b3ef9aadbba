// Section type `thelake`: its private record and the shared water grid, for code that looks at the
// scene without drawing it.
#pragma once

struct ParticleSystem;

struct LakeVertex {
    float x, y, z;
    float nx, ny, nz;
    float u, v;
    float tileU, tileV;
    float rippleU, rippleV;     // u, v moved by the ripples of the current frame
};

struct LakeVars {
    int texture;                // the particle picture
    float position[3];          // the path point read last
    ParticleSystem *trail0;     // along splines[0]
    ParticleSystem *trail1;     // along splines[1]
};

// Shared by every thelake section: row i, column j at i * LAKE_COLUMNS + j.
#define LAKE_COLUMNS 121
#define LAKE_ROWS 81
extern LakeVertex *lake;
