// Showing a demo at a party: the command-line options over the script's keys, raw frames on
// standard output, recorded frames on the beat, and the same pictures at every render size.
#include <stdio.h>
#include <string.h>

#include <map>
#include <regex>
#include <string>
#include <vector>

#include "gfx/gldriver.h"
#include "kernel/dkernel.h"
#include "kernel/options.h"
#include "kernel/reload.h"
#include "testutil.h"

namespace {

typedef std::vector<unsigned char> Bytes;

// The strings are taken by value because options_parse gets writable argv pointers, as main would.
// "zelbar" goes in front since argv[0] is the program name, and a null return is what is expected
// for accepted arguments. What the options set lasts past this call, so a test passes its
// arguments first, calls parse() next, and ends with parseArgs({}).
void parseArgs(std::vector<std::string> args) {
    args.insert(args.begin(), "zelbar");
    std::vector<char *> argv;
    // The pointers point into the strings of args, so args must not grow or shrink between here
    // and the call.
    for (std::string &a : args) argv.push_back(&a[0]);
    EXPECT_EQ(options_parse((int)argv.size(), argv.data()), nullptr);
}

void parse(const std::string &script) {
    dkernel_parseScript(script.data(), script.size());
}

// ---------------------------------------------------------------------------------------------
// Options
// ---------------------------------------------------------------------------------------------

struct Settings {
    // Every member is an int, so the struct has no padding and memcmp compares exactly the values.
    // A member of another type could add padding bytes with arbitrary contents. The order counts
    // as well: settings() and the rows of the test fill the members by position.
    int fullscreen, width, height, rttWidth, rttHeight, vsync, loop, record, recordPipe;
    bool operator==(const Settings &o) const { return memcmp(this, &o, sizeof o) == 0; }
};

// gtest prints a failed EXPECT_EQ through this operator, so a mismatch reads as named settings and
// not as a dump of bytes.
std::ostream &operator<<(std::ostream &out, const Settings &s) {
    return out << "fullscreen " << s.fullscreen << " size " << s.width << "x" << s.height << " render "
               << s.rttWidth << "x" << s.rttHeight << " vsync " << s.vsync << " loop " << s.loop << " record "
               << s.record << " pipe " << s.recordPipe;
}

Settings settings() {
    return {glDriver.fullscreen, glDriver.width,    glDriver.height, glDriver.rttWidth,       glDriver.rttHeight,
            glDriver.vsync,      demoSystem.loop, demoSystem.record, demoSystem.recordPipe};
}

// All rows work on the same global glDriver and demoSystem, so nothing may leak from one row into
// the next. The script sets every key compared except recordPipe, which has no key here. The row
// after "--record -" expects it back at 0, so parsing new arguments must also drop the earlier
// ones.
TEST(PartyOptions, EachOptionOverridesItsScriptKeyInEveryParse) {
    const std::string script = "gl_fullscreen 0\ngl_width 640\ngl_height 480\ngl_rttWidth 256\ngl_rttHeight 128\n"
                               "gl_vsync 1\nloop 0\nrecord 0\n";
    const Settings asScripted = {0, 640, 480, 256, 128, 1, 0, 0, 0};
    struct Row {
        std::vector<std::string> args;
        Settings want;
    } rows[] = {
        {{}, asScripted},
        {{"--fullscreen"}, {1, 640, 480, 256, 128, 1, 0, 0, 0}},
        {{"--fullscreen", "--window"}, asScripted},     // the last one counts
        {{"--size", "1920x1080"}, {0, 1920, 1080, 256, 128, 1, 0, 0, 0}},
        {{"--size", "0x0"}, {0, 0, 0, 256, 128, 1, 0, 0, 0}},
        {{"--render", "0x0"}, {0, 640, 480, 0, 0, 1, 0, 0, 0}},
        {{"--render", "1280x720"}, {0, 640, 480, 1280, 720, 1, 0, 0, 0}},
        {{"--no-vsync"}, {0, 640, 480, 256, 128, 0, 0, 0, 0}},
        {{"--loop"}, {0, 640, 480, 256, 128, 1, 1, 0, 0}},
        {{"--record", "-"}, {0, 640, 480, 256, 128, 1, 0, 1, 1}},
        {{"--window", "--size", "800x600", "--render", "512x512", "--no-vsync", "--loop"},
         {0, 800, 600, 512, 512, 0, 1, 0, 0}},
    };
    for (const Row &row : rows) {
        std::string name;
        for (const std::string &a : row.args) name += a + " ";
        SCOPED_TRACE(name);
        parseArgs(row.args);
        parse(script);
        EXPECT_EQ(settings(), row.want);
        // a reload parses the script again: the options hold there too
        parse(script + "gl_fullscreen 1\nloop 1\n");
        // What the second parse should give is the row's own result plus the two changed keys,
        // unless an option holds them. With no arguments, fullscreen and loop both become 1; with
        // "--window" in the arguments fullscreen stays 0, though the script now ends with
        // gl_fullscreen 1.
        Settings again = row.want;
        bool windowOption = false, loopOption = false;
        for (const std::string &a : row.args) {
            windowOption |= a == "--window" || a == "--fullscreen";
            loopOption |= a == "--loop";
        }
        if (!windowOption) again.fullscreen = 1;
        if (!loopOption) again.loop = 1;
        EXPECT_EQ(settings(), again) << "after a second parse";
    }
    // Clears the options held in the globals, so that later tests in this process see plain script
    // values again.
    parseArgs({});
}

// A weak machine plays a production made with smooth edges without them, and back, without an edit.
TEST(PartyOptions, MultisampleOverridesTheScriptsSamples) {
    // The last row has no arguments and follows one that asked for 8 samples. Its 4 comes out only
    // if the earlier option is gone.
    const struct {
        const char *script;
        std::vector<std::string> args;
        int want;
    } rows[] = {
        {"gl_multisample 4\n", {"--multisample", "0"}, 0},
        {"gl_multisample 0\n", {"--multisample", "8"}, 8},
        {"gl_multisample 4\n", {}, 4},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.script);
        parseArgs(row.args);
        parse(row.script);
        EXPECT_EQ(glDriver.multisample, row.want);
    }
    parseArgs({});
}

