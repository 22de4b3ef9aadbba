// Section type `genCamera`: loads the view that the sections above it draw in and publishes it as
// the frame's activeCamera; the camera follows its one nine-channel spline, or else (or while C
// hands its view over in debug mode) the free camera.
#include <stdlib.h>

#include "gfx/gldriver.h"
#include "kernel/arena.h"
#include "kernel/dkernel.h"
#include "kernel/sections.h"
#include "toolkit/camera.h"
#include "toolkit/freecam.h"
#include "toolkit/spline.h"

struct GenCameraVars {
    Camera *camera;
};

void preload_genCamera() {}
void init_genCamera() {}
void end_genCamera() {
    freecam_sectionEnded(mySection);
}

void load_genCamera() {
    Section *s = mySection;
    GenCameraVars *v = (GenCameraVars *)arena_calloc(1, sizeof(GenCameraVars));
    s->vars = v;
    Camera *cam = camera_init(1);
    v->camera = cam;
    camera_target(cam, 0.0f, 0.0f, 0.0f);
    camera_locate(cam, 3.0f, 3.0f, 3.0f);
    camera_roll(cam, 0.0f);
    camera_fov_aspect(cam, s->params[0], glDriver.aspect);
    cam->nearPlane = s->params[1];
    cam->farPlane = s->params[2];
}

void render_genCamera() {
    Section *s = mySection;
    Camera *cam = ((GenCameraVars *)s->vars)->camera;
    demoSystem.activeCamera = cam;

    if (s->splineCount == 1) freecamOffered = s;
    if (s->splineCount == 1 && freecamTaken != s) {
        float value[9];
        spline_read(s->splines[0], s->runTime, value, 9);
        camera_locate(cam, value[0], value[1], value[2]);
        camera_angle(cam, value[3], value[4], value[5]);
        camera_target(cam, value[6], value[7], value[8]);
    } else {
        interactive_mov(cam, demoSystem.cameraStep);
    }

    camera_glprojection(cam);
    camera_glmatrix(cam);
    AxisDrawing();
}
