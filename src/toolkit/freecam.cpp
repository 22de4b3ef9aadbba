// Free camera for authoring camera paths in debug mode (mouse look, arrow-key flight with inertia,
// target nudges, the camera printed as a spline key line) and the axis gizmo at the world origin.
#include "toolkit/freecam.h"

#include <GL/gl.h>
#include <SDL.h>
#include <errno.h>
#include <math.h>
#include <stdio.h>
#include <string.h>

#include "kernel/dkernel.h"
#include "kernel/files.h"
#include "kernel/sections.h"
#include "toolkit/camera.h"
#include "toolkit/spline.h"

// ---------------------------------------------------------------------------------------------
// Tables
// ---------------------------------------------------------------------------------------------

#define FREECAM_HOME_X 320              // pointer home, whatever the window size
#define FREECAM_HOME_Y 240
#define FREECAM_DEGREES_PER_PIXEL 0.0625f
#define FREECAM_PITCH_MAX 90.0f
#define FREECAM_ACCEL 10.0f             // units/s gained per second while an arrow is held
#define FREECAM_BRAKE 5.0f              // units/s lost per second, held or not
#define FREECAM_FRONT_MAX 6.0f
#define FREECAM_STRAFE_MAX 3.0f
#define FREECAM_NUDGE 5.0f              // target units per second

// ---------------------------------------------------------------------------------------------
// Module state
// ---------------------------------------------------------------------------------------------

// Never reset, not even at a restart: a camera still coasting carries on in the next section.
static float accel;             // forward speed, units/s, negative backwards
static float accel_strafe;      // sideways speed, units/s, positive right
int freecamFlown;               // a section flew the free camera in the last frame drawn
Section *freecamOffered;
Section *freecamTaken;
static Camera *flownCamera;     // the camera interactive_mov moved last

// ---------------------------------------------------------------------------------------------
// Functions
// ---------------------------------------------------------------------------------------------

static float freecam_clamp(float v, float limit) {
    if (v > limit) return limit;
    if (v < -limit) return -limit;
    return v;
}

static float freecam_brake(float speed, float h) {
    if (speed > h) return speed - h;
    if (speed < -h) return speed + h;
    return 0.0f;
}

void camera_axis_mov(Camera *cam, int dx, int dy) {
    float yaw = dx * FREECAM_DEGREES_PER_PIXEL;
    float pitch = dy * FREECAM_DEGREES_PER_PIXEL;
    if (yaw == 0.0f && pitch == 0.0f) return;
    cam->angles.x = freecam_clamp(cam->angles.x + pitch, FREECAM_PITCH_MAX);
    cam->angles.y += yaw;
}

void camera_front_mov(Camera *cam, float distance) {
    Vector step;
    vector_scale(&cam->zAxis, distance, &step);
    vector_sub(&step, &cam->location, &cam->location);
    vector_sub(&step, &cam->target, &cam->target);
}

void camera_strafe_mov(Camera *cam, float distance) {
    Vector step;
    vector_scale(&cam->xAxis, distance, &step);
    vector_add(&cam->location, &step, &cam->location);
    vector_add(&cam->target, &step, &cam->target);
}

static void freecam_keyLine(const Camera *cam, char *line, size_t size) {
    snprintf(line, size, "{%f, %f, %f, %f, %f, %f, %f, %f, %f},", cam->location.x, cam->location.y,
             cam->location.z, cam->angles.x, cam->angles.y, cam->angles.z, cam->target.x,
             cam->target.y, cam->target.z);
}

static void freecam_printKey(const Camera *cam) {
    char line[256];
    freecam_keyLine(cam, line, sizeof line);
    puts(line);
    // the line is meant to be seen while flying, also through a pipe
    fflush(stdout);
}

