// Music in the real player: no device without snd_enable, the start-up line, the captured
// output equal to an independent decoding, and the music starting over when the demo loops.
#include <chrono>
#include <string>
#include <thread>

#include "testutil.h"

// SDL's disk driver writes the raw samples to a file instead of a sound card, so the file's
// existence tells whether a device was opened and its bytes tell what was played. The delay is the
// wait in milliseconds between buffers.
static std::vector<std::string> diskAudio(const std::string &capture) {
    return {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + capture, "SDL_DISKAUDIODELAY=20"};
}

// Each channel gets its own tone, 220 Hz and 330 Hz, so swapped channels would not compare equal.
// The -R option keeps sox's output repeatable.
static void makeMusic(const std::string &dir, double seconds) {
    std::string cmd = "sox -R -n -r 44100 -c 2 -b 16 '" + dir + "/m.wav' synth " +
                      std::to_string(seconds) + " sine 220 sine 330 vol 0.4 && oggenc -Q -o '" + dir +
                      "/data/music.ogg' '" + dir + "/m.wav'";
    ASSERT_EQ(test_shell(cmd), 0) << cmd;
}

TEST(Music, DisabledOpensNoDevice) {
    std::string dir = test_tempDir();
    // This test writes no data/none.ogg, so the clean exit also shows that the name is not acted
    // on while sound is off.
    test_minimalScript(dir, "snd_enable 0\nsnd_mp3file data/none.ogg\n", "start 0\nend 0.3\n");
    RunResult run = test_runPlayer(dir, diskAudio(dir + "/out.raw"));
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_FALSE(test_fileExists(dir + "/out.raw"));
}

TEST(Music, FailuresAtStartUp) {
    std::string dir = test_tempDir();
    // No snd_mp3file is given, hence the (null) in the expected message.
    test_minimalScript(dir, "snd_enable 1\n", "start 0\nend 0.3\n");
    RunResult none = test_runPlayer(dir, diskAudio(dir + "/out.raw"));
    EXPECT_EQ(none.status, 255);
    EXPECT_EQ(none.err, "Cannot find file (null)\n");

    test_writeFile(dir + "/data/text.ogg", "not a vorbis stream\n");
    test_minimalScript(dir, "snd_enable 1\nsnd_mp3file data/text.ogg\n", "start 0\nend 0.3\n");
    RunResult bad = test_runPlayer(dir, diskAudio(dir + "/out.raw"));
    EXPECT_EQ(bad.status, 255);
    EXPECT_EQ(bad.err, "Bad format in data/text.ogg\n");
}

