// Params that follow sync tracks: what the script binds (`param track:NAME`), where the tracks
// come from (the editor's document, its export files, or the editor itself, live in debug mode)
// and the frame's step that gives every bound param its track's value.
#pragma once

#include "kernel/synctrack.h"

struct Section;

// A param of a section that follows a track.
struct SyncBinding {
    Section *section;
    int index;                  // into section->params
    SyncTrack *track;
    int line;                   // the param's script line, for messages
};

// Script keys and what the script bound; parsed anew with every script, so a reload brings its own.
struct SyncState {
    int rowsPerBeat;            // sync_rows_per_beat (8)
    char *editor;               // sync_editor HOST:PORT, or null
    char *file;                 // sync_file: the editor's document (.rocket), or null
    char *prefix;               // sync_tracks: the export files' prefix (data/sync)
    SyncTracks tracks;          // in the order the script first names them
    SyncBinding *bindings;
    int bindingCount;
    int bindingCapacity;
};

extern SyncState syncState;

void sync_reset();                          // before a parse: the defaults, nothing bound
void sync_freeStrings(SyncState *st);       // its script strings back, the pointers null
// A param line's value "track:NAME": bound to the track (made when new), the param 0 until the
// first frame; false when the value names no track.
bool sync_bindParam(Section *s, int index, const char *value, int line);
void sync_checkBindings();                  // fatal for a track on a param its type reads only at load
void sync_load();                           // after the script: the tracks' keys; the editor link in debug mode
void sync_setEditor(const char *address);   // --sync-editor: the link in debug mode, whatever the script says
double sync_row(float demoTime);            // the track row of a demo second
void sync_apply(float demoTime);            // every bound param takes its track's value (the frame path)
void sync_poll();                           // once a turn of the main loop: the editor's keys, seeks, pause, export
const char *sync_overlayText();             // "row R editor: live" for the timing overlay; null without tracks
