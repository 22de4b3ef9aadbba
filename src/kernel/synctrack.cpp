// Sync tracks: keys kept sorted by row in a block that doubles as it fills, the four interpolations,
// the editor's export files (checked, unlike the editor's own reader) and its XML document (tinyxml2).
#include "kernel/synctrack.h"

#include <errno.h>
#include <math.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <tinyxml2.h>

#include "base/arena.h"
#include "base/error.h"
#include "base/files.h"
#include "base/watch.h"

// A track is an array of keys whose rows strictly increase; setting a key and both readers keep it
// so, and the binary searches and the interpolation depend on it. synctrack_get makes the tracks,
// and the readers only fill those already in the set, so names have to be registered before
// loading. Tracks, names and key blocks come from the arena and are not freed here. Readers and
// the writer report failure as false with a message, and the two load functions pass that message
// to dkernel_error.
#define SYNC_KEYS_FIRST 4           // room a new track is made with
#define SYNC_KEY_BYTES 9            // a key in a .track file: row, value, interpolation
#define SYNC_PATH_MAX 1024

// ---------------------------------------------------------------------------------------------
// Tracks and keys
// ---------------------------------------------------------------------------------------------

SyncTrack *synctrack_find(const SyncTracks *set, const char *name) {
    // Names match exactly, case included. It looks through the whole set, so it is meant for
    // loading and binding, not for each key or frame.
    for (int i = 0; i < set->count; i++)
        if (strcmp(set->tracks[i]->name, name) == 0) return set->tracks[i];
    return nullptr;
}

// New tracks go at the end and none is moved, so a track's index stays good; the editor link uses
// it as the track's number. The set holds pointers, so growing its array does not move the tracks
// that others point to.
SyncTrack *synctrack_get(SyncTracks *set, const char *name) {
    SyncTrack *track = synctrack_find(set, name);
    if (track) return track;
    if (set->count == set->capacity) {
        set->capacity = set->capacity ? set->capacity * 2 : 16;
        set->tracks = (SyncTrack **)arena_realloc(set->tracks, set->capacity * sizeof(SyncTrack *));
    }
    track = (SyncTrack *)arena_calloc(1, sizeof(SyncTrack));
    // Copied, so the caller's string need not outlive the call.
    track->name = arena_strdup(name);
    // the keys' block exists from the start: growing it later keeps it in the track's generation
    track->keyCapacity = SYNC_KEYS_FIRST;
    track->keys = (SyncKey *)arena_calloc(track->keyCapacity, sizeof(SyncKey));
    set->tracks[set->count++] = track;
    return track;
}

// May move the key block, so a pointer to a key does not survive this call.
static void synctrack_reserve(SyncTrack *track, int count) {
    if (count <= track->keyCapacity) return;
    // Doubles until the count fits: 4 keys of room asked for 9 become 8, then 16. From 2^29 on it
    // takes the exact count, as further doubling would overflow int. The starting capacity must
    // not be 0, which synctrack_get sees to.
    int capacity = track->keyCapacity;
    while (capacity < count) capacity = capacity < (1 << 29) ? capacity * 2 : count;
    track->keys = (SyncKey *)arena_realloc(track->keys, (size_t)capacity * sizeof(SyncKey));
    track->keyCapacity = capacity;
}

// The first key whose row is at or after row (keyCount when none is).
static int synctrack_lowerBound(const SyncTrack *track, int row) {
    // Keys before lo are below row and keys from hi on are not, until the two meet. With keys at
    // rows 0, 8 and 16, row 8 gives 1, row 9 gives 2 and row 17 gives 3, the count.
    int lo = 0, hi = track->keyCount;
    while (lo < hi) {
        int mid = lo + (hi - lo) / 2;
        if (track->keys[mid].row < row) lo = mid + 1;
        else hi = mid;
    }
    return lo;
}

// A key already at the row is overwritten, so rows stay unique; otherwise the later keys move up
// one place. With rows 0 and 16, setting row 8 finds place 1 and moves one key. Value and
// interpolation are stored unchecked, so the caller has to check them first.
void synctrack_setKey(SyncTrack *track, int row, float value, int interpolation) {
    int at = synctrack_lowerBound(track, row);
    if (at == track->keyCount || track->keys[at].row != row) {
        synctrack_reserve(track, track->keyCount + 1);
        memmove(&track->keys[at + 1], &track->keys[at], (track->keyCount - at) * sizeof(SyncKey));
        track->keyCount++;
    }
    track->keys[at] = SyncKey{row, value, interpolation};
}

