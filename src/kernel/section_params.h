// The params of each section type by name: one list a type gives the indices its code reads
// (FADER_RED_START, ...), the words the table and the section reference show for each, and when
// the type reads it (PARAM_AT_DRAW or PARAM_AT_LOAD, see sections.h).
#pragma once

// X(index, what it is, when it is read); the type's enum ends with PREFIX_PARAMS, their count.
#define SECTION_PARAM_INDEX(id, text, when) id,
#define SECTION_PARAM_ENUM(prefix, name) enum { PARAMS_##name(SECTION_PARAM_INDEX) prefix##_PARAMS };

// A colour channel as a sine wave: base + amplitude * sin(speed * t).
#define SECTION_WAVE_PARAMS(X, id, colour, when) \
    X(id##_BASE, colour " base", when)           \
    X(id##_AMPLITUDE, colour " amplitude", when) \
    X(id##_SPEED, colour " speed", when)

// the bar's colour is kept at load
#define PARAMS_loading(X)                                                                  \
    X(LOADING_BAR_RED, "progress bar red", PARAM_AT_LOAD)                                  \
    X(LOADING_BAR_GREEN, "progress bar green", PARAM_AT_LOAD)                              \
    X(LOADING_BAR_BLUE, "progress bar blue", PARAM_AT_LOAD)                                \
    X(LOADING_BAR_ALPHA, "progress bar alpha (its outline's too)", PARAM_AT_LOAD)
SECTION_PARAM_ENUM(LOADING, loading)

#define PARAMS_particletitle(X) X(TITLE_SPRITE_SIZE, "sprite half size", PARAM_AT_LOAD)
SECTION_PARAM_ENUM(TITLE, particletitle)

#define PARAMS_redsun(X)                                                                   \
    X(REDSUN_UNUSED, "not read", PARAM_UNREAD)                                             \
    SECTION_WAVE_PARAMS(X, REDSUN_RED, "red", PARAM_AT_DRAW)                               \
    SECTION_WAVE_PARAMS(X, REDSUN_GREEN, "green", PARAM_AT_DRAW)                           \
    SECTION_WAVE_PARAMS(X, REDSUN_BLUE, "blue", PARAM_AT_DRAW)                             \
    X(REDSUN_ALPHA_BASE, "alpha base", PARAM_AT_DRAW)                                      \
    X(REDSUN_ALPHA_FLICKER, "alpha flicker (times a random hundredth each frame)", PARAM_AT_DRAW)
SECTION_PARAM_ENUM(REDSUN, redsun)

// the rate sizes the trails at load (each frame steps by it too); the colours are set at the start
#define PARAMS_thelake(X)                                                                              \
    X(LAKE_RATE, "sprites a second of path (each trail holds rate × duration)", PARAM_AT_LOAD)         \
    X(LAKE_SPRITE_SIZE, "sprite half size", PARAM_AT_LOAD)                                             \
    X(LAKE_FIRST_RED, "first trail red", PARAM_AT_LOAD)                                                \
    X(LAKE_FIRST_GREEN, "first trail green", PARAM_AT_LOAD)                                            \
    X(LAKE_FIRST_BLUE, "first trail blue", PARAM_AT_LOAD)                                              \
    X(LAKE_SECOND_RED, "second trail red", PARAM_AT_LOAD)                                              \
    X(LAKE_SECOND_GREEN, "second trail green", PARAM_AT_LOAD)                                          \
    X(LAKE_SECOND_BLUE, "second trail blue", PARAM_AT_LOAD)
SECTION_PARAM_ENUM(LAKE, thelake)

#define PARAMS_efxFader(X)                                       \
    X(FADER_RED_START, "red at the start", PARAM_AT_DRAW)        \
    X(FADER_GREEN_START, "green at the start", PARAM_AT_DRAW)    \
    X(FADER_BLUE_START, "blue at the start", PARAM_AT_DRAW)      \
    X(FADER_ALPHA_START, "alpha at the start", PARAM_AT_DRAW)    \
    X(FADER_RED_END, "red at the end", PARAM_AT_DRAW)            \
    X(FADER_GREEN_END, "green at the end", PARAM_AT_DRAW)        \
    X(FADER_BLUE_END, "blue at the end", PARAM_AT_DRAW)          \
    X(FADER_ALPHA_END, "alpha at the end", PARAM_AT_DRAW)
SECTION_PARAM_ENUM(FADER, efxFader)

// Keyframe k is BLUR_ALPHA_0 + 2k and BLUR_STEP_0 + 2k: past keyframe 1 the keyframes share
// their indices with the centre. Load only refuses passes that are not finite; every frame
// counts them again.
#define PARAMS_efxRadialBlur(X)                                                                    \
    X(BLUR_PASSES, "passes (finite)", PARAM_AT_DRAW)                                               \
    X(BLUR_ALPHA_0, "alpha of keyframe 0 (at 0)", PARAM_AT_DRAW)                                   \
    X(BLUR_STEP_0, "step of keyframe 0", PARAM_AT_DRAW)                                            \
    X(BLUR_ALPHA_1, "alpha of keyframe 1 (the end without syncs)", PARAM_AT_DRAW)                  \
    X(BLUR_STEP_1, "step of keyframe 1", PARAM_AT_DRAW)                                            \
    X(BLUR_CENTRE_X_START, "centre x at the start; alpha of keyframe 2", PARAM_AT_DRAW)            \
    X(BLUR_CENTRE_Y_START, "centre y at the start; step of keyframe 2", PARAM_AT_DRAW)             \
    X(BLUR_CENTRE_X_END, "centre x at the end; alpha of keyframe 3", PARAM_AT_DRAW)                \
    X(BLUR_CENTRE_Y_END, "centre y at the end; step of keyframe 3", PARAM_AT_DRAW)
SECTION_PARAM_ENUM(BLUR, efxRadialBlur)

// the mode is settled at load
#define PARAMS_efxRenderMesh(X)                                                                                  \
    X(MESH_MODE, "mode 0-7: shift, zoom, bend, swirl, twirl, ripple, wave, pulse (others: none)", PARAM_AT_LOAD) \
    X(MESH_OPACITY_START, "opacity at the start", PARAM_AT_DRAW)                                                 \
    X(MESH_OPACITY_END, "opacity at the end", PARAM_AT_DRAW)                                                     \
    X(MESH_ADDITIVE, "0 replaces the picture, anything else adds onto it", PARAM_AT_DRAW)
SECTION_PARAM_ENUM(MESH, efxRenderMesh)

#define PARAMS_gen3Dimage(X)                                                          \
    X(IMAGE_SCALE_X, "scale x (of the picture's pixel width)", PARAM_AT_DRAW)         \
    X(IMAGE_SCALE_Y, "scale y (of its pixel height)", PARAM_AT_DRAW)                  \
    X(IMAGE_CENTRE_X, "centre x", PARAM_AT_DRAW)                                      \
    X(IMAGE_CENTRE_Y, "centre y", PARAM_AT_DRAW)                                      \
    X(IMAGE_CENTRE_Z, "centre z", PARAM_AT_DRAW)                                      \
    X(IMAGE_ALPHA_START, "alpha at the start", PARAM_AT_DRAW)                         \
    X(IMAGE_ALPHA_END, "alpha at the end", PARAM_AT_DRAW)
SECTION_PARAM_ENUM(IMAGE, gen3Dimage)

// the camera is made at load
#define PARAMS_genCamera(X)                                        \
    X(CAMERA_FOV, "field of view (degrees)", PARAM_AT_LOAD)        \
    X(CAMERA_NEAR, "near plane", PARAM_AT_LOAD)                    \
    X(CAMERA_FAR, "far plane", PARAM_AT_LOAD)
SECTION_PARAM_ENUM(CAMERA, genCamera)

#define PARAMS_genMacroBox(X)                                      \
    X(MACROBOX_COPIES, "copies (at most 360)", PARAM_AT_LOAD)      \
    X(MACROBOX_ALPHA, "alpha of each copy", PARAM_AT_LOAD)
SECTION_PARAM_ENUM(MACROBOX, genMacroBox)

// The cloud is laid out at load; the alpha it is given there is set again before every drawing.
#define PARAMS_genParticletex(X)                                   \
    X(PARTICLETEX_SPACING, "spacing per pixel", PARAM_AT_LOAD)     \
    X(PARTICLETEX_SPRITE_SIZE, "sprite half size", PARAM_AT_LOAD)  \
    X(PARTICLETEX_SCATTER, "scatter range", PARAM_AT_LOAD)         \
    X(PARTICLETEX_CENTRE_X, "centre x", PARAM_AT_DRAW)             \
    X(PARTICLETEX_CENTRE_Y, "centre y", PARAM_AT_DRAW)             \
    X(PARTICLETEX_CENTRE_Z, "centre z", PARAM_AT_DRAW)             \
    X(PARTICLETEX_ALPHA_START, "alpha at the start", PARAM_AT_DRAW) \
    X(PARTICLETEX_ALPHA_END, "alpha at the end", PARAM_AT_DRAW)
SECTION_PARAM_ENUM(PARTICLETEX, genParticletex)

// the rate sizes the trail at load (each frame steps by it too); the colour is set at the start
#define PARAMS_genPathway(X)                                       \
    X(PATHWAY_RATE, "particles a second", PARAM_AT_LOAD)           \
    X(PATHWAY_SPRITE_SIZE, "sprite half size", PARAM_AT_LOAD)      \
    X(PATHWAY_RED, "red", PARAM_AT_LOAD)                           \
    X(PATHWAY_GREEN, "green", PARAM_AT_LOAD)                       \
    X(PATHWAY_BLUE, "blue", PARAM_AT_LOAD)
SECTION_PARAM_ENUM(PATHWAY, genPathway)

// the distance, the last, is optional
#define PARAMS_genWireframe(X)                                                                       \
    X(WIREFRAME_LINE_WIDTH, "line width (pixels of a 512-row picture)", PARAM_AT_DRAW)               \
    SECTION_WAVE_PARAMS(X, WIREFRAME_RED, "red", PARAM_AT_DRAW)                                      \
    SECTION_WAVE_PARAMS(X, WIREFRAME_GREEN, "green", PARAM_AT_DRAW)                                  \
    SECTION_WAVE_PARAMS(X, WIREFRAME_BLUE, "blue", PARAM_AT_DRAW)                                    \
    X(WIREFRAME_ALPHA_BASE, "alpha base", PARAM_AT_DRAW)                                             \
    X(WIREFRAME_ALPHA_RANDOM, "alpha random part (times a random hundredth each frame)", PARAM_AT_DRAW) \
    X(WIREFRAME_CULL, "1 culls back faces", PARAM_AT_DRAW)                                           \
    X(WIREFRAME_DISTANCE, "how far ahead of the camera the model stands; without it the camera is at its centre", \
      PARAM_AT_DRAW)
SECTION_PARAM_ENUM(WIREFRAME, genWireframe)
