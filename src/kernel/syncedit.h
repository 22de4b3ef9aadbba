// The link to the sync editor (debug mode): a non-blocking TCP client that asks the editor for the
// demo's tracks, takes the keys it sets into them and tells the caller where to seek, when to pause
// and when to save; it never holds up a frame and nothing the editor sends can end the player.
#pragma once

#include <stddef.h>

struct SyncTracks;

#define SYNCEDIT_HOST "127.0.0.1"
#define SYNCEDIT_PORT 1338
#define SYNCEDIT_HOST_MAX 256
#define SYNCEDIT_RETRY_MS 1000      // a new try this long after the last, while the editor is not there

// Link states.
enum { SYNCEDIT_OFF = 0, SYNCEDIT_WAITING = 1, SYNCEDIT_LIVE = 2 };

// What one poll brought, the last word of each kind; the poll clears it first.
struct SyncEditEvents {
    int seek;                   // 1: the editor moved its cursor, seek to row
    int row;
    int pause;                  // 1 pause, 0 play, -1 no word
    int save;                   // 1: Remote Export, write the tracks (synctrack_writeFiles)
    int keys;                   // keys set or deleted: a paused demo draws its frame anew
    int linkChanged;            // the link went live or back to waiting (syncedit_state says which)
};

// "HOST:PORT", "HOST", ":PORT", "[IPV6]:PORT" or "" into host and port, the defaults for what is
// left out; false when the port is not 1 to 65535 or the host does not fit.
bool syncedit_parseAddress(const char *text, char *host, size_t hostSize, int *port);
// Looks the host up now (start-up, it may wait on a name server); the first poll tries to connect.
// False, with one line on standard error, when the host is unknown: the link stays off.
bool syncedit_open(const char *host, int port, SyncTracks *set);
void syncedit_setTracks(SyncTracks *set);   // a reloaded demo's tracks: a link up starts again
void syncedit_poll(unsigned ticks, SyncEditEvents *events);  // once a frame, ticks in ms (SDL_GetTicks)
void syncedit_row(int row);                 // the demo's row now: SET_ROW when the editor's cursor is elsewhere
int syncedit_state();                       // SYNCEDIT_OFF, _WAITING or _LIVE
const char *syncedit_stateName();           // "off", "waiting", "live"
void syncedit_close();                      // the link off, its socket closed

// The editor's commands in bytes[0..size), checked and applied: keys into set's tracks (numbers below
// asked), the rest into *events. Gives the bytes of whole commands taken (an unfinished one stays for
// later), or -1 with error saying what is wrong.
int syncedit_read(SyncTracks *set, int asked, const unsigned char *bytes, int size, SyncEditEvents *events,
                  char *error, size_t errorSize);
