// The section-type table: one row per type (name, five operations, the inputs it reads, the size
// of its record), from SECTION_TYPE_LIST in the enum's order; and the check of a script's sections
// against their rows.
#include <stdio.h>

#include "base/arena.h"
#include "base/error.h"
#include "kernel/dkernel.h"
#include "kernel/sections.h"

// ---------------------------------------------------------------------------------------------
// Inputs of each type: kind, count, exactly or at least, the message when it differs from
// "Script: <count> <kind>s are needed in <type> section", and what each index means; a type's
// params are named, and their reading times given, by its list in section_params.h.
// ---------------------------------------------------------------------------------------------

#define EXACT 1
#define AT_LEAST 0
#define ZERO_FILLED 1   // the last field of a row whose missing inputs read as 0
#define ANY_PARAMS "any number of params; missing ones read as 0"

#define CAMERA_SPLINE "camera: location, angles and target (nine channels)"
#define PLACEMENT_SPLINE "placement: scale x, y, z, turns about x, y, z in degrees, move x, y, z"

#define PARAM_TEXT(id, text, when) text,
#define PARAM_WHEN(id, text, when) when,
#define PARAM_NAMES(name) {PARAMS_##name(PARAM_TEXT)}
#define PARAM_ONE(id, text, when) +1
// with `past`, when the indices past the named ones are read
#define PARAM_READS(name, past) {0 PARAMS_##name(PARAM_ONE), {PARAMS_##name(PARAM_WHEN)}, past}

static const SectionInputRow inputs_loading = {{
    {INPUT_PARAM, LOADING_PARAMS, EXACT, "Script: four floats are needed in loading section", PARAM_NAMES(loading)},
    {INPUT_STRING, 2, EXACT, nullptr, {"background picture", "picture fading in with the progress"}},
}, PARAM_READS(loading, PARAM_UNREAD)};

static const SectionInputRow inputs_gears = {{
    {INPUT_SPLINE, 1, AT_LEAST, nullptr, {CAMERA_SPLINE}},
}};

static const SectionInputRow inputs_meditation = {{
    {INPUT_SPLINE, 1, AT_LEAST, nullptr, {CAMERA_SPLINE}},
}};

static const SectionInputRow inputs_particletitle = {{
    {INPUT_STRING, 1, AT_LEAST, nullptr, {"title picture, a particle a pixel",
                                          "title shown once gathered; the title picture when missing"}},
    {INPUT_SPLINE, 2, AT_LEAST, nullptr, {CAMERA_SPLINE ", while the title gathers",
                                          CAMERA_SPLINE ", while the title shows"}},
    {INPUT_SYNC, 1, AT_LEAST, nullptr,
     {"section second the title stands, gathered; 0 or missing means no gathering phase"}, nullptr, nullptr,
     "optionally 1 sync", ZERO_FILLED},
    {INPUT_PARAM, TITLE_PARAMS, AT_LEAST, nullptr, PARAM_NAMES(particletitle)},
}, PARAM_READS(particletitle, PARAM_UNREAD)};

static const SectionInputRow inputs_redsun = {{
    {INPUT_SPLINE, 1, AT_LEAST, nullptr, {CAMERA_SPLINE}},
    {INPUT_PARAM, REDSUN_PARAMS, AT_LEAST, nullptr, PARAM_NAMES(redsun), nullptr, nullptr, ANY_PARAMS, ZERO_FILLED},
}, PARAM_READS(redsun, PARAM_UNREAD)};

static const SectionInputRow inputs_thelake = {{
    {INPUT_STRING, 1, AT_LEAST, nullptr, {"sprite picture"}},
    {INPUT_SPLINE, 2, AT_LEAST, nullptr, {"first trail's path (x, y, z)", "second trail's path (x, y, z)"}},
    {INPUT_PARAM, LAKE_PARAMS, AT_LEAST, nullptr, PARAM_NAMES(thelake)},
}, PARAM_READS(thelake, PARAM_UNREAD)};

static const SectionInputRow inputs_efxFader = {{
    {INPUT_PARAM, FADER_PARAMS, EXACT, "Script: eight floats are needed in fader effect", PARAM_NAMES(efxFader)},
}, PARAM_READS(efxFader, PARAM_UNREAD)};

// The blur's keyframes: one at 0, one at each sync, one at the end; the centre is read whatever
// the syncs. Past the 64 params a section holds, the keyframes of a section with many syncs read
// as 0, as do those the script leaves out.
static int blur_paramsNeeded(const Section *s) {
    const int last = s->syncCount + 1;
    const int needed = BLUR_STEP_0 + 2 * last + 1;
    if (needed < BLUR_PARAMS) return BLUR_PARAMS;
    return needed < SECTION_ITEMS_MAX ? needed : SECTION_ITEMS_MAX;
}

