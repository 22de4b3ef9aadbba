// Free camera for authoring camera paths in debug mode (mouse look, arrow-key flight with inertia,
// target nudges, the camera printed as a spline key line) and the axis gizmo at the world origin.
#pragma once

#include <string>

struct Camera;
struct Section;

void interactive_mov(Camera *cam, float dt);                // one frame of control, debug mode only
int freecam_wanted();       // the free camera, flown in the last frame drawn, is being moved or printed
extern int freecamFlown;    // cleared before a frame's sections draw, set by interactive_mov
void camera_axis_mov(Camera *cam, int dx, int dy);          // mouse look by pixel offsets
void camera_front_mov(Camera *cam, float distance);         // location and target along -zAxis
void camera_strafe_mov(Camera *cam, float distance);        // location and target along xAxis
void AxisDrawing();                                         // origin and unit axes, debug mode only, never recorded

// Camera keys straight into a spline, debug mode: C hands the view of the spline camera shown
// to the free camera and back; Insert writes the free camera's view over the key nearest the
// section's time in its spline file, and the section follows its spline again.
extern Section *freecamOffered;     // a genCamera section that drew its spline in the last frame
extern Section *freecamTaken;       // the genCamera section flown instead of its spline, or none
void freecam_toggle();              // C
int freecam_insertKey();            // Insert: 1 when the file was written, else a line says why
void freecam_sectionEnded(const Section *s);   // a genCamera section ends: forget it
struct Spline;
int freecam_nearestKey(const Spline *spline, float t);     // the key nearest spline time t (the first of two as near)
// The spline file's text with its key number `key` (0 first, as the loader counts keys) replaced
// by keyLine; every other byte kept. False when the file has fewer keys.
bool freecam_replaceKey(std::string *text, int key, const char *keyLine);
// The camera's key line over key number `key` of the spline file at path, written through a
// symbolic link, into a new file that takes the old one's place, owner and mode. Refused, with a
// line on standard error, for a file that is read-only, not a regular file or has other names.
bool freecam_writeKey(const char *path, int key, const Camera *cam);
