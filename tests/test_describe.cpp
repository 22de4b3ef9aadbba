// `zelbar --describe`: the facts the scripts take from the player's own reading of the script, and
// scripts/play, which says how long the demo runs and plays the folder it is given.
#include <string>
#include <vector>

#include "testutil.h"

namespace {

// Drops the last path component of ZELBAR_BIN, leaving the folder the player was built in. Both
// PlayScript tests hand it to scripts/play as ZELBAR_BUILD.
std::string buildDir() {
    std::string bin = ZELBAR_BIN;
    return bin.substr(0, bin.rfind('/'));
}

// Compares the whole output of --describe, so a fact that is added, dropped or moved breaks every
// row. The length is the end less the start, and the end is the earlier of demo_end and the last
// section's end, but not before the start: demo_start 20 after sections ending at 2 gives 20 to
// 20, length 0. In the tempo row a beat is 60/90 s, so bar:4 is 12 beats or 8 s and beat:15 is 10
// s; the fader's end decides the length.
TEST(Describe, FactsAsThePlayerReadsThem) {
    struct Row {
        const char *name;
        std::string globals, loading, extra;
        // Options placed ahead of --describe and the folder.
        std::vector<std::string> args;
        std::string out;
    } rows[] = {
        {"seconds and the defaults", "", "start 0\nend 3.5\n", "", {},
         "length 3.500 s\nstart 0.000 s\nend 3.500 s\nmusic none\naspect 16:9\nsize 320x240\nrender 256x128\n"
         "record_fps 25\nloop 0\n"},
        {"bars and beats of the script's tempo", "bpm 90\nbeats_per_bar 3\n", "start 0\nend bar:4\n",
         "[efxFader]\nstart beat:6\nend beat:15\n" + test_params({1, 1, 1, 1, 1, 1, 1, 1}), {},
         "length 10.000 s\nstart 0.000 s\nend 10.000 s\nmusic none\naspect 16:9\nsize 320x240\nrender 256x128\n"
         "record_fps 25\nloop 0\n"},
        {"demo_start and demo_end in bars", "bpm 120\ndemo_start bar:1\ndemo_end bar:3\n", "start 0\nend 10\n", "", {},
         "length 4.000 s\nstart 2.000 s\nend 6.000 s\nmusic none\naspect 16:9\nsize 320x240\nrender 256x128\n"
         "record_fps 25\nloop 0\n"},
        {"demo_end after the last section's end", "demo_end 20\n", "start 0\nend 2\n",
         "[efxFader]\nstart 1\nend 7.25\n" + test_params({1, 1, 1, 1, 1, 1, 1, 1}), {},
         "length 7.250 s\nstart 0.000 s\nend 7.250 s\nmusic none\naspect 16:9\nsize 320x240\nrender 256x128\n"
         "record_fps 25\nloop 0\n"},
        {"demo_start after every section", "demo_start 20\n", "start 0\nend 2\n", "", {},
         "length 0.000 s\nstart 20.000 s\nend 20.000 s\nmusic none\naspect 16:9\nsize 320x240\nrender 256x128\n"
         "record_fps 25\nloop 0\n"},
        // the music is named, not opened: describing plays nothing
        {"4:3 with music", "gl_panoramic 0\nsnd_enable 1\nsnd_mp3file data/no such music.ogg\nrecord_fps 29.97\nloop 1\n",
         "start 0\nend 1\n", "", {},
         "length 1.000 s\nstart 0.000 s\nend 1.000 s\nmusic data/no such music.ogg\naspect 4:3\nsize 320x240\n"
         "render 256x128\nrecord_fps 29.97\nloop 1\n"},
        {"music named with the sound off", "snd_enable 0\nsnd_mp3file data/music.ogg\n", "start 0\nend 1\n", "", {},
         "length 1.000 s\nstart 0.000 s\nend 1.000 s\nmusic none\naspect 16:9\nsize 320x240\nrender 256x128\n"
         "record_fps 25\nloop 0\n"},
        {"the options over the script's keys", "", "start 0\nend 1\n", "", {"--size", "1920x1080", "--render", "0x0", "--loop"},
         "length 1.000 s\nstart 0.000 s\nend 1.000 s\nmusic none\naspect 16:9\nsize 1920x1080\nrender 0x0\n"
         "record_fps 25\nloop 1\n"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // The player runs in the second folder, so it can find the script only through the folder
        // argument.
        std::string dir = test_tempDir(false), elsewhere = test_tempDir(false);
        test_minimalScript(dir, row.globals, row.loading, row.extra);
        std::vector<std::string> args = row.args;
        args.push_back("--describe");
        args.push_back(dir);
        // no display: nothing is opened
        RunResult r = test_runPlayer(elsewhere, {"DISPLAY="}, 30.0, args);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out, row.out);
    }
}

// Runs each broken demo twice, once playing and once describing, and wants the same message and
// status 255 from both. With DISPLAY empty, the playing run must fail on its script before it
// needs a window, or the messages would differ.
TEST(Describe, BadScriptFailsAsThePlayerFails) {
    struct Row {
        const char *name;
        std::string globals, extra;
        // Run after the script is written, so it can delete it; "" for none, not null, as its
        // first character is read.
        const char *setup;          // shell commands in the demo folder
        std::string err;            // "" when the player's own is all that is compared
    } rows[] = {
        {"a bar without bpm", "demo_end bar:2\n", "", "", "Script: 'bar:2' needs bpm set before it, line 6\n"},
        {"an unknown key", "gl_widht 3\n", "", "", "Script: unknown variable 'gl_widht', line 6\n"},
        {"a section short of its inputs", "", "[efxFader]\nstart 0\nend 1\nparam 1\n", "", ""},
        {"no script", "", "", "rm data/script.txt", "No demo in '.': data/script.txt not found\n"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        std::string dir = test_tempDir(false);
        test_minimalScript(dir, row.globals, "start 0\nend 1\n", row.extra);
        if (*row.setup) {
            ASSERT_EQ(test_shell("cd '" + dir + "' && " + row.setup), 0);
        }
        // Both runs are given "." because the message quotes the folder as it was passed; a
        // temporary path would not match the expected text.
        RunResult played = test_runPlayer(dir, {"DISPLAY="}, 30.0, {"."});
        RunResult described = test_runPlayer(dir, {"DISPLAY="}, 30.0, {"--describe", "."});
        EXPECT_EQ(described.status, 255);
        EXPECT_EQ(described.out, "");
        EXPECT_EQ(described.err, played.err);
        EXPECT_EQ(played.status, 255);
        // With no text of its own, a row still has to match the playing run's message and status.
        if (!row.err.empty()) {
            EXPECT_EQ(described.err, row.err);
        }
    }
}

// scripts/play DIR plays DIR, not the production: a demo that records its frames into its own
// folder, its length in bars.
TEST(PlayScript, PlaysTheDemoInTheFolderItIsGiven) {
    std::string demo = test_tempDir(false);
    // At 120 bpm a beat is 0.5 s and a bar here four beats, so bar:1 ends the demo at 2 s: frames
    // 0 to 19 at 10 fps.
    test_minimalScript(demo, "record 1\nrecord_fps 10\nbpm 120\n", "start 0\nend bar:1\n", "[EOF]\n");
    std::string log;
    // The script's path is relative to the source folder, hence the cd. SDL's dummy driver needs
    // no sound device, and timeout turns a hang into a failing status.
    int status = test_shell("cd '" ZELBAR_SOURCE_DIR "' && DISPLAY= SDL_AUDIODRIVER=dummy ZELBAR_BUILD='" + buildDir() +
                                "' timeout 120 scripts/play '" + demo + "' 2>&1",
                            &log);
    ASSERT_EQ(status, 0) << log;
    EXPECT_NE(log.find("It runs for about 2 seconds and then ends"), std::string::npos) << log;
    // The line feed after the folder makes sure that nothing follows it in the suggested command.
    EXPECT_NE(log.find("scripts/video --demo " + demo + "\n"), std::string::npos) << log;
    // frame k shows second k/10, and the player stops after the first frame past the end
    EXPECT_TRUE(test_fileExists(demo + "/video/00000019.tga")) << log;
    // Frames 20 and 21 are left unchecked, as room for the frame past the end.
    EXPECT_FALSE(test_fileExists(demo + "/video/00000022.tga")) << log;
}

TEST(PlayScript, ABadScriptEndsItWithThePlayersMessage) {
    std::string demo = test_tempDir(false);
    test_minimalScript(demo, "demo_end bar:2\n", "start 0\nend 1\n");
    std::string log;
    // Standard error joins the log, so the comparison of the whole log also shows that the script
    // prints nothing besides the player's message.
    int status = test_shell("cd '" ZELBAR_SOURCE_DIR "' && DISPLAY= ZELBAR_BUILD='" + buildDir() +
                                "' timeout 120 scripts/play '" + demo + "' 2>&1",
                            &log);
    EXPECT_NE(status, 0);
    EXPECT_EQ(log, "Script: 'bar:2' needs bpm set before it, line 6\n");
}

}  // namespace