// Runs the real player and compares both streams in full. Help and version go to standard output
// with status 0; a bad argument leaves standard output empty and puts one message line, then the
// usage, on standard error. The size 99999999999999999999x1 does not fit in 64 bits, yet must be
// reported as too large, with its digits as typed.
TEST(PartyOptions, HelpVersionAndBadArguments) {
    const std::string usage = options_usage();
    struct Row {
        std::vector<std::string> args;
        int status;
        std::string out, err;
    } rows[] = {
        {{"--help"}, 0, usage, ""},
        {{"--version"}, 0, "zelbar " ZELBAR_VERSION "\n", ""},
        {{"--bogus"}, 255, "", "zelbar: unknown option '--bogus'\n" + usage},
        {{"-x"}, 255, "", "zelbar: unknown option '-x'\n" + usage},
        {{"--size"}, 255, "", "zelbar: --size needs a size (WxH)\n" + usage},
        {{"--size", "1920"}, 255, "", "zelbar: malformed size '1920' (WxH, e.g. 1920x1080)\n" + usage},
        {{"--size", "-1x5"}, 255, "", "zelbar: malformed size '-1x5' (WxH, e.g. 1920x1080)\n" + usage},
        {{"--render", "12x"}, 255, "", "zelbar: malformed size '12x' (WxH, e.g. 1920x1080)\n" + usage},
        {{"--render", "99999x1"}, 255, "", "zelbar: --render 99999x1 is too large: at most 16384 pixels a side\n" + usage},
        {{"--render", "100000x100000"}, 255, "", "zelbar: --render 100000x100000 is too large: at most 16384 pixels a side\n" + usage},
        {{"--size", "1920x16385"}, 255, "", "zelbar: --size 1920x16385 is too large: at most 16384 pixels a side\n" + usage},
        {{"--size", "99999999999999999999x1"}, 255, "", "zelbar: --size 99999999999999999999x1 is too large: at most 16384 pixels a side\n" + usage},
        {{"--size", "16384x16384x"}, 255, "", "zelbar: malformed size '16384x16384x' (WxH, e.g. 1920x1080)\n" + usage},
        {{"--record", "video"}, 255, "", "zelbar: --record takes - (frames to standard output), not 'video'\n" + usage},
        {{"--record-view", "1.5"}, 255, "", "zelbar: --record-view takes a whole number of frames from 0 to 100000, not '1.5'\n" + usage},
        {{"--record-view"}, 255, "", "zelbar: --record-view takes a whole number of frames from 0 to 100000, not ''\n" + usage},
        {{"--multisample", "65"}, 255, "", "zelbar: --multisample takes a whole number of samples from 0 to 64, not '65'\n" + usage},
        {{"--multisample", "-4"}, 255, "", "zelbar: --multisample takes a whole number of samples from 0 to 64, not '-4'\n" + usage},
        {{"--multisample"}, 255, "", "zelbar: --multisample takes a whole number of samples from 0 to 64, not ''\n" + usage},
        {{"--record"}, 255, "", "zelbar: --record takes - (frames to standard output), not ''\n" + usage},
        {{"--profile"}, 255, "", "zelbar: --profile needs a file\n" + usage},
        {{".", "other"}, 255, "", "zelbar: one folder only, not also 'other'\n" + usage},
    };
    std::string dir = test_tempDir(false);
    for (const Row &row : rows) {
        // The trace names just the first argument. Rows that share an option, such as "--size",
        // are told apart by the expected message in the failure.
        SCOPED_TRACE(row.args[0]);
        // no display: everything here is decided before a window
        RunResult r = test_runPlayer(dir, {"DISPLAY="}, 30.0, row.args);
        EXPECT_EQ(r.status, row.status);
        EXPECT_EQ(r.out, row.out);
        EXPECT_EQ(r.err, row.err);
    }
}

