// The free camera and the axis gizmo in a real window on a private X display: flight figures
// driven through the held-key table and the frame time, the real pointer moved with xdotool,
// the printed key line read back as a spline, gizmo pixels, one flight in the real player and a
// recording without the gizmo.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <SDL.h>
#include <SDL_syswm.h>
#include <dirent.h>
#include <fcntl.h>
#include <math.h>
#include <poll.h>
#include <signal.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include "gfx/gldriver.h"
#include "kernel/dkernel.h"
#include "kernel/freecam.h"
#include "refmath.h"
#include "testutil.h"
#include "toolkit/camera.h"
#include "toolkit/spline.h"

// Checks the free camera at two levels. The FreeCam tests call interactive_mov and AxisDrawing
// inside this process, in one shared window, with cam_frame as the single step that turns held
// keys, pointer and frame time into motion. The FreeCamPlayer tests start the real program, press
// its keys with xdotool and read the key lines back from its captured output. The in-process tests
// share demoSystem.debug, demoSystem.keys, the pointer and flight speeds that outlast a camera, so
// state has to be put back between rows and between tests. The FreeCamKeys test needs no window,
// as it works on text and a hand-built spline.
static const float EPS = 1e-4f;
// Eight numbers each followed by a comma and a space, then a ninth, the closing brace and a comma.
// Six decimals are required, so a change of print precision fails the match. The line end is not
// part of the pattern, because cam_keyLines cuts it off first.
static const char *KEY_LINE = R"(\{(-?\d+\.\d{6}, ){8}-?\d+\.\d{6}\},)";

// ---------------------------------------------------------------------------------------------
// A private X server: pointer, focus and stacking are shared by every client of a display, and
// other test programs run beside this one.
// ---------------------------------------------------------------------------------------------

// ---------------------------------------------------------------------------------------------
// The pointer, seen as SDL sees it
// ---------------------------------------------------------------------------------------------

static unsigned long cam_windowId() {
    SDL_SysWMinfo info;
    // SDL wants the caller's version filled in before SDL_GetWMInfo; without it the call fails and
    // the window id would be meaningless.
    SDL_VERSION(&info.version);
    EXPECT_EQ(SDL_GetWMInfo(&info), 1);
    return (unsigned long)info.info.x11.window;
}

// A fatal assertion in a helper returns from that helper alone. The failure is recorded, but the
// calling test runs on.
static void cam_xdotool(const std::string &args) {
    ASSERT_EQ(test_shell("xdotool " + args), 0) << args;
}

// Hands every pending X event to SDL until its pointer state reads (x, y).
static bool cam_pointerSettles(int x, int y) {
    // SDL's pointer state changes while events are pumped, so the queue is drained before each
    // reading. With 400 tries 5 ms apart, the wait sleeps about two seconds before it gives up and
    // returns false.
    for (int i = 0; i < 400; i++) {
        SDL_Event e;
        while (SDL_PollEvent(&e)) {}
        int mx, my;
        SDL_GetMouseState(&mx, &my);
        if (mx == x && my == y) return true;
        usleep(5000);
    }
    return false;
}

static void cam_movePointer(int x, int y) {
    // Coordinates relative to the window are the ones SDL reports, so the same pair can be sent
    // here and waited for below, wherever the window stands on the display.
    cam_xdotool("mousemove --window " + std::to_string(cam_windowId()) + " " +
                std::to_string(x) + " " + std::to_string(y));
    ASSERT_TRUE(cam_pointerSettles(x, y)) << x << ", " << y;
}

// One frame as a camera section runs it: control, then the view that gives next frame's axes.
static void cam_frame(Camera *cam, float dt) {
    // Draining the queue first lets the control step work with the current pointer state rather
    // than the one of the frame before.
    SDL_Event e;
    while (SDL_PollEvent(&e)) {}
    interactive_mov(cam, dt);
    camera_glprojection(cam);
    camera_glmatrix(cam);
}

static void expectVector(const Vector &v, const Vector &e, const std::string &what) {
    EXPECT_NEAR(v.x, e.x, EPS) << what;
    EXPECT_NEAR(v.y, e.y, EPS) << what;
    EXPECT_NEAR(v.z, e.z, EPS) << what;
}

// ---------------------------------------------------------------------------------------------
// In-process fixture: one window for the program, a fresh camera per test
// ---------------------------------------------------------------------------------------------

class FreeCam : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The flag keeps the window to one per process even when the suite is set up again, as
        // with repeated runs. DISPLAY has to be set before the window opens, because the X
        // connection is made from it at that moment.
        static bool open = false;
        if (!open) {
            setenv("DISPLAY", test_privateDisplay().c_str(), 1);
            test_openWindow(640, 480);
        }
        open = true;
    }

    void SetUp() override {
        demoSystem.debug = 1;
        memset(demoSystem.keys, 0, sizeof demoSystem.keys);
        cam = camera_init(1);
        camera_fov_aspect(cam, 60.0f, 4.0f / 3.0f);
        // The middle of the 640 x 480 window is the camera's home point. A pointer anywhere else
        // would turn the view in the first frame, so the test does not begin until SDL reports it
        // there.
        SDL_WarpMouse(320, 240);
        ASSERT_TRUE(cam_pointerSettles(320, 240));
        settle();
    }

    // The speeds outlive every camera: let them run down, then put the camera back.
    void settle() {
        // Two frames of one second are enough to stop from any speed: braking takes off 5 units/s
        // per second, so the limit of 6 falls to 1 and then to 0. The third frame proves it by
        // comparing locations. The camera coasts meanwhile, which is why it is placed a second
        // time at the end.
        memset(demoSystem.keys, 0, sizeof demoSystem.keys);
        place({1, 2, 3}, {4, 2, -1});
        cam_frame(cam, 1.0f);
        cam_frame(cam, 1.0f);
        Vector before = cam->location;
        cam_frame(cam, 1.0f);
        expectVector(cam->location, before, "still coasting after settling");
        place({1, 2, 3}, {4, 2, -1});
    }

    void place(Vector location, Vector target) {
        cam->location = location;
        cam->target = target;
        cam->angles = {0, 0, 0};
        // The flight axes come from the last view computed, so the view is rebuilt here. Without
        // this the first frame after a placement would fly along the previous camera's direction.
        camera_glprojection(cam);
        camera_glmatrix(cam);
    }

    std::string printedBy(float dt) {
        // The capture spans exactly one frame, so the returned text is what that frame printed,
        // and an empty string means it printed nothing.
        testing::internal::CaptureStdout();
        cam_frame(cam, dt);
        return testing::internal::GetCapturedStdout();
    }

    Camera *cam = nullptr;
};

