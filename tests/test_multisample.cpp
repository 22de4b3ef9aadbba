// gl_multisample: frames drawn into a multisampled render target and resolved before anything
// reads them (the window, the texture of the last frame, copies mid-frame, recorded frames), in a
// real GL; the script's bad values, the GL's limit, and recordings that stay the same frames.
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "gfx/gldriver.h"
#include "gfx/texture.h"
#include "kernel/dkernel.h"
#include "testutil.h"

namespace {

const int W = 320, H = 240, RTT = 128;

// Opens (or opens again) the driver window with a render target of `samples` samples a pixel.
void openDriver(int samples) {
    gldrv_create();
    glDriver.caption = "zelbar test";
    glDriver.fullscreen = 0;
    glDriver.width = W;
    glDriver.height = H;
    glDriver.rttWidth = glDriver.rttHeight = RTT;
    glDriver.multisample = samples;
    gldrv_init();
}

// A white triangle over the render target's lower right half on black: its long edge crosses
// every row at a slant.
void drawSlantedEdge() {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, 1, 0, 1, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_TEXTURE_2D);
    glColor3ub(255, 255, 255);
    glBegin(GL_TRIANGLES);
    glVertex2f(0.1f, 0.0f);
    glVertex2f(1.0f, 0.0f);
    glVertex2f(1.0f, 0.93f);
    glEnd();
    glEnable(GL_TEXTURE_2D);
}

// The red levels a picture holds.
std::set<int> levels(const std::vector<unsigned char> &rgb) {
    std::set<int> seen;
    for (size_t i = 0; i < rgb.size(); i += 3) seen.insert(rgb[i]);
    return seen;
}

int maxSamples() {
    GLint limit = 0;
    glGetIntegerv(GL_MAX_SAMPLES_EXT, &limit);
    return (int)limit;
}

class Multisample : public ::testing::Test {
protected:
    static void SetUpTestSuite() { test_openWindow(W, H, RTT, RTT); }
    void TearDown() override {
        gldrv_useFramebuffer(1);
        glDriver.debug = 0;
        openDriver(0);
    }
};

// With samples the edge's pixels take the share of the triangle they are covered by; without,
// each is in or out. Every reader sees the same resolved picture: a read mid-frame, the texture
// of the last frame, and the window.
TEST_F(Multisample, AnEdgeGetsIntermediateValuesOnlyWithSamples) {
    ASSERT_GE(maxSamples(), 4) << "this GL has no 4-sample framebuffers";
    for (int samples : {0, 4}) {
        SCOPED_TRACE("gl_multisample " + std::to_string(samples));
        openDriver(samples);
        EXPECT_EQ(glDriver.multisample, samples);
        gldrv_initRender();
        drawSlantedEdge();
        gldrv_endRender();
        std::vector<unsigned char> kept = test_readTexture(rtTexID);
        // the same frame again, read before its end
        gldrv_initRender();
        drawSlantedEdge();
        std::vector<unsigned char> read = test_readRenderTarget();
        gldrv_endRender();
        EXPECT_EQ(read, kept) << "read mid-frame and the frame kept differ";
        std::set<int> seen = levels(kept);
        int between = 0;
        for (size_t i = 0; i < kept.size(); i += 3) between += kept[i] > 0 && kept[i] < 255;
        if (samples == 0) {
            EXPECT_EQ(seen, (std::set<int>{0, 255}));
        } else {
            EXPECT_GT(seen.size(), 3u) << "levels between black and white";
            // the edge crosses all 128 rows; nearly every row has a pixel it covers in part
            EXPECT_GE(between, RTT * 3 / 4);
        }
        // the window shows the resolved picture, stretched over its 320 x 180 area: a pixel
        // well inside the triangle and one well outside
        EXPECT_EQ(test_readPixel(300, 50), (Pixel{255, 255, 255}));
        EXPECT_EQ(test_readPixel(40, 180), (Pixel{0, 0, 0}));
    }
}

