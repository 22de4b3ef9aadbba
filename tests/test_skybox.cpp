// The sky box toolkit in a real GL context: which picture each side loads and in what order, the
// side seen in each of the six directions, every side's picture upright and unmirrored, no seams
// where sides meet, the box's size and centre, depth left unwritten and the matrices restored, and
// the loading failures.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glu.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "base/arena.h"
#include "gfx/glstate.h"
#include "gfx/texture.h"
#include "refmath.h"
#include "testutil.h"
#include "toolkit/camera.h"
#include "toolkit/skybox.h"

using ::testing::StrEq;

static const int N = 64;    // the square viewport the tests draw into

// One flat colour a side, each picture a different width so the load order shows in the sizes.
struct SideFile {
    const char *name;
    Pixel colour;
    int width;
};
static const SideFile SIDES[6] = {
    {"rt", {200, 30, 30}, 32},   {"lf", {30, 200, 30}, 64},    {"bk", {30, 30, 200}, 128},
    {"ft", {200, 200, 30}, 256}, {"up", {30, 200, 200}, 512}, {"dn", {200, 30, 200}, 1024},
};
static const Pixel RED = {200, 40, 10}, GREEN = {20, 190, 30}, BLUE = {10, 50, 210}, YELLOW = {220, 200, 0};

// Six pictures under the prefix dir + "sky_" in the given extension, and a picture of quadrants
// (red top left, green top right, blue bottom left, yellow bottom right) as dir + "quadrants.bmp".
static std::string assets() {
    static std::string dir;
    if (!dir.empty()) return dir;
    dir = test_tempDir(false) + "/";
    for (const SideFile &s : SIDES)
        for (const char *ext : {".tga", ".jpg"})
            test_writePicture(dir + "sky_" + s.name + ext, s.width, 64, s.colour.r, s.colour.g, s.colour.b);
    char cmd[512];
    snprintf(cmd, sizeof cmd,
             "convert \\( -size 32x32 'xc:rgb(%d,%d,%d)' 'xc:rgb(%d,%d,%d)' +append \\) "
             "\\( -size 32x32 'xc:rgb(%d,%d,%d)' 'xc:rgb(%d,%d,%d)' +append \\) -append -type TrueColor '%s'",
             RED.r, RED.g, RED.b, GREEN.r, GREEN.g, GREEN.b, BLUE.r, BLUE.g, BLUE.b, YELLOW.r, YELLOW.g, YELLOW.b,
             (dir + "quadrants.bmp").c_str());
    EXPECT_EQ(test_shell(cmd), 0);
    return dir;
}

class Sky : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static bool open = false;
        if (!open) test_openWindow(160, 120, 64, 64);
        open = true;
    }
    void SetUp() override {
        glViewport(0, 0, N, N);
        glClearColor(0, 0, 0, 0);
        glClearDepth(1.0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glEnable(GL_TEXTURE_2D);
        glDisable(GL_BLEND);
        gl_stateReset();
        glColor4f(1, 1, 1, 1);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
    }
};

// A perspective view from eye along dir with the given up, square picture.
static void look(Vector eye, Vector dir, Vector up, float fov) {
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(ref_perspective(fov, 1.0, 0.1, 100.0).m);
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixf(ref_lookAt(eye.x, eye.y, eye.z, eye.x + dir.x, eye.y + dir.y, eye.z + dir.z, up.x, up.y, up.z).m);
}

static void expectColour(Pixel got, Pixel want, const std::string &what) {
    EXPECT_EQ(got.r, want.r) << what;
    EXPECT_EQ(got.g, want.g) << what;
    EXPECT_EQ(got.b, want.b) << what;
}

// The player keeps its skyboxes to the end; tests release theirs, textures included.
static void freeSkybox(Skybox *box) {
    if (!box->separateTextures) tex_free(box->sides[0].texture);
    else
        for (int i = 0; i < 6; i++) tex_free(box->sides[i].texture);
    arena_free(box);
}

static Camera *cameraAt(Vector at) {
    Camera *cam = camera_init(1);
    camera_locate(cam, at.x, at.y, at.z);
    return cam;
}