// ---------------------------------------------------------------------------------------------
// Flight figures
// ---------------------------------------------------------------------------------------------

struct FlightStep {
    // The complete set of keys down in this frame. The table is cleared before each step, so an
    // empty list means that everything has been released.
    std::vector<int> held;
    float dt;
    float forward;      // expected distance along the view this frame
    float strafe;       // expected distance to the right
};

static std::vector<FlightStep> cam_steps(std::vector<int> held, float dt, std::vector<float> forward,
                                         std::vector<float> strafe) {
    std::vector<FlightStep> out;
    // The list that is not empty sets the number of frames, and an empty one stands for zero
    // distance throughout. When both are given they need the same length, since the count is taken
    // from forward and strafe is indexed with it.
    size_t n = forward.empty() ? strafe.size() : forward.size();
    for (size_t i = 0; i < n; i++)
        out.push_back({held, dt, forward.empty() ? 0.0f : forward[i], strafe.empty() ? 0.0f : strafe[i]});
    return out;
}

static std::vector<FlightStep> cam_join(std::vector<std::vector<FlightStep>> parts) {
    std::vector<FlightStep> out;
    for (auto &p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

TEST_F(FreeCam, FlightSpeedsAccelerateBrakeAndStopAtTheirLimits) {
    const std::vector<float> rampToSix = {0.1f, 0.15f, 0.2f, 0.25f, 0.3f, 0.35f, 0.4f,
                                          0.45f, 0.5f, 0.55f, 0.6f, 0.6f, 0.6f};
    const std::vector<float> coastFromFull = {0.55f, 0.5f, 0.45f, 0.4f, 0.35f, 0.3f, 0.25f,
                                              0.2f, 0.15f, 0.1f, 0.05f, 0.0f, 0.0f};
    struct Row {
        const char *name;
        std::vector<FlightStep> steps;
    } rows[] = {
        {"Up held, dt 0.1: +1, moves 0.1, braked to 0.5; net +5 units/s per second up to 6",
         cam_steps({SDLK_UP}, 0.1f, rampToSix, {})},
        {"released at full speed: falls by 5 units/s per second to exactly 0",
         cam_join({cam_steps({SDLK_UP}, 0.1f, rampToSix, {}), cam_steps({}, 0.1f, coastFromFull, {})})},
        {"released at 0.3 with dt 0.1: moves 0.03, then stops",
         cam_join({cam_steps({SDLK_UP}, 0.06f, {0.036f}, {}), cam_steps({}, 0.1f, {0.03f, 0.0f}, {})})},
        {"one long frame: the speed is limited before it moves the camera",
         cam_join({cam_steps({SDLK_UP}, 1.0f, {6.0f}, {}), cam_steps({}, 1.0f, {1.0f, 0.0f}, {})})},
        {"Down flies backwards", cam_steps({SDLK_DOWN}, 0.1f, {-0.1f, -0.15f, -0.2f}, {})},
        {"Up and Down together cancel", cam_steps({SDLK_UP, SDLK_DOWN}, 0.1f, {0.0f, 0.0f}, {})},
        {"Right held: sideways up to 3 units/s",
         cam_steps({SDLK_RIGHT}, 0.1f, {}, {0.1f, 0.15f, 0.2f, 0.25f, 0.3f, 0.3f, 0.3f})},
        {"Left flies to the left", cam_steps({SDLK_LEFT}, 0.1f, {}, {-0.1f, -0.15f})},
        {"forward and sideways at once",
         cam_steps({SDLK_UP, SDLK_RIGHT}, 0.1f, {0.1f, 0.15f}, {0.1f, 0.15f})},
    };
    // the camera at (1, 2, 3) looks at (4, 2, -1): forward (0.6, 0, -0.8), right (0.8, 0, 0.6)
    const Vector forward = {0.6f, 0.0f, -0.8f}, right = {0.8f, 0.0f, 0.6f};
    for (Row &r : rows) {
        settle();
        for (size_t i = 0; i < r.steps.size(); i++) {
            const FlightStep &s = r.steps[i];
            memset(demoSystem.keys, 0, sizeof demoSystem.keys);
            for (int k : s.held) demoSystem.keys[k] = 1;
            Vector location = cam->location, target = cam->target;
            cam_frame(cam, s.dt);
            std::string what = std::string(r.name) + ", frame " + std::to_string(i + 1);
            Vector moved = ref_minus(cam->location, location);
            expectVector(moved, {forward.x * s.forward + right.x * s.strafe, 0.0f,
                                 forward.z * s.forward + right.z * s.strafe}, what);
            expectVector(ref_minus(cam->target, target), moved, what + " (target follows)");
        }
    }
    memset(demoSystem.keys, 0, sizeof demoSystem.keys);
}

TEST_F(FreeCam, LetterKeysPushTheTargetOnly) {
    struct Row {
        const char *name;
        std::vector<int> held;
        Vector push;
    } rows[] = {
        {"Q: x down", {SDLK_q}, {-0.5f, 0, 0}},
        {"A: x up", {SDLK_a}, {0.5f, 0, 0}},
        {"W: y down", {SDLK_w}, {0, -0.5f, 0}},
        {"X: y up", {SDLK_x}, {0, 0.5f, 0}},
        {"S: nothing, it takes screenshots", {SDLK_s}, {0, 0, 0}},
        {"E: z down", {SDLK_e}, {0, 0, -0.5f}},
        {"D: z up", {SDLK_d}, {0, 0, 0.5f}},
        {"each key on its own: Q and A cancel, X and D add", {SDLK_q, SDLK_a, SDLK_x, SDLK_d}, {0, 0.5f, 0.5f}},
    };
    for (Row &r : rows) {
        place({1, 2, 3}, {4, 2, -1});
        memset(demoSystem.keys, 0, sizeof demoSystem.keys);
        for (int k : r.held) demoSystem.keys[k] = 1;
        cam_frame(cam, 0.1f);
        expectVector(cam->target, {4 + r.push.x, 2 + r.push.y, -1 + r.push.z}, r.name);
        expectVector(cam->location, {1, 2, 3}, std::string(r.name) + " (location stays)");
    }
    memset(demoSystem.keys, 0, sizeof demoSystem.keys);
}

// ---------------------------------------------------------------------------------------------
// Mouse look with the real pointer
// ---------------------------------------------------------------------------------------------

TEST_F(FreeCam, PointerOffsetFromHomeTurnsTheView) {
    // The pointer's offset from (320, 240) is divided by 16 and added to the angles. At (240, 300)
    // it is 80 px left and 60 px down, giving yaw +5 and pitch -3.75. At (320, 0) pitch 80 gains
    // 15 and is cut from 95 to 90. The row with pitch 120 shows that the limit is not applied
    // while the pointer rests at home.
    struct Row {
        const char *name;
        int debug;
        Vector start;           // angles
        int x, y;               // pointer in the window
        Vector expected;        // angles after one frame
    } rows[] = {
        {"16 px right of home: yaw -1", 1, {0, 0, 0}, 336, 240, {0, -1, 0}},
        {"at home: nothing, not even the pitch limit", 1, {120, 7, 9}, 320, 240, {120, 7, 9}},
        {"down and left: pitch and yaw at 1/16 degree per pixel", 1, {0, 0, 0}, 240, 300, {-3.75f, 5, 0}},
        {"pitch stops at 90", 1, {80, 0, 0}, 320, 0, {90, 0, 0}},
        {"pitch stops at -90", 1, {-80, 0, 0}, 320, 479, {-90, 0, 0}},
        {"yaw is not wrapped", 1, {0, 355, 0}, 240, 240, {0, 360, 0}},
        {"debug off: nothing", 0, {0, 0, 0}, 400, 300, {0, 0, 0}},
    };
    for (Row &r : rows) {
        place({1, 2, 3}, {4, 2, -1});
        // place() zeroes the angles, so the starting angles have to be set after it.
        cam->angles = r.start;
        cam_movePointer(r.x, r.y);
        demoSystem.debug = r.debug;
        cam_frame(cam, 0.1f);
        demoSystem.debug = 1;
        expectVector(cam->angles, r.expected, r.name);
        expectVector(cam->location, {1, 2, 3}, std::string(r.name) + " (location stays)");
        // debug mode takes the pointer home every frame; otherwise it is left alone
        int homeX = r.debug ? 320 : r.x, homeY = r.debug ? 240 : r.y;
        // A warp reaches SDL's pointer state through an X event, so the position is waited for
        // rather than read once.
        EXPECT_TRUE(cam_pointerSettles(homeX, homeY)) << r.name;
    }
}

// Debug off, or a recording in debug mode: a recording is the script's frames, whatever keys
// and pointer a person at the machine touches.
TEST_F(FreeCam, DebugOffOrARecordingLeavesTheCameraAndKeysAlone) {
    struct Row {
        const char *name;
        int debug, record;
    } rows[] = {{"debug off", 0, 0}, {"a recording in debug mode", 1, 1}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        place({1, 2, 3}, {4, 2, -1});
        Camera before = *cam;
        demoSystem.debug = row.debug;
        demoSystem.record = row.record;
        for (int k : {SDLK_UP, SDLK_RIGHT, SDLK_q, SDLK_SPACE}) demoSystem.keys[k] = 1;
        cam_movePointer(360, 210);    // off home (320, 240)
        std::string out = printedBy(0.1f);
        demoSystem.debug = 1;
        demoSystem.record = 0;
        EXPECT_EQ(out, "");
        EXPECT_EQ(demoSystem.keys[SDLK_SPACE], 1);
        expectVector(cam->location, before.location, "location");
        expectVector(cam->target, before.target, "target");
        expectVector(cam->angles, before.angles, "angles");
        memset(demoSystem.keys, 0, sizeof demoSystem.keys);
        cam_movePointer(320, 240);
    }
}

// ---------------------------------------------------------------------------------------------
// Key lines
// ---------------------------------------------------------------------------------------------

TEST_F(FreeCam, SpacePrintsTheCameraAsAKeyLine) {
    struct Row {
        const char *name;
        Vector location, angles, target;
        const char *line;
    } rows[] = {
        {"camera at (3, 3, 3) looking at the origin", {3, 3, 3}, {0, 0, 0}, {0, 0, 0},
         "{3.000000, 3.000000, 3.000000, 0.000000, 0.000000, 0.000000, 0.000000, 0.000000, 0.000000},\n"},
        {"location, angles, target in that order", {1.5f, -2, 0.25f}, {10, -20, 30.125f}, {-7, 8.5f, 9},
         "{1.500000, -2.000000, 0.250000, 10.000000, -20.000000, 30.125000, -7.000000, 8.500000, 9.000000},\n"},
    };
    std::string all;
    for (Row &r : rows) {
        place(r.location, r.target);
        cam->angles = r.angles;
        demoSystem.keys[SDLK_SPACE] = 1;
        std::string out = printedBy(0.1f);
        EXPECT_EQ(out, r.line) << r.name;
        // The handler clears the Space entry itself, which is how a key that stays down in the
        // table yields a single line. The second frame, with no new press, has to print nothing.
        EXPECT_EQ(demoSystem.keys[SDLK_SPACE], 0) << r.name;
        EXPECT_EQ(printedBy(0.1f), "") << r.name << ": one press, one line";
        all += out;
    }

    // the lines make a nine-channel spline file as they are
    std::string dir = test_tempDir(false);
    test_writeFile(dir + "/path.txt", all);
    Spline *s = motion_load((dir + "/path.txt").c_str());
    // Fatal, because the loop below indexes two keys of nine channels and would read past a
    // shorter result.
    ASSERT_EQ(s->keyCount, 2);
    ASSERT_EQ(s->channels, 9);
    for (int k = 0; k < 2; k++) {
        const Row &r = rows[k];
        const float fields[9] = {r.location.x, r.location.y, r.location.z, r.angles.x, r.angles.y,
                                 r.angles.z, r.target.x, r.target.y, r.target.z};
        for (int c = 0; c < 9; c++) EXPECT_FLOAT_EQ(s->keys[k].values[c], fields[c]) << r.name << " channel " << c;
    }
}

TEST_F(FreeCam, KeyLineShowsTheCameraBeforeThisFramesFlight) {
    place({3, 3, 3}, {0, 0, 0});
    demoSystem.keys[SDLK_SPACE] = 1;
    demoSystem.keys[SDLK_UP] = 1;
    demoSystem.keys[SDLK_q] = 1;
    std::string out = printedBy(0.1f);
    memset(demoSystem.keys, 0, sizeof demoSystem.keys);
    EXPECT_EQ(out, "{3.000000, 3.000000, 3.000000, 0.000000, 0.000000, 0.000000, 0.000000, 0.000000, 0.000000},\n");
    // Shows that the camera did fly in the frame that printed, so the unchanged numbers in the
    // line come from printing before moving and not from a flight that failed to happen.
    EXPECT_NE(cam->location.x, 3.0f);
}

// A tap quicker than a frame reaches the handler as a press and a release before the flight reads
// the keys: while a flight is on it still prints its one line; with none, the release clears it.
TEST_F(FreeCam, SpaceTapBetweenTwoFramesPrintsOnce) {
    place({3, 3, 3}, {0, 0, 0});
    const std::string line = "{3.000000, 3.000000, 3.000000, 0.000000, 0.000000, 0.000000, 0.000000, 0.000000, 0.000000},\n";
    SDL_Event press = {}, release = {};
    press.type = SDL_KEYDOWN;
    press.key.keysym.sym = SDLK_SPACE;
    release.type = SDL_KEYUP;
    release.key.keysym.sym = SDLK_SPACE;
    for (int flying : {1, 0}) {
        SCOPED_TRACE(flying ? "flight on" : "no flight");
        freecamFlown = flying;
        eventHandler(&press);
        eventHandler(&release);
        EXPECT_EQ(demoSystem.keys[SDLK_SPACE], flying);
        EXPECT_EQ(printedBy(0.1f), flying ? line : "");
        EXPECT_EQ(printedBy(0.1f), "") << "one tap, one line";
    }
}

TEST_F(FreeCam, HeldLeftButtonPrintsEveryFrame) {
    place({3, 3, 3}, {0, 0, 0});
    cam_xdotool("mousedown 1");
    ASSERT_TRUE(cam_pointerSettles(320, 240));
    bool pressed = false;
    // The end of xdotool does not mean that SDL has seen the button, so its state is polled for up
    // to 400 rounds. The release further down is awaited the same way, otherwise the last frame
    // could still print.
    for (int i = 0; i < 400 && !pressed; i++) {
        SDL_PumpEvents();
        pressed = SDL_GetMouseState(nullptr, nullptr) & SDL_BUTTON(1);
        if (!pressed) usleep(5000);
    }
    ASSERT_TRUE(pressed);
    std::string out;
    // A frame time of zero keeps the camera still, so three frames must give three identical
    // lines. Unlike Space, the button is a state that is read anew, not an entry that gets
    // cleared.
    for (int i = 0; i < 3; i++) out += printedBy(0.0f);
    cam_xdotool("mouseup 1");
    for (int i = 0; i < 400 && (SDL_GetMouseState(nullptr, nullptr) & SDL_BUTTON(1)); i++) {
        SDL_PumpEvents();
        usleep(5000);
    }
    const std::string line =
        "{3.000000, 3.000000, 3.000000, 0.000000, 0.000000, 0.000000, 0.000000, 0.000000, 0.000000},\n";
    EXPECT_EQ(out, line + line + line);
    EXPECT_EQ(printedBy(0.0f), "") << "released";
}

// ---------------------------------------------------------------------------------------------
// Axis gizmo
// ---------------------------------------------------------------------------------------------

TEST_F(FreeCam, AxisGizmoMarksTheOriginAndTheUnitAxes) {
    // 64 pixels a unit; the origin sits on the centre of pixel (128, 128)
    struct Row {
        const char *name;
        float turnY;        // degrees about y before drawing
        int x, y;
        Pixel colour;
    } rows[] = {
        {"origin point is white", 0, 126, 126, {255, 255, 255}},
        {"x axis is red", 0, 160, 128, {255, 0, 0}},
        {"y axis is green", 0, 128, 160, {0, 255, 0}},
        {"z axis is blue", 90, 160, 128, {0, 0, 255}},
        {"x axis ends at one unit", 0, 128 + 70, 128, {0, 0, 0}},
        {"y axis ends at one unit", 0, 128, 128 + 70, {0, 0, 0}},
    };
    // drawn in debug mode only, and never into a recording
    struct Mode {
        int debug, record;
    } modes[] = {{1, 0}, {0, 0}, {1, 1}};
    for (const Mode &m : modes) {
        int debug = m.debug && !m.record;
        for (Row &r : rows) {
            demoSystem.debug = m.debug;
            demoSystem.record = m.record;
            glViewport(0, 0, 256, 256);
            glEnable(GL_TEXTURE_2D);
            glClearColor(0, 0, 0, 0);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            glMatrixMode(GL_PROJECTION);
            glLoadIdentity();
            glOrtho(-2, 2, -2, 2, -10, 10);
            glMatrixMode(GL_MODELVIEW);
            glLoadIdentity();
            glTranslatef(0.5f / 64, 0.5f / 64, 0);
            glRotatef(r.turnY, 0, 1, 0);
            glColor3f(0.5f, 0.5f, 0.5f);
            AxisDrawing();
            demoSystem.debug = 1;
            demoSystem.record = 0;

            Pixel p = test_readPixel(r.x, r.y);
            Pixel e = debug ? r.colour : Pixel{0, 0, 0};
            std::string what = std::string(r.name) + (debug ? "" : m.record ? " (recording: nothing drawn)"
                                                                           : " (debug off: nothing drawn)");
            EXPECT_EQ(p.r, e.r) << what;
            EXPECT_EQ(p.g, e.g) << what;
            EXPECT_EQ(p.b, e.b) << what;

            float colour[4], pointSize, lineWidth;
            glGetFloatv(GL_CURRENT_COLOR, colour);
            glGetFloatv(GL_POINT_SIZE, &pointSize);
            glGetFloatv(GL_LINE_WIDTH, &lineWidth);
            EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D)) << what;
            EXPECT_EQ(pointSize, 1.0f) << what;
            EXPECT_EQ(lineWidth, 1.0f) << what;
            float c = debug ? 0.0f : 0.5f;
            EXPECT_EQ(colour[0], c) << what << ": current colour afterwards";
            EXPECT_EQ(colour[1], c) << what << ": current colour afterwards";
            EXPECT_EQ(colour[2], debug ? 1.0f : 0.5f) << what << ": current colour afterwards";
        }
    }
}

