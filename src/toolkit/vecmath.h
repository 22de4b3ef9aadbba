// Vectors of three floats and 4x4 matrices in OpenGL's memory order (points are row vectors,
// translation in m[12..14]). Angles in degrees; nothing allocates, nothing validates.
#pragma once

struct Vector {
    float x, y, z;
};

struct Matrix {
    float m[16];    // element (row i, column j) is m[4*i + j]
};

// Vectors (out may alias an input for add, sub, scale, div)
void vector_add(const Vector *a, const Vector *b, Vector *out);          // a + b
void vector_sub(const Vector *a, const Vector *b, Vector *out);          // b - a
void vector_scale(const Vector *v, float s, Vector *out);                // v * s
void vector_div(const Vector *v, float d, Vector *out);                  // v * (1/d)
float vector_dotproduct(const Vector *a, const Vector *b);
void vector_crossproduct(const Vector *a, const Vector *b, Vector *out); // out distinct
float vector_magnitude(const Vector *v);
void vector_normalize(Vector *v);                                        // in place
float vector_angle(const Vector *a, const Vector *b);                    // radians
void vector_transform(Vector *v, const Matrix *m);                       // v = v*m, in place

// Matrices
void matrix_id(Matrix *m);
void matrix_cpy(Matrix *dst, const Matrix *src);
void matrix_mul(const Matrix *a, const Matrix *b, Matrix *out);          // affine a*b
void matrix_scale(Matrix *m, float sx, float sy, float sz);
void matrix_translate(Matrix *m, float x, float y, float z);
void matrix_xrotation(Matrix *m, float angle);                           // m = m*X(angle)
void matrix_yrotation(Matrix *m, float angle);
void matrix_zrotation(Matrix *m, float angle);
void matrix_rotation_matrix(Matrix *m, float a, float b, float c);       // m = R(a,b,c)
void matrix_rotation(Matrix *m, float a, float b, float c);              // m = m*R(a,b,c)
void matrix_transpose(Matrix *dst, const Matrix *src);
float matrix_cofactor(const Matrix *m, int row, int column);
float matrix_determinant(const Matrix *m);
void matrix_inverse(Matrix *dst, const Matrix *src);
