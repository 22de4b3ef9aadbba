// Section type `genCamera`: loads the view that the sections above it draw in and publishes it as
// the frame's activeCamera; the camera follows its one nine-channel spline, or else (or while C
// hands its view over in debug mode) the free camera.
#include <stdlib.h>

#include "kernel/dkernel.h"
#include "kernel/freecam.h"
#include "kernel/sections.h"
#include "toolkit/camera.h"
#include "toolkit/spline.h"

struct GenCameraVars {
    Camera *camera;
};

SECTION_VARS(genCamera, GenCameraVars);

void preload_genCamera() {}
void init_genCamera() {}
void end_genCamera() {
    freecam_sectionEnded(mySection);
}

void load_genCamera() {
    Section *s = mySection;
    GenCameraVars *v = (GenCameraVars *)s->vars;
    const float *p = s->params;
    v->camera = camera_fixed(p[CAMERA_FOV], p[CAMERA_NEAR], p[CAMERA_FAR], {3.0f, 3.0f, 3.0f}, {0.0f, 0.0f, 0.0f});
}

void render_genCamera() {
    Section *s = mySection;
    Camera *cam = ((GenCameraVars *)s->vars)->camera;
    demoSystem.activeCamera = cam;

    if (s->splineCount == 1) freecamOffered = s;
    if (s->splineCount == 1 && freecamTaken != s) {
        camera_followSpline(cam, s->splines[0], s->runTime);
    } else {
        interactive_mov(cam, demoSystem.cameraStep);
    }

    camera_glprojection(cam);
    camera_glmatrix(cam);
    AxisDrawing();
}
