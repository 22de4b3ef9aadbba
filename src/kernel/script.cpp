// Script loader: data/script.txt into demoSystem, glDriver, soundDriver and the section list.
// Key lines hold at most 255 characters, comments any number; the first error ends the program
// naming the line.
#include <errno.h>
#include <limits.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <string>

#include "base/arena.h"
#include "base/files.h"
#include "gfx/gldriver.h"
#include "kernel/dkernel.h"
#include "kernel/options.h"
#include "kernel/sections.h"
#include "kernel/sync.h"
#include "sound/sound.h"

// ---------------------------------------------------------------------------------------------
// Tables
// ---------------------------------------------------------------------------------------------

static const ScriptCommand scriptCommand[] = {
    {"demo_name", SCRIPT_STRING, &demoSystem.demoName},
    {"fps", SCRIPT_INT, &demoSystem.showFps},
    {"timing", SCRIPT_INT, &demoSystem.showTiming},
    {"debug", SCRIPT_INT, &demoSystem.debug},
    {"record", SCRIPT_INT, &demoSystem.record},
    {"record_fps", SCRIPT_FLOAT, &demoSystem.recordFps},
    {"compress_tga", SCRIPT_INT, &glDriver.compressTga},
    {"loop", SCRIPT_INT, &demoSystem.loop},
    {"demo_start", SCRIPT_TIME, &demoSystem.demoStart},
    {"demo_end", SCRIPT_TIME, &demoSystem.demoEnd},
    {"bpm", SCRIPT_FLOAT, &demoSystem.bpm},
    {"beats_per_bar", SCRIPT_INT, &demoSystem.beatsPerBar},
    {"gl_fullscreen", SCRIPT_INT, &glDriver.fullscreen},
    {"gl_panoramic", SCRIPT_INT, &glDriver.panoramic},
    {"gl_info", SCRIPT_INT, &glDriver.info},
    {"gl_extensions", SCRIPT_INT, &glDriver.extensions},
    {"gl_width", SCRIPT_INT, &glDriver.width},
    {"gl_height", SCRIPT_INT, &glDriver.height},
    {"gl_bpp", SCRIPT_INT, &glDriver.bpp},
    {"gl_zbuffer", SCRIPT_INT, &glDriver.zbuffer},
    {"gl_stencil", SCRIPT_INT, &glDriver.stencil},
    {"gl_rttWidth", SCRIPT_INT, &glDriver.rttWidth},
    {"gl_rttHeight", SCRIPT_INT, &glDriver.rttHeight},
    {"gl_vsync", SCRIPT_INT, &glDriver.vsync},
    {"gl_multisample", SCRIPT_INT, &glDriver.multisample},
    {"snd_enable", SCRIPT_INT, &soundDriver.enable},
    {"snd_mp3file", SCRIPT_STRING, &soundDriver.musicFile},
    {"sync_rows_per_beat", SCRIPT_INT, &syncState.rowsPerBeat},
    {"sync_editor", SCRIPT_STRING, &syncState.editor},
    {"sync_file", SCRIPT_STRING, &syncState.file},
    {"sync_tracks", SCRIPT_STRING, &syncState.prefix},
};

enum { KEY_START, KEY_END, KEY_LAYER, KEY_SYNC, KEY_PARAM, KEY_SPLINE, KEY_STRING, KEY_COUNT };

static const char *const scriptSectionCommand[KEY_COUNT] = {
    "start", "end", "layer", "sync", "param", "spline", "string",
};

#define LINE_SIZE 256   // 255 characters a key line, plus the terminator
// The tempo's bounds: bars of a tempo near none never end, and a huge tempo counts more bars than
// the timing overlay's long holds
#define BPM_MIN 1.0f
#define BPM_MAX 1000.0f
#define BEATS_PER_BAR_MAX 64
#define MULTISAMPLE_MAX 64      // more than any GL offers: a larger count is a typing error

// ---------------------------------------------------------------------------------------------
// Functions
// ---------------------------------------------------------------------------------------------

static int is_lineEnd(char c) {
    return c == '\0' || c == '\n' || c == '\r';
}

