// GL state cache: the bits the GL holds and the blend function it was given last (kept while
// blending is off), so gl_state compares and calls only for what differs.
#include "gfx/glstate.h"

// factor by field value (index 0 unused)
static const GLenum sourceFactors[] = {0, GL_ZERO, GL_ONE, GL_DST_COLOR, GL_ONE_MINUS_DST_COLOR,
                                       GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_DST_ALPHA,
                                       GL_ONE_MINUS_DST_ALPHA, GL_SRC_ALPHA_SATURATE, GL_SRC_COLOR,
                                       GL_ONE_MINUS_SRC_COLOR};
static const GLenum destinationFactors[] = {0, GL_ZERO, GL_ONE, GL_SRC_COLOR, GL_ONE_MINUS_SRC_COLOR,
                                            GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_DST_ALPHA,
                                            GL_ONE_MINUS_DST_ALPHA, GL_DST_COLOR, GL_ONE_MINUS_DST_COLOR};
#define FACTORS(table) (int)(sizeof table / sizeof table[0])

static unsigned glsBits;        // enables as the GL holds them (blend fields: the function, if on)
static unsigned glsFunction;    // blend fields of the function the GL holds, 0 = not one of ours

static void gls_toggle(unsigned changed, unsigned bits, unsigned bit, GLenum cap) {
    if (!(changed & bit)) return;
    if (bits & bit) glEnable(cap);
    else glDisable(cap);
}

void gl_state(unsigned bits) {
    const unsigned blend = bits & GLS_BLEND_BITS;
    if (blend && blend != glsFunction) {
        glBlendFunc(sourceFactors[blend & GLS_SRC_BITS], destinationFactors[(blend & GLS_DST_BITS) >> 4]);
        glsFunction = blend;
    }
    const unsigned changed = bits ^ glsBits;
    if ((glsBits & GLS_SRC_BITS) == 0 && (bits & GLS_SRC_BITS) != 0) glEnable(GL_BLEND);
    else if ((glsBits & GLS_SRC_BITS) != 0 && (bits & GLS_SRC_BITS) == 0) glDisable(GL_BLEND);
    gls_toggle(changed, bits, GLS_DEPTH_TEST, GL_DEPTH_TEST);
    if (changed & GLS_DEPTH_WRITE) glDepthMask(bits & GLS_DEPTH_WRITE ? GL_TRUE : GL_FALSE);
    gls_toggle(changed, bits, GLS_TEXTURE, GL_TEXTURE_2D);
    gls_toggle(changed, bits, GLS_LIGHTING, GL_LIGHTING);
    gls_toggle(changed, bits, GLS_ALPHA_TEST, GL_ALPHA_TEST);
    glsBits = bits;
}

unsigned gl_stateBits() {
    return glsBits;
}

void gl_stateChange(unsigned clear, unsigned set) {
    gl_state((glsBits & ~clear) | set);
}

// the two tables differ in length: each is searched to its own end
static unsigned gls_field(const GLenum *factors, int count, GLenum factor) {
    for (int i = 1; i < count; i++)
        if (factors[i] == factor) return (unsigned)i;
    return 0;
}

unsigned gl_blendBits(GLenum source, GLenum destination) {
    const unsigned s = gls_field(sourceFactors, FACTORS(sourceFactors), source);
    const unsigned d = gls_field(destinationFactors, FACTORS(destinationFactors), destination);
    return s && d ? s | d << 4 : 0;
}

void gl_stateReset() {
    GLint source = 0, destination = 0, mask = 0;
    glGetIntegerv(GL_BLEND_SRC, &source);
    glGetIntegerv(GL_BLEND_DST, &destination);
    glGetIntegerv(GL_DEPTH_WRITEMASK, &mask);
    glsFunction = gl_blendBits((GLenum)source, (GLenum)destination);
    unsigned bits = 0;
    if (glIsEnabled(GL_BLEND)) {
        // a function outside the fields: on with any, so the next blending call sets its own
        bits |= glsFunction ? glsFunction : (unsigned)GLS_BLEND_ONE_ONE;
    }
    if (glIsEnabled(GL_DEPTH_TEST)) bits |= GLS_DEPTH_TEST;
    if (mask) bits |= GLS_DEPTH_WRITE;
    if (glIsEnabled(GL_TEXTURE_2D)) bits |= GLS_TEXTURE;
    if (glIsEnabled(GL_LIGHTING)) bits |= GLS_LIGHTING;
    if (glIsEnabled(GL_ALPHA_TEST)) bits |= GLS_ALPHA_TEST;
    glsBits = bits;
}