// ---------------------------------------------------------------------------------------------
// A flight in the real player
// ---------------------------------------------------------------------------------------------

struct KeyLine {
    // Location in 0 to 2, angles in 3 to 5 and target in 6 to 8, which makes index 4 the yaw.
    float v[9];
};

// The complete lines printed so far, each checked against the key-line format.
static std::vector<KeyLine> cam_keyLines(const std::string &out) {
    std::vector<KeyLine> lines;
    size_t start = 0, end;
    // Text after the last line end is left out, so a line the player is still writing is not taken
    // for a broken one. It is picked up by a later read of the whole output.
    while ((end = out.find('\n', start)) != std::string::npos) {
        std::string line = out.substr(start, end - start);
        start = end + 1;
        EXPECT_TRUE(std::regex_match(line, std::regex(KEY_LINE))) << "not a key line: " << line;
        KeyLine k;
        EXPECT_EQ(sscanf(line.c_str(), "{%f, %f, %f, %f, %f, %f, %f, %f, %f},", &k.v[0], &k.v[1],
                         &k.v[2], &k.v[3], &k.v[4], &k.v[5], &k.v[6], &k.v[7], &k.v[8]),
                  9);
        lines.push_back(k);
    }
    return lines;
}

TEST(FreeCamPlayer, FlownWithMouseAndKeysPrintsKeyLines) {
    std::string display = test_privateDisplay();
    ASSERT_NE(display, "");
    std::string dir = test_tempDir(false);
    test_minimalScript(dir, "demo_name camflight\ndebug 1\ngl_width 640\ngl_height 480\nsnd_enable 0\n",
                       "start 0\nend 0.1\n",
                       "[genCamera]\nstart 0\nend 20\nlayer 1\nparam 60\nparam 0.1\nparam 100\n");
    int pid = test_startPlayer(dir, {"DISPLAY=" + display});
    const std::string xdotool = "DISPLAY=" + display + " xdotool ";
    std::string window = test_findWindow("camflight", 20, display);
    ASSERT_NE(window, "");
    auto hold = [&](const char *key, double seconds) {
        char cmd[256];
        snprintf(cmd, sizeof cmd, "%skeydown %s && sleep %.2f && %skeyup %s", xdotool.c_str(), key,
                 seconds, xdotool.c_str(), key);
        EXPECT_EQ(test_shell(cmd), 0) << cmd;
    };
    // Space, then the line it printed, read while the player runs
    auto keyLine = [&]() {
        size_t before = cam_keyLines(test_readFile(dir + "/.stdout")).size();
        hold("space", 0.3);
        std::vector<KeyLine> lines;
        for (int i = 0; i < 500 && lines.size() <= before; i++) {
            usleep(10000);
            lines = cam_keyLines(test_readFile(dir + "/.stdout"));
        }
        EXPECT_EQ(lines.size(), before + 1);
        return lines.empty() ? KeyLine{} : lines.back();
    };

    usleep(1500000);                           // loading done, frames running
    KeyLine start = keyLine();

    // A move that lands between the player's reading of the pointer and its warp home is lost;
    // that is the price of a fixed home point, so the move is tried again.
    KeyLine turned = start;
    for (int attempt = 0; attempt < 3 && turned.v[4] == start.v[4]; attempt++) {
        EXPECT_EQ(test_shell(xdotool + "mousemove --window " + window + " 480 240"), 0);
        usleep(300000);
        turned = keyLine();
    }
    EXPECT_NEAR(turned.v[4] - start.v[4], -10.0f, 1e-4);   // 160 pixels right of home
    for (int i : {0, 1, 2, 3, 5, 6, 7, 8}) EXPECT_NEAR(turned.v[i], start.v[i], 1e-4) << "channel " << i;

    hold("Up", 1.0);
    usleep(2500000);                            // coasts to a stop
    KeyLine flown = keyLine();
    float moved = 0;
    for (int i = 0; i < 3; i++) {
        float d = flown.v[i] - turned.v[i];
        moved += d * d;
        EXPECT_NEAR(flown.v[6 + i] - turned.v[6 + i], d, 1e-4) << "target follows, axis " << i;
        EXPECT_NEAR(flown.v[3 + i], turned.v[3 + i], 1e-4) << "angles stay, axis " << i;
    }
    EXPECT_GT(sqrtf(moved), 1.0f);

    // X pushes the target up; S takes a screenshot and leaves the camera alone
    hold("x", 0.5);
    KeyLine nudged = keyLine();
    EXPECT_GT(nudged.v[7] - flown.v[7], 1.0f) << "target y";
    for (int i : {0, 1, 2, 3, 4, 5, 6, 8}) EXPECT_NEAR(nudged.v[i], flown.v[i], 1e-4) << "channel " << i;
    EXPECT_FALSE(test_fileExists(dir + "/screen00.tga"));
    hold("s", 0.5);
    EXPECT_TRUE(test_waitUntil([&] { return test_fileExists(dir + "/screen00.tga"); }, 10));
    KeyLine shot = keyLine();
    for (int i = 0; i < 9; i++) EXPECT_NEAR(shot.v[i], nudged.v[i], 1e-4) << "channel " << i;

    hold("Escape", 0.1);
    RunResult r = test_waitPlayer(pid, dir, 30);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");

    // what was printed is a spline file as it stands
    size_t count = cam_keyLines(r.out).size();
    test_writeFile(dir + "/flight.txt", r.out);
    Spline *s = motion_load((dir + "/flight.txt").c_str());
    EXPECT_EQ(s->keyCount, (int)count);
    EXPECT_EQ(s->channels, 9);
}

