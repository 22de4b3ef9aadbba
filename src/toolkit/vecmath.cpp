// Vectors of three floats: sum, difference and scaling; each safe when out is an input.
#include "toolkit/vecmath.h"

void vector_add(const Vector *a, const Vector *b, Vector *out) {
    float x = a->x + b->x, y = a->y + b->y, z = a->z + b->z;
    out->x = x; out->y = y; out->z = z;
}

void vector_sub(const Vector *a, const Vector *b, Vector *out) {
    // The operands run backwards: the result leads from a to b, so a.x = 1 and b.x = 3 give 2.
    float x = b->x - a->x, y = b->y - a->y, z = b->z - a->z;
    out->x = x; out->y = y; out->z = z;
}

void vector_scale(const Vector *v, float s, Vector *out) {
    float x = v->x * s, y = v->y * s, z = v->z * s;
    out->x = x; out->y = y; out->z = z;
}
