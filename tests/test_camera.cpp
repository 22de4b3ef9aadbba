// The camera and rectangle toolkit in a real GL context (test_openWindow; under Xvfb, e.g. DISPLAY=:91):
// camera record and view matrices read back from OpenGL, the 2D helpers and quads.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glu.h>
#include <math.h>

#include <vector>

#include "base/arena.h"
#include "gfx/gldriver.h"
#include "testutil.h"
#include "toolkit/camera.h"
#include "toolkit/rect.h"

// Works by asking OpenGL what it holds after a toolkit call and comparing that with numbers worked
// out by hand or with a matrix built from direct GL calls. Tests on the Gl fixture share one
// window and context; both current matrices are reset before each of them, other GL state is not.
// A camera test fills a record, calls the function that loads a matrix from it, and then reads
// back the matrix and the axes stored in the record. Quads are checked as plain data without a
// context, and as drawn by capturing the window coordinates of their vertices.
static const int W = 640, H = 480;

class Gl : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // googletest calls this again on every round of a repeated run; the static flag keeps it
        // to one window per process.
        static bool open = false;
        if (!open) test_openWindow(W, H);
        open = true;
    }
    // Modelview is left current, so a test that wants to see a function switch the matrix mode has
    // to start from the other mode.
    void SetUp() override {
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
    }
};

// Wraps the array so that it can be returned by value. GL stores matrices by column: element (row,
// column) is g[column * 4 + row], so row 0 is g[0], g[4], g[8], and the translation is g[12] to
// g[14].
struct Mat16 {
    float g[16];
};

static Mat16 getMatrix(GLenum which) {
    Mat16 m;
    glGetFloatv(which, m.g);
    return m;
}

static GLint getInt(GLenum which) {
    // GL writes nothing when it rejects the query, so the result is then 0 and not garbage.
    GLint v = 0;
    glGetIntegerv(which, &v);
    return v;
}

static void expectNear16(const float *a, const float *b, const char *name, float eps = 1e-5f) {
    for (int k = 0; k < 16; k++) EXPECT_NEAR(a[k], b[k], eps) << name << " element " << k;
}

// An eps of 0 demands equal values, for numbers that are only stored or copied; the default allows
// for rounding in computed ones.
static void expectVector(const Vector &v, const Vector &e, const char *name, float eps = 1e-5f) {
    EXPECT_NEAR(v.x, e.x, eps) << name;
    EXPECT_NEAR(v.y, e.y, eps) << name;
    EXPECT_NEAR(v.z, e.z, eps) << name;
}

// The vector must not have zero length, or the division yields NaN or infinity.
static Vector normalized(Vector v) {
    float len = sqrtf(v.x * v.x + v.y * v.y + v.z * v.z);
    return {v.x / len, v.y / len, v.z / len};
}