// A recording of a debug-mode script is the show's picture: a camera on its spline looking at the
// origin draws the gizmo in the window, never into the recorded frames.
TEST(FreeCamPlayer, RecordingLeavesTheGizmoOut) {
    std::string display = test_privateDisplay();
    ASSERT_NE(display, "");
    std::string dir = test_tempDir(false);
    test_writeFile(dir + "/data/splines/still.spl", "{3, 3, 3, 0, 0, 0, 0, 0, 0},\n{3, 3, 3, 0, 0, 0, 0, 0, 0},\n");
    test_minimalScript(dir, "debug 1\nrecord 1\nrecord_fps 10\nsnd_enable 0\n", "start 0\nend 0.01\n",
                       "[genCamera]\nstart 0\nend 1\nlayer 1\nparam 60\nparam 0.1\nparam 100\n"
                       "spline data/splines/still.spl\n");
    RunResult r = test_runPlayer(dir, {"DISPLAY=" + display});
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_TRUE(test_fileExists(dir + "/video/00000009.tga"));
    // the loading screen's frame aside, every frame is black throughout
    ASSERT_EQ(test_shell("cd '" + dir + "/video' && convert $(ls | tail -n +2) -evaluate-sequence max '" + dir +
                         "/brightest.png'"),
              0);
    int width, height;
    std::vector<unsigned char> brightest = test_decodePicture(dir + "/brightest.png", &width, &height);
    ASSERT_EQ(brightest.size(), (size_t)256 * 128 * 3);
    int lit = 0;
    for (size_t i = 0; i < brightest.size(); i += 3) lit += brightest[i] || brightest[i + 1] || brightest[i + 2];
    EXPECT_EQ(lit, 0) << "gizmo pixels in the recording";
}

