// Params that follow sync tracks: the script's bindings, the tracks' keys from the editor's
// document or export files at load, the editor live in debug mode, and the frame's update.
#include "kernel/sync.h"

#include <SDL.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "base/arena.h"
#include "kernel/dkernel.h"
#include "kernel/sections.h"
#include "kernel/syncedit.h"

// Script lines become bindings from a section's param to a named track, sync_load fills the
// tracks, and sync_apply writes their values into the params once per drawn frame, before the
// sections render. The bindings and tracks live in syncState, which a reload replaces. The editor
// link and the command-line address are kept outside it and so survive sync_reset.
#define SYNC_PREFIX "data/sync"

SyncState syncState;
static const char *editorOption;    // --sync-editor: the link whatever the script says

void sync_reset() {
    // the strings stay with a reload's running copy until it is given up
    syncState = SyncState();
    syncState.rowsPerBeat = SYNC_ROWS_PER_BEAT;
}

void sync_freeStrings(SyncState *st) {
    free(st->editor);
    free(st->file);
    free(st->prefix);
    st->editor = st->file = st->prefix = nullptr;
}

static const char *sync_prefix() {
    return syncState.prefix ? syncState.prefix : SYNC_PREFIX;
}

static const char *sync_editorAddress() {
    return editorOption ? editorOption : syncState.editor;
}

// Keeps the pointer, not a copy, so the string must outlive the later sync_load.
void sync_setEditor(const char *address) {
    editorOption = address;
}

// Returns false with s untouched when the value has no track: prefix, so the caller can read it
// another way.
bool sync_bindParam(Section *s, int index, const char *value, int line) {
    if (strncmp(value, "track:", 6) != 0) return false;
    const char *name = value + 6;
    size_t length = strlen(name);
    while (length > 0 && (name[length - 1] == ' ' || name[length - 1] == '\t')) length--;
    if (length == 0) dkernel_error("Script: 'track:' needs a track's name, line %d", line);
    char trimmed[256];
    snprintf(trimmed, sizeof trimmed, "%.*s", (int)length, name);
    // rows are beats: a track is read in the music's tempo, as bar: and beat: times are
    if (!(demoSystem.bpm > 0.0f)) dkernel_error("Script: 'track:%s' needs bpm set before it, line %d", trimmed, line);
    SyncState &st = syncState;
    if (st.bindingCount == st.bindingCapacity) {
        // Capacity goes 16, 32, 64, so bindings may move: hold an index across a bind, not a
        // pointer.
        st.bindingCapacity = st.bindingCapacity ? 2 * st.bindingCapacity : 16;
        st.bindings = (SyncBinding *)arena_realloc(st.bindings, st.bindingCapacity * sizeof(SyncBinding));
    }
    st.bindings[st.bindingCount++] = {s, index, synctrack_get(&st.tracks, trimmed), line};
    // A defined value until the first sync_apply overwrites it.
    s->params[index] = 0.0f;
    return true;
}

void sync_checkBindings() {
    for (int i = 0; i < syncState.bindingCount; i++) {
        const SyncBinding &b = syncState.bindings[i];
        if (section_paramRead(b.section->type, b.index) == PARAM_AT_LOAD)
            dkernel_error("Script: param %d of %s is read once at load, so it cannot follow track '%s', line %d",
                          b.index, sectionFunction[b.section->type].name, b.track->name, b.line);
    }
}

static int linkOpen;

void sync_load() {
    SyncState &st = syncState;
    if (st.tracks.count == 0) return;
    const char *address = sync_editorAddress();
    // A recording never goes live, so its keys come from the document or export files alone.
    const bool live = demoSystem.debug && !demoSystem.record && address;
    // The document wins over the export files, live or not; a live link without a document reads
    // no keys here.
    if (st.file) synctrack_loadDocument(&st.tracks, st.file);
    else if (!live) synctrack_loadFiles(&st.tracks, sync_prefix());
    if (!live) return;
    if (linkOpen) {
        syncedit_setTracks(&st.tracks);     // a reload: the editor is asked for the new tracks
        return;
    }
    char host[SYNCEDIT_HOST_MAX];
    int port = 0;
    if (!syncedit_parseAddress(address, host, sizeof host, &port))
        dkernel_error("Sync: '%s' is no editor address (HOST:PORT, the port from 1 to 65535)", address);
    linkOpen = syncedit_open(host, port, &st.tracks);
}

double sync_row(float demoTime) {
    return synctrack_row(demoTime, demoSystem.bpm, syncState.rowsPerBeat);
}

// The row keeps its fraction and is computed once, so all params of a frame are read at the same
// moment. If two bindings name one param, the later wins.
void sync_apply(float demoTime) {
    const SyncState &st = syncState;
    if (st.bindingCount == 0) return;
    const double row = sync_row(demoTime);
    for (int i = 0; i < st.bindingCount; i++) {
        const SyncBinding &b = st.bindings[i];
        b.section->params[b.index] = synctrack_value(b.track, row);
    }
}

void sync_poll() {
    if (!linkOpen || syncedit_state() == SYNCEDIT_OFF) return;
    SyncEditEvents events;
    syncedit_poll(SDL_GetTicks(), &events);
    DemoSystem &d = demoSystem;
    // A negative pause means the editor asked for nothing; an unchanged state is not applied
    // again.
    if (events.pause >= 0 && events.pause != d.paused) dkernel_pause(events.pause);
    // Row to seconds: row 64 at 120 bpm and 8 rows a beat gives 64 * 60 / 960 = 4 s.
    if (events.seek) dkernel_seek((float)(events.row * 60.0 / (d.bpm * syncState.rowsPerBeat)));
    // A paused demo holds its picture and skips sync_apply, so changed keys would stay unseen
    // without a redraw.
    if (events.keys) d.redraw = 1;
    if (events.save) {
        char error[SYNC_ERROR_MAX];
        if (synctrack_writeFiles(&syncState.tracks, sync_prefix(), error, sizeof error))
            fprintf(stderr, "Sync: %d tracks written to %s_*.track\n", syncState.tracks.count, sync_prefix());
        else
            fprintf(stderr, "%s\n", error);
    }
    // the editor's cursor follows the music, and the pause and jump keys
    syncedit_row((int)floor(sync_row(d.demoTime)));
}

// Null without tracks; otherwise a static buffer that the next call overwrites.
const char *sync_overlayText() {
    static char text[64];
    if (syncState.tracks.count == 0) return nullptr;
    const int row = (int)floor(sync_row(demoSystem.demoTime));
    if (!linkOpen) snprintf(text, sizeof text, "row %d", row);
    else snprintf(text, sizeof text, "row %d editor: %s", row, syncedit_stateName());
    return text;
}