void getKeyValue(const char *line, char *key, char *value) {
    int i = 0;
    while (line[i] != ' ' && line[i] != '\t' && !is_lineEnd(line[i])) {
        key[i] = line[i];
        i++;
    }
    key[i] = '\0';
    while (line[i] == ' ' || line[i] == '\t') i++;
    int j = 0;
    while (!is_lineEnd(line[i])) value[j++] = line[i++];
    value[j] = '\0';
}

static void script_checkLength(const char *text, int line) {
    if (strlen(text) > SCRIPT_WORD_MAX)
        dkernel_error("Script: value too long (limited to %d characters), line %d", SCRIPT_WORD_MAX,
                      line);
}

// A number read as scanf reads one: what follows it is left alone (`layer 3 ; front`). False,
// and the target untouched, when the value does not start with a number.
static bool script_readFloat(const char *value, float *out) {
    char *end;
    double number = strtod(value, &end);
    if (end == value) return false;
    *out = (float)number;
    return true;
}

float script_barSeconds() {
    if (!(demoSystem.bpm > 0.0f)) return 0.0f;
    return 60.0f / demoSystem.bpm * demoSystem.beatsPerBar;
}

bool script_readTime(const char *value, float *out, int line) {
    double unit = 0.0;
    const char *number = value;
    if (strncmp(value, "bar:", 4) == 0) unit = demoSystem.beatsPerBar, number += 4;
    else if (strncmp(value, "beat:", 5) == 0) unit = 1.0, number += 5;
    if (unit == 0.0) return script_readFloat(value, out);
    if (!(demoSystem.bpm > 0.0f))
        dkernel_error("Script: '%.*s' needs bpm set before it, line %d", (int)strcspn(value, " \t"), value, line);
    char *end;
    double count = strtod(number, &end);
    if (end == number) return false;
    *out = (float)(count * unit * 60.0 / demoSystem.bpm);
    return true;
}

// A whole number: one that reads on as a fraction or an exponent (`1.5`, `1e10`) is refused, not
// taken for the digits before the point.
static bool script_readInt(const char *value, int *out) {
    char *end, *asFloat;
    errno = 0;
    long number = strtol(value, &end, 10);
    if (end == value || errno == ERANGE || number < INT_MIN || number > INT_MAX) return false;
    strtod(value, &asFloat);
    if (asFloat != end) return false;
    *out = (int)number;
    return true;
}

// A global's value that is no number, or a time that is not finite: named as its key reads
// (`demo_start` is the demo start).
[[noreturn]] static void script_invalidGlobal(const char *key, int line) {
    char words[LINE_SIZE];
    snprintf(words, sizeof words, "%s", key);
    for (char *c = words; *c; c++)
        if (*c == '_') *c = ' ';
    dkernel_error("Script: invalid %s, line %d", words, line);
}

void script_setGlobal(const char *key, const char *value, int line) {
    for (const ScriptCommand &cmd : scriptCommand) {
        if (strcmp(cmd.name, key) != 0) continue;
        switch (cmd.type) {
        case SCRIPT_INT:
            if (!script_readInt(value, (int *)cmd.target)) script_invalidGlobal(key, line);
            break;
        case SCRIPT_FLOAT:
            // every float key is a time or a rate: an endless one would hang or end the demo
            if (!script_readFloat(value, (float *)cmd.target) || !isfinite(*(float *)cmd.target))
                script_invalidGlobal(key, line);
            break;
        case SCRIPT_TIME:
            if (!script_readTime(value, (float *)cmd.target, line) || !isfinite(*(float *)cmd.target))
                script_invalidGlobal(key, line);
            break;
        default:
            script_checkLength(value, line);
            free(*(char **)cmd.target);     // the default, or the value of an earlier line
            *(char **)cmd.target = strdup(value);
            break;
        }
        // a zero or negative rate would stall or reverse the record-mode clock, and a step
        // too small for the single-precision demo time would never move it
        if (cmd.target == &demoSystem.recordFps &&
            !(demoSystem.recordFps > 0.0f && demoSystem.recordFps <= RECORD_FPS_MAX))
            script_invalidGlobal(key, line);
        if ((cmd.target == &demoSystem.bpm && !(demoSystem.bpm >= BPM_MIN && demoSystem.bpm <= BPM_MAX)) ||
            (cmd.target == &demoSystem.beatsPerBar &&
             !(demoSystem.beatsPerBar >= 1 && demoSystem.beatsPerBar <= BEATS_PER_BAR_MAX)))
            script_invalidGlobal(key, line);
        if (cmd.target == &syncState.rowsPerBeat && !(syncState.rowsPerBeat >= 1 && syncState.rowsPerBeat <= 256))
            script_invalidGlobal(key, line);
        if (cmd.target == &glDriver.multisample &&
            !(glDriver.multisample >= 0 && glDriver.multisample <= MULTISAMPLE_MAX))
            script_invalidGlobal(key, line);
        return;
    }
    dkernel_error("Script: unknown variable '%s', line %d", key, line);
}