// A resolve copies what was drawn since the last one, whatever scissor box a section has set,
// and leaves the bindings and switches a section relies on as it found them; a frame ends in the
// same state with samples as without.
TEST_F(Multisample, TheGLStateIsLeftAsFound) {
    // what a section may rely on, by name
    auto snapshot = [] {
        std::map<std::string, int> s;
        const struct {
            const char *name;
            GLenum which;
        } values[] = {
            {"draw framebuffer", GL_DRAW_FRAMEBUFFER_BINDING_EXT}, {"read framebuffer", GL_READ_FRAMEBUFFER_BINDING_EXT},
            {"renderbuffer", GL_RENDERBUFFER_BINDING_EXT},         {"texture", GL_TEXTURE_BINDING_2D},
            {"matrix mode", GL_MATRIX_MODE},                       {"scissor test", GL_SCISSOR_TEST},
            {"depth test", GL_DEPTH_TEST},                         {"blend", GL_BLEND},
        };
        for (const auto &v : values) {
            GLint value = 0;
            glGetIntegerv(v.which, &value);
            s[v.name] = value;
        }
        GLint box[4];
        glGetIntegerv(GL_VIEWPORT, box);
        for (int i = 0; i < 4; i++) s["viewport " + std::to_string(i)] = box[i];
        glGetIntegerv(GL_SCISSOR_BOX, box);
        for (int i = 0; i < 4; i++) s["scissor box " + std::to_string(i)] = box[i];
        // a window opened again has textures of other names: which one is bound is what counts
        s["texture"] = s["texture"] == tex_array[rtTexID]->glName ? -1 : s["texture"];
        s["error"] = (int)glGetError();
        return s;
    };
    std::vector<std::map<std::string, int>> frameEnds;
    for (int samples : {0, 4}) {
        SCOPED_TRACE("gl_multisample " + std::to_string(samples));
        openDriver(samples);
        gldrv_initRender();
        drawSlantedEdge();
        glEnable(GL_SCISSOR_TEST);
        glScissor(0, 0, 8, 8);
        std::map<std::string, int> before = snapshot();
        gldrv_resolve();
        std::map<std::string, int> after = snapshot();
        // reads see the resolved picture; everything else is as it was
        EXPECT_EQ(after["error"], GL_NO_ERROR);
        after.erase("read framebuffer");
        before.erase("read framebuffer");
        EXPECT_EQ(after, before);
        // the whole triangle, not the scissor box's corner of it
        std::vector<unsigned char> read = test_readRenderTarget();
        EXPECT_EQ(test_pixel(read, RTT - 2, RTT / 2), (Pixel{255, 255, 255}));
        glDisable(GL_SCISSOR_TEST);
        gldrv_endRender();
        frameEnds.push_back(snapshot());
    }
    EXPECT_EQ(frameEnds[1], frameEnds[0]) << "a frame ends in another state with samples";
}

// Nothing drawn since the last resolve: nothing is copied. The scheduler says when a section
// may have drawn, and the next resolve copies again.
TEST_F(Multisample, AResolveCopiesOnlyWhenTheTargetWasDrawnInto) {
    openDriver(4);
    ASSERT_EQ(glDriver.multisample, 4);
    gldrv_initRender();
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    std::vector<unsigned char> red = test_readRenderTarget();
    EXPECT_EQ(test_pixel(red, 5, 5), (Pixel{255, 0, 0}));
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    EXPECT_EQ(test_pixel(test_readRenderTarget(), 5, 5), (Pixel{255, 0, 0})) << "copied again unasked";
    gldrv_targetDrawn();
    EXPECT_EQ(test_pixel(test_readRenderTarget(), 5, 5), (Pixel{0, 0, 255}));
    glClearColor(0, 0, 0, 0);
    gldrv_endRender();
}

// More samples than the GL has: its most, said in debug mode; no framebuffer object to draw
// into: none, said in debug mode too.
TEST_F(Multisample, WhatTheGLCannotGiveIsCutAndSaidInDebugMode) {
    const int limit = maxSamples();
    ASSERT_GE(limit, 2);
    ASSERT_LT(limit, 64) << "no count above this GL's limit to ask for";
    struct Row {
        const char *name;
        int framebuffer, debug, granted;
        std::string err;
    } rows[] = {
        {"above the limit", 1, 1, limit,
         "Multisample: gl_multisample 64 is more than the GL's " + std::to_string(limit) + " samples, " +
             std::to_string(limit) + " taken\n"},
        {"above the limit, quietly", 1, 0, limit, ""},
        {"no framebuffer object", 0, 1, 0,
         "Multisample: gl_multisample 64 not taken: frames are drawn into the back buffer, not a framebuffer "
         "object\n"},
        {"no framebuffer object, quietly", 0, 0, 0, ""},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        gldrv_useFramebuffer(row.framebuffer);
        glDriver.debug = row.debug;
        testing::internal::CaptureStderr();
        openDriver(64);
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(err, row.err);
        EXPECT_EQ(glDriver.multisample, row.granted);
        // and the frame still draws, smooth or not
        gldrv_initRender();
        drawSlantedEdge();
        gldrv_endRender();
        EXPECT_EQ(test_readPixel(300, 50), (Pixel{255, 255, 255}));
    }
}