// ---------------------------------------------------------------------------------------------
// Frames on standard output
// ---------------------------------------------------------------------------------------------

// An uncompressed 24-bit TGA as RGB rows top to bottom.
Bytes tgaAsRaw(const std::string &file, int width, int height) {
    std::string data = test_readFile(file);
    Bytes raw((size_t)width * height * 3);
    // 18 bytes is the TGA header, and the pixels must follow it with nothing else: 90 x 60 gives
    // 18 + 16200 = 16218. The exact check keeps the indexing below inside the data. On a mismatch
    // the caller gets a black picture of the right size, and the test is already marked as failed.
    if (data.size() != 18 + raw.size()) {
        ADD_FAILURE() << file << " holds " << data.size() << " bytes";
        return raw;
    }
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++) {
            // The file holds its bottom row first. For 90 x 60 the top left pixel is read from
            // byte 18 + 59 * 90 * 3 = 15948.
            const unsigned char *p = (const unsigned char *)&data[18 + ((size_t)(height - 1 - y) * width + x) * 3];
            unsigned char *q = &raw[((size_t)y * width + x) * 3];
            // TGA stores blue, green, red; the raw frames are red, green, blue.
            q[0] = p[2];
            q[1] = p[1];
            q[2] = p[0];
        }
    return raw;
}

// A fader that brightens, over a loading picture: every frame differs.
std::string movingDemo(const std::string &dir, const std::string &globals) {
    return test_minimalScript(dir, globals, "start 0\nend 1\n",
                              "[efxFader]\n" + test_window(0, 1, 5) + test_params({1, 0, 0, 0, 0, 1, 0, 1}) + "[EOF]\n");
}

