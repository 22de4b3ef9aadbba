// Vector and matrix operations as (name, input, expected) rows, the rotation
// conventions, in-place safety, and the cofactor inverse against an independent product.
#include <gtest/gtest.h>

#include <math.h>

#include <functional>
#include <random>

#include "toolkit/vecmath.h"

// Exercises the toolkit's vector and matrix routines through small tables whose rows are run in a
// loop, with the row name attached to a failure. The expected values fix the layout: sixteen
// floats stored row by row, points multiplied as row vectors, and translation in elements 12 to
// 14. Rotations and translations act after what the matrix already holds, while a scale acts
// before it. The inverse tests multiply with a separate helper, so an error in the library's own
// product cannot hide one in the inverse. Tests share no mutable state and can run in any order.
static const float EPS = 1e-5f;

// Relies on matrix_id writing all sixteen elements. The "id" row of MatrixResults checks this by
// filling a matrix with nines first.
static Matrix identity() {
    Matrix m;
    matrix_id(&m);
    return m;
}

// The offsets land in the last row: translation(1, 2, 3) is the identity with elements 12, 13 and
// 14 set to 1, 2 and 3.
static Matrix translation(float x, float y, float z) {
    Matrix m = identity();
    matrix_translate(&m, x, y, z);
    return m;
}

// The EXPECT form does not stop the test, so one bad component still lets the others and the
// remaining rows report. A NaN component fails too, because no comparison with NaN is true.
static void expectVector(const Vector &v, const Vector &e, const char *name, float eps = EPS) {
    EXPECT_NEAR(v.x, e.x, eps) << name;
    EXPECT_NEAR(v.y, e.y, eps) << name;
    EXPECT_NEAR(v.z, e.z, eps) << name;
}

static void expectMatrix(const Matrix &m, const Matrix &e, const char *name, float eps = EPS) {
    // The element number in the message is 4 * row + column, so element 13 is row 3, column 1: the
    // y translation.
    for (int k = 0; k < 16; k++) EXPECT_NEAR(m.m[k], e.m[k], eps) << name << " element " << k;
}

// Full 4x4 product in double, independent of matrix_mul (which is affine only).
static Matrix fullProduct(const Matrix &a, const Matrix &b) {
    Matrix o;
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++) {
            double s = 0;
            // The cast makes each product a double as well as the sum, so the check adds almost no
            // rounding of its own to the float error being measured.
            for (int k = 0; k < 4; k++) s += (double)a.m[4 * i + k] * b.m[4 * k + j];
            // Row i of a meets column j of b. With row vectors, this means a acts on a point first
            // and b second.
            o.m[4 * i + j] = (float)s;
        }
    return o;
}

TEST(Vecmath, VectorOperations) {
    // The cross product a*b works out as (2*8 - 3*6, 3*4 - 1*8, 1*6 - 2*4) = (-2, 4, -2), so no
    // component is zero and a swapped operand order flips every sign.
    const Vector a = {1, 2, 3}, b = {4, 6, 8};
    struct Row {
        const char *name;
        // std::function gives lambdas of different types one common type, so they fit in one
        // array. They capture a and b by reference and must run before this test returns.
        std::function<Vector()> run;
        Vector expected;
    } rows[] = {
        {"add", [&] { Vector o; vector_add(&a, &b, &o); return o; }, {5, 8, 11}},
        {"sub is second minus first", [&] { Vector o; vector_sub(&a, &b, &o); return o; }, {3, 4, 5}},
        {"scale", [&] { Vector o; vector_scale(&a, -2, &o); return o; }, {-2, -4, -6}},
        {"div", [&] { Vector o; vector_div(&b, 4, &o); return o; }, {1, 1.5f, 2}},
        {"cross x*y", [&] { Vector x = {1, 0, 0}, y = {0, 1, 0}, o; vector_crossproduct(&x, &y, &o); return o; }, {0, 0, 1}},
        {"cross a*b", [&] { Vector o; vector_crossproduct(&a, &b, &o); return o; }, {-2, 4, -2}},
        {"normalize", [&] { Vector v = {3, 0, 4}; vector_normalize(&v); return v; }, {0.6f, 0, 0.8f}},
        {"transform", [&] { Matrix m = translation(1, 2, 3); Vector v = a; vector_transform(&v, &m); return v; }, {2, 4, 6}},
        // column 3 (m[3], m[7], m[11], m[15]) is ignored: no w, no division
        {"transform ignores column 3", [&] {
             Matrix m = identity();
             // With these values a computed w would be 1*7 + 2*8 + 3*9 + 0 = 50, and dividing by
             // it would shrink the result to (0.02, 0.04, 0.06). The expected unchanged vector
             // rules that out.
             m.m[3] = 7; m.m[7] = 8; m.m[11] = 9; m.m[15] = 0;
             Vector v = a; vector_transform(&v, &m); return v; }, {1, 2, 3}},
        // in place: out is an input
        {"scale in place", [&] { Vector v = a; vector_scale(&v, 3, &v); return v; }, {3, 6, 9}},
        {"add in place", [&] { Vector v = a, w = b; vector_add(&v, &w, &w); return w; }, {5, 8, 11}},
        {"sub into first", [&] { Vector v = a, w = b; vector_sub(&v, &w, &v); return v; }, {3, 4, 5}},
        {"div in place", [&] { Vector v = b; vector_div(&v, 2, &v); return v; }, {2, 3, 4}},
    };
    for (Row &r : rows) expectVector(r.run(), r.expected, r.name);
}

