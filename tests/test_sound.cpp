// Music player: files made with sox and oggenc play through SDL's disk audio driver in a child
// process; the capture is compared sample for sample with vorbisfile's or oggdec's decoding.
#include <gtest/gtest.h>

#include <SDL.h>
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
#include <vorbis/vorbisfile.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "sound/sound.h"
#include "testutil.h"

// What the player asked of SDL: this definition comes before the library's in the link.
static SDL_AudioSpec requested;
extern "C" int SDL_OpenAudio(SDL_AudioSpec *desired, SDL_AudioSpec *obtained) {
    requested = *desired;
    auto real = (int (*)(SDL_AudioSpec *, SDL_AudioSpec *))dlsym(RTLD_NEXT, "SDL_OpenAudio");
    return real(desired, obtained);
}

struct MusicRow {
    const char *name;
    const char *file;
    int rate;
    int channels;
    const char *synth;      // sox synth effect: one generator per channel
};

static const MusicRow musicRows[] = {
    {"44.1 kHz stereo", "stereo44", 44100, 2, "synth 1 sine 440 whitenoise vol 0.5"},
    {"22.05 kHz stereo", "stereo22", 22050, 2, "synth 1 whitenoise sine 300 vol 0.5"},
    {"44.1 kHz mono", "mono44", 44100, 1, "synth 1 whitenoise vol 0.5"},
};

// An Ogg page: where it and its body begin in the file, its granule position and page number.
struct OggPage {
    size_t at, body;
    int64_t granule;
    uint32_t sequence;
};

static uint64_t littleEndian(const std::string &bytes, size_t at, int count) {
    uint64_t value = 0;
    for (int i = count - 1; i >= 0; i--) value = value << 8 | (unsigned char)bytes[at + i];
    return value;
}

static std::vector<OggPage> oggPages(const std::string &file) {
    std::vector<OggPage> pages;
    for (size_t at = file.find("OggS"); at != std::string::npos && at + 27 <= file.size();) {
        size_t segments = (unsigned char)file[at + 26], body = at + 27 + segments, end = body;
        for (size_t i = 0; i < segments && at + 27 + i < file.size(); i++)
            end += (unsigned char)file[at + 27 + i];
        pages.push_back({at, body, (int64_t)littleEndian(file, at + 6, 8),
                         (uint32_t)littleEndian(file, at + 18, 4)});
        at = end;
    }
    return pages;
}

// A valid page of stream serial that carries on a packet and ends none: after a gap in the page
// numbers the decoder reports a hole for it and gets no sample out of it.
static std::string holePage(uint32_t serial, uint32_t sequence) {
    std::string page("OggS\0\1", 6);     // version 0, a continued packet
    for (int i = 0; i < 8; i++) page += '\xff';     // no granule position
    for (uint32_t field : {serial, sequence, 0u})    // the checksum comes last
        for (int i = 0; i < 4; i++) page += (char)(field >> (8 * i));
    page += "\x01\xff" + std::string(255, 'Z');    // one full segment: the packet goes on
    uint32_t crc = 0;
    for (unsigned char c : page) {
        crc ^= (uint32_t)c << 24;
        for (int bit = 0; bit < 8; bit++) crc = crc & 0x80000000u ? crc << 1 ^ 0x04c11db7u : crc << 1;
    }
    for (int i = 0; i < 4; i++) page[22 + i] = (char)(crc >> (8 * i));
    return page;
}

class Sound : public ::testing::Test {
protected:
    static std::string dir;

