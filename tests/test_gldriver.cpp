// OpenGL driver: the GL state sections start from, the letterboxed picture, what a frame clears,
// extension queries, the caption, and the player's driver information and start-up failures.
#include <GL/gl.h>
#include <SDL.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "gfx/gldriver.h"
#include "gfx/texture.h"
#include "kernel/dkernel.h"
#include "testutil.h"

using ::testing::ElementsAre;
using ::testing::EndsWith;
using ::testing::Not;
using ::testing::StartsWith;

namespace {

// ---------------------------------------------------------------------------------------------
// Helpers
// ---------------------------------------------------------------------------------------------

// Opens (or resizes) the driver window in this process. SDL keeps the GL visual when a window
// is resized, so another stencil size needs a new context.
void openDriver(int width, int height, int panoramic, int rttWidth = 128, int rttHeight = 128,
                int stencil = 0) {
    bool newContext = stencil != glDriver.stencil;
    gldrv_create();
    glDriver.fullscreen = 0;
    glDriver.width = width;
    glDriver.height = height;
    glDriver.panoramic = panoramic;
    glDriver.rttWidth = rttWidth;
    glDriver.rttHeight = rttHeight;
    glDriver.stencil = stencil;
    if (newContext) {
        gldrv_close();
        tex_reset_bind();
    }
    gldrv_init();
}

// RGB of a block of the current read buffer, bottom row first.
std::vector<unsigned char> readPixels(int x, int y, int w, int h) {
    std::vector<unsigned char> rgb((size_t)w * h * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, w, h, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    return rgb;
}

struct Rgb {
    int r, g, b;
};

const Rgb RED = {255, 0, 0};
const Rgb BLUE = {0, 0, 255};
const Rgb GREEN = {0, 255, 0};
const Rgb WHITE = {255, 255, 255};

// A picture with a different colour in each quarter, so a flip or a shift shows.
Rgb quadrant(bool right, bool top) {
    return top ? (right ? WHITE : GREEN) : (right ? BLUE : RED);
}

// Draws the quarters over the current viewport, untextured, as a section would.
void drawQuadrants() {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, 1, 0, 1, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_TEXTURE_2D);
    glBegin(GL_QUADS);
    for (int q = 0; q < 4; q++) {
        bool right = q & 1, top = q & 2;
        Rgb c = quadrant(right, top);
        float x = right ? 0.5f : 0.0f, y = top ? 0.5f : 0.0f;
        glColor3ub(c.r, c.g, c.b);
        glVertex2f(x, y);
        glVertex2f(x + 0.5f, y);
        glVertex2f(x + 0.5f, y + 0.5f);
        glVertex2f(x, y + 0.5f);
    }
    glEnd();
    glEnable(GL_TEXTURE_2D);
    glColor3ub(255, 255, 255);
}

class Driver : public ::testing::Test {
protected:
    static void SetUpTestSuite() { test_openWindow(); }
};

// ---------------------------------------------------------------------------------------------
// Initial state
// ---------------------------------------------------------------------------------------------

// Everything the driver sets, turned the other way.
void spoilState() {
    glViewport(1, 2, 3, 4);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glScalef(2, 3, 4);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glTranslatef(5, 6, 7);
    glClearColor(1.0f, 0.5f, 0.25f, 1.0f);
    glDisable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glEnable(GL_LIGHTING);
    glEnable(GL_ALPHA_TEST);
    glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    glShadeModel(GL_FLAT);
    glDisable(GL_DEPTH_TEST);
    glDepthFunc(GL_GREATER);
    glEnable(GL_CULL_FACE);
}

void expectInitialState(int width, int height) {
    const struct {
        GLenum cap;
        const char *name;
        GLboolean on;
    } caps[] = {
        {GL_TEXTURE_2D, "texture", GL_TRUE},   {GL_DEPTH_TEST, "depth test", GL_TRUE},
        {GL_BLEND, "blend", GL_FALSE},         {GL_LIGHTING, "lighting", GL_FALSE},
        {GL_ALPHA_TEST, "alpha test", GL_FALSE}, {GL_CULL_FACE, "cull face", GL_FALSE},
    };
    for (const auto &c : caps) EXPECT_EQ(glIsEnabled(c.cap), c.on) << c.name;

    GLint value[4];
    glGetIntegerv(GL_DEPTH_FUNC, value);
    EXPECT_EQ(value[0], GL_LEQUAL);
    glGetIntegerv(GL_SHADE_MODEL, value);
    EXPECT_EQ(value[0], GL_SMOOTH);
    glGetIntegerv(GL_POLYGON_MODE, value);
    EXPECT_EQ(value[0], GL_FILL);
    EXPECT_EQ(value[1], GL_FILL);
    glGetIntegerv(GL_MATRIX_MODE, value);
    EXPECT_EQ(value[0], GL_MODELVIEW);
    glGetIntegerv(GL_VIEWPORT, value);
    EXPECT_THAT(value, ElementsAre(0, 0, width, height));
    GLboolean depthWrites;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depthWrites);
    EXPECT_EQ(depthWrites, GL_TRUE);