// Every pass of a looping demo plays the music from its start, as the first pass does: the
// capture, buffer by buffer, is the music going on or starting over, never silence after its end.
TEST(Music, StartsOverWithThePictureOnEveryRestart) {
    setenv("DISPLAY", test_privateDisplay().c_str(), 1);
    std::string dir = test_tempDir();
    // a pass lasts an eighth of the music: a restart held up by a loaded machine still comes
    // long before the music's end
    makeMusic(dir, 4.0);
    test_minimalScript(dir, "demo_name music\nloop 1\nsnd_enable 1\nsnd_mp3file data/music.ogg\n",
                       "start 0\nend 0.5\n");
    std::string capture = dir + "/out.raw";
    // 4096 frames a buffer at 44.1 kHz: the disk driver takes one every 93 ms, as a card would
    int pid = test_startPlayer(dir, {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + capture,
                                     "SDL_DISKAUDIODELAY=93"});
    std::string id = test_findWindow("music", 30);
    ASSERT_FALSE(id.empty());
    std::string decoded = test_decodeVorbis(dir + "/data/music.ogg");
    ASSERT_GT(decoded.size(), 100000u);
    // as much sound as the music holds (eight passes), then quit
    auto start = std::chrono::steady_clock::now();
    while (test_readFile(capture).size() < decoded.size() &&
           std::chrono::steady_clock::now() - start < std::chrono::seconds(40))
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    test_shell("xdotool windowfocus --sync " + id + " key Escape");
    RunResult run = test_waitPlayer(pid, dir, 20);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "\nIniting 2 channel/44100Hz File\nWARNING: You are using the SDL disk writer "
                       "audio driver!\n Writing to file [" + capture + "].\n");

    // silence while paused, then the music from its start
    const size_t buffer = 4096 * 2 * 2;
    std::string out = test_readFile(capture);
    const std::string silence(buffer, '\0');
    size_t at = 0;
    while (at + buffer <= out.size() && out.compare(at, buffer, silence) == 0) at += buffer;
    // and silence after the quit: the device is paused first, and a loaded machine may let the
    // driver write a buffer or two before it closes
    size_t end = out.size() / buffer * buffer;
    while (end >= at + buffer && out.compare(end - buffer, buffer, silence) == 0) end -= buffer;
    out.resize(end);
    auto musicAt = [&](size_t from) {
        std::string part = from < decoded.size() ? decoded.substr(from, buffer) : "";
        return part + std::string(buffer - part.size(), '\0');
    };
    ASSERT_EQ(out.substr(at, buffer), musicAt(0)) << "the music does not start at buffer " << at / buffer;
    size_t played = 0, restarts = 0;
    for (; at + buffer <= out.size(); at += buffer) {
        std::string piece = out.substr(at, buffer);
        if (played > 0 && piece == musicAt(played)) {
            played += buffer;
        } else if (piece == musicAt(0)) {
            played = buffer;
            restarts++;
        } else {
            ADD_FAILURE() << "buffer " << at / buffer << " is neither the music going on nor its start";
            break;
        }
        ASSERT_LT(played, decoded.size()) << "the music played to its end: a pass did not start it over";
    }
    EXPECT_GE(restarts, 4u);
}

// Without a device for the driver SDL picks, the demo plays to its end on SDL's dummy driver and
// says so once. The ALSA library prints its own lines when it finds no card: that row reads only
// the last line.
TEST(Music, PlaysSilentlyWithoutAnAudioDevice) {
    const std::string asked = "Sound: no audio device with SDL_AUDIODRIVER=%s, the demo plays without sound "
                              "(unset it, or set it to a driver that has a device here, such as pulse or alsa)\n";
    const struct {
        const char *name;
        const char *driver;     // SDL_AUDIODRIVER, null to leave it unset
        const char *device;     // the row is skipped where this exists
        bool exact;
    } rows[] = {
        {"a driver SDL does not have", "nosuchdriver", nullptr, true},
        {"OSS without /dev/dsp", "dsp", "/dev/dsp", true},
        {"nothing asked, no card", nullptr, "/dev/snd", false},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        if (row.device && test_fileExists(row.device)) continue;
        std::string dir = test_tempDir();
        makeMusic(dir, 3.0);
        test_minimalScript(dir, "snd_enable 1\nsnd_mp3file data/music.ogg\n", "start 0\nend 1\n");
        std::string notice = "Sound: no audio device found, the demo plays without sound (SDL_AUDIODRIVER=pulse "
                             "or alsa picks the driver of a sound card)\n";
        if (row.driver) {
            char line[300];
            snprintf(line, sizeof line, asked.c_str(), row.driver);
            notice = line;
        }
        auto start = std::chrono::steady_clock::now();
        // "NAME" alone removes the variable
        RunResult run = test_runPlayer(dir, {row.driver ? std::string("SDL_AUDIODRIVER=") + row.driver
                                                        : std::string("SDL_AUDIODRIVER")}, 30);
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_EQ(run.status, 0);
        if (row.exact) EXPECT_EQ(run.err, "\nIniting 2 channel/44100Hz File\n" + notice);
        else EXPECT_THAT(run.err, ::testing::EndsWith("\nIniting 2 channel/44100Hz File\n" + notice));
        // the demo's second went by at the wall clock's pace
        EXPECT_GE(seconds, 0.9);
        EXPECT_LT(seconds, 15.0);
    }
}