void synctrack_deleteKey(SyncTrack *track, int row) {
    int at = synctrack_lowerBound(track, row);
    // Deleting a row without a key does nothing.
    if (at == track->keyCount || track->keys[at].row != row) return;
    // Lowered first, so that keyCount - at is the number of keys behind the removed one: deleting
    // place 1 of 3 moves one key.
    track->keyCount--;
    memmove(&track->keys[at], &track->keys[at + 1], (track->keyCount - at) * sizeof(SyncKey));
}

// The block and its capacity stay, ready to be filled again.
void synctrack_clearKeys(SyncTrack *track) { track->keyCount = 0; }

// ---------------------------------------------------------------------------------------------
// Evaluation
// ---------------------------------------------------------------------------------------------

double synctrack_row(double seconds, float bpm, int rowsPerBeat) {
    // At 120 beats a minute and 8 rows a beat, 2 seconds are 4 beats, so row 32. The result keeps
    // its fraction, which lets values move between rows.
    return seconds * bpm / 60.0 * rowsPerBeat;
}

float synctrack_value(const SyncTrack *track, double row) {
    const SyncKey *keys = track->keys;
    int count = track->keyCount;
    // A track without keys reads as 0, so a param can be bound before the editor has sent
    // anything.
    if (count == 0) return 0.0f;
    if (!(row >= keys[0].row)) return keys[0].value;    // a row that is not a number too
    // binary search, keys are sorted by row: the last key at or before row
    int lo = 0, hi = count;
    // keys[lo] stays at or before row, and hi is either the count or a key after row, so lo ends
    // on the key whose span holds the row.
    while (hi - lo > 1) {
        int mid = lo + (hi - lo) / 2;
        if (keys[mid].row <= row) lo = mid;
        else hi = mid;
    }
    // Past the last key its value holds, as the first key's does before the first.
    if (lo == count - 1) return keys[lo].value;
    const SyncKey *k0 = &keys[lo], *k1 = &keys[lo + 1];
    // Runs from 0 up to but not including 1. The rows are subtracted as doubles, where two
    // far-apart ints cannot overflow, and the divisor is at least 1 because rows strictly
    // increase.
    double t = (row - k0->row) / ((double)k1->row - k0->row);
    // The earlier key decides the curve up to the next one. From value 0 at row 0 to 10 at row 8,
    // row 2 has t 0.25: linear gives 2.5, smooth 1.5625 and ramp 0.625.
    switch (k0->interpolation) {
    case SYNC_LINEAR: break;
    case SYNC_SMOOTH: t = t * t * (3.0 - 2.0 * t); break;
    case SYNC_RAMP: t = t * t; break;
    // The remaining interpolation is a step: the value holds until the next key's row.
    default: return k0->value;
    }
    return (float)(k0->value + ((double)k1->value - k0->value) * t);
}

// ---------------------------------------------------------------------------------------------
// Files
// ---------------------------------------------------------------------------------------------

static bool synctrack_fail(char *error, size_t errorSize, const char *format, ...)
    __attribute__((format(printf, 3, 4)));
static bool synctrack_fail(char *error, size_t errorSize, const char *format, ...) {
    va_list args;
    va_start(args, format);
    vsnprintf(error, errorSize, format, args);
    va_end(args);
    return false;
}

bool synctrack_fileName(char *out, size_t size, const char *prefix, const char *name) {
    size_t n = (size_t)snprintf(out, size, "%s_", prefix);
    // snprintf returns the length it wanted, so a result of size or more means the prefix was cut.
    if (n >= size) return false;
    for (const unsigned char *p = (const unsigned char *)name; *p; p++) {
        // Unsigned so that bytes from 0x80 up print as two hex digits instead of a sign-extended
        // eight.
        unsigned char c = *p;
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                     c == '.' || c == '_' || c == '/';
        // Room for the longest case, three characters of an escape and the terminating zero. With
        // prefix data/sync, the name "cam x" becomes data/sync_cam-20x.track. A '-' in a name is
        // itself escaped, as -2D, so two different names cannot end up as the same file.
        if (n + 4 > size) return false;
        if (plain) out[n++] = (char)c;
        else n += (size_t)snprintf(out + n, size - n, "-%02X", c);
    }
    // sizeof counts the terminating zero, which the copy below brings along.
    if (n + sizeof ".track" > size) return false;
    memcpy(out + n, ".track", sizeof ".track");
    return true;
}