// The six directions, each with an up vector that should show a side's picture upright.
struct Direction {
    const char *name;
    Vector dir, up;
    int side;       // index into SIDES of the side seen
};
static const Direction DIRECTIONS[] = {
    {"+x", {1, 0, 0}, {0, 1, 0}, 3},  {"-x", {-1, 0, 0}, {0, 1, 0}, 2}, {"+y", {0, 1, 0}, {-1, 0, 0}, 4},
    {"-y", {0, -1, 0}, {1, 0, 0}, 5}, {"+z", {0, 0, 1}, {0, 1, 0}, 0},  {"-z", {0, 0, -1}, {0, 1, 0}, 1},
};

// ---------------------------------------------------------------------------------------------
// Making and loading
// ---------------------------------------------------------------------------------------------

TEST_F(Sky, OnePictureIsOneTextureOnAllSides) {
    int first = tex_number;
    // the kind only names the six-picture form's extension: a BMP loads under any kind
    Skybox *box = skybox_make((assets() + "quadrants.bmp").c_str(), SKYBOX_PCX, 0);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(tex_number, first + 1);
    EXPECT_EQ(box->separateTextures, 0);
    for (int i = 0; i < 6; i++) EXPECT_EQ(box->sides[i].texture, first) << "side " << i;
    const Texture *t = tex_array[first];
    EXPECT_EQ(t->filter, (GLenum)GL_LINEAR);
    EXPECT_EQ(t->wrap, (GLenum)GL_CLAMP_TO_EDGE);
    EXPECT_EQ(t->envMode, (GLenum)GL_REPLACE);
    EXPECT_EQ(t->glName, -1);
    skybox_upload(box);
    EXPECT_NE(t->glName, -1);
    EXPECT_EQ(tex_number, first + 1);
    freeSkybox(box);
}

TEST_F(Sky, SixPicturesArePathPlusSideNameInSideOrder) {
    struct Row {
        int kind;
        const char *extension;
    } rows[] = {{SKYBOX_TGA, ".tga"}, {SKYBOX_JPEG, ".jpg"}};
    for (const Row &r : rows) {
        int first = tex_number;
        Skybox *box = skybox_make((assets() + "sky_").c_str(), r.kind, 1);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(tex_number, first + 6) << r.extension;
        EXPECT_NE(box->separateTextures, 0);
        for (int i = 0; i < 6; i++) {
            EXPECT_EQ(box->sides[i].texture, first + i) << r.extension << " side " << SIDES[i].name;
            EXPECT_EQ(tex_array[first + i]->width, SIDES[i].width) << r.extension << " side " << SIDES[i].name;
            EXPECT_EQ(tex_array[first + i]->envMode, (GLenum)GL_REPLACE);
            EXPECT_EQ(tex_array[first + i]->wrap, (GLenum)GL_CLAMP_TO_EDGE);
        }
        skybox_upload(box);
        for (int i = 0; i < 6; i++) EXPECT_NE(tex_array[first + i]->glName, -1) << SIDES[i].name;
        freeSkybox(box);
    }
}

TEST_F(Sky, NoPathNoSkybox) {
    int first = tex_number;
    EXPECT_EQ(skybox_make(nullptr, SKYBOX_JPEG, 0), nullptr);
    EXPECT_EQ(skybox_make(nullptr, SKYBOX_TGA, 1), nullptr);
    EXPECT_EQ(tex_number, first);
}

TEST_F(Sky, KindsWithoutAnExtensionFailOnTheirFirstPicture) {
    // the name is refused before any file is read; a fixed one reads the same in the death
    // test's own process, which may run this test alone
    std::string prefix = "nowhere/sky_";
    struct Row {
        int kind;
        std::string file;   // the first picture the sky would load
    } rows[] = {
        {SKYBOX_PCX, prefix + "rt.pcx"},
        {0, prefix + "rt"},
        {4, prefix + "rt"},
        {-1, prefix + "rt"},
    };
    for (const Row &r : rows)
        EXPECT_EXIT(skybox_make(prefix.c_str(), r.kind, 1), ::testing::ExitedWithCode(255),
                    StrEq("Texture: error loading '" + r.file + "': not a .bmp, .jpg, .png or .tga picture\n"))
            << "kind " << r.kind;
}

// ---------------------------------------------------------------------------------------------
// Drawing
// ---------------------------------------------------------------------------------------------