    GLfloat clear[4];
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    EXPECT_THAT(clear, ElementsAre(0.0f, 0.0f, 0.0f, 0.0f));
    const GLenum matrices[] = {GL_PROJECTION_MATRIX, GL_MODELVIEW_MATRIX};
    for (GLenum which : matrices) {
        GLfloat m[16];
        glGetFloatv(which, m);
        for (int i = 0; i < 16; i++) EXPECT_EQ(m[i], i % 5 == 0 ? 1.0f : 0.0f) << "matrix " << which;
    }
}

TEST_F(Driver, InitialStateIsSetWhateverCameBefore) {
    spoilState();
    openDriver(400, 300, 1);
    {
        SCOPED_TRACE("gldrv_init");
        expectInitialState(400, 300);
    }
    spoilState();
    gldrv_initState();
    {
        SCOPED_TRACE("gldrv_initState");
        expectInitialState(400, 300);
    }
}

// ---------------------------------------------------------------------------------------------
// The letterboxed picture
// ---------------------------------------------------------------------------------------------

struct PictureCase {
    int width, height, panoramic;
    int x, y, w, h;             // the picture in the window, from the bottom left
};

// Bars above and below when the window is taller than the picture, left and right when it is
// wider; never cut off.
const PictureCase PICTURE_CASES[] = {
    {800, 600, 1, 0, 75, 800, 450},
    {800, 600, 0, 0, 0, 800, 600},
    {1024, 768, 1, 0, 96, 1024, 576},
    {1920, 1080, 1, 0, 0, 1920, 1080},
    {1280, 720, 1, 0, 0, 1280, 720},
    {1920, 1080, 0, 240, 0, 1440, 1080},    // 4:3 on a 16:9 screen
    {1024, 600, 0, 112, 0, 800, 600},
    {1920, 800, 1, 249, 0, 1422, 800},      // 16:9 in a 2.4:1 window
    {1001, 600, 1, 0, 18, 1001, 563},       // the odd row goes to the top bar
    {641, 360, 1, 0, 0, 640, 360},          // one column too many: the odd one on the right
};

