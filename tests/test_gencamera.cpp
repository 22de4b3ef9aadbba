// The genCamera section in a real GL context on a private X display: the projection and view it
// leaves loaded (read back with glGetFloatv) for the default camera, camera paths of nine and
// fewer channels and two paths, activeCamera, the axis gizmo in debug mode, the param check.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glu.h>
#include <SDL.h>
#include <fcntl.h>
#include <math.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "gfx/gldriver.h"
#include "kernel/dkernel.h"
#include "kernel/freecam.h"
#include "kernel/sections.h"
#include "refmath.h"
#include "testutil.h"
#include "toolkit/camera.h"
#include "toolkit/spline.h"

// Builds genCamera sections by hand, loads them through sectionFunction, renders them, and
// compares the matrices GL then holds with ones that GL and GLU build from the expected eye,
// target and angles. The helpers create splines and sections as plain structs, and gencam_load has
// to run before gencam_render or gencam_camera, because the Camera pointer is read from the
// section's vars. The fixture's tests share one window, the GL matrix stacks and the global
// demoSystem, whose debug flag, active camera and keys are reset before each test. The param check
// runs in a child process and uses no window.
static const float EPS = 1e-5f;

// ---------------------------------------------------------------------------------------------
// A private X server: in debug mode the section moves the one pointer of its display, which other
// test programs running beside this one would feel.
// ---------------------------------------------------------------------------------------------


// ---------------------------------------------------------------------------------------------
// Sections made as the loader and the scheduler make them
// ---------------------------------------------------------------------------------------------

static const float DURATION = 4.0f;

// The directory is made on the first call and shared by later ones, so spline files need distinct
// names or one test would overwrite another's.
static std::string gencam_dir() {
    static std::string dir = test_tempDir(false);
    return dir;
}

// A spline file of the given keys, loaded with key times spread over the section's duration.
static Spline *gencam_spline(const std::string &name, const std::vector<std::vector<float>> &keys) {
    std::string text;
    for (const std::vector<float> &key : keys) {
        // std::to_string writes six decimals, so a key value finer than that would reach the
        // loader rounded.
        for (float v : key) text += std::to_string(v) + " ";
        text += "\n";
    }
    std::string path = gencam_dir() + "/" + name;
    test_writeFile(path, text);
    Spline *s = motion_load(path.c_str());
    s->duration = DURATION;
    // Spreads the keys evenly from 0 to the duration: three keys over 4 seconds get times 0, 2 and
    // 4. At least two keys are needed, since a single one would divide by zero; a path that stands
    // still therefore gives its key twice.
    for (int j = 0; j < s->keyCount; j++) s->keys[j].time = (s->duration / (s->keyCount - 1)) * j;
    return s;
}

static Section *gencam_section(std::vector<float> params, std::vector<Spline *> splines = {}) {
    // calloc leaves every field not set below at zero or null, so a section without splines has a
    // splineCount of 0 and a null vars until it is loaded.
    Section *s = (Section *)calloc(1, sizeof(Section));
    s->type = SECTION_GENCAMERA;
    s->startTime = 0.0f;
    s->endTime = DURATION;
    s->duration = DURATION;
    s->paramCount = (int)params.size();
    for (size_t i = 0; i < params.size(); i++) s->params[i] = params[i];
    s->splineCount = (int)splines.size();
    for (size_t i = 0; i < splines.size(); i++) {
        s->splines[i] = splines[i];
        // The same length that gencam_spline stored in the spline itself, so the section and its
        // key times agree.
        s->splineDurations[i] = DURATION;
    }
    return s;
}

static void gencam_load(Section *s) {
    mySection = s;
    section_allocVars(s);
    sectionFunction[SECTION_GENCAMERA].load();
}

static void gencam_render(Section *s, float runTime, float frameTime = 0.0f) {
    s->runTime = runTime;
    demoSystem.frameTime = frameTime;
    // Both step values get the same length; with the default of 0 no time passes between frames.
    demoSystem.cameraStep = frameTime;
    test_render(s);     // GL_MODELVIEW current, texturing on: the kernel's check
}