TEST_F(Sky, EachDirectionSeesItsNamedSide) {
    Skybox *box = skybox_make((assets() + "sky_").c_str(), SKYBOX_TGA, 1);
    skybox_upload(box);
    // far from the origin: a box drawn about the origin instead would be out of sight
    const Vector eye = {40, -25, 12};
    Camera *cam = cameraAt(eye);
    for (const Direction &d : DIRECTIONS) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        look(eye, d.dir, d.up, 60.0f);
        skybox_render(box, cam);
        const Pixel want = SIDES[d.side].colour;
        for (int x : {N / 2, N / 5, 4 * N / 5})
            for (int y : {N / 2, N / 5, 4 * N / 5})
                expectColour(test_readPixel(x, y), want,
                             std::string("looking ") + d.name + " at " + std::to_string(x) + "," + std::to_string(y));
    }
    arena_free(cam);
}

TEST_F(Sky, EverySideShowsThePictureUprightAndUnmirrored) {
    Skybox *box = skybox_make((assets() + "quadrants.bmp").c_str(), SKYBOX_JPEG, 0);
    skybox_upload(box);
    const Vector eye = {-3, 7, 2};
    Camera *cam = cameraAt(eye);
    struct Corner {
        const char *name;
        int x, y;       // y counts from the bottom
        Pixel colour;
    } corners[] = {
        {"top left", N / 4, 3 * N / 4, RED},
        {"top right", 3 * N / 4, 3 * N / 4, GREEN},
        {"bottom left", N / 4, N / 4, BLUE},
        {"bottom right", 3 * N / 4, N / 4, YELLOW},
    };
    for (const Direction &d : DIRECTIONS) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        look(eye, d.dir, d.up, 60.0f);
        skybox_render(box, cam);
        for (const Corner &c : corners)
            expectColour(test_readPixel(c.x, c.y), c.colour, std::string("looking ") + d.name + ", " + c.name);
    }
    arena_free(cam);
}