TEST_F(Driver, PictureKeepsItsAspectWithBarsInAnyWindow) {
    for (const PictureCase &c : PICTURE_CASES) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + (c.panoramic ? " 16:9" : " 4:3"));
        // a render target of the picture area's size: one texel a window pixel
        openDriver(c.width, c.height, c.panoramic, 0, 0);
        gldrv_swap();   // the GL takes a resized window's size at a swap
        EXPECT_FLOAT_EQ(glDriver.aspect, c.panoramic ? 16.0f / 9.0f : 4.0f / 3.0f);
        EXPECT_EQ(glDriver.rttWidth, c.w);
        EXPECT_EQ(glDriver.rttHeight, c.h);
        EXPECT_EQ(viewPortHeight, c.h);
        gldrv_initRender();
        GLint viewport[4];
        glGetIntegerv(GL_VIEWPORT, viewport);
        EXPECT_THAT(viewport, ElementsAre(0, 0, c.w, c.h));
        glClearColor(1, 1, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glClearColor(0, 0, 0, 0);
        gldrv_endRender();
        glGetIntegerv(GL_VIEWPORT, viewport);
        EXPECT_THAT(viewport, ElementsAre(c.x, c.y, c.w, c.h));
        GLint mode;
        glGetIntegerv(GL_MATRIX_MODE, &mode);
        EXPECT_EQ(mode, GL_MODELVIEW);

        // every window pixel: white inside the picture, black in the bars
        std::vector<unsigned char> rgb = readPixels(0, 0, c.width, c.height);
        int wrong = 0;
        for (int y = 0; y < c.height; y++)
            for (int x = 0; x < c.width; x++) {
                bool inside = x >= c.x && x < c.x + c.w && y >= c.y && y < c.y + c.h;
                const unsigned char *p = &rgb[((size_t)y * c.width + x) * 3];
                int want = inside ? 255 : 0;
                if (p[0] != want || p[1] != want || p[2] != want) {
                    if (wrong++ < 3) ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << (int)p[0] << "," << (int)p[1] << "," << (int)p[2];
                }
            }
        EXPECT_EQ(wrong, 0);
    }
}

// Sizes of 0: the desktop's window (the screen as it is) and the picture area's render target.
TEST_F(Driver, ZeroSizesAreTheDesktopAndThePictureArea) {
    std::string screen;
    test_shell("xdotool getdisplaygeometry", &screen);
    int screenW = 0, screenH = 0;
    ASSERT_EQ(sscanf(screen.c_str(), "%d %d", &screenW, &screenH), 2) << screen;
    // the desktop's size is known before the first window of the video subsystem
    gldrv_close();
    tex_reset_bind();
    openDriver(0, 0, 0, 0, 0);
    EXPECT_EQ(glDriver.width, screenW);
    EXPECT_EQ(glDriver.height, screenH);
    EXPECT_EQ(glDriver.rttWidth, glDriver.pictureWidth);
    EXPECT_EQ(glDriver.rttHeight, screenH);
    EXPECT_EQ(glDriver.pictureWidth, screenH * 4 / 3);
    gldrv_close();
    tex_reset_bind();
    openDriver(0, 300, 1, 128, 0);
    EXPECT_EQ(glDriver.width, screenW);
    EXPECT_EQ(glDriver.height, 300);
    EXPECT_EQ(glDriver.rttWidth, 128);
    EXPECT_EQ(glDriver.rttHeight, 300);
    openDriver(320, 240, 1);
}

// Vsync is asked of SDL before the window is made, and never in record mode. Xvfb's GL cannot
// report a swap interval back, so the calls into SDL are logged on their way through (the
// linker wraps both; the real functions run).
std::vector<std::string> sdlCalls;

}  // namespace

extern "C" int __real_SDL_GL_SetAttribute(SDL_GLattr attr, int value);
extern "C" SDL_Surface *__real_SDL_SetVideoMode(int width, int height, int bpp, Uint32 flags);

extern "C" int __wrap_SDL_GL_SetAttribute(SDL_GLattr attr, int value) {
    if (attr == SDL_GL_SWAP_CONTROL) sdlCalls.push_back("swap control " + std::to_string(value));
    return __real_SDL_GL_SetAttribute(attr, value);
}

extern "C" SDL_Surface *__wrap_SDL_SetVideoMode(int width, int height, int bpp, Uint32 flags) {
    sdlCalls.push_back("video mode");
    return __real_SDL_SetVideoMode(width, height, bpp, flags);
}