static Camera *gencam_camera(const Section *s) {
    // Reads vars as a block that begins with a Camera pointer, which holds only after gencam_load.
    return *(Camera **)s->vars;
}

// ---------------------------------------------------------------------------------------------
// Matrices as OpenGL builds them
// ---------------------------------------------------------------------------------------------

static RefMatrix gencam_get(GLenum which) {
    RefMatrix m;
    glGetFloatv(which, m.m);
    return m;
}

// The view of a look-at camera: its angles turn it in eye space after it is aimed.
static RefMatrix gencam_view(Vector eye, Vector target, Vector angles = {0, 0, 0}) {
    const float key[9] = {eye.x, eye.y, eye.z, angles.x, angles.y, angles.z, target.x, target.y, target.z};
    return ref_keyView(key);
}

static void expectMatrix(const RefMatrix &m, const RefMatrix &e, const std::string &what) {
    for (int k = 0; k < 16; k++) EXPECT_NEAR(m.m[k], e.m[k], EPS) << what << ", element " << k;
}

// What a section leaves for the sections above it: both matrices (GL_MODELVIEW current is the
// kernel's check, run by gencam_render).
static void expectLoaded(const RefMatrix &view, const RefMatrix &projection, const std::string &what) {
    expectMatrix(gencam_get(GL_MODELVIEW_MATRIX), view, what + ": view");
    expectMatrix(gencam_get(GL_PROJECTION_MATRIX), projection, what + ": projection");
}

// ---------------------------------------------------------------------------------------------
// Fixture
// ---------------------------------------------------------------------------------------------

class GenCamera : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Survives repeated set-ups of the suite in one process, so the window is opened once.
        static bool open = false;
        if (!open) {
            // Has to come before the window opens, because the X display is chosen from DISPLAY at
            // that moment.
            setenv("DISPLAY", test_privateDisplay().c_str(), 1);
            test_openWindow(640, 480, 256, 256);
        }
        open = true;
    }

    void SetUp() override {
        demoSystem.debug = 0;
        demoSystem.activeCamera = nullptr;
        memset(demoSystem.keys, 0, sizeof demoSystem.keys);
    }

    // Debug mode reads the pointer: put it home, and let the free camera's speeds run down.
    static void freeCameraAtRest() {
        // The middle of the 640 by 480 window. The warp shows in SDL_GetMouseState only once its
        // event has been pumped, so the loop drains events and polls up to 400 times, 5 ms apart,
        // about two seconds in all.
        SDL_WarpMouse(320, 240);
        bool home = false;
        for (int i = 0; i < 400 && !home; i++) {
            SDL_Event e;
            while (SDL_PollEvent(&e)) {}
            int x, y;
            SDL_GetMouseState(&x, &y);
            home = x == 320 && y == 240;
            if (!home) usleep(5000);
        }
        // A failure here returns from this helper only; the calling test goes on.
        ASSERT_TRUE(home);
        // A throwaway camera takes the movement, so no section's camera is touched. Debug is on
        // for the three long steps and then goes back to the caller's value.
        Camera *scratch = camera_init(1);
        int debug = demoSystem.debug;
        demoSystem.debug = 1;
        for (int i = 0; i < 3; i++) interactive_mov(scratch, 1.0f);
        demoSystem.debug = debug;
    }
};

TEST_F(GenCamera, WithoutPathLooksFromThreeThreeThreeAtTheOrigin) {
    Section *s = gencam_section({45, 0.5f, 50});
    gencam_load(s);
    const RefMatrix view = gencam_view({3, 3, 3}, {0, 0, 0});
    const RefMatrix projection = ref_perspective(45, glDriver.aspect, 0.5f, 50);
    for (int frame = 1; frame <= 2; frame++) {
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        demoSystem.activeCamera = nullptr;
        gencam_render(s, 0.5f * frame, 0.1f);
        expectLoaded(view, projection, "frame " + std::to_string(frame));
        ASSERT_EQ(demoSystem.activeCamera, gencam_camera(s)) << "frame " << frame;
    }
    const Camera *c = demoSystem.activeCamera;
    EXPECT_EQ(c->mode, 1);
    EXPECT_EQ(c->roll, 0.0f);
    EXPECT_EQ(c->fov, 45.0f);
    EXPECT_EQ(c->aspect, glDriver.aspect);
    EXPECT_EQ(c->nearPlane, 0.5f);
    EXPECT_EQ(c->farPlane, 50.0f);
}