TEST(Vecmath, VectorScalars) {
    const Vector a = {1, 2, 3}, b = {4, 6, 8}, x = {1, 0, 0}, y = {0, 1, 0}, d = {1, 1, 0};
    struct Row {
        const char *name;
        // Plain values here, not callables: the library calls happen while the array is being
        // built, before the loop starts.
        float value, expected;
    } rows[] = {
        {"dot", vector_dotproduct(&a, &b), 40},
        {"magnitude", vector_magnitude(&b), sqrtf(116)},
        {"magnitude 3-4-0", [] { Vector v = {3, 4, 0}; return vector_magnitude(&v); }(), 5},
        {"angle right", vector_angle(&x, &y), (float)(M_PI / 2)},
        {"angle 45", vector_angle(&x, &d), (float)(M_PI / 4)},
        {"angle same", vector_angle(&a, &a), 0},
    };
    // The tolerance is wider than EPS because an angle near zero is very sensitive when recovered
    // from its cosine: a cosine short of 1 by 6e-8 already means about 3.5e-4 radians.
    for (const Row &r : rows) EXPECT_NEAR(r.value, r.expected, 1e-3f) << r.name;
    Vector zero = {0, 0, 0};
    // A zero vector has no direction, and the contract pinned here is NaN. Returning 0 for this
    // input would break the test, and callers cannot detect the case with an ordinary equality
    // check.
    EXPECT_TRUE(isnan(vector_angle(&zero, &x)));
}

// A point turned by a matrix built from the identity: the rotation conventions.
TEST(Vecmath, PointsThroughMatrices) {
    // Rows with two steps show the order of action. In "scale acts before", (1, 1, 1) is first
    // scaled to (2, 3, 4) and then moved to (3, 3, 4). In "translate then rotate", the origin
    // moves to (1, 0, 0) and then turns to (0, -1, 0).
    struct Row {
        const char *name;
        std::function<void(Matrix *)> build;
        Vector point, expected;
    } rows[] = {
        {"x rotation 90", [](Matrix *m) { matrix_xrotation(m, 90); }, {0, 1, 0}, {0, 0, -1}},
        {"combined alpha 90", [](Matrix *m) { matrix_rotation_matrix(m, 90, 0, 0); }, {0, 1, 0}, {0, 0, 1}},
        {"y rotation 90", [](Matrix *m) { matrix_yrotation(m, 90); }, {0, 0, 1}, {-1, 0, 0}},
        {"combined beta 90", [](Matrix *m) { matrix_rotation_matrix(m, 0, 90, 0); }, {0, 0, 1}, {1, 0, 0}},
        {"z rotation 90", [](Matrix *m) { matrix_zrotation(m, 90); }, {1, 0, 0}, {0, -1, 0}},
        {"combined gamma 90", [](Matrix *m) { matrix_rotation_matrix(m, 0, 0, 90); }, {1, 0, 0}, {0, 1, 0}},
        // fixed axes: +90 about x takes y to z, then +90 about z takes z to z
        {"combined x then z", [](Matrix *m) { matrix_rotation_matrix(m, 90, 0, 90); }, {0, 1, 0}, {0, 0, 1}},
        {"combined x then z of x", [](Matrix *m) { matrix_rotation_matrix(m, 90, 0, 90); }, {1, 0, 0}, {0, 1, 0}},
        {"translate then rotate", [](Matrix *m) { matrix_translate(m, 1, 0, 0); matrix_zrotation(m, 90); }, {0, 0, 0}, {0, -1, 0}},
        {"scale acts before", [](Matrix *m) { matrix_translate(m, 1, 0, 0); matrix_scale(m, 2, 3, 4); }, {1, 1, 1}, {3, 3, 4}},
        {"matrix_rotation composes", [](Matrix *m) { matrix_translate(m, 0, 1, 0); matrix_rotation(m, 90, 0, 0); }, {0, 0, 0}, {0, 0, 1}},
    };
    for (Row &r : rows) {
        // A fresh identity for each row is needed because most builders accumulate onto the matrix
        // they are given.
        Matrix m = identity();
        r.build(&m);
        // vector_transform overwrites its vector, so it works on a copy and the table row keeps
        // its input.
        Vector v = r.point;
        vector_transform(&v, &m);
        expectVector(v, r.expected, r.name);
    }
}