    static void SetUpTestSuite() {
        dir = test_tempDir(false);
        for (const MusicRow &row : musicRows) {
            std::string name = dir + "/" + row.file;
            std::string command = "sox -R -n -r " + std::to_string(row.rate) + " -c " +
                                  std::to_string(row.channels) + " -b 16 '" + name + ".wav' " +
                                  row.synth + " && oggenc -Q -o '" + name + ".ogg' '" + name + ".wav'";
            ASSERT_EQ(test_shell(command), 0) << command;
        }
        test_writeFile(dir + "/notvorbis.ogg", "This is text, not an Ogg Vorbis stream.\n");

        // Four seconds, spoilt in the page that plays at 1.7 s (the headers are the first pages).
        std::string command = "sox -R -n -r 44100 -c 2 -b 16 '" + dir + "/long44.wav' synth 4 sine 440 "
                              "whitenoise vol 0.5 && oggenc -Q -o '" + dir + "/long44.ogg' '" + dir +
                              "/long44.wav'";
        ASSERT_EQ(test_shell(command), 0) << command;
        std::string whole = test_readFile(dir + "/long44.ogg");
        std::vector<OggPage> pages = oggPages(whole);
        size_t spoilt = 0;
        while (spoilt < pages.size() && pages[spoilt].granule < (int64_t)(1.7 * 44100)) spoilt++;
        ASSERT_GT(spoilt, 2u);
        ASSERT_LT(spoilt + 2, pages.size());
        const OggPage &page = pages[spoilt];
        // 4 KB of its body spoilt: its checksum fails and the decoder reports a hole there
        ASSERT_LT(page.body + 4096, whole.size());
        std::string damaged = whole;
        for (size_t i = page.body; i < page.body + 4096; i++) damaged[i] ^= 0xA5;
        test_writeFile(dir + "/damaged.ogg", damaged);
        // cut off inside that page
        test_writeFile(dir + "/cut.ogg", whole.substr(0, page.body + 100));
        // before that page, pages that are each a hole: a run of holes that yields no sample
        std::string holes = whole.substr(0, page.at);
        uint32_t serial = (uint32_t)littleEndian(whole, 14, 4);
        for (uint32_t i = 0; i < 200; i++) holes += holePage(serial, page.sequence + 1000 + 2 * i);
        test_writeFile(dir + "/holes.ogg", holes + whole.substr(page.at));
        // chained files: a second link in another rate, in another channel count
        ASSERT_EQ(test_shell("cd '" + dir + "' && cat stereo44.ogg stereo22.ogg > chain-rate.ogg && "
                             "cat stereo44.ogg mono44.ogg > chain-channels.ogg"), 0);
    }

    static void TearDownTestSuite() { test_shell("rm -rf '" + dir + "'"); }
};
std::string Sound::dir;


// The capture from the first device buffer that is not silence: the device writes silent buffers
// while it is paused, between sound_start and sound_play.
static std::string musicOf(const std::string &capture, size_t bufferBytes) {
    for (size_t at = 0; at < capture.size(); at += bufferBytes) {
        std::string buffer = capture.substr(at, bufferBytes);
        if (buffer.find_first_not_of('\0') != std::string::npos) return capture.substr(at);
    }
    return "";
}

// The file decoded by oggdec (vorbis-tools), which skips a hole and decodes on: 16-bit signed
// little-endian samples, "" when it fails.
static std::string oggdecOf(const std::string &path) {
    std::string raw = path + ".oggdec.raw";
    if (test_shell("oggdec -Q -R -b 16 -e 0 -s 1 -o '" + raw + "' '" + path + "'") != 0) return "";
    return test_readFile(raw);
}

static std::string diskNotice(const std::string &capture) {
    return "WARNING: You are using the SDL disk writer audio driver!\n Writing to file [" + capture + "].\n";
}

// sound_start as the kernel calls it, with SDL's driver and the disk driver's capture file.
static void startMusic(const char *driver, const char *music, const std::string &capture) {
    setenv("SDL_AUDIODRIVER", driver, 1);
    setenv("SDL_DISKAUDIOFILE", capture.c_str(), 1);
    setenv("SDL_DISKAUDIODELAY", "1", 1);
    soundDriver.enable = 1;
    soundDriver.musicFile = music ? strdup(music) : nullptr;
    sound_start();
}