static const SectionInputRow inputs_efxRadialBlur = {{
    {INPUT_SYNC, 0, AT_LEAST, nullptr, {}, "each a keyframe's section second, in order", nullptr, nullptr},
    {INPUT_PARAM, BLUR_PARAMS, AT_LEAST, nullptr, PARAM_NAMES(efxRadialBlur),
     "alpha and step of keyframes 4, 5, ...; the last keyframe is at the end",
     blur_paramsNeeded, ANY_PARAMS " (it reads 9, or 5 + 2 × syncs when that is more, 64 at most)", ZERO_FILLED},
}, PARAM_READS(efxRadialBlur, PARAM_AT_DRAW)};

static const SectionInputRow inputs_efxRenderMesh = {{
    {INPUT_PARAM, MESH_PARAMS, AT_LEAST, nullptr, PARAM_NAMES(efxRenderMesh), nullptr, nullptr, ANY_PARAMS,
     ZERO_FILLED},
}, PARAM_READS(efxRenderMesh, PARAM_UNREAD)};

static const SectionInputRow inputs_gen3Dimage = {{
    {INPUT_STRING, 1, AT_LEAST, nullptr, {"picture"}},
    {INPUT_PARAM, IMAGE_PARAMS, AT_LEAST, nullptr, PARAM_NAMES(gen3Dimage)},
}, PARAM_READS(gen3Dimage, PARAM_UNREAD)};

static const SectionInputRow inputs_gen3DS = {{
    {INPUT_STRING, 5, EXACT, nullptr,
     {"model folder (a trailing / or not)", "first model (3DS file)", "second model", "third model", "fourth model"}},
    {INPUT_SPLINE, 0, AT_LEAST, nullptr, {PLACEMENT_SPLINE}},
}};

static const SectionInputRow inputs_genCamera = {{
    {INPUT_PARAM, CAMERA_PARAMS, EXACT, nullptr, PARAM_NAMES(genCamera)},
    {INPUT_SPLINE, 0, AT_LEAST, nullptr, {CAMERA_SPLINE "; without one, the free camera"}},
}, PARAM_READS(genCamera, PARAM_UNREAD)};

static const SectionInputRow inputs_genEnvironment = {{
    {INPUT_STRING, 3, EXACT, nullptr, {"model folder", "model (3DS file)", "environment picture"}},
    {INPUT_SPLINE, 0, AT_LEAST, nullptr, {PLACEMENT_SPLINE}},
}};

static const SectionInputRow inputs_genMacroBox = {{
    {INPUT_STRING, 1, AT_LEAST, nullptr, {"sky picture (JPEG)"}},
    {INPUT_PARAM, MACROBOX_PARAMS, AT_LEAST, nullptr, PARAM_NAMES(genMacroBox)},
}, PARAM_READS(genMacroBox, PARAM_UNREAD)};

static const SectionInputRow inputs_genParticletex = {{
    {INPUT_STRING, 2, EXACT, "genParticletex: two strings are needed in section", {"picture", "sprite picture"}},
    {INPUT_PARAM, PARTICLETEX_PARAMS, AT_LEAST, nullptr, PARAM_NAMES(genParticletex)},
}, PARAM_READS(genParticletex, PARAM_UNREAD)};

static const SectionInputRow inputs_genPathway = {{
    {INPUT_STRING, 1, AT_LEAST, nullptr, {"sprite picture"}},
    {INPUT_SPLINE, 1, AT_LEAST, nullptr, {"path (x, y, z)"}},
    {INPUT_PARAM, PATHWAY_PARAMS, AT_LEAST, nullptr, PARAM_NAMES(genPathway)},
}, PARAM_READS(genPathway, PARAM_UNREAD)};

static const SectionInputRow inputs_genWireframe = {{
    {INPUT_STRING, 2, AT_LEAST, nullptr, {"model folder", "model (3DS file)"}},
    // the distance, the last, is optional
    {INPUT_PARAM, WIREFRAME_DISTANCE, AT_LEAST, nullptr, PARAM_NAMES(genWireframe)},
}, PARAM_READS(genWireframe, PARAM_UNREAD)};

// ---------------------------------------------------------------------------------------------
// The table; a type not built yet runs the empty operation
// ---------------------------------------------------------------------------------------------

[[maybe_unused]] static void section_none() {}

[[maybe_unused]] static const size_t noVars = 0;