// A key is what the spline loader takes for one: comment and empty lines are skipped when counting,
// and the replaced line keeps its own ending; a key past the last leaves the text alone.
TEST(FreeCamKeys, ReplaceKeyCountsKeysAsTheLoaderDoes) {
    // In the second row the comment, the blank line and the second comment are passed over, so the
    // text 2 is key 1. In the third a line holding just a carriage return and line feed counts as
    // empty, and the replaced key keeps both characters. In the last, ;2 is a comment, so there is
    // no key 1: the result is false and the text stays as it was.
    struct Case {
        const char *text;
        int key;
        bool replaced;
        const char *result;
    } cases[] = {
        {"1\n2\n3\n", 0, true, "K\n2\n3\n"},
        {"; c\n1\n\n; d\n2\n3", 1, true, "; c\n1\n\n; d\nK\n3"},
        {"1\r\n2\r\n\r\n3\r\n", 2, true, "1\r\n2\r\n\r\nK\r\n"},
        {"1\n2\n3", 2, true, "1\n2\nK"},
        {"1\n;2\n", 1, false, "1\n;2\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        std::string text = c.text;
        EXPECT_EQ(freecam_replaceKey(&text, c.key, "K"), c.replaced);
        EXPECT_EQ(text, c.result);
    }
    // nearest by time, the earlier of two as near
    Spline spline = {};
    SplineKey keys[4] = {};
    // The keys lie at 0, 2, 4 and 6 s. Time 1.0 is as near to 0 as to 2 and gives key 0, and 5.0
    // lies midway between 4 and 6 and gives key 2. Times before the first or after the last key,
    // such as -1 and 9, give the end keys.
    for (int k = 0; k < 4; k++) keys[k].time = 2.0f * k;
    spline.keys = keys;
    spline.keyCount = 4;
    const float times[] = {-1, 0.9f, 1.0f, 1.1f, 3.5f, 5.0f, 9.0f};
    const int nearest[] = {0, 0, 0, 1, 2, 2, 3};
    for (int i = 0; i < 7; i++) EXPECT_EQ(freecam_nearestKey(&spline, times[i]), nearest[i]) << times[i];
}

// Camera keys into the spline, in the real player: paused at second 10 of a five-key path (keys at
// 0, 5, 10, 15, 20 s), C hands the spline's view to the free camera, C again gives the spline back,
// Insert writes the flown view over key 3 (the one at 10 s) and nothing else of the file; after the
// reload the spline's view at 10 s is the new key.
TEST(FreeCamPlayer, InsertWritesTheFlownViewIntoTheSpline) {
    std::string display = test_privateDisplay();
    ASSERT_NE(display, "");
    std::string dir = test_tempDir(false);
    test_minimalScript(dir, "demo_name keying\ndebug 1\ngl_width 640\ngl_height 480\nsnd_enable 0\ndemo_start 10\n",
                       "start 0\nend 0.1\n",
                       "[genCamera]\nstart 0\nend 20\nlayer 1\nparam 60\nparam 0.1\nparam 100\nspline data/path.spl\n");
    const std::string path = dir + "/data/path.spl";
    const std::string before = "; the path, five keys\n0 1 10 0 0 0 0 0 0\n; a key written as printed\n"
                               "{2, 1, 9, 0, 0, 0, 0, 0, 0},\n3 1 8 0 10 0 0 0 0\r\n\n4 1 7 0 0 0 0 0 0\n"
                               "; the last\n5 1 6 0 0 0 0 0 0";
    test_writeFile(path, before);
    int pid = test_startPlayer(dir, {"DISPLAY=" + display});
    const std::string xdotool = "DISPLAY=" + display + " xdotool ";
    std::string window = test_findWindow("keying", 20, display);
    ASSERT_NE(window, "");
    test_shell(xdotool + "windowfocus --sync " + window + " 2>/dev/null");
    auto keys = [&](const std::string &k) { EXPECT_EQ(test_shell(xdotool + "key " + k), 0) << k; };
    // the pointer at the free camera's home: the view does not turn while it flies
    EXPECT_EQ(test_shell(xdotool + "mousemove --window " + window + " 320 240"), 0);
    auto printed = [&]() {
        std::string out = test_readFile(dir + "/.stdout");
        size_t lines = std::count(out.begin(), out.end(), '\n');
        keys("space");
        test_waitUntil([&] {
            out = test_readFile(dir + "/.stdout");
            return (size_t)std::count(out.begin(), out.end(), '\n') > lines;
        }, 20);
        size_t end = out.rfind('\n');
        size_t start = out.rfind('\n', end - 1);
        return out.substr(start == std::string::npos ? 0 : start + 1, end - (start == std::string::npos ? 0 : start + 1));
    };
    const std::string key3 = "{3.000000, 1.000000, 8.000000, 0.000000, 10.000000, 0.000000, 0.000000, 0.000000, 0.000000},";

    usleep(1500000);                            // loading done, frames running
    keys("p Home");                             // held at exactly second 10
    usleep(300000);
    keys("c");
    EXPECT_EQ(printed(), key3) << "the flight starts from the view shown";
    // Up held, the camera coasting to a stop, its line; a press lost on its way (seen on a loaded
    // display right after another player's window closed) is tried again
    auto fly = [&]() {
        std::string line = key3;
        for (int attempt = 0; attempt < 3 && line == key3; attempt++) {
            EXPECT_EQ(test_shell(xdotool + "keydown Up && sleep 0.6 && " + xdotool + "keyup Up"), 0);
            usleep(2500000);
            line = printed();
        }
        return line;
    };
    std::string flown = fly();
    EXPECT_NE(flown, key3);
    keys("c");                                  // the spline back, then its view taken again
    usleep(300000);
    keys("c");
    EXPECT_EQ(printed(), key3) << "C did not give the spline back";
    flown = fly();
    EXPECT_NE(flown, key3);
    keys("Insert");
    ASSERT_TRUE(test_waitUntil([&] { return test_readFile(path) != before; }, 20));
    std::string after = before;
    after.replace(after.find("3 1 8 0 10 0 0 0 0"), 18, flown);
    EXPECT_EQ(test_readFile(path), after) << "only key 3 is new, its line end and the comments kept";

    // the reload reads it: the spline's view at second 10 is now the flown one
    ASSERT_TRUE(test_waitUntil([&] { return test_readFile(dir + "/.stderr").find("Reloaded") != std::string::npos; }, 20))
        << test_readFile(dir + "/.stderr");
    keys("c");
    EXPECT_EQ(printed(), flown) << "the path does not go through the new key";
    keys("Escape");
    RunResult r = test_waitPlayer(pid, dir, 30);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "Camera key 3 of 5 written to 'data/path.spl'\nReloaded at second 10.00 in " +
                         r.err.substr(r.err.find(" in ") + 4));
}