// The radial blur copies the frame mid-frame once a pass, each with the passes before it added:
// over a flat grey it gains exactly as without samples.
TEST_F(Multisample, ABlurCopyingTheFrameMidFrameSeesEveryPassBeforeIt) {
    for (int samples : {0, 4}) {
        SCOPED_TRACE("gl_multisample " + std::to_string(samples));
        const float g = 40 / 255.0f;
        fixture_prepare("gl_rttWidth 64\ngl_rttHeight 64\ngl_multisample " + std::to_string(samples) + "\n",
                        fixture_loadingSection("start 0\nend 0.01\n") + "[efxFader]\n" + test_window(0, 100, 1) +
                            test_params({g, g, g, 1, g, g, g, 1}) + "[efxRadialBlur]\n" + test_window(0, 4, 2) +
                            test_params({3, 0.5f, 0, 0.5f, 0, 0.5f, 0.5f, 0.5f, 0.5f}));
        EXPECT_EQ(glDriver.multisample, samples);
        std::vector<unsigned char> frame = fixture_frameAt(1, 1);
        // 40, then 60, 90 and 135: each pass adds half the frame as the passes before left it
        EXPECT_EQ(levels(frame), (std::set<int>{135}));
    }
}

// ---------------------------------------------------------------------------------------------
// The player
// ---------------------------------------------------------------------------------------------

TEST(MultisampleScript, AValueThatIsNoSampleCountIsRefused) {
    for (const char *value : {"-1", "65", "2.5", "many", "", "1e1"}) {
        SCOPED_TRACE(std::string("gl_multisample '") + value + "'");
        std::string dir = test_tempDir(false);
        test_minimalScript(dir, std::string("gl_multisample ") + value + "\n", "start 0\nend 1\n");
        // no display: the script is refused before any window
        RunResult r = test_runPlayer(dir, {"DISPLAY="});
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.err, "Script: invalid gl multisample, line 6\n");
        EXPECT_EQ(r.out, "");
    }
    // the bounds play
    for (const char *value : {"0", "64"}) {
        SCOPED_TRACE(std::string("gl_multisample ") + value);
        std::string dir = test_tempDir(false);
        test_minimalScript(dir, std::string("gl_multisample ") + value + "\n", "start 0\nend 0.1\n");
        RunResult r = test_runPlayer(dir);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
    }
}

// The production recorded with 4 samples showing every frame on the GL's threads, then showing
// none on one GL thread: the same frames to the byte; near those drawn without samples, not the same.
TEST(MultisampleRecordings, TheProductionIsTheSameFramesOnOneGLThreadOrMany) {
    const std::string demo = test_generatedDemo("production");
    const int FW = 128, FH = 72, FPS = 5;
    const std::string script = test_readFile(demo + "/data/script.txt");
    std::string dir = test_tempDir(false);
    test_shell("mkdir -p '" + dir + "/data' && for f in '" + demo + "'/data/*; do ln -s \"$f\" '" + dir + "/data/'; done"
               " && rm '" + dir + "/data/script.txt'");
    const size_t sections = script.find("\n[") + 1;
    auto record = [&](int samples, const std::string &view, const std::vector<std::string> &env) {
        test_writeFile(dir + "/data/script.txt", script.substr(0, sections) + "record_fps " + std::to_string(FPS) +
                                                     "\nsnd_enable 0\ngl_multisample " + std::to_string(samples) +
                                                     "\n" + script.substr(sections));
        RunResult r = test_runPlayer(dir, env, 240.0,
                                     {"--window", "--size", "320x180", "--render", "128x72", "--record-view", view,
                                      "--record", "-"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out.size(), (size_t)82 * FPS * FW * FH * 3) << "82 s of frames";
        return r.out;
    };
    const std::string shown = record(4, "1", {});
    const std::string unseen = record(4, "0", {"LP_NUM_THREADS=1"});
    const std::string plain = record(0, "0", {});
    const size_t frame = (size_t)FW * FH * 3;
    long firstDifference = -1;
    for (size_t at = 0; at < shown.size() && at < unseen.size() && firstDifference < 0; at += frame)
        if (shown.compare(at, frame, unseen, at, frame) != 0) firstDifference = (long)(at / frame);
    EXPECT_EQ(firstDifference, -1) << "first frame that differs, with 4 samples";
    ASSERT_EQ(shown.size(), plain.size());
    EXPECT_NE(shown, plain) << "4 samples drew the same frames as none";
    // samples move an edge by a part of a pixel: over the whole recording few pixels are far from
    // those drawn without (a frame recorded unresolved is another picture altogether)
    long far = 0;
    for (size_t at = 0; at + 3 <= shown.size(); at += 3) {
        int d = 0;
        for (size_t c = at; c < at + 3; c++) d = std::max(d, abs((unsigned char)shown[c] - (unsigned char)plain[c]));
        far += d > 48;
    }
    EXPECT_LT((double)far / (shown.size() / 3), 0.05) << "of the pixels recorded, far from those without samples";
}

}  // namespace
