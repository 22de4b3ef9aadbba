// Vectors and 4x4 matrices: row-vector points, OpenGL memory order, degrees.
// sin, cos, sqrt and acos run in double precision; every stored result is a float.
#include "toolkit/vecmath.h"

#include <math.h>
#include <string.h>

// Does arithmetic on caller-owned vectors and matrices and keeps no state between calls.
// matrix_id, matrix_cpy and matrix_rotation_matrix overwrite their target, while the scale,
// translate and rotation calls build on what it already holds, so it must be filled first.
// Rotations and translations act on a point after the existing transform, scaling acts before it.
// Rotations all pass through matrix_postmul into the affine matrix_mul, whereas transpose,
// cofactor, determinant and inverse work on all sixteen elements.
#define DEG2RAD 0.017453292519943295

// ---------------------------------------------------------------------------------------------
// Vectors
// ---------------------------------------------------------------------------------------------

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

void vector_div(const Vector *v, float d, Vector *out) {
    // A zero d is not caught: r becomes infinite, and zero components turn into NaN.
    float r = 1.0f / d;
    vector_scale(v, r, out);
}

float vector_dotproduct(const Vector *a, const Vector *b) {
    return a->x * b->x + a->y * b->y + a->z * b->z;
}

void vector_crossproduct(const Vector *a, const Vector *b, Vector *out) {
    // Results go straight into out, so an aliased input would have its x replaced before the next
    // two lines read it.
    out->x = a->y * b->z - a->z * b->y;
    out->y = a->z * b->x - a->x * b->z;
    out->z = a->x * b->y - a->y * b->x;
}

float vector_magnitude(const Vector *v) {
    return (float)sqrt(v->x * v->x + v->y * v->y + v->z * v->z);
}

void vector_normalize(Vector *v) {
    float len = vector_magnitude(v);
    // A zero vector gives an infinite r, and 0 * infinity leaves NaN in each component.
    float r = 1.0f / len;
    v->x *= r; v->y *= r; v->z *= r;
}

float vector_angle(const Vector *a, const Vector *b) {
    float c = vector_dotproduct(a, b) / (vector_magnitude(a) * vector_magnitude(b));
    return (float)acos(c);
}

void vector_transform(Vector *v, const Matrix *m) {
    const float *e = m->m;
    float x = v->x, y = v->y, z = v->z;
    // The point's fourth coordinate is taken as 1, which adds the translation in full; column 3 is
    // ignored and there is no perspective divide.
    v->x = x * e[0] + y * e[4] + z * e[8] + e[12];
    v->y = x * e[1] + y * e[5] + z * e[9] + e[13];
    v->z = x * e[2] + y * e[6] + z * e[10] + e[14];
}

// ---------------------------------------------------------------------------------------------
// Matrices
// ---------------------------------------------------------------------------------------------

void matrix_id(Matrix *m) {
    memset(m->m, 0, sizeof m->m);
    m->m[0] = m->m[5] = m->m[10] = m->m[15] = 1.0f;
}

void matrix_cpy(Matrix *dst, const Matrix *src) {
    memcpy(dst->m, src->m, sizeof dst->m);
}

// Affine product: column 3 of both operands and a(3,3) take no part; out distinct from a, b.
void matrix_mul(const Matrix *a, const Matrix *b, Matrix *out) {
    const float *A = a->m, *B = b->m;
    float *o = out->m;
    for (int i = 0; i < 4; i++) {
        for (int j = 0; j < 3; j++) {
            o[4 * i + j] = A[4 * i] * B[j] + A[4 * i + 1] * B[4 + j] + A[4 * i + 2] * B[8 + j];
            // Row 3 of a counts as ending in 1, so b's translation is added once. With a moving x
            // by 1 and b scaling by 2 and then moving by 5, o[12] = 1 * 2 + 5 = 7.
            if (i == 3) o[12 + j] += B[12 + j];
        }
        o[4 * i + 3] = (i == 3) ? 1.0f : 0.0f;
    }
}

// Scales rows 0 to 2 and leaves the translation alone, which equals S * m: points are scaled
// before m applies.
void matrix_scale(Matrix *m, float sx, float sy, float sz) {
    for (int j = 0; j < 3; j++) {
        m->m[j] *= sx;
        m->m[4 + j] *= sy;
        m->m[8 + j] *= sz;
    }
}

void matrix_translate(Matrix *m, float x, float y, float z) {
    // Adds in the space m maps to, unaffected by its scale: if m doubles x, translating by 3 sends
    // x = 1 to 5, not 8.
    m->m[12] += x;
    m->m[13] += y;
    m->m[14] += z;
}

