// The section-type table: one row per section type, its name and five operations.
// Rows must stay in the order of the SECTION_* enum in sections.h; the row index is the type
// stored in a section. A type that is not built yet runs the empty operation in every hook.
#include "kernel/sections.h"

static void section_none() {}

// loading (effects/loading.cpp)
void preload_loading();
void load_loading();
void init_loading();
void render_loading();
void end_loading();

// genCamera (effects/genCamera.cpp)
void preload_genCamera();
void load_genCamera();
void init_genCamera();
void render_genCamera();
void end_genCamera();

const SectionType sectionFunction[SECTION_TYPES] = {
    {"loading", preload_loading, load_loading, init_loading, render_loading, end_loading},     // SECTION_LOADING
    {"gears", section_none, section_none, section_none, section_none, section_none},           // SECTION_GEARS
    {"meditation", section_none, section_none, section_none, section_none, section_none},      // SECTION_MEDITATION
    {"particletitle", section_none, section_none, section_none, section_none, section_none},   // SECTION_PARTICLETITLE
    {"redsun", section_none, section_none, section_none, section_none, section_none},          // SECTION_REDSUN
    {"thelake", section_none, section_none, section_none, section_none, section_none},         // SECTION_THELAKE
    {"efxFader", section_none, section_none, section_none, section_none, section_none},        // SECTION_EFXFADER
    {"efxRadialBlur", section_none, section_none, section_none, section_none, section_none},   // SECTION_EFXRADIALBLUR
    {"efxRenderMesh", section_none, section_none, section_none, section_none, section_none},   // SECTION_EFXRENDERMESH
    {"gen3Dimage", section_none, section_none, section_none, section_none, section_none},      // SECTION_GEN3DIMAGE
    {"gen3DS", section_none, section_none, section_none, section_none, section_none},          // SECTION_GEN3DS
    {"genCamera", preload_genCamera, load_genCamera, init_genCamera, render_genCamera, end_genCamera}, // SECTION_GENCAMERA
    {"genEnvironment", section_none, section_none, section_none, section_none, section_none},  // SECTION_GENENVIRONMENT
    {"genMacroBox", section_none, section_none, section_none, section_none, section_none},     // SECTION_GENMACROBOX
    {"genParticletex", section_none, section_none, section_none, section_none, section_none},  // SECTION_GENPARTICLETEX
    {"genPathway", section_none, section_none, section_none, section_none, section_none},      // SECTION_GENPATHWAY
    {"genWireframe", section_none, section_none, section_none, section_none, section_none},    // SECTION_GENWIREFRAME
};
