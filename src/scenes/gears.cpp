// Section type `gears`: a cube of four sphere-mapped gear wheels with a train of three smaller
// wheels on each free side, inside a twice as large tumbling copy; the camera follows one spline.
#include <GL/gl.h>

#include "gfx/glstate.h"
#include "gfx/texture.h"
#include "kernel/dkernel.h"
#include "kernel/freecam.h"
#include "kernel/sections.h"
#include "toolkit/camera.h"
#include "toolkit/model.h"
#include "toolkit/spline.h"

// Made once for the type, shared by every gears section.
static Scene3ds *gear1;     // the cube's large wheel
static Scene3ds *gear2;     // the outer wheels of a train
static Scene3ds *gear3;     // the middle wheel of a train
static int tex1;            // the reflection picture

struct GearsVars {
    Camera *camera;         // set from the spline every frame, then the free camera's moves
};

SECTION_VARS(gears, GearsVars);

void preload_gears() {
    gear1 = model_load("data/gears/models/", "gear1.3d");
    gear2 = model_load("data/gears/models/", "gear2.3d");
    gear3 = model_load("data/gears/models/", "gear3.3d");
    // default properties: mipmapped, repeat, replace, so the picture keeps its own colours
    tex1 = tex_picture("data/gears/textures/guitar.jpg", 0);
}

void load_gears() {
    GearsVars *v = (GearsVars *)mySection->vars;
    v->camera = camera_fixed(60.0f, 0.01f, 1000.0f, {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f});
}

void init_gears() {}
void end_gears() {}

// One wheel under the current matrix: moved, turned about `first`, then about `second`.
static void gears_wheel(const Scene3ds *model, float x, float y, float z, float firstAngle,
                        float fx, float fy, float fz, float secondAngle, float sx, float sy, float sz) {
    glPushMatrix();
    glTranslatef(x, y, z);
    if (firstAngle != 0.0f) glRotatef(firstAngle, fx, fy, fz);
    glRotatef(secondAngle, sx, sy, sz);
    render_env3ds(model);
    glPopMatrix();
}

// Three wheels at x = 0.2, standing in the yz plane; the middle one turns the other way.
static void render_gearTrain(float a) {
    gears_wheel(gear2, 0.2f, 0.025f, 0.12f, 90.0f, 0, 0, 1, 2.66667f * a + 12.0f, 0, 1, 0);
    gears_wheel(gear2, 0.2f, -0.025f, -0.12f, 90.0f, 0, 0, 1, 2.66667f * a, 0, 1, 0);
    gears_wheel(gear3, 0.2f, 0.0f, 0.0f, 90.0f, 0, 0, 1, 4.0f * a, 0, -1, 0);
}

// Four large wheels on the bottom, top, front and back faces, a train on each side face.
static void draw_gearCube(float a) {
    gears_wheel(gear1, 0.0f, -0.2f, 0.0f, 0.0f, 0, 0, 0, a + 4.5f, 0, 1, 0);
    gears_wheel(gear1, 0.0f, 0.2f, 0.0f, 0.0f, 0, 0, 0, a, 0, -1, 0);
    gears_wheel(gear1, 0.0f, 0.0f, 0.2f, 90.0f, 1, 0, 0, a, 0, 1, 0);
    gears_wheel(gear1, 0.0f, 0.0f, -0.2f, 90.0f, 1, 0, 0, a + 4.5f, 0, -1, 0);
    glPushMatrix();
    render_gearTrain(a);
    glRotatef(180.0f, 0.0f, 1.0f, 0.0f);
    render_gearTrain(a);
    glPopMatrix();
}

void render_gears() {
    Section *s = mySection;
    Camera *cam = ((GearsVars *)s->vars)->camera;
    const float t = s->runTime;
    camera_followSpline(cam, s->splines[0], t);
    camera_glprojection(cam);
    camera_glmatrix(cam);
    // the free camera's moves last one frame: the spline sets the camera again next time
    interactive_mov(cam, demoSystem.cameraStep);

    gl_state(GLS_DEFAULT);
    glPushMatrix();
    tex_bind(tex1);
    draw_gearCube(30.0f * t);
    glScalef(2.0f, 2.0f, 2.0f);
    glRotatef(20.0f * t, 0.25f, 0.5f, 0.75f);
    draw_gearCube(15.0f * t);
    glPopMatrix();
    AxisDrawing();
}
