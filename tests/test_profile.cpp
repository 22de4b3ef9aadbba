// The frame-time report: the player run with --profile writes a row per frame and a table per
// section (the slow section first), the table's figures from a small report, the picture drawn by
// scripts/profile, and no trace of any of it without the option.
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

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