// Takes the elements in storage order, four per row. Callers pass exactly sixteen values, since
// the loop writes one element per value.
static Matrix rows4(std::initializer_list<float> e) {
    Matrix m;
    int k = 0;
    for (float f : e) m.m[k++] = f;
    return m;
}

TEST(Vecmath, MatrixResults) {
    struct Row {
        const char *name;
        std::function<Matrix()> run;
        // Some expected matrices are literals, others come from a second route through the
        // library. The latter show that two routes agree, and depend on the literal rows to show
        // that the result is right.
        Matrix expected;
    } rows[] = {
        {"id", [] { Matrix m; for (float &f : m.m) f = 9; matrix_id(&m); return m; },
         rows4({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1})},
        // the rotation acts after the translation, so the translation row turns too
        {"translate then z rotation", [] { Matrix m = translation(1, 2, 3); matrix_zrotation(&m, 90); return m; },
         rows4({0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 2, -1, 3, 1})},
        {"translate accumulates", [] { Matrix m = translation(1, 2, 3); matrix_translate(&m, 1, 1, 1); return m; },
         rows4({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 2, 3, 4, 1})},
        {"scale leaves row 3", [] { Matrix m = translation(1, 2, 3); matrix_scale(&m, 2, 3, 4); return m; },
         rows4({2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 1, 2, 3, 1})},
        {"inverse of a translation", [] { Matrix m = translation(1, 2, 3), i; matrix_inverse(&i, &m); return i; },
         translation(-1, -2, -3)},
        {"inverse of a scale", [] { Matrix m = identity(), i; matrix_scale(&m, 2, 4, 8); matrix_inverse(&i, &m); return i; },
         rows4({0.5f, 0, 0, 0, 0, 0.25f, 0, 0, 0, 0, 0.125f, 0, 0, 0, 0, 1})},
        {"transpose", [] { Matrix s, d; for (int k = 0; k < 16; k++) s.m[k] = (float)k; matrix_transpose(&d, &s); return d; },
         rows4({0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15})},
        {"cpy", [] { Matrix s = translation(5, 6, 7), d = identity(); matrix_cpy(&d, &s); return d; }, translation(5, 6, 7)},
        // affine product: column 3 of the operands is ignored and forced to (0, 0, 0, 1)
        {"mul affine", [] {
             Matrix a = translation(1, 2, 3), b = identity(), o;
             matrix_zrotation(&b, 90);
             // Set after the rotation so that the odd values reach matrix_mul untouched. A full
             // 4x4 product would give 5 in element 3 and 3*6 + 7*1 = 25 in element 15, where the
             // affine one gives 0 and 1.
             a.m[3] = 5; a.m[15] = 7; b.m[11] = 6;
             matrix_mul(&a, &b, &o); return o; },
         rows4({0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 2, -1, 3, 1})},
        // b's translation is added after a's translation row has been turned by b
        {"mul translations", [] {
             Matrix a = translation(1, 0, 0), b = identity(), o;
             matrix_zrotation(&b, 90);
             matrix_translate(&b, 5, 6, 7);
             // The translation row (1, 0, 0) turns to (0, -1, 0) under b, then b's own (5, 6, 7)
             // is added, giving (5, 5, 7).
             matrix_mul(&a, &b, &o); return o; },
         rows4({0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 5, 5, 7, 1})},
        // R(a, b, c) = X(-a) Y(-b) Z(-c): the two sign conventions
        {"R equals X(-a)Y(-b)Z(-c)", [] {
             Matrix m = identity();
             // The order x, y, z matters because rotations about different axes do not commute.
             // Three different angles make a swapped axis or argument show up.
             matrix_xrotation(&m, -30); matrix_yrotation(&m, -40); matrix_zrotation(&m, -50); return m; },
         [] { Matrix r; matrix_rotation_matrix(&r, 30, 40, 50); return r; }()},
        {"rotations in place equal mul", [] { Matrix m = translation(1, 2, 3); matrix_rotation(&m, 10, 20, 30); return m; },
         [] { Matrix a = translation(1, 2, 3), r, o; matrix_rotation_matrix(&r, 10, 20, 30); matrix_mul(&a, &r, &o); return o; }()},
    };
    for (Row &r : rows) expectMatrix(r.run(), r.expected, r.name);
}

