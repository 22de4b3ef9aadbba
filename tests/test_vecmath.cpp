// Vector add, sub and scale as (name, input, expected) rows, in place included.
#include <gtest/gtest.h>

#include <functional>

#include "toolkit/vecmath.h"

// Runs vector add, subtract and scale through lambdas that return the result by value, then
// compares x, y and z one by one within 1e-5. The checks don't stop the test, so one wrong
// component or row doesn't hide the rest.
static void expectVector(const Vector &v, const Vector &e, const char *name) {
    EXPECT_NEAR(v.x, e.x, 1e-5f) << name;
    EXPECT_NEAR(v.y, e.y, 1e-5f) << name;
    EXPECT_NEAR(v.z, e.z, 1e-5f) << name;
}

TEST(Vecmath, VectorOperations) {
    const Vector a = {1, 2, 3}, b = {4, 6, 8};
    // The in-place rows copy a and b first, so the shared inputs stay constant whatever the order
    // of the rows.
    struct Row {
        const char *name;
        std::function<Vector()> run;
        Vector expected;
    } rows[] = {
        {"add", [&] { Vector o; vector_add(&a, &b, &o); return o; }, {5, 8, 11}},
        {"sub is second minus first", [&] { Vector o; vector_sub(&a, &b, &o); return o; }, {3, 4, 5}},
        {"scale", [&] { Vector o; vector_scale(&a, -2, &o); return o; }, {-2, -4, -6}},
        // in place: out is an input
        {"scale in place", [&] { Vector v = a; vector_scale(&v, 3, &v); return v; }, {3, 6, 9}},
        {"add in place", [&] { Vector v = a, w = b; vector_add(&v, &w, &w); return w; }, {5, 8, 11}},
        {"sub into first", [&] { Vector v = a, w = b; vector_sub(&v, &w, &v); return v; }, {3, 4, 5}},
    };
    for (Row &r : rows) expectVector(r.run(), r.expected, r.name);
}