// ---------------------------------------------------------------------------------------------
// The key writer on files
// ---------------------------------------------------------------------------------------------

// Every name in dir, sorted: "name/", "name -> link", "name: fifo", or "name MODE xLINKS[ owner U:G]: text".
static std::string keys_folder(const std::string &dir) {
    std::vector<std::string> names;
    DIR *d = opendir(dir.c_str());
    while (dirent *e = d ? readdir(d) : nullptr)
        if (strcmp(e->d_name, ".") && strcmp(e->d_name, "..")) names.push_back(e->d_name);
    if (d) closedir(d);
    std::sort(names.begin(), names.end());
    std::string out;
    for (const std::string &name : names) {
        std::string path = dir + "/" + name;
        struct stat info;
        lstat(path.c_str(), &info);
        char text[256];
        if (S_ISLNK(info.st_mode)) {
            ssize_t n = readlink(path.c_str(), text, sizeof text - 1);
            out += name + " -> " + std::string(text, n > 0 ? n : 0) + "\n";
        } else if (S_ISDIR(info.st_mode)) {
            out += name + "/\n";
        } else if (!S_ISREG(info.st_mode)) {
            out += name + ": fifo\n";
        } else {
            snprintf(text, sizeof text, " %03o x%lu", (unsigned)(info.st_mode & 0777), (unsigned long)info.st_nlink);
            out += name + text;
            if (info.st_uid != geteuid() || info.st_gid != getegid())
                out += " owner " + std::to_string(info.st_uid) + ":" + std::to_string(info.st_gid);
            out += ": " + test_readFile(path) + "\n";
        }
    }
    return out;
}