bool synctrack_readFile(SyncTrack *track, const char *path, char *error, size_t errorSize) {
    // The old keys go before the file is even opened, so after a failure the track holds only the
    // keys read ahead of the fault.
    synctrack_clearKeys(track);
    // Comes before the open, so the path is registered even when the file cannot be opened.
    watch_file(path);
    const char *reason;
    FILE *file = file_openRegular(path, &reason);
    if (!file)
        return synctrack_fail(error, errorSize, "Sync: cannot open '%s' for track '%s' (%s)", path,
                              track->name, reason);
    struct stat info;
    // If fstat fails the size counts as 0, which no key count matches, so the file is refused
    // below.
    long long size = fstat(fileno(file), &info) == 0 ? (long long)info.st_size : 0;
    uint32_t count;
    // Read in the machine's own byte order, as synctrack_writeFiles writes it, unlike the
    // big-endian numbers of the editor link.
    if (fread(&count, 4, 1, file) != 1) {
        fclose(file);
        return synctrack_fail(error, errorSize, "Sync: '%s' is cut short before its key count", path);
    }
    // Worked out in 64 bits, since a large count times 9 would overflow 32. Three keys need 4 + 27
    // = 31 bytes.
    long long need = 4 + (long long)count * SYNC_KEY_BYTES;
    if (need != size) {
        fclose(file);
        if (need > size)
            return synctrack_fail(error, errorSize, "Sync: '%s' is cut short: %u keys need %lld bytes, it has %lld",
                                  path, count, need, size);
        return synctrack_fail(error, errorSize, "Sync: '%s' has %lld bytes after its %u keys", path,
                              size - need, count);
    }
    // Reserved only after the size matched, so a corrupt count cannot ask for room that the file's
    // own length does not back.
    synctrack_reserve(track, (int)count);
    for (uint32_t i = 0; i < count; i++) {
        unsigned char bytes[SYNC_KEY_BYTES];
        if (fread(bytes, SYNC_KEY_BYTES, 1, file) != 1) {
            fclose(file);
            return synctrack_fail(error, errorSize, "Sync: '%s' is cut short at key %u", path, i);
        }
        int32_t row;
        float value;
        memcpy(&row, bytes, 4);
        memcpy(&value, bytes + 4, 4);
        int interpolation = bytes[8];
        const char *fault = nullptr;
        // Equal rows are refused too: they would make synctrack_value divide by zero and leave the
        // searches with two answers.
        if (i > 0 && row <= track->keys[i - 1].row) fault = "its row is not after the previous key's";
        else if (interpolation >= SYNC_INTERPOLATIONS) fault = "its interpolation is not 0 to 3";
        else if (!isfinite(value)) fault = "its value is not a finite number";
        if (fault) {
            fclose(file);
            return synctrack_fail(error, errorSize, "Sync: '%s' key %u (row %d): %s", path, i, (int)row, fault);
        }
        track->keys[i] = SyncKey{row, value, interpolation};
        // Raised key by key, so keyCount never covers a key that has not been checked.
        track->keyCount = (int)i + 1;
    }
    fclose(file);
    return true;
}

bool synctrack_readFiles(SyncTracks *set, const char *prefix, char *error, size_t errorSize) {
    char path[SYNC_PATH_MAX];
    for (int i = 0; i < set->count; i++) {
        SyncTrack *track = set->tracks[i];
        if (!synctrack_fileName(path, sizeof path, prefix, track->name))
            return synctrack_fail(error, errorSize, "Sync: the file name for track '%s' is too long", track->name);
        // Stops at the first bad file; tracks before it have their new keys already, those after
        // it still have their old ones.
        if (!synctrack_readFile(track, path, error, errorSize)) return false;
    }
    return true;
}

// Makes the folders above the file path names (a '/' in a track name is a folder).
static void synctrack_makeFolders(const char *path) {
    char folder[SYNC_PATH_MAX];
    snprintf(folder, sizeof folder, "%s", path);
    // Starts at the second character so that the slash of an absolute path is not cut into an
    // empty name. For data/sync_a/b.track it makes data, then data/sync_a.
    for (char *p = folder + 1; *p; p++) {
        if (*p != '/') continue;
        *p = 0;
        mkdir(folder, 0755);        // one that exists is fine; one that cannot be made fails the open
        *p = '/';
    }
}