TEST_F(Sky, NeighbouringSidesAroundAQuarterTurn) {
    // looking along +x with 120 degrees of view, the front side covers the middle up to
    // tan 45 / tan 60 of the half-width, and the sides it meets lie around it
    Skybox *box = skybox_make((assets() + "sky_").c_str(), SKYBOX_TGA, 1);
    skybox_upload(box);
    Camera *cam = cameraAt({0, 0, 0});
    look({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 120.0f);
    skybox_render(box, cam);
    auto at = [](float ndc) { return (int)((ndc + 1.0f) * 0.5f * N); };
    struct Row {
        const char *name;
        float x, y;     // normalised device coordinates
        int side;
    } rows[] = {
        {"inside the edge, above", 0, 0.5f, 3},  {"outside the edge, above", 0, 0.66f, 4},
        {"inside the edge, below", 0, -0.5f, 3}, {"outside the edge, below", 0, -0.66f, 5},
        {"left: towards -z", -0.66f, 0, 1},      {"right: towards +z", 0.66f, 0, 0},
    };
    for (const Row &r : rows) expectColour(test_readPixel(at(r.x), at(r.y)), SIDES[r.side].colour, r.name);
    arena_free(cam);
}

TEST_F(Sky, SidesMeetWithoutSeamsAtAnyPictureSize) {
    // a box of one flat colour looked at along its edges and into its corners: every pixel is
    // that colour, however few texels the pictures have (half a texel of border colour at each
    // edge is a dark seam, widest on the smallest pictures)
    const Pixel grey = {150, 120, 90};
    const std::string dir = test_tempDir(false) + "/";
    struct Row {
        const char *name;
        int width, height;
        bool separate;
    } rows[] = {{"one 4 x 4 picture", 4, 4, false}, {"one 64 x 16 picture", 64, 16, false},
                {"six 8 x 8 pictures", 8, 8, true}};
    const Vector looks[] = {{1, 1, 1}, {-1, 1, -1}, {1, -1, 1}, {1, 0, 1}, {0, -1, -1}, {-1, 0.2f, 0}};
    for (const Row &r : rows) {
        std::string path;
        if (r.separate) {
            for (const SideFile &s : SIDES)
                test_writePicture(dir + "flat_" + s.name + ".tga", r.width, r.height, grey.r, grey.g, grey.b);
            path = dir + "flat_";
        } else {
            path = dir + "flat" + std::to_string(r.width) + ".bmp";
            test_writePicture(path, r.width, r.height, grey.r, grey.g, grey.b);
        }
        Skybox *box = skybox_make(path.c_str(), SKYBOX_TGA, r.separate);
        skybox_upload(box);
        Camera *cam = cameraAt({2, -1, 3});
        for (const Vector &d : looks) {
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            look({2, -1, 3}, d, d.y == 0 ? Vector{0, 1, 0} : Vector{1, 0, 0}, 110.0f);
            skybox_render(box, cam);
            std::vector<unsigned char> rgb((size_t)N * N * 3);
            glPixelStorei(GL_PACK_ALIGNMENT, 1);
            glReadPixels(0, 0, N, N, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
            int off = 0;
            for (size_t i = 0; i < rgb.size(); i += 3)
                off += abs(rgb[i] - grey.r) > 1 || abs(rgb[i + 1] - grey.g) > 1 || abs(rgb[i + 2] - grey.b) > 1;
            EXPECT_EQ(off, 0) << r.name << " looking " << d.x << " " << d.y << " " << d.z;
        }
        arena_free(cam);
        freeSkybox(box);
    }
}

TEST_F(Sky, HalfSizeTenAboutTheCamera) {
    // seen from far along +z in a parallel projection, a box about (5, 0, 0) covers x from -5 to 15
    // and y from -10 to 10
    Skybox *box = skybox_make((assets() + "sky_").c_str(), SKYBOX_TGA, 1);
    skybox_upload(box);
    Camera *cam = cameraAt({5, 0, 0});
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-16, 16, -16, 16, 0, 100);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(0, 0, -50);
    skybox_render(box, cam);
    auto at = [](float world) { return (int)((world + 16.0f) / 32.0f * N); };
    const Pixel black = {0, 0, 0};
    struct Row {
        float x, y;
        bool inside;
    } rows[] = {
        {-4.5f, 0, true}, {-5.5f, 0, false}, {14.5f, 0, true}, {15.5f, 0, false},
        {5, 9.5f, true},  {5, 10.5f, false}, {5, -9.5f, true}, {5, -10.5f, false},
    };
    for (const Row &r : rows) {
        Pixel c = test_readPixel(at(r.x), at(r.y));
        std::string what = "at " + std::to_string(r.x) + ", " + std::to_string(r.y);
        if (r.inside) EXPECT_NE(c.r + c.g + c.b, 0) << what;
        else expectColour(c, black, what);
    }
    arena_free(cam);
}

TEST_F(Sky, LeavesDepthUnwrittenAndTheMatricesAsTheyWere) {
    Skybox *box = skybox_make((assets() + "quadrants.bmp").c_str(), SKYBOX_JPEG, 0);
    skybox_upload(box);
    Camera *cam = cameraAt({1, 2, 3});
    for (bool depthTest : {true, false}) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        look({1, 2, 3}, {0.3f, 0.2f, -1}, {0, 1, 0}, 90.0f);
        if (depthTest) glEnable(GL_DEPTH_TEST);
        else glDisable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        glPushMatrix();
        glTranslatef(1, 2, 3);
        GLint depthBefore = 0;
        glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depthBefore);
        float before[16], after[16];
        glGetFloatv(GL_MODELVIEW_MATRIX, before);
        // drawn from the projection matrix mode: the box still goes through the modelview
        glMatrixMode(GL_PROJECTION);
        skybox_render(box, cam);
        const char *what = depthTest ? "depth test on" : "depth test off";
        GLint value = 0;
        glGetIntegerv(GL_MATRIX_MODE, &value);
        EXPECT_EQ(value, GL_MODELVIEW) << what;
        glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &value);
        EXPECT_EQ(value, depthBefore) << what;
        glGetFloatv(GL_MODELVIEW_MATRIX, after);
        for (int k = 0; k < 16; k++) EXPECT_EQ(after[k], before[k]) << what << " element " << k;
        glGetIntegerv(GL_DEPTH_WRITEMASK, &value);
        EXPECT_EQ(value, GL_TRUE) << what;
        EXPECT_EQ(glIsEnabled(GL_DEPTH_TEST), depthTest ? GL_TRUE : GL_FALSE) << what;
        glPopMatrix();
        // the sky is drawn, yet the depth buffer is as cleared
        EXPECT_NE(test_readPixel(N / 2, N / 2).r + test_readPixel(N / 2, N / 2).g, 0) << what;
        std::vector<float> depth((size_t)N * N);
        glReadPixels(0, 0, N, N, GL_DEPTH_COMPONENT, GL_FLOAT, depth.data());
        size_t written = 0;
        for (float z : depth) written += z != 1.0f;
        EXPECT_EQ(written, 0u) << what;
    }
    glDisable(GL_DEPTH_TEST);
    arena_free(cam);
}

