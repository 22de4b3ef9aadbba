// Sync tracks: named tracks of keys (row, value, interpolation) that a param can follow, read from the
// sync editor's document (.rocket) or its export files (.track), set live by the editor link.
#pragma once

#include <stddef.h>

#define SYNC_ROWS_PER_BEAT 8        // default rows of the editor's grid in one beat
#define SYNC_ERROR_MAX 512          // room for a reader's message

// Interpolation of the segment that starts at a key.
enum { SYNC_STEP = 0, SYNC_LINEAR = 1, SYNC_SMOOTH = 2, SYNC_RAMP = 3, SYNC_INTERPOLATIONS = 4 };

// ---------------------------------------------------------------------------------------------
// Types
// ---------------------------------------------------------------------------------------------

struct SyncKey {
    int row;
    float value;
    int interpolation;          // SYNC_STEP .. SYNC_RAMP
};

struct SyncTrack {
    char *name;                 // any bytes but 0; ':' groups tracks in the editor
    SyncKey *keys;              // keyCount keys, rows strictly ascending
    int keyCount;
    int keyCapacity;            // grows by doubling when the editor adds keys
};

// The tracks of a demo, in the order they were asked for (the editor numbers them so). Everything
// is demo memory of the generation current when the track was made; zero-initialised is empty.
struct SyncTracks {
    SyncTrack **tracks;         // count tracks; each stays where it is while more are added
    int count;
    int capacity;
    int rows;                   // the document's rows attribute, 0 when none was read
};

// ---------------------------------------------------------------------------------------------
// Functions
// ---------------------------------------------------------------------------------------------

// Tracks and keys (allocate: load time, or an editor's key)
SyncTrack *synctrack_get(SyncTracks *set, const char *name);    // found by name, or made at the end
SyncTrack *synctrack_find(const SyncTracks *set, const char *name);   // null when not there
void synctrack_setKey(SyncTrack *track, int row, float value, int interpolation);  // added or replaced
void synctrack_deleteKey(SyncTrack *track, int row);            // nothing when no key is at row
void synctrack_clearKeys(SyncTrack *track);

// Evaluation (the frame path: no allocation, no file)
double synctrack_row(double seconds, float bpm, int rowsPerBeat);  // seconds * bpm / 60 * rowsPerBeat
float synctrack_value(const SyncTrack *track, double row);     // 0 without keys; first / last outside

// Files. The readers give false and a message naming the file ("Sync: ...") in error when it
// cannot be used; the tracks then hold what was read before the fault. Read files are watched.
// PREFIX_NAME.track: NAME's bytes but letters, digits, '.', '_' and '/' as -HH; false when it is
// longer than size allows.
bool synctrack_fileName(char *out, size_t size, const char *prefix, const char *name);
bool synctrack_readFile(SyncTrack *track, const char *path, char *error, size_t errorSize);
bool synctrack_readFiles(SyncTracks *set, const char *prefix, char *error, size_t errorSize);
bool synctrack_writeFiles(const SyncTracks *set, const char *prefix, char *error, size_t errorSize);
// Every track of set from the document (its other tracks are checked, not kept); rows read too.
bool synctrack_readDocument(SyncTracks *set, const char *path, char *error, size_t errorSize);

// The same at load: fatal (dkernel_error) with the reader's message.
void synctrack_loadFiles(SyncTracks *set, const char *prefix);
void synctrack_loadDocument(SyncTracks *set, const char *path);
