// Free camera for authoring camera paths in debug mode (mouse look, arrow-key flight with inertia,
// target nudges, the camera printed as a spline key line) and the axis gizmo at the world origin.
#include "kernel/freecam.h"

#include <GL/gl.h>
#include <SDL.h>
#include <errno.h>
#include <fcntl.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/files.h"
#include "gfx/glstate.h"
#include "kernel/dkernel.h"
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
#define FREECAM_LINE_MAX 512            // nine values, each at most 47 characters as %f prints them

// ---------------------------------------------------------------------------------------------
// Module state
// ---------------------------------------------------------------------------------------------

// Never reset, not even at a restart: a camera still coasting carries on in the next section.
static float accel;             // forward speed, units/s, negative backwards
static float accel_strafe;      // sideways speed, units/s, positive right
int freecamFlown;               // a section flew the free camera in the last frame drawn
Section *freecamOffered;
Section *freecamTaken;
static Camera *takenCamera;     // the taken section's camera, once it has flown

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
    char line[FREECAM_LINE_MAX];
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
    // scenes drawn over the taken camera fly cameras of their own: the key is the taken one's
    if (freecamTaken && mySection == freecamTaken) takenCamera = cam;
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
    takenCamera = nullptr;
    // the pointer where the flight reads it as still: the view starts as it was shown
    if (freecamTaken) SDL_WarpMouse(FREECAM_HOME_X, FREECAM_HOME_Y);
    demoSystem.redraw = 1;      // a held picture shows whose view it is now
}

void freecam_sectionEnded(const Section *s) {
    if (freecamTaken == s) {
        freecamTaken = nullptr;
        takenCamera = nullptr;
    }
    if (freecamOffered == s) freecamOffered = nullptr;
}

int freecam_nearestKey(const Spline *spline, float t) {
    int nearest = 0;
    for (int k = 1; k < spline->keyCount; k++)
        if (fabsf(spline->keys[k].time - t) < fabsf(spline->keys[nearest].time - t)) nearest = k;
    return nearest;
}

// Lines of any length, as the loader reads them: a comment or an empty line is no key.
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

static bool freecam_refuse(const char *path, const char *reason) {
    fprintf(stderr, "Camera key not written: '%s': %s\n", path, reason);
    fflush(stderr);
    return false;
}

// text in place of target: a new file beside it, with its owner and mode, renamed over it, so the
// reload never reads half a file. mkostemp opens with O_CREAT | O_EXCL: a name already there, a
// stale link included, is never opened.
static const char *freecam_replaceFile(const char *target, const struct stat *info, const std::string &text) {
    std::string temporary = std::string(target) + ".new-XXXXXX";
    int fd = mkostemp(&temporary[0], O_CLOEXEC);
    if (fd < 0) return strerror(errno);
    const char *problem = nullptr;
    struct stat made;
    if (fstat(fd, &made) != 0) problem = strerror(errno);
    else if ((made.st_uid != info->st_uid || made.st_gid != info->st_gid) &&
             fchown(fd, info->st_uid, info->st_gid) != 0)
        problem = "it belongs to another user or group, which a new file in its place cannot keep";
    // after the owner: a chown clears the set-id bits
    else if (fchmod(fd, info->st_mode & 07777) != 0) problem = strerror(errno);
    for (size_t done = 0; !problem && done < text.size();) {
        ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno != EINTR) problem = strerror(errno);
        if (n > 0) done += n;
    }
    if (!problem && fsync(fd) != 0) problem = strerror(errno);
    if (close(fd) != 0 && !problem) problem = strerror(errno);
    if (!problem && rename(temporary.c_str(), target) != 0) problem = strerror(errno);
    if (problem) unlink(temporary.c_str());
    return problem;
}

// The reload reads the file the link names, so the key goes into that one.
static bool freecam_writeTarget(const char *path, const char *target, int key, const Camera *cam) {
    const char *problem = nullptr;
    FILE *f = file_openRegular(target, &problem);
    if (!f) return freecam_refuse(path, problem);
    std::string text;
    char block[4096];
    size_t n;
    while ((n = fread(block, 1, sizeof block, f)) > 0) text.append(block, n);
    struct stat info;
    if (ferror(f) || fstat(fileno(f), &info) != 0) problem = strerror(errno);
    fclose(f);
    if (problem) return freecam_refuse(path, problem);

    // a mode without write bits says read-only, whoever runs the player (root too)
    if ((info.st_mode & 0222) == 0) return freecam_refuse(path, "read-only");
    if (faccessat(AT_FDCWD, target, W_OK, AT_EACCESS) != 0)
        return freecam_refuse(path, errno == EACCES || errno == EROFS ? "read-only" : strerror(errno));
    // the new file is renamed over this name alone: other names would keep the old text
    if (info.st_nlink > 1) {
        char reason[96];
        snprintf(reason, sizeof reason, "it has %lu hard links, which a new file in its place would part",
                 (unsigned long)info.st_nlink);
        return freecam_refuse(path, reason);
    }

    char line[FREECAM_LINE_MAX];
    freecam_keyLine(cam, line, sizeof line);
    if (!freecam_replaceKey(&text, key, line)) return freecam_refuse(path, "it holds fewer keys than when it was read");
    problem = freecam_replaceFile(target, &info, text);
    return problem ? freecam_refuse(path, problem) : true;
}

bool freecam_writeKey(const char *path, int key, const Camera *cam) {
    char *target = realpath(path, nullptr);
    if (!target) return freecam_refuse(path, strerror(errno));
    bool written = freecam_writeTarget(path, target, key, cam);
    free(target);
    return written;
}

int freecam_insertKey() {
    Section *s = freecamTaken;
    if (!s || !takenCamera) {
        fprintf(stderr, "Camera key not written: press C first to take a camera that has a spline\n");
        fflush(stderr);
        return 0;
    }
    const Spline *spline = s->splines[0];
    const char *path = s->splineFiles[0];
    if (spline->channels != 9) {
        fprintf(stderr, "Camera key not written: '%s' has %d channels, not 9\n", path, spline->channels);
        fflush(stderr);
        return 0;
    }
    int key = freecam_nearestKey(spline, s->runTime);
    if (!freecam_writeKey(path, key, takenCamera)) return 0;
    fprintf(stderr, "Camera key %d of %d written to '%s'\n", key + 1, spline->keyCount, path);
    fflush(stderr);
    // the section follows its spline again, through the new key once the reload has read it
    freecamTaken = nullptr;
    takenCamera = nullptr;
    demoSystem.redraw = 1;
    return 1;
}

void AxisDrawing() {
    // a recording is the show's picture, whatever the script was made with
    if (!demoSystem.debug || demoSystem.record) return;
    gl_stateChange(GLS_TEXTURE, 0);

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

    gl_stateChange(0, GLS_TEXTURE);
}