// m = m * r, with r built by the caller; safe in place.
static void matrix_postmul(Matrix *m, const Matrix *r) {
    // matrix_mul reads its inputs while writing out, so m needs a copy here.
    Matrix copy;
    matrix_cpy(&copy, m);
    matrix_mul(&copy, r, m);
}

// Rotation about one axis: rows (p, q) of the plane get (co, -si) and (si, co) at columns (p, q).
static void matrix_axisrotation(Matrix *m, float angle, int p, int q, float sign) {
    float co = (float)cos(angle * DEG2RAD);
    float si = (float)sin(angle * DEG2RAD);
    Matrix r;
    matrix_id(&r);
    r.m[4 * p + p] = co;
    // With sign 1, a z rotation of 90 degrees takes (1, 0, 0) to about (0, -1, 0).
    // matrix_rotation_matrix turns the opposite way for the same positive angle.
    r.m[4 * p + q] = -si * sign;
    r.m[4 * q + p] = si * sign;
    r.m[4 * q + q] = co;
    matrix_postmul(m, &r);
}

void matrix_xrotation(Matrix *m, float angle) { matrix_axisrotation(m, angle, 1, 2, 1.0f); }
// The plane (0, 2) lists its axes against the cyclic order x, y, z; the negative sign makes y turn
// in the same sense as x and z.
void matrix_yrotation(Matrix *m, float angle) { matrix_axisrotation(m, angle, 0, 2, -1.0f); }
void matrix_zrotation(Matrix *m, float angle) { matrix_axisrotation(m, angle, 0, 1, 1.0f); }

// Turns points about x by a, then y by b, then z by c, multiplied out into one matrix.
void matrix_rotation_matrix(Matrix *m, float a, float b, float c) {
    float sa = (float)sin(a * DEG2RAD), ca = (float)cos(a * DEG2RAD);
    float sb = (float)sin(b * DEG2RAD), cb = (float)cos(b * DEG2RAD);
    float sc = (float)sin(c * DEG2RAD), cc = (float)cos(c * DEG2RAD);
    float *e = m->m;
    e[0] = cb * cc;                e[1] = cb * sc;                e[2] = -sb;      e[3] = 0;
    e[4] = sa * sb * cc - ca * sc; e[5] = sa * sb * sc + ca * cc; e[6] = sa * cb;  e[7] = 0;
    e[8] = ca * sb * cc + sa * sc; e[9] = ca * sb * sc - sa * cc; e[10] = ca * cb; e[11] = 0;
    e[12] = 0;                     e[13] = 0;                     e[14] = 0;       e[15] = 1;
}

void matrix_rotation(Matrix *m, float a, float b, float c) {
    Matrix r;
    matrix_rotation_matrix(&r, a, b, c);
    matrix_postmul(m, &r);
}

// dst must be distinct from src, or elements would be overwritten before their mirror positions
// read them.
void matrix_transpose(Matrix *dst, const Matrix *src) {
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++) dst->m[4 * i + j] = src->m[4 * j + i];
}

float matrix_cofactor(const Matrix *m, int row, int column) {
    int r[3], c[3];
    // Collects the three rows that remain, so row 1 leaves r = {0, 2, 3}; the columns work the
    // same way.
    for (int k = 0, n = 0; k < 4; k++)
        if (k != row) r[n++] = k;
    for (int k = 0, n = 0; k < 4; k++)
        if (k != column) c[n++] = k;
#define M(i, j) m->m[4 * r[i] + c[j]]
    float d = M(0, 0) * (M(1, 1) * M(2, 2) - M(1, 2) * M(2, 1)) -
              M(0, 1) * (M(1, 0) * M(2, 2) - M(1, 2) * M(2, 0)) +
              M(0, 2) * (M(1, 0) * M(2, 1) - M(1, 1) * M(2, 0));
#undef M
    return ((row + column) & 1) ? -d : d;
}

float matrix_determinant(const Matrix *m) {
    float det = 0.0f;
    // Expands along row 0, and column 3 counts, so the matrix need not be affine.
    for (int j = 0; j < 4; j++) det += m->m[j] * matrix_cofactor(m, 0, j);
    return det;
}

void matrix_inverse(Matrix *dst, const Matrix *src) {
    // Adjugate over determinant, hence the swapped indices in the cofactor call. A uniform scale
    // of 2 has determinant 8 and cofactor 4 at (0, 0), giving 0.5. A singular src makes r
    // infinite, and dst must be distinct because every cofactor reads src again.
    float r = 1.0f / matrix_determinant(src);
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++) dst->m[4 * i + j] = matrix_cofactor(src, j, i) * r;
}