// In the child: play the file until the capture holds all its samples and two buffers of what
// follows, stop as the kernel does at shutdown and note the request.
static void playInChild(const std::string &path, const std::string &capture, size_t musicBytes) {
    startMusic("disk", path.c_str(), capture);
    sound_play();
    size_t bufferBytes = requested.samples * requested.channels * 2;
    auto start = std::chrono::steady_clock::now();
    while (musicOf(test_readFile(capture), bufferBytes).size() < musicBytes + 2 * bufferBytes) {
        if (std::chrono::steady_clock::now() - start > std::chrono::seconds(30)) exit(2);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    sound_end();
    SDL_Quit();
    FILE *file = fopen((capture + ".request").c_str(), "w");
    fprintf(file, "%d %d %d %d", requested.freq, requested.channels, requested.format, requested.samples);
    fclose(file);
    exit(0);
}

// Index of the first 16-bit sample where a and b differ, or -1.
static long firstDifference(const std::string &a, const std::string &b) {
    for (size_t i = 0; i < a.size() && i < b.size(); i += 2)
        if (a.compare(i, 2, b, i, 2) != 0) return (long)i / 2;
    return a.size() == b.size() ? -1 : (long)std::min(a.size(), b.size()) / 2;
}

TEST_F(Sound, PlaysEveryFileAtItsOwnRateThenSilence) {
    for (const MusicRow &row : musicRows) {
        SCOPED_TRACE(row.name);
        std::string path = dir + "/" + row.file + ".ogg";
        std::string capture = dir + "/" + row.file + ".raw";
        int channels = 0;
        long rate = 0;
        std::string decoded = test_decodeVorbis(path, &channels, &rate);
        ASSERT_EQ(channels, row.channels);
        ASSERT_EQ(rate, row.rate);

        // The start-up line, then the disk driver's own notice when SDL opens it.
        char startLine[100];
        snprintf(startLine, sizeof startLine, "\nIniting %d channel/%dHz File\n", row.channels, row.rate);
        EXPECT_EXIT(playInChild(path, capture, decoded.size()), ::testing::ExitedWithCode(0),
                    ::testing::Eq(startLine + diskNotice(capture)));

        int freq = 0, openedChannels = 0, format = 0, samples = 0;
        sscanf(test_readFile(capture + ".request").c_str(), "%d %d %d %d", &freq, &openedChannels,
               &format, &samples);
        EXPECT_EQ(freq, row.rate);
        EXPECT_EQ(openedChannels, row.channels);
        EXPECT_EQ(format, AUDIO_S16LSB);
        EXPECT_EQ(samples, 4096);
        // At the opened rate the music lasts as long as the file: it plays at its true speed.
        EXPECT_NEAR(decoded.size() / (2.0 * freq * openedChannels), 1.0, 1e-3);

        size_t bufferBytes = 4096 * row.channels * 2;
        std::string music = musicOf(test_readFile(capture), bufferBytes);
        ASSERT_GE(music.size(), decoded.size() + 2 * bufferBytes);
        EXPECT_EQ(firstDifference(music.substr(0, decoded.size()), decoded), -1)
            << "first differing sample";
        EXPECT_EQ(music.find_first_not_of('\0', decoded.size()), std::string::npos)
            << "sound after the end of the file";
    }
}

TEST_F(Sound, PlaysOnPastADamagedPageAsOggdecDoes) {
    std::string path = dir + "/damaged.ogg", capture = dir + "/damaged.raw";
    const size_t second = 44100 * 2 * 2;
    std::string before = test_decodeVorbis(path);   // stops at the hole
    std::string expected = oggdecOf(path);
    // the hole comes after a second or more of music, and more than a second follows it
    ASSERT_GT(before.size(), second);
    ASSERT_GT(expected.size(), before.size() + second);
    ASSERT_LT(expected.size(), test_decodeVorbis(dir + "/long44.ogg").size());

    EXPECT_EXIT(playInChild(path, capture, expected.size()), ::testing::ExitedWithCode(0),
                ::testing::Eq("\nIniting 2 channel/44100Hz File\n" + diskNotice(capture)));
    size_t bufferBytes = 4096 * 2 * 2;
    std::string music = musicOf(test_readFile(capture), bufferBytes);
    ASSERT_GE(music.size(), expected.size() + 2 * bufferBytes);
    EXPECT_EQ(firstDifference(music.substr(0, expected.size()), expected), -1)
        << "first differing sample; the hole is at sample " << before.size() / 2;
    size_t last = music.find_last_not_of('\0');
    ASSERT_NE(last, std::string::npos);
    EXPECT_GT(last, before.size() + second) << "the music stopped at the damage";
    EXPECT_LT(last, expected.size()) << "sound after the end of the file";
}

// In the child: the device opened but never unpaused, so the callback is called here alone, on
// buffers full of a non-silent byte, with a length that the decoded packets do not divide.
static void callbackInChild(const std::string &path, const std::string &capture,
                            const std::string &decoded) {
    startMusic("disk", path.c_str(), capture);
    std::string played;
    uint8_t buffer[10000];      // whole frames, as SDL always asks
    while (played.size() < decoded.size() + 3 * sizeof buffer) {
        memset(buffer, 0xAA, sizeof buffer);
        audioback(requested.userdata, buffer, sizeof buffer);
        played.append((const char *)buffer, sizeof buffer);
    }
    std::string expected = decoded + std::string(played.size() - decoded.size(), '\0');
    if (played != expected) {
        fprintf(stderr, "first differing sample %ld", firstDifference(played, expected));
        exit(1);
    }
    exit(0);
}

TEST_F(Sound, CallbackFillsWhatItLeavesWithSilence) {
    const struct {
        const char *name;
        const char *file;
        bool endsAtFirstHole;   // the music is what vorbisfile decodes up to its first error
    } rows[] = {
        {"end of the file", "stereo44.ogg", false},
        {"a file cut short inside a page", "cut.ogg", false},
        {"a damaged page is skipped", "damaged.ogg", false},
        {"a long run of holes ends the music", "holes.ogg", true},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        std::string path = dir + "/" + row.file, capture = dir + "/callback.raw";
        std::string decoded = row.endsAtFirstHole ? test_decodeVorbis(path) : oggdecOf(path);
        ASSERT_GT(decoded.size(), 0u);
        EXPECT_EXIT(callbackInChild(path, capture, decoded), ::testing::ExitedWithCode(0),
                    ::testing::Eq("\nIniting 2 channel/44100Hz File\n" + diskNotice(capture)));
    }
}

struct FailureRow {
    const char *name;
    const char *driver;     // SDL_AUDIODRIVER
    std::string music;
    std::string capture;
    std::string message;
};

TEST_F(Sound, FatalMessages) {
    std::string missing = dir + "/missing.ogg", text = dir + "/notvorbis.ogg";
    std::string music = dir + "/stereo44.ogg", capture = dir + "/fail.raw";
    std::string unwritable = dir + "/nosuchfolder/fail.raw";
    std::string chainRate = dir + "/chain-rate.ogg", chainChannels = dir + "/chain-channels.ogg";
    const FailureRow rows[] = {
        {"no such file", "disk", missing, capture, "Cannot find file " + missing + "\n"},
        {"not Ogg Vorbis", "disk", text, capture, "Bad format in " + text + "\n"},
        // the device takes the first link's format: the second would play at twice the speed
        {"a link in another rate", "disk", chainRate, capture,
         "Bad format in " + chainRate + ": link 2 is 2 channel/22050Hz, the first 2 channel/44100Hz\n"},
        {"a link in other channels", "disk", chainChannels, capture,
         "Bad format in " + chainChannels + ": link 2 is 1 channel/44100Hz, the first 2 channel/44100Hz\n"},
        {"a folder", "disk", dir, capture, "Cannot find file " + dir + "\n"},
        {"device cannot open", "disk", music, unwritable,
         "\nIniting 2 channel/44100Hz File\nsdlerror Couldn't open " + unwritable + "\n"},
    };
    for (const FailureRow &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EXIT(startMusic(row.driver, row.music.c_str(), row.capture),
                    ::testing::ExitedWithCode(255), ::testing::Eq(row.message));
    }
}

// In the child: a driver without a device. The dummy driver stands in, the variable is given back
// as it was, and the music is taken at a device's pace: after a second of play the decoder is
// about a second in (it runs ahead by the buffers the driver takes at once).
static void silentInChild(const std::string &path) {
    startMusic("nosuchdriver", path.c_str(), "");
    char name[32];
    if (!SDL_AudioDriverName(name, sizeof name) || strcmp(name, "dummy") != 0) exit(1);
    if (strcmp(getenv("SDL_AUDIODRIVER"), "nosuchdriver") != 0) exit(2);
    sound_play();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    SDL_LockAudio();
    double at = ov_time_tell((OggVorbis_File *)requested.userdata);
    SDL_UnlockAudio();
    if (!(at > 0.5 && at < 1.5)) {
        fprintf(stderr, "music at %g s after 1 s", at);
        exit(3);
    }
    sound_end();
    exit(0);
}

TEST_F(Sound, PlaysOnTheDummyDriverWithoutADevice) {
    EXPECT_EXIT(silentInChild(dir + "/long44.ogg"), ::testing::ExitedWithCode(0),
                ::testing::Eq("\nIniting 2 channel/44100Hz File\nSound: no audio device with "
                              "SDL_AUDIODRIVER=nosuchdriver, the demo plays without sound (unset it, or set it "
                              "to a driver that has a device here, such as pulse or alsa)\n"));
}

TEST_F(Sound, NoMusicFileIsAFileThatCannotBeOpened) {
    EXPECT_EXIT(startMusic("disk", nullptr, dir + "/fail.raw"), ::testing::ExitedWithCode(255),
                ::testing::Eq(std::string("Cannot find file (null)\n")));
}

