// Section type `genMacroBox`: faint copies of a sky box around the frame's active camera, each turned
// its own angle in eye space, all turning with the section time (params: copies, alpha of each).
#include <GL/gl.h>
#include <stdlib.h>

#include "kernel/dkernel.h"
#include "kernel/sections.h"
#include "toolkit/camera.h"
#include "toolkit/skybox.h"

#define MACROBOX_COPIES_MAX 360     // one copy a degree apart would already be a full turn

struct MacroBoxVars {
    Skybox *box;
    int copies;
    float alpha;
};

SECTION_VARS(genMacroBox, MacroBoxVars);

void preload_genMacroBox() {}
void init_genMacroBox() {}
void end_genMacroBox() {}

void load_genMacroBox() {
    Section *s = mySection;
    MacroBoxVars *v = (MacroBoxVars *)s->vars;
    v->box = skybox_make(s->strings[0], SKYBOX_JPEG, 0);
    v->copies = section_count(s->params[MACROBOX_COPIES], MACROBOX_COPIES_MAX);
    v->alpha = s->params[MACROBOX_ALPHA];
    skybox_upload(v->box);
}

void render_genMacroBox() {
    const Section *s = mySection;
    const MacroBoxVars *v = (const MacroBoxVars *)s->vars;
    Camera *cam = demoSystem.activeCamera;
    // no camera section below this one in the frame: no view to surround
    if (!cam) return;

    static const float axis[3] = {1.0f, 2.0f, 0.0f};
    const float colour[4] = {0.0f, 0.0f, 0.0f, v->alpha};
    skybox_renderTurned(v->box, cam, v->copies, s->runTime, axis, colour);
    // the sections drawn after this one find the camera's view again
    camera_glprojection(cam);
    camera_glmatrix(cam);
}