TEST(Vecmath, CofactorsAndDeterminant) {
    Matrix id = identity();
    // Deliberately not symmetric: the cofactors at (0,1) and (1,0) are 1 and 31, so exchanging the
    // row and column arguments is caught. The small integers keep the hand calculation exact.
    Matrix a = rows4({2, 0, 1, 3, 1, 4, 0, 2, 0, 1, 5, 1, 3, 2, 1, 6});
    Matrix s = identity();
    matrix_scale(&s, 2, 3, 4);
    struct Row {
        const char *name;
        float value, expected;
    } rows[] = {
        {"identity (0,1)", matrix_cofactor(&id, 0, 1), 0},
        {"identity (1,1)", matrix_cofactor(&id, 1, 1), 1},
        {"identity (3,3)", matrix_cofactor(&id, 3, 3), 1},
        // minor of (0,0) = det[[4,0,2],[1,5,1],[2,1,6]] = 98, even: +98
        {"a (0,0) even", matrix_cofactor(&a, 0, 0), 98},
        // minor of (0,1) = det[[1,0,2],[0,5,1],[3,1,6]] = -1, odd: +1
        {"a (0,1) odd", matrix_cofactor(&a, 0, 1), 1},
        // minor of (1,0) = det[[0,1,3],[1,5,1],[2,1,6]] = -31, odd: +31
        {"a (1,0) odd", matrix_cofactor(&a, 1, 0), 31},
        // minor of (0,2) = det[[1,4,2],[0,1,1],[3,2,6]] = 10, even: +10
        {"a (0,2) even", matrix_cofactor(&a, 0, 2), 10},
        // minor of (0,3) = det[[1,4,0],[0,1,5],[3,2,1]] = 51, odd: -51
        {"a (0,3) odd", matrix_cofactor(&a, 0, 3), -51},
        // minor of (2,3) = det[[2,0,1],[1,4,0],[3,2,1]] = -2, odd: +2
        {"a (2,3) odd", matrix_cofactor(&a, 2, 3), 2},
        {"det identity", matrix_determinant(&id), 1},
        {"det scale", matrix_determinant(&s), 24},
        // full 4x4, column 3 included: 2*98 + 0*1 + 1*10 + 3*(-51)
        {"det a", matrix_determinant(&a), 53},
    };
    for (const Row &r : rows) EXPECT_NEAR(r.value, r.expected, 1e-4f) << r.name;
}

// The inverse times the original is the identity: random affine matrices and general ones.
TEST(Vecmath, InverseAgainstProduct) {
    // The fixed seed makes a failure repeatable with the same build.
    std::mt19937 gen(1234);
    // Scale factors start at 0.5 to stay away from singular matrices. Rotation and translation
    // leave the determinant's size alone, so it is at least 0.5 * 0.5 * 0.5 = 0.125.
    std::uniform_real_distribution<float> angle(-180, 180), offset(-10, 10), scale(0.5f, 3);
    Matrix id = identity();
    for (int n = 0; n < 200; n++) {
        Matrix m = identity(), inv;
        matrix_scale(&m, scale(gen), scale(gen), scale(gen));
        matrix_rotation(&m, angle(gen), angle(gen), angle(gen));
        matrix_translate(&m, offset(gen), offset(gen), offset(gen));
        // On odd passes a rotation follows the translation, so the last row is turned as well and
        // no longer holds the plain offsets.
        if (n % 2) matrix_xrotation(&m, angle(gen));
        matrix_inverse(&inv, &m);
        // The output comes first in matrix_inverse. Both orders of the product are checked, with a
        // tolerance ten times EPS to allow for float error that grows with offsets of up to 10.
        expectMatrix(fullProduct(m, inv), id, "m * inverse", 1e-4f);
        expectMatrix(fullProduct(inv, m), id, "inverse * m", 1e-4f);
    }
    // not affine: column 3 takes part
    for (int n = 0; n < 50; n++) {
        Matrix m, inv;
        for (float &f : m.m) f = offset(gen);
        // Index 5 * k visits elements 0, 5, 10 and 15, the diagonal.
        for (int k = 0; k < 4; k++) m.m[5 * k] += 25;   // diagonally dominant: well conditioned
        matrix_inverse(&inv, &m);
        // matrix_mul could not serve here, since it ignores column 3 and would drop part of both
        // operands.
        expectMatrix(fullProduct(m, inv), id, "general m * inverse", 1e-4f);
    }
}

TEST(Vecmath, SingularInverseIsNotFinite) {
    Matrix m = identity(), inv;
    // A zero x scale empties the first row, so the determinant is 0 and no inverse exists.
    matrix_scale(&m, 0, 1, 1);
    matrix_inverse(&inv, &m);
    bool nonFinite = false;
    // isfinite is false for both infinity and NaN, so either one counts. One such element is
    // enough, and the test does not fix which elements are affected. Callers can use the same scan
    // to recognise a singular input.
    for (float f : inv.m) nonFinite |= !isfinite(f);
    EXPECT_TRUE(nonFinite);
}