namespace {

TEST_F(Driver, SwapControlIsAskedBeforeTheWindowUnlessRecording) {
    const struct {
        int vsync, record, asked;
    } rows[] = {{1, 0, 1}, {0, 0, 0}, {1, 1, 0}};
    for (const auto &row : rows) {
        SCOPED_TRACE("vsync " + std::to_string(row.vsync) + " record " + std::to_string(row.record));
        glDriver.record = row.record;
        gldrv_create();
        EXPECT_EQ(glDriver.vsync, 1) << "on by default";
        glDriver.fullscreen = 0;
        glDriver.width = 320;
        glDriver.height = 240;
        glDriver.rttWidth = glDriver.rttHeight = 128;
        glDriver.vsync = row.vsync;
        sdlCalls.clear();
        gldrv_init();
        EXPECT_THAT(sdlCalls, ElementsAre("swap control " + std::to_string(row.asked), "video mode"));
    }
    glDriver.record = 0;
}

TEST_F(Driver, RenderTargetIsStretchedOverTheLetterbox) {
    const int W = 320, H = 240, RTT_W = 128, RTT_H = 64;
    const int PICTURE = 180, BAR = 30;      // 320 / (16/9), centred
    openDriver(W, H, 1, RTT_W, RTT_H);
    gldrv_initRender();
    drawQuadrants();
    // whatever lies in the window beside the render target must not reach the bars
    glEnable(GL_SCISSOR_TEST);
    glScissor(RTT_W, 0, W - RTT_W, H);
    glClearColor(1, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glClearColor(0, 0, 0, 0);
    glDisable(GL_SCISSOR_TEST);
    gldrv_endRender();

    std::vector<unsigned char> rgb = readPixels(0, 0, W, H);
    // One texel of the render target spans 2.5 x 2.8 window pixels; within that of an edge
    // or of a quarter's border it blends with its neighbour.
    const int MARGIN = 3;
    int wrong = 0, checked = 0;
    for (int y = 0; y < H; y++) {
        for (int x = 0; x < W; x++) {
            const unsigned char *p = &rgb[((size_t)y * W + x) * 3];
            Rgb want = {0, 0, 0};
            if (y >= BAR && y < BAR + PICTURE) {
                int py = y - BAR;
                if (abs(x - W / 2) < MARGIN || x < MARGIN || x >= W - MARGIN) continue;
                if (abs(py - PICTURE / 2) < MARGIN || py < MARGIN || py >= PICTURE - MARGIN) continue;
                want = quadrant(x >= W / 2, py >= PICTURE / 2);
            }
            checked++;
            if (p[0] != want.r || p[1] != want.g || p[2] != want.b) {
                if (wrong++ < 5)
                    ADD_FAILURE() << "pixel (" << x << ", " << y << ") from the bottom is " << (int)p[0]
                                  << "," << (int)p[1] << "," << (int)p[2] << ", not " << want.r << ","
                                  << want.g << "," << want.b;
            }
        }
    }
    EXPECT_EQ(wrong, 0) << "of " << checked << " pixels";
}

TEST_F(Driver, GeometryNearTheCameraDoesNotHoleTheWindowPicture) {
    const int W = 320, H = 240, RTT_W = 128, RTT_H = 64;
    openDriver(W, H, 1, RTT_W, RTT_H);
    gldrv_initRender();
    // a full-frame quad at NDC depth -0.5, nearer than the window picture's own quad
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_TEXTURE_2D);
    glColor3ub(40, 200, 90);
    glBegin(GL_QUADS);
    glVertex3f(-1, -1, -0.5f);
    glVertex3f(1, -1, -0.5f);
    glVertex3f(1, 1, -0.5f);
    glVertex3f(-1, 1, -0.5f);
    glEnd();
    glEnable(GL_TEXTURE_2D);
    gldrv_endRender();

    // every picture row to its very edge: the picture never blends with a border colour
    std::vector<unsigned char> rgb = readPixels(0, 30, W, 180);
    int wrong = 0;
    for (size_t i = 0; i < rgb.size(); i += 3)
        wrong += rgb[i] != 40 || rgb[i + 1] != 200 || rgb[i + 2] != 90;
    EXPECT_EQ(wrong, 0) << "of " << rgb.size() / 3 << " picture pixels";
    GLboolean depthTest = GL_FALSE;
    glGetBooleanv(GL_DEPTH_TEST, &depthTest);
    EXPECT_TRUE(depthTest) << "the depth test is on again for the overlays and the next frame";
}

bool allOf(const std::vector<unsigned char> &rgb, Rgb c) {
    for (size_t i = 0; i < rgb.size(); i += 3)
        if (rgb[i] != c.r || rgb[i + 1] != c.g || rgb[i + 2] != c.b) return false;
    return true;
}

void fillFrame(Rgb c) {
    glClearColor(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glClearColor(0, 0, 0, 0);
}

// A section that feeds on the last frame reads it from the texture while it draws the next one,
// on either path: the texture changes only when the frame ends, shown or not.
TEST_F(Driver, TextureHoldsTheLastFrameWhileTheNextIsDrawn) {
    const int W = 320, H = 240, RTT = 64;
    for (int framebuffer : {1, 0}) {
        SCOPED_TRACE("framebuffer " + std::to_string(framebuffer));
        gldrv_useFramebuffer(framebuffer);
        openDriver(W, H, 1, RTT, RTT);
        ASSERT_EQ(gldrv_framebuffer(), framebuffer);
        const Rgb frames[] = {RED, GREEN, BLUE, WHITE};
        Rgb before = {0, 0, 0};
        for (int i = 0; i < 4; i++) {
            gldrv_initRender();
            fillFrame(frames[i]);
            EXPECT_TRUE(allOf(test_readTexture(rtTexID), before)) << "frame " << i << " while drawn";
            EXPECT_TRUE(allOf(readPixels(0, 0, RTT, RTT), frames[i])) << "frame " << i << " read back";
            if (i % 2) gldrv_endRender();
            else gldrv_keepTarget();
            EXPECT_TRUE(allOf(test_readTexture(rtTexID), frames[i])) << "frame " << i << " kept";
            before = frames[i];
        }
        // the picture shown is the last frame, on either path
        gldrv_showTarget();
        EXPECT_TRUE(allOf(readPixels(40, 60, 240, 120), WHITE));
    }
    gldrv_useFramebuffer(1);
    openDriver(W, H, 1);
}

// ---------------------------------------------------------------------------------------------
// Clearing at the start of a frame
// ---------------------------------------------------------------------------------------------

TEST_F(Driver, FrameStartClearsStencilOnlyWhenAskedFor) {
    const int W = 160, H = 120, RTT = 64;
    const struct {
        int framebuffer;
        int stencil;
        int expected;
    } rows[] = {{1, 0, 5}, {1, 8, 0}, {0, 0, 5}, {0, 8, 0}};
    for (const auto &row : rows) {
        SCOPED_TRACE("framebuffer " + std::to_string(row.framebuffer) + ", gl_stencil " +
                     std::to_string(row.stencil));
        gldrv_useFramebuffer(row.framebuffer);
        openDriver(W, H, 1, RTT, RTT, 8);
        ASSERT_EQ(gldrv_framebuffer(), row.framebuffer);
        GLint bits = 0;
        gldrv_initRender();
        glGetIntegerv(GL_STENCIL_BITS, &bits);
        ASSERT_GE(bits, 8) << "the render target has the window's stencil";
        // the frame before leaves every buffer of the render target dirty
        glClearColor(0.2f, 0.4f, 0.6f, 1.0f);
        glClearDepth(0.25);
        glClearStencil(5);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        glClearColor(0, 0, 0, 0);
        glClearDepth(1.0);
        glClearStencil(0);
        gldrv_keepTarget();

        glDriver.stencil = row.stencil;
        gldrv_initRender();

        GLint viewport[4];
        glGetIntegerv(GL_VIEWPORT, viewport);
        EXPECT_THAT(viewport, ElementsAre(0, 0, RTT, RTT));
        std::vector<unsigned char> stencil((size_t)RTT * RTT);
        std::vector<float> depth((size_t)RTT * RTT);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, RTT, RTT, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, stencil.data());
        glReadPixels(0, 0, RTT, RTT, GL_DEPTH_COMPONENT, GL_FLOAT, depth.data());
        std::vector<unsigned char> colour = readPixels(0, 0, RTT, RTT);
        EXPECT_EQ(std::count(stencil.begin(), stencil.end(), row.expected), RTT * RTT);
        EXPECT_EQ(std::count(depth.begin(), depth.end(), 1.0f), RTT * RTT);
        EXPECT_EQ(std::count(colour.begin(), colour.end(), 0), RTT * RTT * 3);
        gldrv_keepTarget();
    }
    gldrv_useFramebuffer(1);
    openDriver(W, H, 1, RTT, RTT, 0);
}

// ---------------------------------------------------------------------------------------------
// Extensions, caption
// ---------------------------------------------------------------------------------------------

TEST_F(Driver, ExtensionQueryIsAPlainSubstringSearch) {
    openDriver(320, 240, 1);
    std::string all = (const char *)glGetString(GL_EXTENSIONS);
    size_t space = all.find(' ');
    ASSERT_NE(space, std::string::npos);
    size_t nextSpace = all.find(' ', space + 1);
    std::string first = all.substr(0, space);
    std::string second = all.substr(space + 1, nextSpace - space - 1);
    ASSERT_GT(first.size(), 4u);
    const struct {
        std::string name;
        int found;
    } rows[] = {
        {first, 1},
        {second, 1},
        {first.substr(0, first.size() - 3), 1},                  // a prefix of a real name
        {first.substr(3) + " " + second.substr(0, 5), 1},        // across two names
        {"GL_ZELBAR_no_such_extension", 0},
        {first + "_zelbar", 0},
    };
    for (const auto &row : rows) EXPECT_EQ(gldrv_checkEXT(row.name.c_str()), row.found) << row.name;
}

TEST_F(Driver, WindowCaptionIsTheDemoName) {
    std::string name = "zelbar caption " + std::to_string(getpid());
    std::vector<char> buffer(name.begin(), name.end());
    buffer.push_back(0);
    openDriver(200, 150, 1);
    const char *saved = glDriver.caption;
    glDriver.caption = buffer.data();
    glDriver.bpp = 8;
    gldrv_init();
    glDriver.caption = saved;

    char *title = nullptr, *icon = nullptr;
    SDL_WM_GetCaption(&title, &icon);
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(std::string(title), name);
    EXPECT_EQ(icon, nullptr);
    std::string found;
    // the server may name the window a moment after the call returns, and a busy server may
    // turn a client away: asked again for a few seconds
    EXPECT_EQ(test_shell("for i in 1 2 3 4 5 6 7 8 9 10; do xdotool search --name '^" + name +
                         "$' && exit 0; sleep 0.5; done; exit 1", &found), 0);
    EXPECT_NE(found, "");
    // a window takes the desktop's depth; gl_bpp is for full screen only
    EXPECT_EQ(glDriver.bpp, SDL_GetVideoSurface()->format->BitsPerPixel);
    EXPECT_NE(glDriver.bpp, 8);
}

// ---------------------------------------------------------------------------------------------
// The player
// ---------------------------------------------------------------------------------------------

std::string glString(GLenum name) {
    return (const char *)glGetString(name);
}

TEST_F(Driver, PlayerPrintsTheDriverInformationWhenAsked) {
    openDriver(320, 240, 1);
    const std::string block = "\n// OpenGL driver information\n// ---------------------------\n\n"
                              "vendor :\n" + glString(GL_VENDOR) + "\n\n"
                              "renderer :\n" + glString(GL_RENDERER) + "\n\n"
                              "version : \n" + glString(GL_VERSION) + "\n\n"
                              "standard extensions : \n" + glString(GL_EXTENSIONS) + "\n\n";
    const struct {
        const char *flag;
        std::string out;
    } rows[] = {{"0", ""}, {"1", block}};
    for (const auto &row : rows) {
        SCOPED_TRACE(std::string("gl_info ") + row.flag);
        std::string dir = test_tempDir(false);
        test_minimalScript(dir, std::string("gl_info ") + row.flag + "\n", "start 0\nend 0.2\n");
        RunResult r = test_runPlayer(dir);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out, row.out);
    }
}

