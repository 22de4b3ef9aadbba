// Camera: the record, its OpenGL projection and view (camera_glmatrix reads the
// axes back), and the unit-square 2D view.
#include "toolkit/camera.h"

#include <GL/gl.h>
#include <GL/glu.h>
#include <stdlib.h>

#include "base/arena.h"
#include "base/error.h"
#include "gfx/gldriver.h"
#include "gfx/glstate.h"
#include "toolkit/spline.h"

// Field of view and aspect are not set here: give them with camera_fov_aspect before
// camera_glprojection uses them.
Camera *camera_init(int mode) {
    Camera *cam = (Camera *)arena_calloc(1, sizeof(Camera));
    if (!cam) dkernel_error("Camera: out of memory");
    cam->mode = (unsigned char)mode;
    cam->nearPlane = 0.1f;
    cam->farPlane = 100.0f;
    return cam;
}

Camera *camera_fixed(float fov, float nearPlane, float farPlane, Vector location, Vector target) {
    Camera *cam = camera_init(1);
    // The frame's aspect is copied once, so a later change of it does not reach this camera.
    camera_fov_aspect(cam, fov, glDriver.aspect);
    cam->nearPlane = nearPlane;
    cam->farPlane = farPlane;
    cam->location = location;
    cam->target = target;
    return cam;
}

// Overwrites location, angles and target, so free-camera moves made on them last only until the
// next call; roll and pan stay.
void camera_followSpline(Camera *cam, const Spline *spline, float time) {
    float value[9];
    spline_read(spline, time, value, 9);
    camera_locate(cam, value[0], value[1], value[2]);
    camera_angle(cam, value[3], value[4], value[5]);
    camera_target(cam, value[6], value[7], value[8]);
}

void camera_locate(Camera *cam, float x, float y, float z) { cam->location = {x, y, z}; }
void camera_target(Camera *cam, float x, float y, float z) { cam->target = {x, y, z}; }
void camera_angle(Camera *cam, float x, float y, float z) { cam->angles = {x, y, z}; }

void camera_fov_aspect(Camera *cam, float fov, float aspect) {
    cam->fov = fov;
    cam->aspect = aspect;
}

void camera_glprojection(Camera *cam) {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(cam->fov, cam->aspect, cam->nearPlane, cam->farPlane);
}

// The angles are negated because the view undoes the camera's own turn. OpenGL applies the last
// call to a vertex first: y, then z, x and roll.
static void camera_glrotations(const Camera *cam) {
    if (cam->roll != 0.0f) glRotatef(-cam->roll, 0, 0, 1);
    glRotatef(-cam->angles.x, 1, 0, 0);
    glRotatef(-cam->angles.z, 0, 0, 1);
    glRotatef(-cam->angles.y, 0, 1, 0);
}

void camera_glmatrix(Camera *cam) {
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    if (cam->mode) {
        // the rotations act in eye space, after the view is aimed at the target
        camera_glrotations(cam);
        // Pan shifts eye and centre alike, so the viewing direction stays the same.
        Vector eye, centre;
        vector_add(&cam->location, &cam->pan, &eye);
        vector_add(&cam->target, &cam->pan, &centre);
        gluLookAt(eye.x, eye.y, eye.z, centre.x, centre.y, centre.z, 0, 1, 0);
    } else {
        // Location is taken off first and pan last, after the rotations, so here pan slides along
        // the screen's axes.
        glTranslatef(-cam->pan.x, -cam->pan.y, -cam->pan.z);
        camera_glrotations(cam);
        glTranslatef(-cam->location.x, -cam->location.y, -cam->location.z);
    }
    // OpenGL stores columns first, so each row of the rotation, a camera axis in world
    // coordinates, lies four apart. In angles mode with only angles.y = 90, zAxis is (1, 0, 0) and
    // the camera looks along -x.
    float g[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, g);
    cam->xAxis = {g[0], g[4], g[8]};
    cam->yAxis = {g[1], g[5], g[9]};
    cam->zAxis = {g[2], g[6], g[10]};
}

void camera_set2d() {
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(0, 1, 0, 1, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
}

// Each pop acts on the current matrix mode's stack, hence the switches; modelview is left current.
void camera_restore() {
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
}

void camera_begin2d(unsigned blend) {
    gl_stateChange(GLS_DEPTH_TEST | GLS_BLEND_BITS, blend);
    camera_set2d();
}

void camera_end2d() {
    camera_restore();
    // Sets fixed values, not the state found by camera_begin2d: a caller that was blending must
    // turn it on again.
    gl_stateChange(GLS_BLEND_BITS, GLS_DEPTH_TEST);
}