static void script_setSectionKey(Section *s, const char *key, const char *value, int line) {
    int k = 0;
    while (k < KEY_COUNT && strcmp(scriptSectionCommand[k], key) != 0) k++;
    switch (k) {
    case KEY_START:
        // an endless start would never come, and the demo would wait for it
        if (!script_readTime(value, &s->startTime, line) || !(s->startTime >= 0.0f) || !isfinite(s->startTime))
            dkernel_error("Script: invalid section start, line %d", line);
        break;
    case KEY_END:
        if (!script_readTime(value, &s->endTime, line)) s->endTime = NAN;
        s->duration = s->endTime - s->startTime;
        if (!(s->duration > 0.0f) || !isfinite(s->duration))
            dkernel_error("Script: invalid section duration, line %d", line);
        break;
    case KEY_LAYER:
        if (!script_readInt(value, &s->layer)) dkernel_error("Script: invalid section layer, line %d", line);
        break;
    case KEY_SYNC:
        if (s->syncCount >= SECTION_ITEMS_MAX)
            dkernel_error("Script: too many syncs (limited to %d), line %d", SECTION_ITEMS_MAX, line);
        if (!script_readTime(value, &s->syncs[s->syncCount], line) || !isfinite(s->syncs[s->syncCount]))
            dkernel_error("Script: invalid section sync, line %d", line);
        s->syncCount++;
        break;
    case KEY_PARAM:
        if (s->paramCount >= SECTION_ITEMS_MAX)
            dkernel_error("Script: too many params (limited to %d), line %d", SECTION_ITEMS_MAX, line);
        // not finite is a value some types take (and refuse themselves where it matters)
        if (!sync_bindParam(s, s->paramCount, value, line) && !script_readFloat(value, &s->params[s->paramCount]))
            dkernel_error("Script: invalid section param, line %d", line);
        s->paramCount++;
        break;
    case KEY_SPLINE: {
        if (s->splineCount >= SECTION_ITEMS_MAX)
            dkernel_error("Script: too many splines (limited to %d), line %d", SECTION_ITEMS_MAX, line);
        char name[LINE_SIZE] = "";
        int taken = 0;
        sscanf(value, "%255s%n", name, &taken);
        const char *seconds = value + taken + strspn(value + taken, " \t");
        float duration = s->duration;   // without a number: the section's, as known at this line
        if (*seconds && (!script_readTime(seconds, &duration, line) || !isfinite(duration)))
            dkernel_error("Script: invalid spline duration, line %d", line);
        script_checkLength(name, line);
        s->splineFiles[s->splineCount] = arena_strdup(name);
        s->splineDurations[s->splineCount] = duration;
        s->splineCount++;
        break;
    }
    case KEY_STRING:
        if (s->stringCount >= SECTION_ITEMS_MAX)
            dkernel_error("Script: too many strings (limited to %d), line %d", SECTION_ITEMS_MAX, line);
        script_checkLength(value, line);
        s->strings[s->stringCount++] = arena_strdup(value);
        break;
    default:
        dkernel_error("Script: unknown section variable '%s', line %d", key, line);
    }
}

// Opens a new section for a head line; returns nullptr at the end marker.
static Section *script_newSection(const char *line, Section *last, int lineNumber) {
    char name[LINE_SIZE] = "";
    sscanf(line + 1, "%255s", name);
    size_t len = strlen(name);
    if (len > 0) name[len - 1] = '\0';   // the closing bracket, or whatever the last character is
    if (strcmp(name, "EOF") == 0) return nullptr;
    int type = 0;
    while (type < SECTION_TYPES && strcmp(sectionFunction[type].name, name) != 0) type++;
    if (type == SECTION_TYPES) dkernel_error("Script: unknown section '%s', line %d", name, lineNumber);
    Section *s = (Section *)arena_calloc(1, sizeof(Section));
    s->type = type;
    s->line = lineNumber;
    if (last) last->next = s;
    else demoSystem.sectionList = s;
    return s;
}

