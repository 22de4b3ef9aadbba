// GL state cache: gl_state's bits read back from the GL after each step of a sequence, what
// gl_stateReset learns from state set behind it, the frame start's reset, and binds on a unit.
#include <GL/gl.h>

#include "gfx/gldriver.h"
#include "gfx/glstate.h"
#include "gfx/texture.h"
#include "testutil.h"

// The state the GL holds, as bits (blend fields from the function only while blending is on;
// the top bit for blending on with a function the fields do not hold).
static unsigned stateRead() {
    GLint source = 0, destination = 0, mask = 0;
    glGetIntegerv(GL_BLEND_SRC, &source);
    glGetIntegerv(GL_BLEND_DST, &destination);
    glGetIntegerv(GL_DEPTH_WRITEMASK, &mask);
    unsigned bits = 0;
    if (glIsEnabled(GL_BLEND)) {
        const unsigned blend = gl_blendBits((GLenum)source, (GLenum)destination);
        bits |= blend ? blend : 0x80000000u;
    }
    if (glIsEnabled(GL_DEPTH_TEST)) bits |= GLS_DEPTH_TEST;
    if (mask) bits |= GLS_DEPTH_WRITE;
    if (glIsEnabled(GL_TEXTURE_2D)) bits |= GLS_TEXTURE;
    if (glIsEnabled(GL_LIGHTING)) bits |= GLS_LIGHTING;
    if (glIsEnabled(GL_ALPHA_TEST)) bits |= GLS_ALPHA_TEST;
    return bits;
}

TEST(GlState, EveryStepOfASequenceReachesTheGl) {
    test_openWindow();
    // each step differs from the one before in one part or several; a blend function changing
    // while blending stays on, and blending coming back on with the function it had
    static const unsigned steps[] = {
        GLS_DEFAULT,
        GLS_DEFAULT | GLS_BLEND_ADD,
        GLS_DEFAULT | GLS_BLEND_ONE_ONE,
        GLS_DEPTH_WRITE | GLS_BLEND_ALPHA,
        GLS_DEPTH_WRITE | GLS_SRC_DST_COLOR | GLS_DST_ONE,
        GLS_DEPTH_TEST | GLS_TEXTURE,
        GLS_DEPTH_TEST | GLS_TEXTURE | GLS_SRC_DST_COLOR | GLS_DST_ONE,
        GLS_LIGHTING | GLS_ALPHA_TEST,
        GLS_TEXTURE | GLS_LIGHTING | GLS_ALPHA_TEST | GLS_SRC_ONE_MINUS_DST_ALPHA | GLS_DST_SRC_COLOR,
        0,
        GLS_DEFAULT,
    };
    gl_stateReset();
    for (unsigned bits : steps) {
        gl_state(bits);
        EXPECT_EQ(stateRead(), bits) << "after gl_state(0x" << std::hex << bits << ")";
        EXPECT_EQ(gl_stateBits(), bits);
    }
}

TEST(GlState, ResetLearnsWhatWasSetBehindIt) {
    test_openWindow();
    gl_state(GLS_DEFAULT);
    // what an overlay does without the cache
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glEnable(GL_LIGHTING);
    gl_stateReset();
    EXPECT_EQ(gl_stateBits(), (unsigned)(GLS_TEXTURE | GLS_LIGHTING | GLS_BLEND_ADD));
    gl_state(GLS_DEFAULT | GLS_BLEND_ADD);
    EXPECT_EQ(stateRead(), (unsigned)(GLS_DEFAULT | GLS_BLEND_ADD));
    // a function the bits do not hold, blending on: known as on, and the next blending state
    // sets its own function
    glBlendFunc(GL_CONSTANT_COLOR, GL_ONE);
    gl_stateReset();
    gl_state(GLS_DEFAULT);
    EXPECT_EQ(stateRead(), (unsigned)GLS_DEFAULT);
    glEnable(GL_BLEND);
    gl_stateReset();
    gl_state(GLS_DEFAULT | GLS_BLEND_ONE_ONE);
    EXPECT_EQ(stateRead(), (unsigned)(GLS_DEFAULT | GLS_BLEND_ONE_ONE));
    gl_state(GLS_DEFAULT);
}

TEST(GlState, TheFrameStartAndTheInitialStateResetTheCache) {
    test_openWindow();
    gl_state(GLS_DEFAULT);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    gldrv_initRender();
    gl_state(GLS_DEFAULT);
    EXPECT_EQ(stateRead(), (unsigned)GLS_DEFAULT) << "the frame start";
    // the driver's initial state, set behind a cache that holds blending on
    gl_state(GLS_DEFAULT | GLS_BLEND_ONE_ONE);
    gldrv_initState();
    gl_state(GLS_DEFAULT | GLS_BLEND_ONE_ONE);
    EXPECT_EQ(stateRead(), (unsigned)(GLS_DEFAULT | GLS_BLEND_ONE_ONE)) << "the initial state";
    gl_state(GLS_DEFAULT);
}

TEST(GlState, BlendBitsOfGlFactors) {
    EXPECT_EQ(gl_blendBits(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA), (unsigned)GLS_BLEND_ALPHA);
    EXPECT_EQ(gl_blendBits(GL_SRC_ALPHA, GL_ONE), (unsigned)GLS_BLEND_ADD);
    EXPECT_EQ(gl_blendBits(GL_ONE, GL_ONE), (unsigned)GLS_BLEND_ONE_ONE);
    // a source-only factor as destination, and one the fields do not hold
    EXPECT_EQ(gl_blendBits(GL_ONE, GL_SRC_ALPHA_SATURATE), 0u);
    EXPECT_EQ(gl_blendBits(GL_CONSTANT_COLOR, GL_ONE), 0u);
}

TEST(GlState, BindOnAUnitKeepsTheCacheTrue) {
    test_openWindow();
    const int a = tex_new(4, 4, GL_RGB, 3), b = tex_new(4, 4, GL_RGB, 3);
    tex_properties(a, TEX_MODULATE);
    tex_upload(a);
    tex_upload(b);
    tex_bind(b);
    tex_bindUnit(1, a);
    GLint active = 0, bound = 0, mode = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(active, GL_TEXTURE1) << "the unit stays active";
    EXPECT_EQ(bound, tex_array[a]->glName);
    tex_bindUnit(1, -1);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(bound, 0);
    // unit 0: through the cache, with the texture's mode
    tex_bindUnit(0, a);
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &mode);
    EXPECT_EQ(active, GL_TEXTURE0);
    EXPECT_EQ(bound, tex_array[a]->glName);
    EXPECT_EQ(tex_current, tex_array[a]->glName);
    EXPECT_EQ(mode, GL_MODULATE);
    EXPECT_EQ(env_mode, GL_MODULATE);
    tex_bindUnit(0, -1);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(bound, 0);
    EXPECT_EQ(tex_current, 0);
    tex_reset_bind();
}