bool synctrack_writeFiles(const SyncTracks *set, const char *prefix, char *error, size_t errorSize) {
    char path[SYNC_PATH_MAX];
    for (int i = 0; i < set->count; i++) {
        const SyncTrack *track = set->tracks[i];
        if (!synctrack_fileName(path, sizeof path, prefix, track->name))
            return synctrack_fail(error, errorSize, "Sync: the file name for track '%s' is too long", track->name);
        // A track name may contain '/', and fopen does not create missing folders.
        synctrack_makeFolders(path);
        FILE *file = fopen(path, "wb");
        if (!file) return synctrack_fail(error, errorSize, "Sync: cannot write '%s' (%s)", path, strerror(errno));
        int32_t count = track->keyCount;
        bool ok = fwrite(&count, 4, 1, file) == 1;
        for (int k = 0; k < track->keyCount && ok; k++) {
            unsigned char bytes[SYNC_KEY_BYTES];
            int32_t row = track->keys[k].row;
            // Fields are copied one by one because the file packs a key into 9 bytes, while the
            // struct may have another size and padding.
            memcpy(bytes, &row, 4);
            memcpy(bytes + 4, &track->keys[k].value, 4);
            bytes[8] = (unsigned char)track->keys[k].interpolation;
            ok = fwrite(bytes, SYNC_KEY_BYTES, 1, file) == 1;
        }
        // Runs after a failed write as well, to release the file. Its own result counts because
        // buffered bytes may reach the disk only now, so a full disk can show up here first.
        if (fclose(file) != 0) ok = false;
        if (!ok) return synctrack_fail(error, errorSize, "Sync: cannot write '%s' (%s)", path, strerror(errno));
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// The editor's document
// ---------------------------------------------------------------------------------------------

// A whole decimal number in int's range, nothing before or after it.
static bool synctrack_parseInt(const char *text, int *out) {
    // strtol would skip leading white space, so the first character is checked beforehand. A null
    // text, meaning a missing attribute, fails here too.
    if (!text || !((text[0] >= '0' && text[0] <= '9') || text[0] == '-' || text[0] == '+')) return false;
    char *end;
    errno = 0;
    long value = strtol(text, &end, 10);
    // A lone sign leaves end at text, trailing characters leave *end set, and errno reports a
    // number too big even for long.
    if (end == text || *end || errno || value < INT32_MIN || value > INT32_MAX) return false;
    *out = (int)value;
    return true;
}

static bool synctrack_parseFloat(const char *text, float *out) {
    // strtof skips white space as well, hence the same kind of check on the first character.
    if (!text || !text[0] || text[0] == ' ' || (text[0] >= '\t' && text[0] <= '\r')) return false;
    char *end;
    float value = strtof(text, &end);
    // Text that is no number leaves end at its first character, which is not zero, so this catches
    // it. The isfinite test refuses "inf", "nan" and numbers too large for a float.
    if (*end || !isfinite(value)) return false;
    *out = value;
    return true;
}

// The keys of one <track> element, checked; into track when there is one.
static bool synctrack_readKeys(const tinyxml2::XMLElement *element, SyncTrack *track, const char *path,
                               const char *name, char *error, size_t errorSize) {
    // Without a track the keys are still checked, so a mistake in a track the demo does not use is
    // reported as well.
    if (track) synctrack_clearKeys(track);
    // A flag, because any int, negative ones included, may be the first row and so none can stand
    // for "no previous key".
    bool first = true;
    int previous = 0;
    for (const tinyxml2::XMLElement *key = element->FirstChildElement("key"); key;
         key = key->NextSiblingElement("key")) {
        int row, interpolation;
        float value;
        const char *rowText = key->Attribute("row"), *valueText = key->Attribute("value");
        const char *interpolationText = key->Attribute("interpolation");
        const char *fault = nullptr;
        // The chain stops at the first fault, so row, value and interpolation are all set whenever
        // fault stays null.
        if (!synctrack_parseInt(rowText, &row)) fault = "its row is not a whole number";
        else if (!synctrack_parseFloat(valueText, &value)) fault = "its value is not a finite number";
        else if (!synctrack_parseInt(interpolationText, &interpolation) || interpolation < 0 ||
                 interpolation >= SYNC_INTERPOLATIONS)
            fault = "its interpolation is not 0 to 3";
        else if (!first && row <= previous) fault = "its row is not after the previous key's";
        if (fault)
            return synctrack_fail(error, errorSize, "Sync: '%s' line %d, a key of track '%s': %s", path,
                                  key->GetLineNum(), name, fault);
        if (track) {
            synctrack_reserve(track, track->keyCount + 1);
            track->keys[track->keyCount++] = SyncKey{row, value, interpolation};
        }
        first = false;
        previous = row;
    }
    return true;
}

bool synctrack_readDocument(SyncTracks *set, const char *path, char *error, size_t errorSize) {
    watch_file(path);
    const char *reason;
    FILE *file = file_openRegular(path, &reason);
    if (!file) return synctrack_fail(error, errorSize, "Sync: cannot open '%s' (%s)", path, reason);
    tinyxml2::XMLDocument document;
    tinyxml2::XMLError status = document.LoadFile(file);
    // Closed before the status is looked at, so none of the returns below has to do it; the parsed
    // document lives in memory.
    fclose(file);
    if (status != tinyxml2::XML_SUCCESS && document.ErrorLineNum() > 0)
        return synctrack_fail(error, errorSize, "Sync: '%s' line %d is not well-formed XML (%s)", path,
                              document.ErrorLineNum(), document.ErrorName());
    if (status != tinyxml2::XML_SUCCESS)
        return synctrack_fail(error, errorSize, "Sync: '%s' is not well-formed XML (%s)", path, document.ErrorName());
    const tinyxml2::XMLElement *root = document.RootElement();
    if (!root || strcmp(root->Name(), "sync") != 0)
        return synctrack_fail(error, errorSize, "Sync: '%s' is not a sync document (no <sync> at its root)", path);
    int rows = 0;
    // The attribute may be left out, and rows is then 0; when present it must be a number that is
    // not negative.
    if (root->Attribute("rows") && (!synctrack_parseInt(root->Attribute("rows"), &rows) || rows < 0))
        return synctrack_fail(error, errorSize, "Sync: '%s' line %d: rows is not a whole number", path,
                              root->GetLineNum());
    set->rows = rows;
    const tinyxml2::XMLElement *tracks = root->FirstChildElement("tracks");
    const tinyxml2::XMLElement *element = tracks ? tracks->FirstChildElement("track") : nullptr;
    for (; element; element = element->NextSiblingElement("track")) {
        const char *name = element->Attribute("name");
        if (!name)
            return synctrack_fail(error, errorSize, "Sync: '%s' line %d: a track without a name", path,
                                  element->GetLineNum());
        // Compares with the earlier elements only. Their names have already been found present, so
        // strcmp gets no null.
        for (const tinyxml2::XMLElement *before = tracks->FirstChildElement("track"); before != element;
             before = before->NextSiblingElement("track"))
            if (strcmp(before->Attribute("name"), name) == 0)
                return synctrack_fail(error, errorSize, "Sync: '%s' line %d: track '%s' is there twice", path,
                                      element->GetLineNum(), name);
        // A name the set does not know gives a null track, and the keys are then checked without
        // being stored.
        if (!synctrack_readKeys(element, synctrack_find(set, name), path, name, error, errorSize)) return false;
    }
    // The other direction: a track the set names must be in the document, or it would silently
    // stay without keys. The loop above has made sure that each element has a name.
    for (int i = 0; i < set->count; i++) {
        const char *name = set->tracks[i]->name;
        bool found = false;
        for (element = tracks ? tracks->FirstChildElement("track") : nullptr; element && !found;
             element = element->NextSiblingElement("track"))
            found = strcmp(element->Attribute("name"), name) == 0;
        if (!found) return synctrack_fail(error, errorSize, "Sync: track '%s' is not in '%s'", name, path);
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Loading
// ---------------------------------------------------------------------------------------------

void synctrack_loadFiles(SyncTracks *set, const char *prefix) {
    // The message goes through "%s" because it may contain a path or track name with a percent
    // sign in it.
    char error[SYNC_ERROR_MAX];
    if (!synctrack_readFiles(set, prefix, error, sizeof error)) dkernel_error("%s", error);
}

void synctrack_loadDocument(SyncTracks *set, const char *path) {
    char error[SYNC_ERROR_MAX];
    if (!synctrack_readDocument(set, path, error, sizeof error)) dkernel_error("%s", error);
}