struct FatalCase {
    const char *name;
    std::vector<std::string> env;
    const char *globals;
    const char *prefix;
};

const FatalCase FATAL_CASES[] = {
    {"no display", {"DISPLAY", "SDL_VIDEODRIVER=x11"}, "", "Video initialization failed: "},
    {"no such depth buffer", {}, "gl_zbuffer 64\n", "Set video mode failed: "},
};

TEST(DriverFatal, StartUpFailuresEndThePlayer) {
    for (const FatalCase &c : FATAL_CASES) {
        SCOPED_TRACE(c.name);
        std::string dir = test_tempDir(false);
        test_minimalScript(dir, c.globals, "start 0\nend 1\n");
        RunResult r = test_runPlayer(dir, c.env);
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.out, "");
        EXPECT_THAT(r.err, StartsWith(c.prefix));
        EXPECT_GT(r.err.size(), strlen(c.prefix)) << "SDL's reason is missing";
        // one line feed, after the reason
        EXPECT_THAT(r.err, EndsWith("\n"));
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1);
    }
}

TEST(DriverFatal, RenderTargetsThePlayerCannotHonourAreRefusedBeforeTheWindow) {
    // the minimal script's window is 320 x 240
    struct Row {
        const char *globals;
        const char *message;
    } rows[] = {
        {"gl_rttWidth -1\n", "Render target -1x128 is empty"},
        {"gl_rttHeight -512\n", "Render target 256x-512 is empty"},
        {"gl_rttWidth 512\n", "Render target 512x128 does not fit the window 320x240"},
        {"gl_rttWidth 70000\ngl_rttHeight 70000\n", "Render target 70000x70000 does not fit the window 320x240"},
        {"gl_rttHeight 241\n", "Render target 256x241 does not fit the window 320x240"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.globals);
        std::string dir = test_tempDir(false);
        test_minimalScript(dir, row.globals, "start 0\nend 1\n");
        // no display: a window would fail first with its own message
        RunResult r = test_runPlayer(dir, {"DISPLAY", "SDL_VIDEODRIVER=x11"});
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.err, std::string(row.message) + "\n");
        EXPECT_EQ(r.out, "");
    }
    // the largest render target the window holds plays
    std::string dir = test_tempDir(false);
    test_minimalScript(dir, "gl_rttWidth 320\ngl_rttHeight 240\n", "start 0\nend 0.1\n");
    RunResult r = test_runPlayer(dir);
    EXPECT_EQ(r.status, 0) << r.err;
}

