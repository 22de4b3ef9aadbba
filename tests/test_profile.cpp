// The frame-time report: the player run with --profile writes a row per frame and a table per
// section (the slow section first), the table's figures from a small report, the picture drawn by
// scripts/profile, no trace of any of it without the option, and only a file of its own written.
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "kernel/options.h"
#include "kernel/profile.h"
#include "testutil.h"

// A full-frame fader over three seconds and, from second 1 to 2, a radial blur of 300 passes: each
// pass copies the frame and draws it back, so its frames are many times slower than the rest.
static std::string slowDemo(const std::string &name) {
    std::string dir = test_tempDir(false);
    // the loading section after the rest: the first frame, slow with the renderer's first
    // compilations, is the fader's among many, not a row of its own
    test_minimalScript(dir, "demo_name " + name + "\n", "start 3\nend 3.1\n",
                       "[efxFader]\n" + test_window(0, 3, 1) + test_params({1, 0, 0, 1, 0, 0, 1, 1}) +
                           "[efxRadialBlur]\n" + test_window(1, 2, 2) +
                           test_params({300, 0.1f, 0.01f, 0.1f, 0.01f, 0.5f, 0.5f, 0.5f, 0.5f}));
    return dir;
}

struct Row {
    double time, ms;
    std::string sections;
};

static std::vector<Row> csvRows(const std::string &text, std::string *header) {
    std::vector<Row> rows;
    std::istringstream lines(text);
    std::string line;
    std::getline(lines, *header);
    while (std::getline(lines, line)) {
        Row r;
        size_t first = line.find(','), second = line.find(',', first + 1);
        EXPECT_NE(second, std::string::npos) << line;
        if (second == std::string::npos) continue;
        r.time = atof(line.c_str());
        r.ms = atof(line.c_str() + first + 1);
        r.sections = line.substr(second + 1);
        rows.push_back(r);
    }
    return rows;
}

static double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[(v.size() - 1) / 2];
}

TEST(Profile, SlowSectionIsInItsRowsAndHeadsTheTable) {
    std::string dir = slowDemo("profiled");
    // a relative name is where the player was started, not the demo folder
    RunResult run = test_runPlayer(dir, {}, 90, {"--profile", "frames.csv", "."});
    ASSERT_EQ(run.status, 0) << run.err;
    std::string header;
    std::vector<Row> rows = csvRows(test_readFile(dir + "/frames.csv"), &header);
    EXPECT_EQ(header, "time,frame_ms,sections");
    ASSERT_GT(rows.size(), 20u);

    std::vector<double> slow, fast;
    double last = -1;
    for (const Row &r : rows) {
        EXPECT_GE(r.time, last);
        last = r.time;
        bool blurred = r.sections.find("efxRadialBlur@1-2") != std::string::npos;
        EXPECT_EQ(blurred, r.time >= 1.0 && r.time < 2.0) << r.time << " " << r.sections;
        EXPECT_EQ(r.sections.find("efxFader@0-3") != std::string::npos, r.time < 3.0) << r.time;
        (blurred ? slow : fast).push_back(r.ms);
    }
    ASSERT_GT(slow.size(), 0u);
    EXPECT_GT(median(slow), 3 * median(fast)) << "the blur is not slow";

    // the table: all frames, then the blur first, with as many frames as its rows
    std::istringstream table(run.out);
    std::string total, columns, first;
    std::getline(table, total);
    std::getline(table, columns);
    std::getline(table, first);
    int frames = 0, over = 0;
    ASSERT_EQ(sscanf(total.c_str(), "%d frames, %d over 16.7 ms", &frames, &over), 2) << run.out;
    EXPECT_EQ(frames, (int)rows.size());
    char type[32], window[32];
    int sectionFrames = 0;
    ASSERT_EQ(sscanf(first.c_str(), "%31s %31s %d", type, window, &sectionFrames), 3) << run.out;
    EXPECT_STREQ(type, "efxRadialBlur");
    EXPECT_STREQ(window, "1.00-2.00");
    EXPECT_EQ(sectionFrames, (int)slow.size());
    EXPECT_EQ(run.err, "");

    // the picture: as wide as drawn, the 16.7 ms line in its red
    std::string png = dir + "/frames.png";
    std::string out;
    ASSERT_EQ(test_shell("'" ZELBAR_SOURCE_DIR "/scripts/profile' '" + dir + "/frames.csv' 2>&1", &out), 0) << out;
    EXPECT_EQ(out, png + "\n");
    int width = 0, height = 0;
    std::vector<unsigned char> rgb = test_decodePicture(png, &width, &height);
    EXPECT_EQ(width, 1400);
    EXPECT_GT(height, 500);
    int red = 0;
    for (size_t i = 0; i + 2 < rgb.size(); i += 3) red += rgb[i] == 0xd0 && rgb[i + 1] == 0x20 && rgb[i + 2] == 0x20;
    EXPECT_GT(red, 200) << "no 16.7 ms line";
}

