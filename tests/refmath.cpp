// Reference math for the tests: plain formulas in double where they add up, and GLU's own
// matrices where a test compares with what GL builds.
#include "refmath.h"

#include <GL/gl.h>
#include <GL/glu.h>
#include <math.h>

#include "testutil.h"

// Supplies expected values for the tests from two sources. The matrices for moving, scaling and
// turning are filled in by hand from the identity, while the perspective and view matrices go
// through ref_built, which lets GL and GLU work on a pushed matrix and reads the result back, so
// those need a current GL context. ref_window carries a point through such a view and projection;
// ref_project reaches a picture position with its own formula for a camera on the z axis. The mesh
// functions append to a RefMesh, the cube by way of quads, before ref_writeMesh saves it.
RefMatrix ref_identity() {
    return {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
}

// b acts on a point first, then a: ref_mul(ref_move(1, 0, 0), ref_scale(2)) takes (1, 0, 0) to (3,
// 0, 0).
RefMatrix ref_mul(const RefMatrix &a, const RefMatrix &b) {
    RefMatrix r;
    for (int c = 0; c < 4; c++)
        for (int row = 0; row < 4; row++) {
            double sum = 0;
            for (int k = 0; k < 4; k++) sum += (double)a.m[k * 4 + row] * b.m[c * 4 + k];
            r.m[c * 4 + row] = (float)sum;
        }
    return r;
}

RefMatrix ref_move(float x, float y, float z) {
    RefMatrix r = ref_identity();
    r.m[12] = x;
    r.m[13] = y;
    r.m[14] = z;
    return r;
}

RefMatrix ref_scale(float s) {
    RefMatrix r = ref_identity();
    r.m[0] = r.m[5] = r.m[10] = s;
    return r;
}

RefMatrix ref_turn(double degrees, double x, double y, double z) {
    // The axis must not be zero, since its length divides x, y and z below.
    double n = sqrt(x * x + y * y + z * z), a = degrees * M_PI / 180.0, c = cos(a), s = sin(a);
    x /= n;
    y /= n;
    z /= n;
    // Rodrigues
    const double r[3][3] = {{c + x * x * (1 - c), x * y * (1 - c) - z * s, x * z * (1 - c) + y * s},
                            {y * x * (1 - c) + z * s, c + y * y * (1 - c), y * z * (1 - c) - x * s},
                            {z * x * (1 - c) - y * s, z * y * (1 - c) + x * s, c + z * z * (1 - c)}};
    RefMatrix m = ref_identity();
    // r is indexed row first and m column first, so r[1][0] lands in m[1].
    for (int row = 0; row < 3; row++)
        for (int col = 0; col < 3; col++) m.m[col * 4 + row] = (float)r[row][col];
    return m;
}

Vector ref_add(Vector a, Vector b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}

Vector ref_times(Vector a, float k) {
    return {a.x * k, a.y * k, a.z * k};
}

Vector ref_minus(Vector a, Vector b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

Vector ref_rotate(Vector p, float degrees, Vector axis) {
    double len = sqrt((double)axis.x * axis.x + (double)axis.y * axis.y + (double)axis.z * axis.z);
    double k[3] = {axis.x / len, axis.y / len, axis.z / len};
    double v[3] = {p.x, p.y, p.z};
    double a = degrees * M_PI / 180.0, c = cos(a), s = sin(a);
    // The part of p along the axis, which the turn leaves unchanged.
    double kv = k[0] * v[0] + k[1] * v[1] + k[2] * v[2];
    double cross[3] = {k[1] * v[2] - k[2] * v[1], k[2] * v[0] - k[0] * v[2], k[0] * v[1] - k[1] * v[0]};
    double r[3];
    for (int i = 0; i < 3; i++) r[i] = v[i] * c + cross[i] * s + k[i] * kv * (1 - c);   // Rodrigues
    return {(float)r[0], (float)r[1], (float)r[2]};
}

void ref_project(float x, float y, float z, float distance, float fov, float aspect, int width, int height,
                 float *col, float *row) {
    // fov is the vertical angle, as only the column is divided by aspect. With fov 90, f is 1: y =
    // 1, z = 0 seen from distance 2 in a height of 100 gives row (0.5 + 1) * 0.5 * 100 = 75.
    float f = 1.0f / tanf(fov / 2 * (float)M_PI / 180.0f);
    float depth = distance - z;
    *col = (x * f / aspect / depth + 1.0f) * 0.5f * width;
    *row = (y * f / depth + 1.0f) * 0.5f * height;
}

// Runs build on the matrix `mode` set to identity and returns what it made; the matrix and the
// current mode are left as they were.
template <typename Build>
static RefMatrix ref_built(GLenum mode, Build build) {
    GLint current;
    glGetIntegerv(GL_MATRIX_MODE, &current);
    glMatrixMode(mode);
    glPushMatrix();
    glLoadIdentity();
    build();
    RefMatrix m;
    // Must come before the pop, which discards what build made; build itself has to leave the mode
    // and the stack depth unchanged.
    glGetFloatv(mode == GL_PROJECTION ? GL_PROJECTION_MATRIX : GL_MODELVIEW_MATRIX, m.m);
    glPopMatrix();
    glMatrixMode(current);
    return m;
}

RefMatrix ref_perspective(double fov, double aspect, double nearPlane, double farPlane) {
    return ref_built(GL_PROJECTION, [&] { gluPerspective(fov, aspect, nearPlane, farPlane); });
}

RefMatrix ref_lookAt(double eyeX, double eyeY, double eyeZ, double atX, double atY, double atZ, double upX,
                     double upY, double upZ) {
    return ref_built(GL_MODELVIEW, [&] { gluLookAt(eyeX, eyeY, eyeZ, atX, atY, atZ, upX, upY, upZ); });
}

RefMatrix ref_keyView(const float *key) {
    return ref_built(GL_MODELVIEW, [&] {
        // GL multiplies on the right, so the last call, gluLookAt, reaches a point first and the x
        // turn last.
        glRotatef(-key[3], 1, 0, 0);
        glRotatef(-key[5], 0, 0, 1);
        glRotatef(-key[4], 0, 1, 0);
        gluLookAt(key[0], key[1], key[2], key[6], key[7], key[8], 0, 1, 0);
    });
}

void ref_window(double x, double y, double z, const RefMatrix &view, const RefMatrix &projection, int width,
                int height, double *wx, double *wy) {
    double v[16], p[16], wz;
    for (int k = 0; k < 16; k++) {
        v[k] = view.m[k];
        p[k] = projection.m[k];
    }
    const GLint viewport[4] = {0, 0, width, height};
    gluProject(x, y, z, v, p, viewport, wx, wy, &wz);
}

void ref_meshQuad(RefMesh &m, Vector c, Vector e1, Vector e2) {
    // Taken before the pushes, so a second quad in the mesh gets base 4 and indices 4 5 6, 4 6 7.
    int base = (int)m.vertices.size();
    m.vertices.push_back(ref_add(c, ref_times(ref_add(e1, e2), -1)));
    m.vertices.push_back(ref_add(c, ref_add(e1, ref_times(e2, -1))));
    m.vertices.push_back(ref_add(c, ref_add(e1, e2)));
    m.vertices.push_back(ref_add(c, ref_add(ref_times(e1, -1), e2)));
    for (int i : {0, 1, 2, 0, 2, 3}) m.faces.push_back(base + i);
}

void ref_meshCube(RefMesh &m, Vector c, float h) {
    const Vector axis[3] = {{h, 0, 0}, {0, h, 0}, {0, 0, h}};
    for (int a = 0; a < 3; a++) {
        Vector b = axis[(a + 1) % 3], d = axis[(a + 2) % 3];    // b x d points along axis a
        ref_meshQuad(m, ref_add(c, axis[a]), b, d);
        // Swapping the half-edges reverses the cross product, so the opposite side faces outwards
        // too.
        ref_meshQuad(m, ref_add(c, ref_times(axis[a], -1)), d, b);
    }
}

void ref_writeMesh(const std::string &path, const RefMesh &m) {
    std::vector<float> xyz;
    // Vertex order is kept, so the face indices stay valid.
    for (const Vector &v : m.vertices) xyz.insert(xyz.end(), {v.x, v.y, v.z});
    test_writeFile(path, test_model3ds("mesh", xyz, std::vector<unsigned>(m.faces.begin(), m.faces.end())));
}