// The whole file; else what keeps it from being read. Only a regular file is a script: a folder
// opens for reading on some systems and then reads as empty, and a pipe would wait for a writer.
const char *script_readText(std::string *text) {
    static char problem[128];
    struct stat info;
    if (stat(SCRIPT_FILE, &info) != 0 && (errno == ENOENT || errno == ENOTDIR)) return "Script not found";
    const char *reason = nullptr;
    FILE *f = file_openRegular(SCRIPT_FILE, &reason);
    if (!f) {
        snprintf(problem, sizeof problem, "Script not readable: %s", reason);
        return problem;
    }
    text->clear();
    char block[4096];
    size_t n;
    while ((n = fread(block, 1, sizeof block, f)) > 0) text->append(block, n);
    int error = ferror(f) ? errno : 0;
    fclose(f);
    if (error) {
        snprintf(problem, sizeof problem, "Script not readable: %s", strerror(error));
        return problem;
    }
    return nullptr;
}

// The next whole line, without its line end, into line; a comment is cut to what fits, a key
// line longer than LINE_SIZE - 1 characters ends the program.
static bool script_nextLine(const char **cursor, const char *end, char *line, int lineNumber) {
    const char *at = *cursor;
    if (at >= end) return false;
    const char *feed = (const char *)memchr(at, '\n', (size_t)(end - at));
    const char *stop = feed ? feed : end;
    *cursor = feed ? feed + 1 : end;
    if (stop > at && stop[-1] == '\r') stop--;
    size_t length = (size_t)(stop - at);
    if (length > LINE_SIZE - 1) {
        if (*at != ';') dkernel_error("Script: line too long (limited to %d characters), line %d", LINE_SIZE - 1, lineNumber);
        length = LINE_SIZE - 1;
    }
    memcpy(line, at, length);
    line[length] = '\0';
    return true;
}

void dkernel_parseScript(const char *text, size_t length) {
    demoSystem.loop = 0;
    demoSystem.showFps = 0;
    demoSystem.showTiming = 0;
    demoSystem.debug = 0;
    demoSystem.record = 0;
    demoSystem.demoStart = 0.0f;
    demoSystem.demoEnd = 0.0f;
    demoSystem.recordFps = 25.0f;
    demoSystem.bpm = 0.0f;
    demoSystem.beatsPerBar = 4;
    demoSystem.demoName = strdup("Zelbar");
    demoSystem.sectionList = nullptr;
    sync_reset();
    gldrv_create();

    char line[LINE_SIZE];
    char key[LINE_SIZE];
    char value[LINE_SIZE];
    Section *current = nullptr;
    int lineNumber = 0;
    const char *cursor = text, *end = text + length;
    // an editor's UTF-8 byte-order mark is not part of the first key
    if (length >= 3 && memcmp(text, "\xEF\xBB\xBF", 3) == 0) cursor += 3;
    while (script_nextLine(&cursor, end, line, lineNumber + 1)) {
        lineNumber++;
        if (line[0] == ';' || line[0] == '\0') continue;
        if (line[0] == '[') {
            current = script_newSection(line, current, lineNumber);
            if (!current) break;
            continue;
        }
        getKeyValue(line, key, value);
        if (current) script_setSectionKey(current, key, value, lineNumber);
        else script_setGlobal(key, value, lineNumber);
    }
    options_apply();
}

// The text of the script loaded last: kept for as long as the program runs.
std::string scriptText;

void dkernel_loadScript() {
    if (const char *problem = script_readText(&scriptText)) {
        // the defaults still apply to what the error path shuts down
        dkernel_parseScript("", 0);
        dkernel_error("%s", problem);
    }
    dkernel_parseScript(scriptText.data(), scriptText.size());
    // before anything is read: a missing input is the script's error, not a picture's
    section_checkScript();
    sync_checkBindings();
}