// Nearest-rank figures per section; a frame counts for every section it drew; the worst section
// is the one with the worst 99th percentile (then the worst frame).
TEST(Profile, TableFromAReport) {
    const char *csv =
        "time,frame_ms,sections\n"
        "0.0,10.0,cam@0-4 a@0.5-2\n"
        "0.5,20.0,cam@0-4 a@0.5-2\n"
        "1.0,30.0,cam@0-4 a@0.5-2\n"
        "2.0,1.0,cam@0-4 b@2-4.5\n"
        "2.5,2.0,cam@0-4 b@2-4.5\n"
        "3.0,3.0,cam@0-4 b@2-4.5\n"
        "3.5,16.8,cam@0-4 b@2-4.5\n"
        "4.2,16.7,b@2-4.5\n";
    char *text = nullptr;
    size_t size = 0;
    FILE *out = open_memstream(&text, &size);
    profile_table(csv, out);
    fclose(out);
    std::string table(text, size);
    free(text);
    EXPECT_EQ(table,
              "8 frames, 3 over 16.7 ms\n"
              "section              start-end (s)  frames    median       p99     worst   >16.7\n"
              "cam                      0.00-4.00       7     10.00     30.00     30.00       3\n"
              "a                        0.50-2.00       3     20.00     30.00     30.00       2\n"
              "b                        2.00-4.50       5      3.00     16.80     16.80       1\n");
}

// Without the option nothing is written and nothing printed: the frames do not pay for it.
TEST(Profile, OffWritesNothing) {
    std::string dir = slowDemo("plain");
    RunResult run = test_runPlayer(dir, {}, 90);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "");
    std::string files;
    test_shell("cd '" + dir + "' && find . -type f -newer data/script.txt ! -name '.std*'", &files);
    EXPECT_EQ(files, "");
}

TEST(Profile, UnwritableFileEndsBeforeTheDemo) {
    std::string dir = slowDemo("unwritable");
    RunResult run = test_runPlayer(dir, {}, 30, {"--profile", "no/such/folder/frames.csv"});
    EXPECT_EQ(run.status, 255);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "Profile: cannot write 'no/such/folder/frames.csv': No such file or directory\n");
}

// ---------------------------------------------------------------------------------------------
// The report's file
// ---------------------------------------------------------------------------------------------


// The player started in dir as test_runPlayer starts it, with the standard streams in `closed`
// (bit 0 input, 1 output, 2 error) closed.
static RunResult runClosing(const std::string &dir, const std::vector<std::string> &args, int closed) {
    pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0) _exit(127);
        int streams[3] = {open("/dev/null", O_RDONLY), open(".stdout", O_WRONLY | O_CREAT | O_TRUNC, 0644),
                          open(".stderr", O_WRONLY | O_CREAT | O_TRUNC, 0644)};
        for (int fd = 0; fd < 3; fd++) dup2(streams[fd], fd);
        for (int fd = 0; fd < 3; fd++) close(streams[fd]);
        for (int fd = 0; fd < 3; fd++)
            if (closed & 1 << fd) close(fd);
        setpgid(0, 0);
        if (!getenv("SDL_AUDIODRIVER")) setenv("SDL_AUDIODRIVER", "dummy", 1);
        std::vector<char *> argv = {strdup(ZELBAR_BIN)};
        for (const std::string &a : args) argv.push_back(strdup(a.c_str()));
        argv.push_back(nullptr);
        execv(ZELBAR_BIN, argv.data());
        _exit(127);
    }
    return test_waitPlayer(pid, dir, 30);
}

