// Reference math for the tests, computed apart from the engine: 4 x 4 matrices as GL keeps them,
// points turned and projected, the views GLU builds, and small meshes written as model files.
#pragma once

#include <string>
#include <vector>

#include "toolkit/vecmath.h"

// Column-major, as glLoadMatrixf takes it: element (row r, column c) is m[c * 4 + r].
struct RefMatrix {
    float m[16];
};

RefMatrix ref_identity();
RefMatrix ref_mul(const RefMatrix &a, const RefMatrix &b);   // a * b, summed in double
RefMatrix ref_move(float x, float y, float z);
RefMatrix ref_scale(float s);
// Counterclockwise by `degrees` looking down the axis (any length) towards its origin.
RefMatrix ref_turn(double degrees, double x, double y, double z);

Vector ref_add(Vector a, Vector b);
Vector ref_times(Vector a, float k);
Vector ref_minus(Vector a, Vector b);       // a - b
// p turned by `degrees` about the axis (any length), counterclockwise looking down the axis.
Vector ref_rotate(Vector p, float degrees, Vector axis);

// Where a point lands in a width x height picture (column, row from the bottom) seen from
// (0, 0, distance) towards the origin with `fov` degrees of field of view and the given aspect.
void ref_project(float x, float y, float z, float distance, float fov, float aspect, int width, int height,
                 float *col, float *row);

// The matrices GLU builds, read back from GL; the matrices and the matrix mode stay as they were.
RefMatrix ref_perspective(double fov, double aspect, double nearPlane, double farPlane);
RefMatrix ref_lookAt(double eyeX, double eyeY, double eyeZ, double atX, double atY, double atZ, double upX = 0,
                     double upY = 1, double upZ = 0);
// The view of a camera key (location, angles, target): aimed at the target, then turned by its
// angles in eye space (-x, -z, -y).
RefMatrix ref_keyView(const float *key);
// A point's window coordinates (y up from the bottom) in a width x height viewport through the
// view and the projection, as gluProject gives them.
void ref_window(double x, double y, double z, const RefMatrix &view, const RefMatrix &projection, int width,
                int height, double *wx, double *wy);

// A mesh for a model file: vertices in the player's axes, three indices a face.
struct RefMesh {
    std::vector<Vector> vertices;
    std::vector<int> faces;
};

// A square about c spanned by the half-edges e1 and e2; it faces e1 x e2 (counterclockwise seen
// from there, the side the loader's normals point to).
void ref_meshQuad(RefMesh &m, Vector c, Vector e1, Vector e2);
// A cube of half-edge h about c, each side with corners of its own (flat normals).
void ref_meshCube(RefMesh &m, Vector c, float h);
// The mesh as a 3DS file of one object.
void ref_writeMesh(const std::string &path, const RefMesh &m);
