// Particle systems: fixed arrays of textured, coloured billboards advanced by explicit Euler
// steps and drawn facing the viewer. The effects decide which particles live and where.
#pragma once

#include <GL/gl.h>

#include "toolkit/vecmath.h"

// Most particles one system holds: one per pixel of a 2048 x 2048 picture.
#define PARTICLE_MAX 4194304

struct Particle {
    int active;         // 0 = neither drawn nor updated
    int textureSlot;    // index into the system's textures
    Vector position;    // billboard centre, in the modelview's coordinates
    Vector speed;       // units per second
    Vector acceleration;    // units per second squared
    float duration;     // remaining life, seconds
    float color[4];     // red, green, blue, alpha
};

struct ParticleSystem {
    Particle *particles;    // count particles, owned
    int count;
    int *textures;      // texture ids, allocated and filled by the creator
    int textureCount;
    float size;         // half the billboard edge, world units
};

// A particle count from a script number: 0 when negative, zero or not finite, at most
// PARTICLE_MAX, else truncated towards zero.
int particle_count(float value);

ParticleSystem *particlesystem_init(int count, float size);    // a negative count gives none
ParticleSystem *particlesystem_textured(int count, float size, int texture);  // with that one texture
void particlesystem_load(ParticleSystem *system);   // upload every listed texture
void particlesystem_end(ParticleSystem *system);    // free textures, list and particles
void particle_position(ParticleSystem *system, int index, float x, float y, float z);
void particle_speed(ParticleSystem *system, int index, float x, float y, float z);
void particle_acceleration(ParticleSystem *system, int index, float x, float y, float z);
void particle_duration(ParticleSystem *system, int index, float seconds);
void particle_color(ParticleSystem *system, int index, float red, float green, float blue, float alpha);
void particle_update(float dt, ParticleSystem *system);    // time step first
void particle_render(ParticleSystem *system);   // billboards, depth writes off then on

// The current modelview's right and up axes in its own coordinates, times size: what turns a
// centre into a quad facing the viewer.
void particle_viewAxes(float size, Vector *right, Vector *up);

// One quad about centre c facing the viewer (right and up from particle_viewAxes), texture row 0
// at the top; inside glBegin(GL_QUADS).
inline void particle_billboard(const Vector &c, const Vector &r, const Vector &u) {
    glTexCoord2f(0.0f, 0.0f);
    glVertex3f(c.x - r.x + u.x, c.y - r.y + u.y, c.z - r.z + u.z);
    glTexCoord2f(1.0f, 0.0f);
    glVertex3f(c.x + r.x + u.x, c.y + r.y + u.y, c.z + r.z + u.z);
    glTexCoord2f(1.0f, 1.0f);
    glVertex3f(c.x + r.x - u.x, c.y + r.y - u.y, c.z + r.z - u.z);
    glTexCoord2f(0.0f, 1.0f);
    glVertex3f(c.x - r.x - u.x, c.y - r.y - u.y, c.z - r.z - u.z);
}
