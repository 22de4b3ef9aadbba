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

// Warning: the rows of sectionFunction (section_table.cpp) must mirror this enum.
enum {
    SECTION_LOADING = 0, SECTION_GEARS, SECTION_MEDITATION, SECTION_PARTICLETITLE, SECTION_REDSUN,
    SECTION_THELAKE, SECTION_EFXFADER, SECTION_EFXRADIALBLUR, SECTION_EFXRENDERMESH,
    SECTION_GEN3DIMAGE, SECTION_GEN3DS, SECTION_GENCAMERA, SECTION_GENENVIRONMENT,
    SECTION_GENMACROBOX, SECTION_GENPARTICLETEX, SECTION_GENPATHWAY, SECTION_GENWIREFRAME,
    SECTION_TYPES
};

extern const SectionType sectionFunction[SECTION_TYPES];   // read-only type table
extern Section *mySection;                                 // section being prepared or drawn

// ---------------------------------------------------------------------------------------------
// Functions
// ---------------------------------------------------------------------------------------------

int section_inWindow(const Section *s);     // overlaps [demoStart, demoEnd]
void init_sectionQueues();                  // loading screen, preload, load, waiting queue
void loop_sectionQueues();                  // rebuild the waiting queue at a restart
void process_sectionQueues();               // one frame: start, draw, retire, end test