TEST_F(GenCamera, NineChannelPathSetsLocationAnglesAndTarget) {
    const std::vector<std::vector<float>> keys = {
        {1, 2, 3, 0, 0, 0, 0, 0, 0},
        {-4, 5, 6, 10, 20, -30, 1, -1, 2},
        {7, -8, 9, 0, 45, 0, -3, 2, 1},
    };
    Section *s = gencam_section({60, 0.1f, 100}, {gencam_spline("nine.txt", keys)});
    gencam_load(s);
    const RefMatrix projection = ref_perspective(60, glDriver.aspect, 0.1f, 100);
    // key j lies at runTime duration / 2 * j, and a key's time gives the key itself
    for (int j = 0; j < 3; j++) {
        const std::vector<float> &k = keys[j];
        gencam_render(s, DURATION / 2 * j);
        std::string what = "runTime at key " + std::to_string(j);
        expectLoaded(gencam_view({k[0], k[1], k[2]}, {k[6], k[7], k[8]}, {k[3], k[4], k[5]}), projection, what);
        const Camera *c = demoSystem.activeCamera;
        ASSERT_EQ(c, gencam_camera(s)) << what;
        EXPECT_NEAR(c->location.y, k[1], EPS) << what;
        EXPECT_NEAR(c->angles.y, k[4], EPS) << what;
        EXPECT_NEAR(c->target.z, k[8], EPS) << what;
    }
}

TEST_F(GenCamera, ShorterPathGivesZeroForMissingChannels) {
    // A nine-channel camera drawn just before leaves its values where a careless reader finds them.
    Section *nine = gencam_section({60, 0.1f, 100},
                                   {gencam_spline("full.txt", {{9, 8, 7, 30, 40, 50, 6, -5, 4}, {9, 8, 7, 30, 40, 50, 6, -5, 4}})});
    gencam_load(nine);
    struct Row {
        const char *name;
        std::vector<float> key;
        Vector location, angles, target;
    } rows[] = {
        {"three channels: location only", {1, 2, 5}, {1, 2, 5}, {0, 0, 0}, {0, 0, 0}},
        {"six channels: location and angles", {1, 2, 5, 10, -15, 5}, {1, 2, 5}, {10, -15, 5}, {0, 0, 0}},
        {"eight channels: target z missing", {1, 2, 5, 0, 0, 0, 2, 1}, {1, 2, 5}, {0, 0, 0}, {2, 1, 0}},
    };
    const RefMatrix projection = ref_perspective(60, glDriver.aspect, 0.1f, 100);
    int n = 0;
    for (Row &r : rows) {
        Section *s = gencam_section({60, 0.1f, 100}, {gencam_spline("short" + std::to_string(n++) + ".txt", {r.key, r.key})});
        gencam_load(s);
        gencam_render(nine, 1.0f);
        gencam_render(s, 1.0f);
        expectLoaded(gencam_view(r.location, r.target, r.angles), projection, r.name);
    }
}