// Key 1 of path.spl from a camera, after a shell line (run in the folder) has set the files up.
// OLD and NEW in the expected folder stand for the spline before and after.
TEST(FreeCamKeys, WriteKeyOnFiles) {
    const std::string before = "; two keys\n0 0 0 0 0 0 0 0 0\n1 1 1 1 1 1 1 1 1\n";
    const std::string after = "; two keys\n0 0 0 0 0 0 0 0 0\n"
                              "{1.500000, 2.000000, 3.000000, 4.000000, 5.000000, 6.000000, 7.000000, 8.000000, 9.000000},\n";
    struct Row {
        const char *name;
        const char *setup;
        int key;
        bool written;
        const char *message;    // standard error after "Camera key not written: 'DIR/path.spl': "
        const char *folder;
    } rows[] = {
        {"a 600 file keeps its mode", "chmod 600 path.spl", 1, true, "", "path.spl 600 x1: NEW\n"},
        {"a 640 file keeps its mode", "chmod 640 path.spl", 1, true, "", "path.spl 640 x1: NEW\n"},
        {"read-only, run by its owner", "chmod 444 path.spl", 1, false, "read-only", "path.spl 444 x1: OLD\n"},
        {"a symbolic link: written through to its target, the link stays",
         "mkdir -p keys && mv path.spl keys/real.spl && ln -s keys/real.spl path.spl && chmod 600 keys/real.spl",
         1, true, "", "keys/\npath.spl -> keys/real.spl\n"},
        {"a hard link: both names kept as they are", "ln path.spl other.spl", 1, false,
         "it has 2 hard links, which a new file in its place would part", "other.spl 644 x2: OLD\npath.spl 644 x2: OLD\n"},
        {"a stale .new link: never followed, its target untouched",
         "printf 'victim' > victim.txt && ln -s victim.txt path.spl.new", 1, true, "",
         "path.spl 644 x1: NEW\npath.spl.new -> victim.txt\nvictim.txt 644 x1: victim\n"},
        {"a stale .new file: left alone", "printf 'stale' > path.spl.new", 1, true, "",
         "path.spl 644 x1: NEW\npath.spl.new 644 x1: stale\n"},
        {"not a regular file", "rm path.spl && mkfifo path.spl", 1, false, "not a regular file", "path.spl: fifo\n"},
        {"gone", "rm path.spl", 1, false, "No such file or directory", ""},
        {"fewer keys than the spline read", "true", 2, false, "it holds fewer keys than when it was read",
         "path.spl 644 x1: OLD\n"},
        {"another user's file keeps its owner", geteuid() == 0 ? "chown 65534:65534 path.spl" : "true", 1, true, "",
         geteuid() == 0 ? "path.spl 644 x1 owner 65534:65534: NEW\n" : "path.spl 644 x1: NEW\n"},
    };
    Camera cam = {};
    cam.location = {1.5f, 2, 3};
    cam.angles = {4, 5, 6};
    cam.target = {7, 8, 9};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        std::string dir = test_tempDir(false);
        test_writeFile(dir + "/path.spl", before);
        chmod((dir + "/path.spl").c_str(), 0644);
        ASSERT_EQ(test_shell("cd '" + dir + "' && umask 022 && " + std::string(row.setup)), 0);
        std::string path = dir + "/path.spl";
        testing::internal::CaptureStderr();
        bool written = freecam_writeKey(path.c_str(), row.key, &cam);
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(written, row.written);
        EXPECT_EQ(err, *row.message ? "Camera key not written: '" + path + "': " + row.message + "\n" : "");
        std::string folder = row.folder;
        for (auto [mark, text] : {std::make_pair("OLD", before), std::make_pair("NEW", after)})
            for (size_t at; (at = folder.find(mark)) != std::string::npos;) folder.replace(at, 3, text);
        EXPECT_EQ(keys_folder(dir), folder);
        if (test_fileExists(dir + "/keys")) {
            EXPECT_EQ(keys_folder(dir + "/keys"), "real.spl 600 x1: " + after + "\n");
        }
    }
}