// Argument order decides the sign: y cross z gives +x, z cross y gives -x.
static Vector cross(const Vector &a, const Vector &b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// ---------------------------------------------------------------------------------------------
// Camera
// ---------------------------------------------------------------------------------------------

TEST_F(Gl, CameraInitDefaults) {
    Camera *cam = camera_init(1);
    const Vector zero = {0, 0, 0};
    EXPECT_EQ(cam->mode, 1);
    expectVector(cam->location, zero, "location", 0);
    expectVector(cam->target, zero, "target", 0);
    expectVector(cam->pan, zero, "pan", 0);
    expectVector(cam->angles, zero, "angles", 0);
    EXPECT_EQ(cam->roll, 0.0f);
    // Field of view and aspect start at zero, which describes no usable view, so camera_fov_aspect
    // has to come before a projection; the two planes already have values.
    EXPECT_EQ(cam->fov, 0.0f);
    EXPECT_EQ(cam->aspect, 0.0f);
    EXPECT_FLOAT_EQ(cam->nearPlane, 0.1f);
    EXPECT_FLOAT_EQ(cam->farPlane, 100.0f);
    // The caller owns the record from camera_init and gives it back with arena_free.
    arena_free(cam);
    Camera *angles = camera_init(0);
    EXPECT_EQ(angles->mode, 0);
    arena_free(angles);
}

TEST_F(Gl, CameraSettersOnlyStore) {
    Camera *cam = camera_init(1);
    camera_locate(cam, 1, 2, 3);
    camera_target(cam, 4, 5, 6);
    camera_angle(cam, 11, 12, 13);
    camera_fov_aspect(cam, 60, 1.5f);
    expectVector(cam->location, {1, 2, 3}, "location", 0);
    expectVector(cam->target, {4, 5, 6}, "target", 0);
    expectVector(cam->angles, {11, 12, 13}, "angles", 0);
    EXPECT_EQ(cam->fov, 60.0f);
    EXPECT_EQ(cam->aspect, 1.5f);
    // The axes are results of camera_glmatrix; until it runs they keep the zeros of a new record.
    expectVector(cam->xAxis, {0, 0, 0}, "axes untouched", 0);
    arena_free(cam);
}

TEST_F(Gl, ProjectionIsGluPerspective) {
    Camera *cam = camera_init(1);
    camera_fov_aspect(cam, 60, 4.0f / 3.0f);
    // The planes have no setter here and are written straight into the record, before the call
    // that reads them.
    cam->nearPlane = 1;
    cam->farPlane = 10;
    camera_glprojection(cam);
    // SetUp left modelview current, so this shows that the call selects the projection matrix
    // itself.
    EXPECT_EQ(getInt(GL_MATRIX_MODE), GL_PROJECTION);
    Mat16 p = getMatrix(GL_PROJECTION_MATRIX);
    // The scale is the cotangent of half the field of view: 1 / tan(30 degrees) = 1.732 for y, and
    // 1.732 / 1.333 = 1.299 for x. Depth uses (far + near) / (near - far) = 11 / -9 and 2 * far *
    // near / (near - far) = 20 / -9.
    float f = 1.0f / tanf(30 * (float)M_PI / 180);
    EXPECT_NEAR(p.g[0], f / (4.0f / 3.0f), 1e-5f);
    EXPECT_NEAR(p.g[5], f, 1e-5f);
    EXPECT_NEAR(p.g[10], -11.0f / 9.0f, 1e-5f);
    EXPECT_NEAR(p.g[14], -20.0f / 9.0f, 1e-5f);
    EXPECT_EQ(p.g[11], -1.0f);
    arena_free(cam);
}

// The axes are rows 0-2 of the view rotation: compared with glGetFloatv after the call and with
// what the camera should see.
TEST_F(Gl, GlMatrixAxes) {
    // eye (3, 4, 5) at target (1, -2, 0): backward z = eye - target, right = up x z, up = z x right
    Vector back = normalized({2, 6, 5});
    // Here right is (5, 0, -2) scaled to unit length. Up needs no scaling, because back and right
    // are already perpendicular unit vectors.
    Vector right = normalized(cross({0, 1, 0}, back)), up = cross(back, right);
    // Mode 1 aims from location at target and then applies angles; mode 0 uses angles alone for
    // the rotation. That is why the two yaw rows expect the same axes although their locations and
    // targets differ.
    struct Row {
        const char *name;
        int mode;
        Vector location, target;
        float roll;
        Vector angles;
        Vector x, y, z;
    } rows[] = {
        {"look down -z", 1, {0, 0, 5}, {0, 0, 0}, 0, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
        {"look along +x", 1, {0, 0, 0}, {3, 0, 0}, 0, {0, 0, 0}, {0, 0, 1}, {0, 1, 0}, {-1, 0, 0}},
        {"look from oblique", 1, {3, 4, 5}, {1, -2, 0}, 0, {0, 0, 0}, right, up, back},
        // roll turns the view about the viewing axis: right becomes world up
        {"roll 90", 1, {0, 0, 5}, {0, 0, 0}, 90, {0, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, 0, 1}},
        // angles turn the view in eye space after aiming: +90 about y looks along -x
        {"look-at with yaw 90", 1, {0, 0, 5}, {0, 0, 0}, 0, {0, 90, 0}, {0, 0, -1}, {0, 1, 0}, {1, 0, 0}},
        {"angles mode yaw 90", 0, {7, 8, 9}, {100, 0, 0}, 0, {0, 90, 0}, {0, 0, -1}, {0, 1, 0}, {1, 0, 0}},
        // pitch +90 looks up: backward becomes -y, up becomes +z
        {"angles mode pitch 90", 0, {0, 0, 0}, {0, 0, 0}, 0, {90, 0, 0}, {1, 0, 0}, {0, 0, 1}, {0, -1, 0}},
        {"angles mode identity", 0, {1, 2, 3}, {0, 0, 0}, 0, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
    };
    for (const Row &r : rows) {
        Camera *cam = camera_init(r.mode);
        camera_locate(cam, r.location.x, r.location.y, r.location.z);
        camera_target(cam, r.target.x, r.target.y, r.target.z);
        cam->roll = r.roll;
        camera_angle(cam, r.angles.x, r.angles.y, r.angles.z);
        // Starts from the wrong mode on purpose, otherwise the mode check below would pass without
        // camera_glmatrix doing anything.
        glMatrixMode(GL_PROJECTION);
        camera_glmatrix(cam);
        EXPECT_EQ(getInt(GL_MATRIX_MODE), GL_MODELVIEW) << r.name;
        Mat16 g = getMatrix(GL_MODELVIEW_MATRIX);
        // Tolerance 0: the record must hold the very floats GL reports. The hand-worked axes
        // further down get the default tolerance, since sines and cosines round.
        expectVector(cam->xAxis, {g.g[0], g.g[4], g.g[8]}, r.name, 0);
        expectVector(cam->yAxis, {g.g[1], g.g[5], g.g[9]}, r.name, 0);
        expectVector(cam->zAxis, {g.g[2], g.g[6], g.g[10]}, r.name, 0);
        expectVector(cam->xAxis, r.x, r.name);
        expectVector(cam->yAxis, r.y, r.name);
        expectVector(cam->zAxis, r.z, r.name);
        arena_free(cam);
    }
}

// The modelview equals the documented GL call sequence, built here directly.
TEST_F(Gl, GlMatrixCallSequence) {
    Camera *cam = camera_init(1);
    camera_locate(cam, 3, 4, 5);
    camera_target(cam, 1, -2, 0);
    cam->roll = 15;
    cam->pan = {0.5f, -1, 2};
    camera_angle(cam, 10, 20, 30);
    camera_glmatrix(cam);
    Mat16 got = getMatrix(GL_MODELVIEW_MATRIX);
    glLoadIdentity();
    // GL applies the last call to a vertex first: aim, then turn about y, z and x, then roll. The
    // three angles differ, so a swapped order or axis would show.
    glRotatef(-15, 0, 0, 1);
    glRotatef(-10, 1, 0, 0);
    glRotatef(-30, 0, 0, 1);
    glRotatef(-20, 0, 1, 0);
    // Pan is added to both points: eye (3 + 0.5, 4 - 1, 5 + 2), target (1 + 0.5, -2 - 1, 0 + 2).
    gluLookAt(3.5, 3, 7, 1.5, -3, 2, 0, 1, 0);
    expectNear16(got.g, getMatrix(GL_MODELVIEW_MATRIX).g, "look-at mode");

    cam->mode = 0;
    camera_glmatrix(cam);
    got = getMatrix(GL_MODELVIEW_MATRIX);
    glLoadIdentity();
    // In this mode pan is issued first and so acts last, in eye space after the rotations, whereas
    // look-at mode adds it in world space.
    glTranslatef(-0.5f, 1, -2);
    glRotatef(-15, 0, 0, 1);
    glRotatef(-10, 1, 0, 0);
    glRotatef(-30, 0, 0, 1);
    glRotatef(-20, 0, 1, 0);
    glTranslatef(-3, -4, -5);
    expectNear16(got.g, getMatrix(GL_MODELVIEW_MATRIX).g, "angles mode");
    camera_target(cam, 9, 9, 9);
    camera_glmatrix(cam);
    // The variable got still holds the matrix from before the target moved, so equality means the
    // target had no effect.
    expectNear16(got.g, getMatrix(GL_MODELVIEW_MATRIX).g, "angles mode ignores target");
    arena_free(cam);
}

TEST_F(Gl, PanMovesEyeAndTargetAlike) {
    Camera *cam = camera_init(1);
    camera_locate(cam, 2, 1, 6);
    camera_target(cam, -1, 0, 0);
    camera_glmatrix(cam);
    Mat16 before = getMatrix(GL_MODELVIEW_MATRIX);
    // Copies, because the next camera_glmatrix overwrites the axes in the record.
    Vector x = cam->xAxis, y = cam->yAxis, z = cam->zAxis;
    cam->pan = {1, 0, 0};
    camera_glmatrix(cam);
    Mat16 after = getMatrix(GL_MODELVIEW_MATRIX);
    expectVector(cam->xAxis, x, "x axis unchanged");
    expectVector(cam->yAxis, y, "y axis unchanged");
    expectVector(cam->zAxis, z, "z axis unchanged");
    // the world moves by -pan in eye coordinates: translation row changes by -(pan . axis)
    EXPECT_NEAR(after.g[12] - before.g[12], -x.x, 1e-5f);
    // The translation is -(axis . eye), so a pan of (1, 0, 0) picks out the x component of each
    // axis. For the x axis, (6, 0, -3) / sqrt(45), g[12] drops by 0.894.
    EXPECT_NEAR(after.g[13] - before.g[13], -y.x, 1e-5f);
    EXPECT_NEAR(after.g[14] - before.g[14], -z.x, 1e-5f);
    arena_free(cam);
}

TEST_F(Gl, Set2dAndRestore) {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // Both matrices are made distinctive, so that a restore which merely loaded identity would
    // fail.
    gluPerspective(50, 1.25, 0.5, 30);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(1, 2, 3);
    glRotatef(33, 1, 1, 0);
    Mat16 proj = getMatrix(GL_PROJECTION_MATRIX), view = getMatrix(GL_MODELVIEW_MATRIX);
    GLint projDepth = getInt(GL_PROJECTION_STACK_DEPTH), viewDepth = getInt(GL_MODELVIEW_STACK_DEPTH);

    camera_set2d();
    EXPECT_EQ(getInt(GL_MATRIX_MODE), GL_MODELVIEW);
    EXPECT_EQ(getInt(GL_PROJECTION_STACK_DEPTH), projDepth + 1);
    EXPECT_EQ(getInt(GL_MODELVIEW_STACK_DEPTH), viewDepth + 1);
    // Listed by column: x and y map from 0..1 to -1..1 as 2x - 1, and z is negated.
    const float ortho[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, -1, 0, -1, -1, 0, 1};
    const float id[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    expectNear16(getMatrix(GL_PROJECTION_MATRIX).g, ortho, "unit square projection");
    expectNear16(getMatrix(GL_MODELVIEW_MATRIX).g, id, "identity modelview");

    // Undoes exactly one camera_set2d, so the two calls must be paired or the matrix stacks drift.
    camera_restore();
    EXPECT_EQ(getInt(GL_MATRIX_MODE), GL_MODELVIEW);
    EXPECT_EQ(getInt(GL_PROJECTION_STACK_DEPTH), projDepth);
    EXPECT_EQ(getInt(GL_MODELVIEW_STACK_DEPTH), viewDepth);
    expectNear16(getMatrix(GL_PROJECTION_MATRIX).g, proj.g, "projection restored", 0);
    expectNear16(getMatrix(GL_MODELVIEW_MATRIX).g, view.g, "modelview restored", 0);
}

// ---------------------------------------------------------------------------------------------
// Rectangles
// ---------------------------------------------------------------------------------------------

TEST(Rect, Rect3dInit) {
    Rect3d q;
    rect3d_init(&q, 7, 256, 128);
    EXPECT_EQ(q.texture, 7);
    // Size 256 x 128 centred on the origin gives +-128 and +-64. The corners run clockwise from
    // the top left, and texture v is 0 at the top edge.
    const float v[4][3] = {{-128, 64, 0}, {128, 64, 0}, {128, -64, 0}, {-128, -64, 0}};
    const float t[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    const char *names[4] = {"top left", "top right", "bottom right", "bottom left"};
    for (int i = 0; i < 4; i++) {
        for (int k = 0; k < 3; k++) EXPECT_EQ(q.vertices[i][k], v[i][k]) << names[i];
        for (int k = 0; k < 2; k++) EXPECT_EQ(q.texCoords[i][k], t[i][k]) << names[i];
    }
}

// Window coordinates of the vertices GL receives, in order, from feedback mode.
static std::vector<float> feedbackVertices(void (*draw)()) {
    static GLfloat buffer[4096];
    // The buffer has to be set before feedback mode is entered, or GL refuses the switch.
    glFeedbackBuffer(4096, GL_2D, buffer);
    glRenderMode(GL_FEEDBACK);
    draw();
    // Leaving feedback mode returns the number of floats written, or a negative number on
    // overflow; the loop then does not run and the result is empty.
    GLint n = glRenderMode(GL_RENDER);
    std::vector<float> xy;
    for (GLint i = 0; i < n;) {
        GLint token = (GLint)buffer[i++];
        if (token == GL_POLYGON_TOKEN) {
            // A polygon is a token, a vertex count and that many x, y pairs: 10 floats for a whole
            // quad, 16 for two triangles.
            GLint count = (GLint)buffer[i++];
            for (GLint k = 0; k < count; k++, i += 2) {
                xy.push_back(buffer[i]);
                xy.push_back(buffer[i + 1]);
            }
        } else {
            // The length of any other record is not known here, so parsing cannot go on past it.
            ADD_FAILURE() << "unexpected feedback token " << token;
            break;
        }
    }
    return xy;
}

TEST_F(Gl, Rect3dRenderDrawsOneQuadInOrder) {
    // pixel projection with y up: a quad of 200 x 100 centred at (320, 240)
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, W, 0, H, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(320, 240, 0);
    glViewport(0, 0, W, H);
    // With y up the corners run clockwise, which is a back face under GL's default winding;
    // culling could drop the quad and leave nothing to compare.
    glDisable(GL_CULL_FACE);
    std::vector<float> xy = feedbackVertices([] {
        Rect3d q;
        rect3d_init(&q, rtTexID, 200, 100);
        rect3d_render(&q);
    });
    // corners top left, top right, bottom right, bottom left; GL may hand the quad back as one
    // polygon or as two triangles, (0, 1, 3)(1, 2, 3) as Mesa does or (0, 1, 2)(0, 2, 3)
    const float c[4][2] = {{220, 290}, {420, 290}, {420, 190}, {220, 190}};
    // Turns corner indices into the flat x, y list that feedbackVertices returns; six indices give
    // 12 floats.
    auto corners = [&](std::initializer_list<int> order) {
        std::vector<float> v;
        for (int i : order) v.insert(v.end(), {c[i][0], c[i][1]});
        return v;
    };
    std::vector<std::vector<float>> accepted = {corners({0, 1, 2, 3}), corners({0, 1, 3, 1, 2, 3}),
                                                corners({0, 1, 2, 0, 2, 3})};
    bool match = false;
    for (const std::vector<float> &want : accepted) {
        // Lists of another length cannot match, and skipping them keeps the index into want within
        // bounds.
        if (want.size() != xy.size()) continue;
        bool same = true;
        for (size_t k = 0; k < xy.size(); k++) same &= fabsf(xy[k] - want[k]) < 1e-3f;
        match |= same;
    }
    EXPECT_TRUE(match) << ::testing::PrintToString(xy);
}
