// Section record, section-type table and scheduler: which sections are prepared, started,
// drawn in layer order and retired, frame by frame.
// How a section type plugs in: docs/engine.md
#pragma once

#include <stddef.h>

#include "kernel/section_params.h"

struct Spline;

#define SECTION_ITEMS_MAX 64       // syncs, params, strings and splines per section

// ---------------------------------------------------------------------------------------------
// Types
// ---------------------------------------------------------------------------------------------

struct Section {
    int type;                               // row index in sectionFunction
    int line;                               // script line of its [type] head, for messages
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
    void *vars;                             // the type's record for this section (section_allocVars)
};

// What a section type reads of one kind of input: checked against every section of the script as
// it is loaded, so a missing input ends the player there instead of reading as 0 (unless the row
// takes short counts: then the missing ones read as 0, which the section record holds).
enum { INPUT_NONE, INPUT_STRING, INPUT_SPLINE, INPUT_SYNC, INPUT_PARAM };
#define INPUT_NAMES_MAX 16

struct SectionInputs {
    int kind;                               // INPUT_*; INPUT_NONE ends a type's list
    int count;                              // how many are needed
    int exact;                              // exactly count, else at least
    const char *message;                    // for too few (or, exact, too many); null: the usual form
    const char *names[INPUT_NAMES_MAX];     // what each index is; those from count on are optional
    const char *more = nullptr;             // what the indices past the names are, if any are read
    int (*needed)(const Section *s) = nullptr;  // a count that depends on the other inputs, or null
    const char *rule = nullptr;             // that count in words
    int zeroFilled = 0;                     // fewer than needed pass: the missing ones read as 0
};

// When a type reads a param. At draw: only while drawing, every frame again, so a value that
// changes while the section runs is followed. At load: at load or at the section's start (maybe
// while drawing too, as a rate that sized a trail at load), so a later value is not followed.
enum { PARAM_UNREAD, PARAM_AT_LOAD, PARAM_AT_DRAW };

struct SectionParamReads {
    int named;                              // params the type's list names (section_params.h)
    unsigned char when[INPUT_NAMES_MAX];    // PARAM_* of each
    unsigned char past;                     // PARAM_* of every index past them
};

#define SECTION_INPUT_KINDS 4
struct SectionInputRow {
    SectionInputs inputs[SECTION_INPUT_KINDS];  // in the order they are checked
    SectionParamReads params = {};          // none for a type without params
};

struct SectionType {
    const char *name;
    void (*preload)();
    void (*load)();
    void (*init)();
    void (*render)();
    void (*end)();
    const SectionInputRow *inputs;          // what it reads from the script
    const size_t *varsSize;                 // of its record, 0 for none (SECTION_VARS in its file)
};

// A section's record: the kernel takes it zeroed from the demo memory before the section's load
// and hands it over in s->vars; what sections of a type keep apart lives there, never in statics.
// Its size comes from the type's file, one line: SECTION_VARS(name, its struct) or SECTION_NO_VARS(name).
#define SECTION_VARS(name, Vars) const size_t varsSize_##name = sizeof(Vars)
#define SECTION_NO_VARS(name) const size_t varsSize_##name = 0

// The section types, one line each: name, index, and whether its operations exist yet. This
// one list yields the type indices, the declarations of the five operations and the record size
// of every READY type (so a file defining them with another signature does not compile) and the
// rows of sectionFunction. A new type: its own file (see effects/section_template.cpp.in), READY
// here and its params in section_params.h.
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
    void end_##name();              \
    extern const size_t varsSize_##name;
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
int section_inputCount(const Section *s, int kind);                 // how many of the kind the script gave
int section_inputsNeeded(const Section *s, const SectionInputs *in);
const char *section_inputMessage(const Section *s, const SectionInputs *in);  // the row's message, for s
void section_checkInputs(const Section *s);  // ends the program when s lacks an input its type reads
void section_checkScript();                 // section_checkInputs for every section of the script
// The record of s's type for s, before its load; a section loaded again in the same demo (the
// loading screen at start-up) keeps the one it has.
void section_allocVars(Section *s);
int section_paramRead(int type, int index); // PARAM_* of that param of the type
int section_count(float value, int most);   // a script number as a count: 0 when negative or NaN, at most `most`
bool section_hasMiddle(const Section *s);   // a window (endTime - startTime) above 0
// Section time as a share of the window, 0 at the start and 1 at the end; a window that is not
// above 0 has no middle and is at its end (1).
float section_progress(const Section *s, float time);
// From `from` at the start to `to` at the end, at section time `time`; `to` in a window not above 0.
float section_ramp(const Section *s, float time, float from, float to);
extern int recordViewFrames;                // record mode shows one frame in this many in the window (0: none)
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
