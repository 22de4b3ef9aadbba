// Free camera for authoring camera paths in debug mode (mouse look, arrow-key flight with inertia,
// target nudges, the camera printed as a spline key line) and the axis gizmo at the world origin.
#pragma once

struct Camera;

void interactive_mov(Camera *cam, float dt);                // one frame of control, debug mode only
int freecam_wanted();       // the free camera, flown in the last frame drawn, is being moved or printed
extern int freecamFlown;    // cleared before a frame's sections draw, set by interactive_mov
void camera_axis_mov(Camera *cam, int dx, int dy);          // mouse look by pixel offsets
void camera_front_mov(Camera *cam, float distance);         // location and target along -zAxis
void camera_strafe_mov(Camera *cam, float distance);        // location and target along xAxis
void AxisDrawing();                                         // origin and unit axes, debug mode only
