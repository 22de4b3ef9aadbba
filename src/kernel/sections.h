// Section record, section-type table and scheduler: which sections are prepared, started,
// drawn in layer order and retired, frame by frame.
#pragma once

struct Spline;

#define SECTION_ITEMS_MAX 64       // syncs, params, strings and splines per section

// ---------------------------------------------------------------------------------------------
// Types
// ---------------------------------------------------------------------------------------------

struct Section {
    int type;                               // row index in sectionFunction
    float startTime;
    float endTime;
    float duration;                         // endTime - startTime at the 'end' line
    int layer;                              // drawing order, lower first
    Section *next;                          // script order
    Section *queueNext, *queuePrev;         // waiting queue
    Section *layerNext, *layerPrev;         // active queue
    float runTime;                          // demoTime - startTime while running
    int syncCount;
    float syncs[SECTION_ITEMS_MAX];
    int paramCount;
    float params[SECTION_ITEMS_MAX];
    int stringCount;
    char *strings[SECTION_ITEMS_MAX];
    int splineCount;
    char *splineFiles[SECTION_ITEMS_MAX];
    Spline *splines[SECTION_ITEMS_MAX];
    float splineDurations[SECTION_ITEMS_MAX];
    void *vars;                             // the type's private data
};

struct SectionType {
    const char *name;
    void (*preload)();
    void (*load)();
    void (*init)();
    void (*render)();
    void (*end)();
};

// The section types, one line each: name, index, and whether its operations exist yet. This
// one list yields the type indices, the declarations of the five operations of every READY type
// (so a file defining them with another signature does not compile) and the rows of
// sectionFunction. A new type: its own file (see effects/section_template.cpp.in) and READY here.
#define SECTION_TYPE_LIST(X)                                 \
    X(loading,        SECTION_LOADING,        READY)         \
    X(gears,          SECTION_GEARS,          READY)         \
    X(meditation,     SECTION_MEDITATION,     READY)         \
    X(particletitle,  SECTION_PARTICLETITLE,  READY)         \
    X(redsun,         SECTION_REDSUN,         READY)         \
    X(thelake,        SECTION_THELAKE,        READY)         \
    X(efxFader,       SECTION_EFXFADER,       READY)         \
    X(efxRadialBlur,  SECTION_EFXRADIALBLUR,  READY)         \
    X(efxRenderMesh,  SECTION_EFXRENDERMESH,  READY)         \
    X(gen3Dimage,     SECTION_GEN3DIMAGE,     READY)         \
    X(gen3DS,         SECTION_GEN3DS,         READY)         \
    X(genCamera,      SECTION_GENCAMERA,      READY)         \
    X(genEnvironment, SECTION_GENENVIRONMENT, READY)         \
    X(genMacroBox,    SECTION_GENMACROBOX,    READY)         \
    X(genParticletex, SECTION_GENPARTICLETEX, READY)         \
    X(genPathway,     SECTION_GENPATHWAY,     READY)         \
    X(genWireframe,   SECTION_GENWIREFRAME,   READY)

#define SECTION_ENUM(name, id, state) id,
enum { SECTION_TYPE_LIST(SECTION_ENUM) SECTION_TYPES };
#undef SECTION_ENUM

#define SECTION_DECLARE_READY(name) \
    void preload_##name();          \
    void load_##name();             \
    void init_##name();             \
    void render_##name();           \
    void end_##name();
#define SECTION_DECLARE_PENDING(name)
#define SECTION_DECLARE(name, id, state) SECTION_DECLARE_##state(name)
SECTION_TYPE_LIST(SECTION_DECLARE)
#undef SECTION_DECLARE

extern const SectionType sectionFunction[SECTION_TYPES];   // read-only type table
extern Section *mySection;                                 // section being prepared or drawn

// ---------------------------------------------------------------------------------------------
// Functions
// ---------------------------------------------------------------------------------------------

int section_inWindow(const Section *s);     // overlaps [demoStart, demoEnd]
int section_count(float value, int most);   // a script number as a count: 0 when negative or NaN, at most `most`
extern int sectionStateCheck;               // after every render, check the GL state left behind
void section_checkState(const Section *s);  // fatal when s's drawing left the GL state other than it found it
void init_sectionQueues();                  // loading screen, preload, load, waiting queue
void loop_sectionQueues();                  // rebuild the waiting queue at a restart
void process_sectionQueues();               // one frame: start, draw, retire, end test
void section_advance(float target);         // start and retire, without drawing, up to target
void section_endAll();                      // end every running section
// A reloaded script, without the loading screen: the window's splines and waiting queue, then
// preload for every type used (typeUsed, SECTION_TYPES entries) and load for every section.
void section_queueScript(int *typeUsed);
void section_loadQueued(const int *typeUsed);