int freecam_wanted() {
    if (!freecamFlown) return 0;
    if (accel != 0.0f || accel_strafe != 0.0f) return 1;    // still coasting
    static const int controls[] = {SDLK_SPACE, SDLK_UP, SDLK_DOWN, SDLK_LEFT, SDLK_RIGHT, SDLK_q,
                                   SDLK_a, SDLK_w, SDLK_x, SDLK_e, SDLK_d};
    for (int key : controls)
        if (demoSystem.keys[key]) return 1;
    int mx, my;
    Uint8 buttons = SDL_GetMouseState(&mx, &my);
    return buttons != 0 || mx != FREECAM_HOME_X || my != FREECAM_HOME_Y;
}

void interactive_mov(Camera *cam, float dt) {
    // a recording is the script's frames alone: the mouse and the keys move no camera
    if (!demoSystem.debug || demoSystem.record) return;
    freecamFlown = 1;
    flownCamera = cam;
    const int *keys = demoSystem.keys;

    int mx, my;
    Uint8 buttons = SDL_GetMouseState(&mx, &my);
    SDL_WarpMouse(FREECAM_HOME_X, FREECAM_HOME_Y);
    camera_axis_mov(cam, FREECAM_HOME_X - mx, FREECAM_HOME_Y - my);

    if (keys[SDLK_SPACE] || (buttons & SDL_BUTTON(SDL_BUTTON_LEFT))) {
        freecam_printKey(cam);
        demoSystem.keys[SDLK_SPACE] = 0;    // one line per press; a held button prints every frame
    }

    if (keys[SDLK_UP]) accel += FREECAM_ACCEL * dt;
    if (keys[SDLK_DOWN]) accel -= FREECAM_ACCEL * dt;
    if (accel != 0.0f) {
        accel = freecam_clamp(accel, FREECAM_FRONT_MAX);
        camera_front_mov(cam, accel * dt);
        accel = freecam_brake(accel, FREECAM_BRAKE * dt);
    }

    if (keys[SDLK_LEFT]) accel_strafe -= FREECAM_ACCEL * dt;
    if (keys[SDLK_RIGHT]) accel_strafe += FREECAM_ACCEL * dt;
    if (accel_strafe != 0.0f) {
        accel_strafe = freecam_clamp(accel_strafe, FREECAM_STRAFE_MAX);
        camera_strafe_mov(cam, accel_strafe * dt);
        accel_strafe = freecam_brake(accel_strafe, FREECAM_BRAKE * dt);
    }

    float nudge = FREECAM_NUDGE * dt;
    if (keys[SDLK_q]) cam->target.x -= nudge;
    if (keys[SDLK_a]) cam->target.x += nudge;
    if (keys[SDLK_w]) cam->target.y -= nudge;
    // X, not S: S takes a screenshot
    if (keys[SDLK_x]) cam->target.y += nudge;
    if (keys[SDLK_e]) cam->target.z -= nudge;
    if (keys[SDLK_d]) cam->target.z += nudge;
}

// ---------------------------------------------------------------------------------------------
// Keys into a spline
// ---------------------------------------------------------------------------------------------

void freecam_toggle() {
    freecamTaken = freecamTaken ? nullptr : freecamOffered;
    flownCamera = nullptr;
    // the pointer where the flight reads it as still: the view starts as it was shown
    if (freecamTaken) SDL_WarpMouse(FREECAM_HOME_X, FREECAM_HOME_Y);
    demoSystem.redraw = 1;      // a held picture shows whose view it is now
}

void freecam_sectionEnded(const Section *s) {
    if (freecamTaken == s) freecamTaken = nullptr;
    if (freecamOffered == s) freecamOffered = nullptr;
}

int freecam_nearestKey(const Spline *spline, float t) {
    int nearest = 0;
    for (int k = 1; k < spline->keyCount; k++)
        if (fabsf(spline->keys[k].time - t) < fabsf(spline->keys[nearest].time - t)) nearest = k;
    return nearest;
}

