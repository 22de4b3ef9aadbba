// Music player: one Ogg Vorbis file decoded inside SDL's audio callback.
#pragma once

#include <stdint.h>

struct SoundDriver {
    int enable;         // play music
    char *musicFile;    // path of the Ogg Vorbis file
};

extern SoundDriver soundDriver;

void sound_start();     // open file and device, paused (SDL's dummy driver without a device)
void sound_play();      // unpause
void sound_stop();      // pause
void sound_end();       // pause at shutdown
void sound_reset();     // restart of the demo: the music from its start again
void sound_seek(double seconds);    // move the music to a second from its start (debug jumps)
double sound_position(); // the music's second handed to the sound card so far; -1 without music
void audioback(void *userdata, uint8_t *stream, int length);   // SDL's audio thread
