// Script loader: data/script.txt into demoSystem, glDriver, soundDriver and the section list.
// Lines are read 255 characters at a time; the first error ends the program naming the line.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <string>

#include "gfx/gldriver.h"
#include "kernel/arena.h"
#include "kernel/dkernel.h"
#include "kernel/options.h"
#include "kernel/sections.h"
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
    {"compress_tga", SCRIPT_INT, &demoSystem.compressTga},
    {"loop", SCRIPT_INT, &demoSystem.loop},
    {"demo_start", SCRIPT_FLOAT, &demoSystem.demoStart},
    {"demo_end", SCRIPT_FLOAT, &demoSystem.demoEnd},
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
    {"snd_enable", SCRIPT_INT, &soundDriver.enable},
    {"snd_mp3file", SCRIPT_STRING, &soundDriver.musicFile},
};

enum { KEY_START, KEY_END, KEY_LAYER, KEY_SYNC, KEY_PARAM, KEY_SPLINE, KEY_STRING, KEY_COUNT };

static const char *const scriptSectionCommand[KEY_COUNT] = {
    "start", "end", "layer", "sync", "param", "spline", "string",
};

#define LINE_SIZE 256   // 255 characters a read, plus the terminator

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

void script_setGlobal(const char *key, const char *value, int line) {
    for (const ScriptCommand &cmd : scriptCommand) {
        if (strcmp(cmd.name, key) != 0) continue;
        switch (cmd.type) {
        case SCRIPT_INT:
            sscanf(value, "%d", (int *)cmd.target);
            break;
        case SCRIPT_FLOAT:
            sscanf(value, "%f", (float *)cmd.target);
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
            dkernel_error("Script: invalid record fps, line %d", line);
        return;
    }
    dkernel_error("Script: unknown variable '%s', line %d", key, line);
}

static void script_setSectionKey(Section *s, const char *key, const char *value, int line) {
    int k = 0;
    while (k < KEY_COUNT && strcmp(scriptSectionCommand[k], key) != 0) k++;
    switch (k) {
    case KEY_START:
        sscanf(value, "%f", &s->startTime);
        if (!(s->startTime >= 0.0f)) dkernel_error("Script: invalid section start, line %d", line);
        break;
    case KEY_END:
        sscanf(value, "%f", &s->endTime);
        s->duration = s->endTime - s->startTime;
        if (!(s->duration > 0.0f)) dkernel_error("Script: invalid section duration, line %d", line);
        break;
    case KEY_LAYER:
        sscanf(value, "%d", &s->layer);
        break;
    case KEY_SYNC:
        if (s->syncCount >= SECTION_ITEMS_MAX)
            dkernel_error("Script: too many syncs (limited to %d), line %d", SECTION_ITEMS_MAX, line);
        s->syncs[s->syncCount] = 0.0f;
        sscanf(value, "%f", &s->syncs[s->syncCount]);
        s->syncCount++;
        break;
    case KEY_PARAM:
        if (s->paramCount >= SECTION_ITEMS_MAX)
            dkernel_error("Script: too many params (limited to %d), line %d", SECTION_ITEMS_MAX, line);
        s->params[s->paramCount] = 0.0f;
        sscanf(value, "%f", &s->params[s->paramCount]);
        s->paramCount++;
        break;
    case KEY_SPLINE: {
        if (s->splineCount >= SECTION_ITEMS_MAX)
            dkernel_error("Script: too many splines (limited to %d), line %d", SECTION_ITEMS_MAX, line);
        char name[LINE_SIZE] = "";
        float duration = 0.0f;
        if (sscanf(value, "%255s %f", name, &duration) != 2) duration = s->duration;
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
    if (last) last->next = s;
    else demoSystem.sectionList = s;
    return s;
}

// The whole file, or false when there is none: a folder opens for reading on some systems and
// then reads as empty.
bool script_readText(std::string *text) {
    struct stat info;
    FILE *f = stat(SCRIPT_FILE, &info) == 0 && S_ISREG(info.st_mode) ? fopen(SCRIPT_FILE, "rb") : nullptr;
    if (!f) return false;
    text->clear();
    char block[4096];
    size_t n;
    while ((n = fread(block, 1, sizeof block, f)) > 0) text->append(block, n);
    fclose(f);
    return true;
}

// Copies the next line as fgets would: up to LINE_SIZE - 1 bytes, through the newline.
static bool script_nextLine(const char **cursor, const char *end, char *line) {
    const char *at = *cursor;
    if (at >= end) return false;
    size_t n = 0;
    while (at < end && n < LINE_SIZE - 1) {
        char c = *at++;
        line[n++] = c;
        if (c == '\n') break;
    }
    line[n] = '\0';
    *cursor = at;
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
    demoSystem.demoName = strdup("Zelbar");
    demoSystem.sectionList = nullptr;
    gldrv_create();

    char line[LINE_SIZE];
    char key[LINE_SIZE];
    char value[LINE_SIZE];
    Section *current = nullptr;
    int lineNumber = 0;
    const char *cursor = text, *end = text + length;
    while (script_nextLine(&cursor, end, line)) {
        lineNumber++;
        if (line[0] == ';' || line[0] == '\n' || line[0] == '\r') continue;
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
    if (!script_readText(&scriptText)) {
        // the defaults still apply to what the error path shuts down
        dkernel_parseScript("", 0);
        dkernel_error("Script not found");
    }
    dkernel_parseScript(scriptText.data(), scriptText.size());
}