TEST(PartyRecord, PipeFramesAreTheTgaFramesTopRowFirst) {
    // 90 pixels a row: no multiple of 4 bytes
    const int W = 90, H = 60;
    std::string dir = test_tempDir(false);
    // Both runs play this one script. The first writes files because of record 1, the second gets
    // the option on top, so the destination of the frames is all that differs between them.
    movingDemo(dir, "record 1\nrecord_fps 10\n");
    RunResult files = test_runPlayer(dir, {}, 60.0, {"--render", "90x60"});
    ASSERT_EQ(files.status, 0) << files.err;
    RunResult pipe = test_runPlayer(dir, {}, 60.0, {"--render", "90x60", "--record", "-"});
    ASSERT_EQ(pipe.status, 0) << pipe.err;
    EXPECT_EQ(pipe.err, "");
    // 270 bytes a row, 16200 a frame. Rows padded to 272 bytes would make 16320 a frame, and ten
    // of those leave a remainder of 1200 in the check below.
    const size_t frameBytes = (size_t)W * H * 3;
    ASSERT_EQ(pipe.out.size() % frameBytes, 0u) << "whole frames and nothing else";
    const size_t frames = pipe.out.size() / frameBytes;
    EXPECT_EQ(frames, 10u) << "one second at 10 fps";
    for (size_t n = 0; n < frames; n++) {
        char name[32];
        snprintf(name, sizeof name, "/video/%08zu.tga", n);
        Bytes want = tgaAsRaw(dir + name, W, H);
        Bytes got(pipe.out.begin() + n * frameBytes, pipe.out.begin() + (n + 1) * frameBytes);
        EXPECT_TRUE(got == want) << "frame " << n;
    }
    char after[32];
    // The name one past the last piped frame: after frames 0 to 9 this is 00000010.tga.
    snprintf(after, sizeof after, "/video/%08zu.tga", frames);
    EXPECT_FALSE(test_fileExists(dir + after)) << "the files hold more frames than the pipe";
}

TEST(PartyRecord, ClosedPipeEndsThePlayerWithAMessage) {
    std::string dir = test_tempDir(false);
    test_minimalScript(dir, "record_fps 10\n", "start 0\nend 1000\n", "[EOF]\n");
    // PIPESTATUS is a bash array with the status of each command in the pipeline, hence the script
    // run by bash; $? would give the status of head. A player killed by SIGPIPE would show up as
    // 141 and leave no message, so the 255 proves that it noticed the failed write itself. The
    // demo lasts 1000 seconds, so it is still writing when head has gone.
    test_writeFile(dir + "/run.sh", "'" ZELBAR_BIN "' --record - 2>err.txt | head -c 1000 >/dev/null\n"
                                    "echo ${PIPESTATUS[0]}\n");
    std::string out;
    int status = test_shell("cd '" + dir + "' && bash run.sh 2>&1", &out);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(out, "255\n");
    std::string err = test_readFile(dir + "/err.txt");
    // The frame number is left open: how many frames go through before head exits depends on pipe
    // buffering and timing.
    EXPECT_TRUE(std::regex_match(err, std::regex("Capture: cannot write frame [0-9]+ to standard output: Broken pipe\n")))
        << err;
}

TEST(PartyRecord, StandardOutputThatIsATerminalIsRefused) {
    std::string dir = test_tempDir(false);
    test_minimalScript(dir, "", "start 0\nend 1\n", "[EOF]\n");
    // script(1) gives the player a terminal for standard output
    std::string out;
    // The backslash keeps the outer shell from expanding $? inside the double quotes, so the shell
    // started by script(1) prints the status of the player. The output passes through a terminal,
    // which may change line ends, so the check below searches for the text instead of comparing
    // all of it.
    test_shell("cd '" + dir + "' && script -qec \"'" ZELBAR_BIN "' --record - 2>err.txt; echo status \\$?\" /dev/null", &out);
    EXPECT_NE(out.find("status 255"), std::string::npos) << out;
    EXPECT_EQ(test_readFile(dir + "/err.txt"),
              "Capture: standard output is a terminal; --record - writes frames for a pipe (zelbar --record - | ffmpeg ...)\n");
}