#define SECTION_ROW_READY(name) \
    {#name, preload_##name, load_##name, init_##name, render_##name, end_##name, &inputs_##name, \
     &varsSize_##name},
#define SECTION_ROW_PENDING(name) \
    {#name, section_none, section_none, section_none, section_none, section_none, &inputs_##name, &noVars},
// The state word is pasted onto the macro name and so picks the row's form; moving a type from
// PENDING to READY in the list is enough to connect its functions.
#define SECTION_ROW(name, id, state) SECTION_ROW_##state(name)

// Section.type indexes this table, and the parser finds that index by comparing the bracketed name
// with each row's name.
const SectionType sectionFunction[SECTION_TYPES] = {SECTION_TYPE_LIST(SECTION_ROW)};

// ---------------------------------------------------------------------------------------------
// Records and params
// ---------------------------------------------------------------------------------------------

void section_allocVars(Section *s) {
    if (s->vars) return;
    const size_t size = *sectionFunction[s->type].varsSize;
    // the demo memory: a reload gives it back with the rest of the demo
    if (size > 0) s->vars = arena_calloc(1, size);
}

int section_paramRead(int type, int index) {
    if (type < 0 || type >= SECTION_TYPES || index < 0 || index >= SECTION_ITEMS_MAX) return PARAM_UNREAD;
    const SectionParamReads &reads = sectionFunction[type].inputs->params;
    return index < reads.named ? reads.when[index] : reads.past;
}

// ---------------------------------------------------------------------------------------------
// The check
// ---------------------------------------------------------------------------------------------

static const char *const inputNoun[] = {"", "string", "spline", "sync", "param"};

// A count as the messages spell it: "one" to "sixty-four".
static void section_countWords(int n, char *out, size_t size) {
    static const char *const small[] = {"zero", "one", "two", "three", "four", "five", "six", "seven", "eight",
                                        "nine", "ten", "eleven", "twelve", "thirteen", "fourteen", "fifteen",
                                        "sixteen", "seventeen", "eighteen", "nineteen"};
    // The two empty entries keep the index equal to the tens digit; numbers below 20 are answered
    // before it is used. The table ends at sixty, so n must stay below 70.
    static const char *const tens[] = {"", "", "twenty", "thirty", "forty", "fifty", "sixty"};
    // 7 gives "seven", 40 gives "forty" and 35 gives "thirty-five"; the middle case prevents
    // "forty-zero".
    if (n < 20) snprintf(out, size, "%s", small[n]);
    else if (n % 10 == 0) snprintf(out, size, "%s", tens[n / 10]);
    else snprintf(out, size, "%s-%s", tens[n / 10], small[n % 10]);
}

int section_inputCount(const Section *s, int kind) {
    switch (kind) {
    case INPUT_STRING: return s->stringCount;
    case INPUT_SPLINE: return s->splineCount;
    case INPUT_SYNC: return s->syncCount;
    case INPUT_PARAM: return s->paramCount;
    default: return 0;
    }
}

// A row's own function wins over its fixed count, for types whose need depends on the section's
// other inputs.
int section_inputsNeeded(const Section *s, const SectionInputs *in) {
    return in->needed ? in->needed(s) : in->count;
}

// The result is either the row's literal or a static buffer that the next call overwrites, so use
// it before asking for another.
const char *section_inputMessage(const Section *s, const SectionInputs *in) {
    if (in->message) return in->message;
    static char message[128];
    char count[32];
    int n = section_inputsNeeded(s, in);
    section_countWords(n, count, sizeof count);
    // The noun and the verb follow the count needed, not the count given: a gears section without
    // a spline reads "Script: one spline is needed in gears section".
    snprintf(message, sizeof message, "Script: %s %s%s %s needed in %s section", count, inputNoun[in->kind],
             n == 1 ? "" : "s", n == 1 ? "is" : "are", sectionFunction[s->type].name);
    return message;
}

// The notice for a section that gives fewer of a kind than its type reads, in debug mode.
static void section_noticeShort(const Section *s, int kind, int given, int needed) {
    const int missing = needed - given;
    fprintf(stderr, "Script: %s section at line %d gives %d of its %d %s%s; %s\n", sectionFunction[s->type].name,
            s->line, given, needed, inputNoun[kind], needed == 1 ? "" : "s",
            missing > 1 ? "the others read as 0" : given > 0 ? "the other reads as 0" : "it reads as 0");
}

void section_checkInputs(const Section *s) {
    for (const SectionInputs &in : sectionFunction[s->type].inputs->inputs) {
        if (in.kind == INPUT_NONE) break;
        int given = section_inputCount(s, in.kind), needed = section_inputsNeeded(s, &in);
        if (in.zeroFilled && given < needed) {
            if (demoSystem.debug) section_noticeShort(s, in.kind, given, needed);
            continue;
        }
        if (given < needed || (in.exact && given != needed)) {
            const char *message = section_inputMessage(s, &in);
            // the message stays as scripts know it; debug mode adds which of the sections it is
            if (demoSystem.debug)
                dkernel_error("%s\nScript: the %s section at line %d", message, sectionFunction[s->type].name, s->line);
            dkernel_error("%s", message);
        }
    }
}

// Needs the complete section list, since blur's need depends on syncs that may follow its params.
// On a reload it runs before the old demo is released, so a script that fails here leaves the
// running demo in place.
void section_checkScript() {
    for (const Section *s = demoSystem.sectionList; s; s = s->next) section_checkInputs(s);
}
