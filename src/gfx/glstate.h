// GL state cache: blending and its function, depth test, depth writes, texturing, lighting and
// the alpha test as one set of bits; gl_state makes only the GL calls that change something.
#pragma once

#include <GL/gl.h>

// Blend factors as fields of the bits; a source field of 0 means blending off.
enum {
    GLS_SRC_ZERO = 0x1,
    GLS_SRC_ONE = 0x2,
    GLS_SRC_DST_COLOR = 0x3,
    GLS_SRC_ONE_MINUS_DST_COLOR = 0x4,
    GLS_SRC_SRC_ALPHA = 0x5,
    GLS_SRC_ONE_MINUS_SRC_ALPHA = 0x6,
    GLS_SRC_DST_ALPHA = 0x7,
    GLS_SRC_ONE_MINUS_DST_ALPHA = 0x8,
    GLS_SRC_ALPHA_SATURATE = 0x9,
    GLS_SRC_SRC_COLOR = 0xa,
    GLS_SRC_ONE_MINUS_SRC_COLOR = 0xb,
    GLS_SRC_BITS = 0xf,

    GLS_DST_ZERO = 0x10,
    GLS_DST_ONE = 0x20,
    GLS_DST_SRC_COLOR = 0x30,
    GLS_DST_ONE_MINUS_SRC_COLOR = 0x40,
    GLS_DST_SRC_ALPHA = 0x50,
    GLS_DST_ONE_MINUS_SRC_ALPHA = 0x60,
    GLS_DST_DST_ALPHA = 0x70,
    GLS_DST_ONE_MINUS_DST_ALPHA = 0x80,
    GLS_DST_DST_COLOR = 0x90,
    GLS_DST_ONE_MINUS_DST_COLOR = 0xa0,
    GLS_DST_BITS = 0xf0,

    GLS_BLEND_BITS = GLS_SRC_BITS | GLS_DST_BITS,
    GLS_BLEND_ALPHA = GLS_SRC_SRC_ALPHA | GLS_DST_ONE_MINUS_SRC_ALPHA,   // over, by alpha
    GLS_BLEND_ADD = GLS_SRC_SRC_ALPHA | GLS_DST_ONE,                     // added, by alpha
    GLS_BLEND_ONE_ONE = GLS_SRC_ONE | GLS_DST_ONE,                       // added

    GLS_DEPTH_TEST = 0x100,
    GLS_DEPTH_WRITE = 0x200,
    GLS_TEXTURE = 0x400,        // GL_TEXTURE_2D on unit 0 (the unit active when gl_state runs)
    GLS_LIGHTING = 0x800,
    GLS_ALPHA_TEST = 0x1000,

    // what every section starts from and leaves
    GLS_DEFAULT = GLS_DEPTH_TEST | GLS_DEPTH_WRITE | GLS_TEXTURE
};

// Sets the state to bits: blending (with its function) when the source field is not 0.
void gl_state(unsigned bits);
// The bits last set, or learnt by gl_stateReset.
unsigned gl_stateBits();
// Clears the bits `clear` and sets `set`, keeping the rest: for helpers that change a part of
// what their caller set.
void gl_stateChange(unsigned clear, unsigned set);
// Learns the state from the GL: after anything that sets it without gl_state (the driver's
// initial state, the frame start, the overlays), so a call gl_state skips is never one it needs.
void gl_stateReset();
// The bits of a blend function given as GL factors; 0 for a factor the bits do not hold.
unsigned gl_blendBits(GLenum source, GLenum destination);
