// Music player: the Ogg Vorbis file is decoded on SDL's audio thread straight into the buffer SDL
// asks to have filled. The device is opened with the file's own rate and channel count, so SDL
// converts to what the sound card takes and any file plays at its true speed.
#include "sound/sound.h"

#include <SDL.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <vorbis/vorbisfile.h>

#include "base/error.h"
#include "base/files.h"

SoundDriver soundDriver;

// ---------------------------------------------------------------------------------------------
// Player state: after sound_start only the callback touches it, apart from a seek, which
// holds the audio lock
// ---------------------------------------------------------------------------------------------

static OggVorbis_File decoder;
static SDL_AudioSpec request;
static int musicEnded;          // incremented when the decoder delivers no more data

// ---------------------------------------------------------------------------------------------
// Functions
// ---------------------------------------------------------------------------------------------

// Without a sound card no driver has a device and SDL 1.2 opens nothing: the music then plays
// into SDL's dummy driver, which takes the samples at a device's pace, so the demo keeps time.
static void sound_silentWithoutDevice() {
    char name[32];
    if (SDL_AudioDriverName(name, sizeof name)) return;
    const char *asked = getenv("SDL_AUDIODRIVER");
    char kept[256] = "";
    if (asked && *asked) {
        snprintf(kept, sizeof kept, "%s", asked);
        fprintf(stderr, "Sound: no audio device with SDL_AUDIODRIVER=%s, the demo plays without sound (unset "
                        "it, or set it to a driver that has a device here, such as pulse or alsa)\n", kept);
    } else {
        fprintf(stderr, "Sound: no audio device found, the demo plays without sound (SDL_AUDIODRIVER=pulse "
                        "or alsa picks the driver of a sound card)\n");
    }
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    // SDL offers its dummy driver only when the variable names it
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    int failed = SDL_InitSubSystem(SDL_INIT_AUDIO) < 0 || !SDL_AudioDriverName(name, sizeof name);
    if (asked) setenv("SDL_AUDIODRIVER", kept, 1);
    else unsetenv("SDL_AUDIODRIVER");
    if (failed) dkernel_error("sdlerror %s\n", SDL_GetError());
}

void sound_start() {
    if (SDL_Init(SDL_INIT_AUDIO) < 0) dkernel_error("Audio initialization failed: %s\n", SDL_GetError());
    const char *path = soundDriver.musicFile;
    const char *problem;
    FILE *file = path ? file_openRegular(path, &problem) : nullptr;
    if (!file) dkernel_error("Cannot find file %s", path ? path : "(null)");
    if (ov_open(file, &decoder, nullptr, 0) < 0) dkernel_error("Bad format in %s", path);

    // the device plays the first link's format: a chained file whose later links differ would
    // play them at the wrong speed
    vorbis_info *info = ov_info(&decoder, 0);
    for (int link = 1; link < ov_streams(&decoder); link++) {
        const vorbis_info *other = ov_info(&decoder, link);
        if (other->rate != info->rate || other->channels != info->channels)
            dkernel_error("Bad format in %s: link %d is %d channel/%ldHz, the first %d channel/%ldHz", path,
                          link + 1, other->channels, other->rate, info->channels, info->rate);
    }
    fprintf(stderr, "\nIniting %d channel/%ldHz File\n", info->channels, info->rate);

    request.freq = (int)info->rate;
    request.format = AUDIO_S16LSB;
    request.channels = (Uint8)info->channels;
    request.samples = 4096;
    request.callback = audioback;
    request.userdata = &decoder;
    sound_silentWithoutDevice();
    if (SDL_OpenAudio(&request, nullptr) < 0) dkernel_error("sdlerror %s\n", SDL_GetError());
}

void sound_play() { SDL_PauseAudio(0); }

void sound_stop() { SDL_PauseAudio(1); }

void sound_end() { SDL_PauseAudio(1); }

// the demo starts over from demo_start, which is the music's first second
void sound_reset() { sound_seek(0.0); }

void sound_seek(double seconds) {
    if (!soundDriver.enable || !request.callback) return;
    if (seconds < 0.0) seconds = 0.0;
    // the decoder belongs to the callback: the audio thread is kept out while it moves
    SDL_LockAudio();
    musicEnded = ov_time_seek(&decoder, seconds) != 0;   // past the end: silence
    SDL_UnlockAudio();
}

double sound_position() {
    if (!soundDriver.enable || !request.callback) return -1.0;
    // the decoder belongs to the callback
    SDL_LockAudio();
    double at = ov_time_tell(&decoder);
    SDL_UnlockAudio();
    return at;
}

// ov_read reports pages lost to damage (OV_HOLE) or a broken link of a chained stream
// (OV_EBADLINK) once and decodes on from the next good page, so the music skips what was lost.
// Each report consumes file data, but a run this long without one sample is taken for a stream
// that will not recover: the bound also keeps the callback from ever spinning.
static const int MAX_ERROR_RUN = 64;

void audioback(void *userdata, uint8_t *stream, int length) {
    int streamIndex = 0;
    int errorRun = 0;           // recoverable errors since the last samples
    while (!musicEnded && length > 0) {
        long n = ov_read((OggVorbis_File *)userdata, (char *)stream, length, 0, 2, 1, &streamIndex);
        if (n > 0) {
            errorRun = 0;
            stream += n;
            length -= (int)n;
            continue;
        }
        if ((n == OV_HOLE || n == OV_EBADLINK) && ++errorRun < MAX_ERROR_RUN) continue;
        musicEnded++;   // end of the file or an error it does not recover from: silence from here on
        break;
    }
    memset(stream, 0, length);
}
