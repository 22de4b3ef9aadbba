// Camera record: position, target, angles and projection, loaded into OpenGL with
// camera_glprojection and camera_glmatrix; a unit-square 2D projection for screen drawing.
#pragma once

#include <GL/gl.h>

#include "toolkit/vecmath.h"

struct Spline;

struct Camera {
    unsigned char mode; // 0 angles mode, else look-at mode
    Vector location;
    Vector target;
    float roll;         // degrees
    Vector pan;
    Vector angles;      // degrees
    Vector zAxis;       // backward axis in world coordinates
    Vector yAxis;       // up
    Vector xAxis;       // right
    float fov;          // vertical, degrees
    float aspect;
    float nearPlane;
    float farPlane;
};

Camera *camera_init(int mode);
// A look-at camera at `location` facing `target`, the frame's aspect, no roll.
Camera *camera_fixed(float fov, float nearPlane, float farPlane, Vector location, Vector target);
// Location, angles and target from channels 0-2, 3-5 and 6-8 of the spline at `time`.
void camera_followSpline(Camera *cam, const Spline *spline, float time);
void camera_locate(Camera *cam, float x, float y, float z);
void camera_target(Camera *cam, float x, float y, float z);
void camera_angle(Camera *cam, float x, float y, float z);
void camera_fov_aspect(Camera *cam, float fov, float aspect);
void camera_glprojection(Camera *cam);  // leaves GL_PROJECTION current
void camera_glmatrix(Camera *cam);      // modelview view matrix, reads the axes back
void camera_set2d();                    // push both matrices, unit-square projection
void camera_restore();                  // pop them
// A 2D overlay over the frame: no depth test, blending by `blend` (GLS_BLEND_* or the two
// factor fields of gfx/glstate.h), the unit square; the rest of the GL state as it was.
void camera_begin2d(unsigned blend);
void camera_end2d();                    // back to blending off and the depth test on