// A section starting on a beat is in the frame of that beat, however many frames came before.
TEST(PartyRecord, SectionOnTheBeatIsInItsFrame) {
    // Frame times must not drift. If 1/30 were added up frame by frame, rounding could leave frame
    // 240 just below 8 seconds and the section would first show in frame 241. The demo runs on to
    // 8.05, so such a late frame would still be recorded and reported by its number.
    for (int fps : {30, 60}) {
        SCOPED_TRACE(std::to_string(fps) + " fps");
        std::string dir = test_tempDir(false);
        test_minimalScript(dir, "record_fps " + std::to_string(fps) + "\ndemo_end 8.05\n", "start 0\nend 0.01\n",
                           "[efxFader]\n" + test_window(8, 9, 5) + test_params({1, 1, 1, 1, 1, 1, 1, 1}) + "[EOF]\n");
        RunResult r = test_runPlayer(dir, {}, 60.0, {"--render", "8x8", "--record", "-"});
        ASSERT_EQ(r.status, 0) << r.err;
        const size_t frameBytes = 8 * 8 * 3;
        int firstWhite = -1;
        // Looks at one byte in the middle of each frame: byte 96 of 192, the red of the first
        // pixel in row 4. The cast is needed where char is signed, since 255 would read as -1.
        // With no white frame at all, firstWhite stays -1 and the comparison fails.
        for (size_t n = 0; (n + 1) * frameBytes <= r.out.size() && firstWhite < 0; n++)
            if ((unsigned char)r.out[n * frameBytes + frameBytes / 2] == 255) firstWhite = (int)n;
        EXPECT_EQ(firstWhite, 8 * fps);
    }
}

// ---------------------------------------------------------------------------------------------
// The same pictures at every render size
// ---------------------------------------------------------------------------------------------

struct Window {
    // In seconds, already converted from any bars or beats in the script.
    float start, end;
    std::string type;
};

// Records the production at one frame every two seconds through ffmpeg, each frame scaled down
// to 160 x 90; returns the frames.
std::vector<Bytes> recordSmall(const std::string &dir, const std::string &size, const std::string &render,
                               int pictureW, int pictureH) {
    std::string err;
    // Raw video has no header, so pictureW and pictureH must be the size the player really
    // renders; otherwise ffmpeg cuts the stream at the wrong places. Scaling to 160:90 ignores the
    // aspect ratio, which makes a square 512x512 render comparable with a 1920x1080 one. The
    // window size in the file name keeps runs in the same folder apart.
    std::string command = "cd '" + dir + "' && '" ZELBAR_BIN "' --window --size " + size + " --render " + render +
                          " --no-vsync --record - 2>player.txt | ffmpeg -v error -f rawvideo -pix_fmt rgb24 -s " +
                          std::to_string(pictureW) + "x" + std::to_string(pictureH) +
                          " -i - -vf scale=160:90:flags=area -f rawvideo -pix_fmt rgb24 -y small-" + size + ".rgb 2>&1";
    // The status of a pipeline is that of its last command, here ffmpeg. A player that fails may
    // go unnoticed by it, so the player's own messages are added to the failure text.
    EXPECT_EQ(test_shell(command, &err), 0) << err << test_readFile(dir + "/player.txt");
    std::string data = test_readFile(dir + "/small-" + size + ".rgb");
    std::vector<Bytes> frames;
    const size_t bytes = 160 * 90 * 3;
    // Cuts the file into frames of 43200 bytes; an incomplete one at the end is dropped.
    for (size_t at = 0; at + bytes <= data.size(); at += bytes) frames.emplace_back(data.begin() + at, data.begin() + at + bytes);
    return frames;
}