// A report as the player writes it: the header, then whole rows of a time, a frame time and the
// sections drawn; as many as the table counts when there is a table.
static void expectWholeReport(const std::string &csv, const std::string &table) {
    ASSERT_FALSE(csv.empty());
    EXPECT_EQ(csv.back(), '\n') << "the last row is cut";
    const std::string section = "[A-Za-z0-9]+@[0-9.e+-]+-[0-9.e+-]+";
    const std::regex row("[0-9]+\\.[0-9]{4},[0-9]+\\.[0-9]{3}," + section + "( " + section + ")*");
    std::istringstream lines(csv);
    std::string header, line, notRow;
    std::getline(lines, header);
    EXPECT_EQ(header, "time,frame_ms,sections");
    int rows = 0;
    while (std::getline(lines, line)) {
        if (notRow.empty() && !std::regex_match(line, row)) notRow = line;
        rows++;
    }
    EXPECT_EQ(notRow, "") << "a line that is no row";
    EXPECT_GT(rows, 0);
    if (!table.empty()) {
        int frames = -1;
        ASSERT_EQ(sscanf(table.c_str(), "%d frames", &frames), 1) << table;
        EXPECT_EQ(frames, rows);
    }
}

// FILE is a new file or a regular one to replace, never one of the demo's own files nor a stream:
// each is refused with what it is before anything is written, and a report that cannot be
// written whole ends the player. The player starts beside the demo's folder: a relative FILE is
// taken from there.
TEST(ProfileFile, OnlyAFileOfItsOwnIsWritten) {
    const std::string camera = "[genCamera]\nstart 0\nend 0.6\nlayer 1\nparam 60\nparam 0.1\nparam 100\n"
                               "spline data/cam.spl\n";
    const std::string refused = ", not a file for the report: name a new file or an earlier report\n";
    const std::string usage = options_usage();
    std::string probe = test_tempDir(false);
    const std::string script = test_minimalScript(probe + "/demo", "snd_enable 0\nsnd_mp3file data/music.ogg\n",
                                                  "start 0.5\nend 0.6\n", camera);
    auto lineOf = [&](const std::string &head) {
        return std::to_string(std::count(script.begin(), script.begin() + script.find(head), '\n') + 1);
    };
    const std::string cameraLine = lineOf("[genCamera]"), loadingLine = lineOf("[loading]");
    struct Case {
        const char *name;
        const char *setup;                  // shell commands beside the demo folder first
        std::vector<std::string> args;      // then "demo"
        int closed;                         // standard streams closed (runClosing)
        int status;
        std::string err;
        const char *report;                 // a file that then holds a whole report, if any
    } rows[] = {
        {"a new file", "", {"--profile", "frames.csv"}, 0, 0, "", "frames.csv"},
        {"an earlier report replaced", "yes junk | head -c 300000 >frames.csv", {"--profile", "frames.csv"}, 0, 0, "",
         "frames.csv"},
        {"the script", "", {"--profile", "demo/data/script.txt"}, 0, 255,
         "Profile: 'demo/data/script.txt' is the demo's script" + refused, nullptr},
        {"the script by a link", "ln -s demo/data/script.txt link.csv", {"--profile", "link.csv"}, 0, 255,
         "Profile: 'link.csv' is the demo's script" + refused, nullptr},
        {"the music", "", {"--profile", "demo/data/music.ogg"}, 0, 255,
         "Profile: 'demo/data/music.ogg' is the demo's music" + refused, nullptr},
        {"a spline", "", {"--profile", "demo/data/cam.spl"}, 0, 255,
         "Profile: 'demo/data/cam.spl' is a file the [genCamera] section at line " + cameraLine + " reads" + refused,
         nullptr},
        {"a picture", "", {"--profile", "demo/data/front.bmp"}, 0, 255,
         "Profile: 'demo/data/front.bmp' is a file the [loading] section at line " + loadingLine + " reads" + refused,
         nullptr},
        {"the font, which no section names", "", {"--profile", "demo/data/fonts/font.tga"}, 0, 255,
         "Error loading texture data/fonts/font.tga: the frame-time report's file (--profile)\n", nullptr},
        {"a FIFO", "mkfifo fifo", {"--profile", "fifo"}, 0, 255, "Profile: 'fifo' is a FIFO" + refused, nullptr},
        {"/dev/full", "", {"--profile", "/dev/full"}, 0, 255, "Profile: '/dev/full' is a character device" + refused,
         nullptr},
        {"/dev/null", "", {"--profile", "/dev/null"}, 0, 255, "Profile: '/dev/null' is a character device" + refused,
         nullptr},
        {"a folder", "", {"--profile", "demo"}, 0, 255, "Profile: 'demo' is a folder" + refused, nullptr},
        {"/dev/stdout", "", {"--profile", "/dev/stdout"}, 0, 255,
         "Profile: '/dev/stdout' is the player's standard output" + refused, nullptr},
        {"a full disk", "dd if=/dev/zero of=full/filler bs=4096 2>/dev/null; true", {"--profile", "full/frames.csv"},
         0, 255, "Profile: cannot write 'full/frames.csv': No space left on device\n", nullptr},
        {"standard output closed", "", {"--profile", "frames.csv"}, 2, 0, "", "frames.csv"},
        {"every standard stream closed", "", {"--profile", "frames.csv"}, 7, 0, "", "frames.csv"},
        {"frames to a closed standard output", "", {"--profile", "frames.csv", "--record", "-"}, 2, 255,
         "Capture: standard output is closed: --record - would write its frames nowhere "
         "(zelbar --record - | ffmpeg ...)\n",
         nullptr},
        {"-", "", {"--profile", "-"}, 0, 255,
         "zelbar: --profile takes a file, not '-': the report is written to a file (its table to standard "
         "output)\n" + usage,
         nullptr},
        {"an option", "", {"--profile", "--window"}, 0, 255,
         "zelbar: --profile takes a file, not the option '--window' (a file of that name: ./--window)\n" + usage,
         nullptr},
    };
    for (const Case &row : rows) {
        SCOPED_TRACE(row.name);
        std::string dir = test_tempDir(false);
        test_minimalScript(dir + "/demo", "snd_enable 0\nsnd_mp3file data/music.ogg\n", "start 0.5\nend 0.6\n", camera);
        test_writeFile(dir + "/demo/data/music.ogg", "not played: the sound is off");
        test_writeFile(dir + "/demo/data/cam.spl", "{0, 0, 10, 0, 0, 0, 0, 1, 0},\n{0, 0, 10, 0, 0, 0, 0, 1, 0},\n");
        const bool fullDisk = strcmp(row.name, "a full disk") == 0;
        std::unique_ptr<Mount> full;
        if (fullDisk) {
            if (geteuid() != 0) continue;   // only root mounts a disk to fill
            full.reset(new Mount(dir + "/full", "size=64k"));
            ASSERT_TRUE(full->mounted);
        }
        ASSERT_EQ(test_shell("cd '" + dir + "' && " + (*row.setup ? row.setup : "true")), 0);
        const char *sums = "cd demo && find . -type f -exec md5sum {} + | sort -k2";
        std::string before, after;
        test_shell("cd '" + dir + "' && " + sums, &before);

        std::vector<std::string> args = row.args;
        args.push_back("demo");
        RunResult r = runClosing(dir, args, row.closed);
        EXPECT_EQ(r.status, row.status);
        EXPECT_EQ(r.err, row.closed & 4 ? "" : row.err);

        test_shell("cd '" + dir + "' && " + sums, &after);
        EXPECT_EQ(after, before) << "a file of the demo was written";
        if (row.report) {
            expectWholeReport(test_readFile(dir + "/" + row.report), row.closed & 2 ? "" : r.out);
        } else if (!fullDisk) {
            EXPECT_EQ(r.out, "") << "refused before the demo played";
        }
    }
}