// ---------------------------------------------------------------------------------------------
// Turned copies
// ---------------------------------------------------------------------------------------------

static std::vector<unsigned char> readView() {
    std::vector<unsigned char> rgb((size_t)N * N * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, N, N, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    return rgb;
}

// The copies as plain boxes, copy k turned step * k + t degrees in the projection, each added at alpha.
static std::vector<unsigned char> turnedOneByOne(const Skybox *box, const Camera *cam, int copies, float t,
                                                 float step, const float *axis, float alpha) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    look({0, 0, 0}, {0.3f, 0.2f, -1}, {0, 1, 0}, 70.0f);
    // through the state cache, which the sky's own passes go by
    gl_stateChange(GLS_BLEND_BITS, GLS_BLEND_ADD);
    glColor4f(0, 0, 0, alpha);
    for (int k = 0; k < copies; k++) {
        glMatrixMode(GL_PROJECTION);
        glPushMatrix();
        glRotatef(step * k + t, axis[0], axis[1], axis[2]);
        skybox_render(box, cam);
        glMatrixMode(GL_PROJECTION);
        glPopMatrix();
    }
    gl_stateChange(GLS_BLEND_BITS, 0);
    glMatrixMode(GL_MODELVIEW);
    return readView();
}

TEST_F(Sky, TurnedCopiesLookLikeThemDrawnOneByOne) {
    // copies adding up to one picture go in one pass over the viewport, within a rounding step
    // or two; any other alpha is drawn copy by copy, to the bit
    Skybox *box = skybox_make((assets() + "quadrants.bmp").c_str(), SKYBOX_JPEG, 0);
    skybox_upload(box);
    Camera *cam = cameraAt({0, 0, 0});
    struct Row {
        const char *name;
        int copies;
        float alpha, t;
        float axis[3];
        int tolerance;
    } rows[] = {
        {"five fifths about (1, 1, 1)", 5, 0.2f, 31.0f, {1, 1, 1}, 6},
        {"four quarters about (1, 2, 0)", 4, 0.25f, 140.0f, {1, 2, 0}, 6},
        {"two halves about z", 2, 0.5f, 75.0f, {0, 0, 1}, 6},
        {"one whole copy", 1, 1.0f, 200.0f, {0, 1, 0}, 6},
        {"three at 0.3: copy by copy", 3, 0.3f, 140.0f, {1, 2, 0}, 0},
    };
    for (const Row &r : rows) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        look({0, 0, 0}, {0.3f, 0.2f, -1}, {0, 1, 0}, 70.0f);
        const float colour[4] = {0, 0, 0, r.alpha};
        skybox_renderTurned(box, cam, r.copies, r.t, r.axis, colour);
        glMatrixMode(GL_MODELVIEW);
        std::vector<unsigned char> got = readView();
        EXPECT_FALSE(glIsEnabled(GL_BLEND)) << r.name;
        GLint unit = 0;
        glGetIntegerv(GL_ACTIVE_TEXTURE, &unit);
        EXPECT_EQ(unit, GL_TEXTURE0) << r.name;

        std::vector<unsigned char> want = turnedOneByOne(box, cam, r.copies, r.t, 26.0f, r.axis, r.alpha);
        EXPECT_GT(test_litPixels(want), N * N * 9 / 10) << r.name;
        EXPECT_LE(test_differingPixels(got, want, r.tolerance), r.tolerance ? N * N / 200 : 0) << r.name;
        if (r.copies > 1) {
            EXPECT_GT(test_differingPixels(got, turnedOneByOne(box, cam, r.copies, r.t, 20.0f, r.axis, r.alpha), 6),
                      N * N / 20)
                << r.name << ": another step apart is told apart";
        }
    }
    arena_free(cam);
    freeSkybox(box);
}