// The picture area is what the frames are shown in, and a render target of 0 takes its size: one
// of no pixels is refused once the window says how large it is, whatever the render target.
TEST(DriverFatal, PictureAreasOfNoPixelsAreRefused) {
    struct Row {
        const char *globals;
        std::vector<std::string> args;
        int status;
        const char *message;
    } rows[] = {
        {"", {"--size", "1x1", "--render", "0x0"}, 255,
         "Window 1x1 has no room for the 16:9 picture (1x0 pixels): make it at least 2 pixels wide\n"},
        {"gl_panoramic 0\n", {"--size", "1x300", "--render", "1x1"}, 255,
         "Window 1x300 has no room for the 4:3 picture (1x0 pixels): make it at least 2 pixels wide\n"},
        // the smallest: a picture of one pixel, and a render target of its size
        {"", {"--size", "2x1", "--render", "0x0"}, 0, ""},
        {"gl_panoramic 0\n", {"--size", "2x1", "--render", "0x0"}, 0, ""},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.globals + ::testing::PrintToString(row.args));
        std::string dir = test_tempDir(false);
        test_minimalScript(dir, row.globals, "start 0\nend 0.1\n");
        RunResult r = test_runPlayer(dir, {}, 60.0, row.args);
        EXPECT_EQ(r.status, row.status);
        EXPECT_EQ(r.err, row.message);
        EXPECT_EQ(r.out, "");
    }
}

}  // namespace