// Lines as the loader reads them: a comment or an empty line is no key.
bool freecam_replaceKey(std::string *text, int key, const char *keyLine) {
    size_t at = 0;
    int count = 0;
    while (at < text->size()) {
        size_t feed = text->find('\n', at);
        size_t end = feed == std::string::npos ? text->size() : feed;
        char first = (*text)[at];
        if (first != ';' && first != '\n' && first != '\r') {
            if (count++ == key) {
                // the line's own ending stays, a carriage return included
                size_t body = end > at && (*text)[end - 1] == '\r' ? end - 1 : end;
                text->replace(at, body - at, keyLine);
                return true;
            }
        }
        at = feed == std::string::npos ? text->size() : feed + 1;
    }
    return false;
}

// Written beside the file and renamed over it, so the reload never reads half a file.
static bool freecam_writeFile(const char *path, const std::string &text) {
    char temporary[SCRIPT_WORD_MAX + 8];
    snprintf(temporary, sizeof temporary, "%s.new", path);
    FILE *f = fopen(temporary, "wb");
    if (!f) return false;
    bool whole = fwrite(text.data(), 1, text.size(), f) == text.size();
    whole = fclose(f) == 0 && whole;
    if (!whole || rename(temporary, path) != 0) {
        remove(temporary);
        return false;
    }
    return true;
}

int freecam_insertKey() {
    Section *s = freecamTaken;
    if (!s) return 0;
    const Spline *spline = s->splines[0];
    const char *path = s->splineFiles[0];
    // the taken section's own camera, once it has flown
    Camera *cam = flownCamera;
    if (!cam) return 0;
    if (spline->channels != 9) {
        fprintf(stderr, "Camera key not written: '%s' has %d channels, not 9\n", path, spline->channels);
        fflush(stderr);
        return 0;
    }
    int key = freecam_nearestKey(spline, s->runTime);
    std::string text;
    const char *problem = nullptr;
    FILE *f = file_openRegular(path, &problem);
    if (f) {
        char block[4096];
        size_t n;
        while ((n = fread(block, 1, sizeof block, f)) > 0) text.append(block, n);
        fclose(f);
    }
    char line[256];
    freecam_keyLine(cam, line, sizeof line);
    if (!f || !freecam_replaceKey(&text, key, line) || !freecam_writeFile(path, text)) {
        fprintf(stderr, "Camera key not written: '%s': %s\n", path, problem ? problem : strerror(errno));
        fflush(stderr);
        return 0;
    }
    fprintf(stderr, "Camera key %d of %d written to '%s'\n", key + 1, spline->keyCount, path);
    fflush(stderr);
    // the section follows its spline again, through the new key once the reload has read it
    freecamTaken = nullptr;
    demoSystem.redraw = 1;
    return 1;
}

void AxisDrawing() {
    // a recording is the show's picture, whatever the script was made with
    if (!demoSystem.debug || demoSystem.record) return;
    glDisable(GL_TEXTURE_2D);

    glPointSize(5.0f);
    glBegin(GL_POINTS);
    glColor3f(1.0f, 1.0f, 1.0f);
    glVertex3f(0.0f, 0.0f, 0.0f);
    glEnd();
    glPointSize(1.0f);

    glLineWidth(2.0f);
    glBegin(GL_LINES);
    glColor3f(1.0f, 0.0f, 0.0f);
    glVertex3f(0.0f, 0.0f, 0.0f);
    glVertex3f(1.0f, 0.0f, 0.0f);
    glColor3f(0.0f, 1.0f, 0.0f);
    glVertex3f(0.0f, 0.0f, 0.0f);
    glVertex3f(0.0f, 1.0f, 0.0f);
    glColor3f(0.0f, 0.0f, 1.0f);
    glVertex3f(0.0f, 0.0f, 0.0f);
    glVertex3f(0.0f, 0.0f, 1.0f);
    glEnd();
    glLineWidth(1.0f);

    glEnable(GL_TEXTURE_2D);
}