TEST_F(GenCamera, OnlyExactlyOnePathDrivesTheCamera) {
    const std::vector<std::vector<float>> pathA = {{10, 1, 0, 0, 0, 0, 0, 1, 0}, {10, 1, 0, 0, 0, 0, 0, 1, 0}};
    const std::vector<std::vector<float>> pathB = {{0, 1, 10, 0, 0, 0, 0, 1, 0}, {0, 1, 10, 0, 0, 0, 0, 1, 0}};
    // one frame of the free camera with Up held, dt 0.1: 0.1 units towards the origin
    const float step = 0.1f / sqrtf(3.0f);
    const Vector flownEye = {3 - step, 3 - step, 3 - step}, flownTarget = {-step, -step, -step};
    struct Row {
        const char *name;
        int paths;
        int debug;
        Vector eye, target;
    } rows[] = {
        {"no path, debug off: default view", 0, 0, {3, 3, 3}, {0, 0, 0}},
        {"no path, debug on: the free camera flies", 0, 1, flownEye, flownTarget},
        {"one path, debug on: the path, not the free camera", 1, 1, {10, 1, 0}, {0, 1, 0}},
        {"two paths, debug off: neither path moves the camera", 2, 0, {3, 3, 3}, {0, 0, 0}},
        {"two paths, debug on: the free camera flies", 2, 1, flownEye, flownTarget},
    };
    const RefMatrix projection = ref_perspective(50, glDriver.aspect, 1, 20);
    int n = 0;
    for (Row &r : rows) {
        std::vector<Spline *> splines;
        if (r.paths >= 1) splines.push_back(gencam_spline("a" + std::to_string(n) + ".txt", pathA));
        if (r.paths >= 2) splines.push_back(gencam_spline("b" + std::to_string(n) + ".txt", pathB));
        n++;
        Section *s = gencam_section({50, 1, 20}, splines);
        gencam_load(s);
        demoSystem.debug = r.debug;
        if (r.debug) freeCameraAtRest();
        // the free camera steers by last frame's axes: one frame at rest gives it the view
        gencam_render(s, 1.0f, 0.1f);
        demoSystem.keys[SDLK_UP] = 1;
        gencam_render(s, 1.1f, 0.1f);
        demoSystem.keys[SDLK_UP] = 0;
        expectLoaded(gencam_view(r.eye, r.target), projection, r.name);
        if (r.debug) freeCameraAtRest();
        demoSystem.debug = 0;
    }
}

TEST_F(GenCamera, DebugModeDrawsTheAxisGizmoInTheCameraView) {
    struct Row {
        const char *name;
        Vector point;
        int r, g, b;
    } rows[] = {
        {"x axis is red", {0.5f, 0, 0}, 255, 0, 0},
        {"y axis is green", {0, 0.5f, 0}, 0, 255, 0},
        {"z axis is blue", {0, 0, 0.5f}, 0, 0, 255},
    };
    // The second pass clears to black and expects black at the same three points, which shows that
    // the colours of the first pass come from debug mode.
    for (int debug : {1, 0}) {
        Section *s = gencam_section({60, 0.1f, 100});
        gencam_load(s);
        demoSystem.debug = debug;
        if (debug) freeCameraAtRest();
        glClearColor(0, 0, 0, 0);
        // Has to precede the section's render: it readies the render target, whose width the
        // viewport check below expects.
        gldrv_initRender();
        gencam_render(s, 1.0f, 0.0f);
        demoSystem.debug = 0;

        double model[16], proj[16];
        GLint viewport[4];
        glGetDoublev(GL_MODELVIEW_MATRIX, model);
        glGetDoublev(GL_PROJECTION_MATRIX, proj);
        glGetIntegerv(GL_VIEWPORT, viewport);
        EXPECT_EQ(viewport[2], glDriver.rttWidth);
        for (Row &r : rows) {
            double wx, wy, wz;
            // Uses the matrices and viewport the section left behind, so the pixel is found where
            // its own camera puts the point. Each point lies half a unit out, away from the origin
            // where the axes meet.
            gluProject(r.point.x, r.point.y, r.point.z, model, proj, viewport, &wx, &wy, &wz);
            Pixel p = test_readPixel((int)wx, (int)wy);
            std::string what = std::string(r.name) + (debug ? "" : " (debug off: nothing drawn)");
            EXPECT_EQ(p.r, debug ? r.r : 0) << what;
            EXPECT_EQ(p.g, debug ? r.g : 0) << what;
            EXPECT_EQ(p.b, debug ? r.b : 0) << what;
        }
    }
}