// Insert in the real player, paused at second 10 of a five-key path over 20 s (key 3 at 10 s):
// C takes the genCamera's view (Space prints it), a flight moves it, Insert writes the view over
// key 3 and the reload reads the file back. Standard error and the file are compared whole.
TEST(FreeCamPlayer, InsertKeysTable) {
    const std::string huge = "9999999933815812510711506376257961984.000000";
    struct Row {
        const char *name;
        std::string over;       // sections drawn over the genCamera
        std::string spline;     // data/path.spl
        bool take, fly;
        std::string shown;      // the view taken at 10 s: what Space prints, unless flown
        int line;               // the line of the file Insert replaces with the printed view, or -1
        std::string err;        // "N" stands for the reload's milliseconds
    } rows[] = {
        {"a scene's own camera drawn over the genCamera: the genCamera's flown view, into its spline",
         "[redsun]\nstart 0\nend 20\nlayer 1\n" + test_params(std::vector<float>(12, 0.5f)) + "spline data/sun.spl\n",
         "0 1 10 0 0 0 0 0 0\n1 1 9 0 0 0 0 0 0\n2 1 8 0 10 0 0 0 0\n3 1 7 0 0 0 0 0 0\n4 1 6 0 0 0 0 0 0\n", true, true,
         "{2.000000, 1.000000, 8.000000, 0.000000, 10.000000, 0.000000, 0.000000, 0.000000, 0.000000},", 2,
         "Camera key 3 of 5 written to 'data/path.spl'\nReloaded at second 10.00 in N ms\n"},
        {"Insert without C: one line saying what to do", "",
         "0 1 10 0 0 0 0 0 0\n1 1 9 0 0 0 0 0 0\n2 1 8 0 10 0 0 0 0\n3 1 7 0 0 0 0 0 0\n4 1 6 0 0 0 0 0 0\n", false,
         false, "", -1, "Camera key not written: press C first to take a camera that has a spline\n"},
        {"comments over 255 characters, one ending in nine words: no key, and key 3 is the third", "",
         "; " + std::string(300, '-') + "\n0 1 10 0 0 0 0 0 0\n1 1 9 0 0 0 0 0 0\n;" + std::string(254, '=') +
             " 9 9 9 9 9 9 9 9 9\n2 1 8 0 10 0 0 0 0\n3 1 7 0 0 0 0 0 0\n4 1 6 0 0 0 0 0 0\n",
         true, false, "{2.000000, 1.000000, 8.000000, 0.000000, 10.000000, 0.000000, 0.000000, 0.000000, 0.000000},",
         4, "Camera key 3 of 5 written to 'data/path.spl'\nReloaded at second 10.00 in N ms\n"},
        {"values of 1e37: the key line printed and written whole, and read back", "",
         "0 1 10 0 0 0 0 0 0\n1 1 9 0 0 0 0 0 0\n1e37 1e37 1e37 0 0 0 -1e37 -1e37 -1e37\n3 1 7 0 0 0 0 0 0\n"
         "4 1 6 0 0 0 0 0 0\n",
         true, false,
         "{" + huge + ", " + huge + ", " + huge + ", 0.000000, 0.000000, 0.000000, -" + huge + ", -" + huge + ", -" +
             huge + "},",
         2, "Camera key 3 of 5 written to 'data/path.spl'\nReloaded at second 10.00 in N ms\n"},
    };
    std::string display = test_privateDisplay();
    ASSERT_NE(display, "");
    const std::string xdotool = "DISPLAY=" + display + " xdotool ";
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        std::string dir = test_tempDir(false);
        test_minimalScript(dir, "demo_name keyrows\ndebug 1\ngl_width 640\ngl_height 480\nsnd_enable 0\ndemo_start 10\n",
                           "start 0\nend 0.1\n",
                           "[genCamera]\nstart 0\nend 20\nlayer -10\nparam 60\nparam 0.1\nparam 100\n"
                           "spline data/path.spl\n" + row.over);
        test_writeFile(dir + "/data/path.spl", row.spline);
        test_writeFile(dir + "/data/sun.spl", "0 0 5 0 0 0 0 0 0\n0 0 4 0 30 0 0 0 0\n");
        test_writePicture(dir + "/data/redsun/textures/electronicflare.jpg", 16, 16, 255, 128, 0);
        int pid = test_startPlayer(dir, {"DISPLAY=" + display});
        std::string window = test_findWindow("keyrows", 20, display);
        EXPECT_NE(window, "");
        test_shell(xdotool + "windowfocus --sync " + window + " 2>/dev/null");
        EXPECT_EQ(test_shell(xdotool + "mousemove --window " + window + " 320 240"), 0);
        auto keys = [&](const std::string &k) { EXPECT_EQ(test_shell(xdotool + "key " + k), 0) << k; };
        auto lines = [](const std::string &text) { return (size_t)std::count(text.begin(), text.end(), '\n'); };

        usleep(1500000);                        // loading done, frames running
        keys("p Home");
        usleep(300000);
        std::string printed;
        if (row.take) {
            keys("c");
            usleep(300000);
            // Up held, the camera coasting to a stop; a press lost on its way is tried again
            for (int attempt = 0; attempt < (row.fly ? 3 : 1) && (printed.empty() || printed == row.shown); attempt++) {
                if (row.fly) {
                    EXPECT_EQ(test_shell(xdotool + "keydown Up && sleep 0.6 && " + xdotool + "keyup Up"), 0);
                    usleep(2500000);
                }
                size_t before = lines(test_readFile(dir + "/.stdout"));
                keys("space");
                std::string out;
                test_waitUntil([&] { return lines(out = test_readFile(dir + "/.stdout")) > before; }, 20);
                size_t end = out.rfind('\n'), start = end == std::string::npos ? end : out.rfind('\n', end - 1);
                printed = end == std::string::npos ? "" : out.substr(start + 1, end - start - 1);
            }
            if (row.fly) EXPECT_NE(printed, row.shown) << "not flown";
            else EXPECT_EQ(printed, row.shown) << "the view taken";
        }
        keys("Insert");
        test_waitUntil([&] { return lines(test_readFile(dir + "/.stderr")) >= lines(row.err); }, 20);
        keys("Escape");
        RunResult r = test_waitPlayer(pid, dir, 30);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(std::regex_replace(r.err, std::regex(" in \\d+ ms\n"), " in N ms\n"), row.err);
        std::string expected = row.spline;
        if (row.line >= 0) {
            size_t at = 0;
            for (int i = 0; i < row.line; i++) at = expected.find('\n', at) + 1;
            expected.replace(at, expected.find('\n', at) - at, printed);
        }
        EXPECT_EQ(test_readFile(dir + "/data/path.spl"), expected);
    }
}
