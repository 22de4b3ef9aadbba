// Vectors of three floats; nothing allocates, nothing validates.
#pragma once

struct Vector {
    float x, y, z;
};

// out may alias an input
void vector_add(const Vector *a, const Vector *b, Vector *out);          // a + b
void vector_sub(const Vector *a, const Vector *b, Vector *out);          // b - a
void vector_scale(const Vector *v, float s, Vector *out);                // v * s