TEST(PartyPictures, EverySectionTypeLooksTheSameAtEveryRenderSize) {
    std::string demo = test_generatedDemo("party");
    std::string dir = test_tempDir(false);
    // Links the data files one by one and then removes the link to the script. Writing the new
    // script through that link would change the generated demo itself.
    test_shell("mkdir -p '" + dir + "/data' && for f in '" + demo + "'/data/*; do ln -s \"$f\" '" + dir + "/data/'; done && "
               "rm '" + dir + "/data/script.txt'");
    std::string script = test_readFile(demo + "/data/script.txt");
    // The first line that starts with a bracket ends the global keys. The extra keys go in right
    // before it, after the newline, because there they still count as globals.
    size_t head = script.find("\n[");
    ASSERT_NE(head, std::string::npos);
    // 0.5 frames a second puts frame n at 2n seconds. The time computed for each frame further
    // down relies on this rate, so change both together.
    test_writeFile(dir + "/data/script.txt", script.substr(0, head + 1) + "record_fps 0.5\nsnd_enable 0\n" + script.substr(head + 1));

    // which types draw in which seconds
    std::vector<Window> windows;
    {
        // times in bars and beats of the tempo the script sets
        std::smatch tempo;
        ASSERT_TRUE(std::regex_search(script, tempo, std::regex("\\nbpm ([0-9.]+)\\nbeats_per_bar ([0-9]+)\\n")));
        // At 120 beats a minute and 4 beats a bar, a beat lasts 0.5 s and a bar 2 s, so "bar:3"
        // means 6 seconds. A number without a unit is taken as seconds.
        const float beat = 60.0f / std::stof(tempo[1]), bar = beat * std::stoi(tempo[2]);
        auto seconds = [&](const std::string &unit, const std::string &number) {
            return std::stof(number) * (unit == "bar:" ? bar : unit == "beat:" ? beat : 1.0f);
        };
        // Finds a section only if start and end follow its header directly, in that order. The
        // match stops at the last digit and leaves the newline, which the next section's match
        // needs as its first character.
        std::regex section("\\n\\[(\\w+)\\]\\nstart (bar:|beat:)?([0-9.]+)\\nend (bar:|beat:)?([0-9.]+)");
        for (std::sregex_iterator i(script.begin(), script.end(), section), e; i != e; ++i)
            windows.push_back({seconds((*i)[2], (*i)[3]), seconds((*i)[4], (*i)[5]), (*i)[1]});
    }
    ASSERT_GT(windows.size(), 17u);

    // The reference: a square render target in a 4:3 window. The larger runs pass 0x0 and expect
    // frames of the window's size.
    std::vector<Bytes> base = recordSmall(dir, "800x600", "512x512", 512, 512);
    ASSERT_GT(base.size(), 30u);
    for (const char *size : {"1280x720", "1920x1080"}) {
        SCOPED_TRACE(size);
        int w, h;
        sscanf(size, "%dx%d", &w, &h);
        std::vector<Bytes> big = recordSmall(dir, size, "0x0", w, h);
        // Frames are compared by index, so a different count has to stop the test here.
        ASSERT_EQ(big.size(), base.size());
        // the largest mean difference while a type draws; a picture cut off or drawn at the wrong
        // size differs by 30 and more, while thin lines and trails that feed back on the frame
        // (they blur differently per pixel) stay below 12
        std::map<std::string, double> worst;
        for (size_t n = 0; n < base.size(); n++) {
            double sum = 0;
            // Both frames hold 43200 bytes, so one index serves both. Dividing by that size gives
            // the mean difference per color channel, on a scale of 0 to 255.
            for (size_t i = 0; i < base[n].size(); i++) sum += abs((int)base[n][i] - (int)big[n][i]);
            double mean = sum / base[n].size();
            float t = n * 2.0f;
            // A frame counts for every section that covers its time, both ends included. Sections
            // that overlap are charged with the same difference, so a type named in a failure may
            // merely share the frame with the one that causes it.
            for (const Window &win : windows)
                if (win.start <= t && t <= win.end) worst[win.type] = std::max(worst[win.type], mean);
        }
        for (const auto &type : worst) {
            EXPECT_LT(type.second, 12.0) << type.first << " differs by " << type.second << " on average";
            // Printed on success too, so a type creeping towards the limit can be seen before it
            // fails.
            printf("%s %s: %.2f\n", size, type.first.c_str(), type.second);
        }
        // A type gets an entry even when its difference is 0, but only if a sampled frame falls
        // within one of its sections. One that lies wholly between two even seconds is never
        // compared, and this count shows it. A new section type in the demo changes the 17 here.
        EXPECT_EQ(worst.size(), 17u) << "every type is drawn in some frame";
    }
}

}  // namespace
