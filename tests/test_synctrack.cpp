// Sync tracks: the four interpolations as a table, keys set and deleted, the export files' names,
// both readers on small good and damaged fixtures with their exact messages, and the writer's
// files read back equal.
#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include <string>
#include <vector>

#include "kernel/synctrack.h"
#include "testutil.h"

// Checks sync tracks by themselves: interpolation between keys, the order and replacement of keys,
// and two file formats, the .track exports and the editor's XML document. A test builds tracks in
// a local set, hands them to the function under test and mostly compares copies of their keys.
// File fixtures are built in memory by trackFile and document, written to a temporary folder and
// read, with an exact message expected for each damaged one. The readers fill tracks the set
// already has, so tracks must be asked for before a file is read.
static SyncTrack *makeTrack(SyncTracks *set, const char *name, const std::vector<SyncKey> &keys) {
    SyncTrack *track = synctrack_get(set, name);
    for (const SyncKey &k : keys) synctrack_setKey(track, k.row, k.value, k.interpolation);
    return track;
}

static std::vector<SyncKey> keysOf(const SyncTrack *track) {
    return std::vector<SyncKey>(track->keys, track->keys + track->keyCount);
}

// Values are compared by their bits: writing and reading must give back exactly the same float,
// and 0 and -0 count as different. Standing in the global namespace beside SyncKey lets the vector
// comparison find it.
static bool operator==(const SyncKey &a, const SyncKey &b) {
    return a.row == b.row && memcmp(&a.value, &b.value, sizeof(float)) == 0 && a.interpolation == b.interpolation;
}

// Found by the test library when a comparison of keys fails, so the report shows rows and values
// instead of raw bytes.
static std::ostream &operator<<(std::ostream &out, const SyncKey &k) {
    return out << "{" << k.row << ", " << k.value << ", " << k.interpolation << "}";
}

// ---------------------------------------------------------------------------------------------
// Evaluation
// ---------------------------------------------------------------------------------------------

struct ValueRow {
    const char *name;
    double row;
    // In the order of the interpolation numbers 0 to 3, as the test indexes them. With t the way
    // between two keys, smooth weighs by t * t * (3 - 2 * t) and ramp by t * t: at t = 0.25 from 2
    // to 10 that is 2 + 8 * 0.15625 = 3.25 and 2 + 8 * 0.0625 = 2.5.
    float step, linear, smooth, ramp;   // the value with every key of that interpolation
};

// Keys 2 at row 10, 10 at row 14, -4 at row 20: t = 0.25 at row 11, 0.5 at 12 and 17, 0.625 at 12.5,
// 0.875 at 19.25.
static const ValueRow valueRows[] = {
    {"before the first key", 0, 2, 2, 2, 2},
    {"a row that is not a number", NAN, 2, 2, 2, 2},
    {"at the first key", 10, 2, 2, 2, 2},
    {"t = 0.25", 11, 2, 4, 3.25f, 2.5f},
    {"t = 0.5", 12, 2, 6, 6, 4},
    {"t = 0.625", 12.5, 2, 7, 7.46875f, 5.125f},
    {"at a middle key", 14, 10, 10, 10, 10},
    {"t = 0.5 of a falling segment", 17, 10, 3, 3, 6.5f},
    {"t = 0.875", 19.25, 10, -2.25f, -3.3984375f, -0.71875f},
    {"at the last key", 20, -4, -4, -4, -4},
    {"after the last key", 1e9, -4, -4, -4, -4},
};

TEST(SyncValue, InterpolationTable) {
    // Counts through the four kinds by number, so SYNC_STEP must be 0 and the others follow
    // without gaps, or expected below is indexed wrongly.
    for (int interpolation = SYNC_STEP; interpolation <= SYNC_RAMP; interpolation++) {
        SyncTracks set = {};
        SyncTrack *track = makeTrack(&set, "t", {{10, 2, interpolation}, {14, 10, interpolation},
                                                 {20, -4, interpolation}});
        for (const ValueRow &row : valueRows) {
            SCOPED_TRACE(std::string(row.name) + ", interpolation " + std::to_string(interpolation));
            const float expected[] = {row.step, row.linear, row.smooth, row.ramp};
            EXPECT_FLOAT_EQ(synctrack_value(track, row.row), expected[interpolation]);
        }
    }
}

TEST(SyncValue, EdgeCases) {
    SyncTracks set = {};
    SyncTrack *none = makeTrack(&set, "none", {});
    SyncTrack *one = makeTrack(&set, "one", {{5, 7.5f, SYNC_LINEAR}});
    // the segment follows its first key's interpolation, not its last's
    SyncTrack *mixed = makeTrack(&set, "mixed", {{0, 0, SYNC_STEP}, {10, 10, SYNC_LINEAR}, {20, 0, SYNC_STEP}});
    // Before, on and after the one key: a track without keys gives 0, and a single key gives its
    // value on both sides, with no second key to interpolate towards.
    for (double row : {-1.0, 0.0, 5.0, 1e6}) {
        EXPECT_EQ(synctrack_value(none, row), 0.0f);
        EXPECT_EQ(synctrack_value(one, row), 7.5f);
    }
    // Row 5 lies in the segment that starts with the step key, so it holds 0 and does not move
    // towards 10.
    EXPECT_EQ(synctrack_value(mixed, 5), 0.0f);
    EXPECT_FLOAT_EQ(synctrack_value(mixed, 15), 5.0f);
}

TEST(SyncValue, SearchOverManyKeys) {
    // value = row on a straight line through 1,000 keys three rows apart: any miss of the search
    // shows as a value off the line
    SyncTracks set = {};
    SyncTrack *track = synctrack_get(&set, "long");
    // From the last row to the first, so each key goes in ahead of those already there and the
    // track has to keep itself sorted.
    for (int j = 999; j >= 0; j--) synctrack_setKey(track, 3 * j, (float)(3 * j), SYNC_LINEAR);
    ASSERT_EQ(track->keyCount, 1000);
    // 0.625 is exact in binary, so the row does not drift, and the steps land both on keys (15 is
    // 24 steps) and between them. The tolerance covers float rounding, about 0.0002 near 2997.
    for (double row = 0; row <= 2997; row += 0.625) EXPECT_NEAR(synctrack_value(track, row), row, 1e-3) << row;
}

TEST(SyncValue, RowFromSeconds) {
    // 2.5 s at 120 bpm are 5 beats, 40 rows at 8 a beat
    EXPECT_DOUBLE_EQ(synctrack_row(2.5, 120.0f, SYNC_ROWS_PER_BEAT), 40.0);
    EXPECT_DOUBLE_EQ(synctrack_row(1.0, 90.0f, 4), 6.0);
}

// ---------------------------------------------------------------------------------------------
// Tracks and keys
// ---------------------------------------------------------------------------------------------

TEST(SyncTracks, MadeInTheOrderAskedFor) {
    SyncTracks set = {};
    SyncTrack *b = synctrack_get(&set, "b:x");
    SyncTrack *a = synctrack_get(&set, "a");
    // Forty more make the set grow while a and b are held; the pointer checks below need tracks to
    // stay where they are. The string passed in is gone after the call, so the set has to keep its
    // own copy of the name.
    for (int j = 0; j < 40; j++) synctrack_get(&set, ("n" + std::to_string(j)).c_str());
    EXPECT_EQ(synctrack_get(&set, "a"), a);      // asked again: the same track, not a new one
    ASSERT_EQ(set.count, 42);
    EXPECT_EQ(set.tracks[0], b);
    EXPECT_EQ(set.tracks[1], a);
    EXPECT_STREQ(set.tracks[41]->name, "n39");
    EXPECT_EQ(synctrack_find(&set, "b:x"), b);
    EXPECT_EQ(synctrack_find(&set, "b"), nullptr);
}

TEST(SyncTracks, SetAndDeleteKeys) {
    SyncTracks set = {};
    // Row 5 is given twice: the second key replaces the value and interpolation of the first, and
    // the rows come out sorted.
    SyncTrack *track = makeTrack(&set, "t", {{5, 1, 0}, {1, 2, 1}, {3, 3, 2}, {5, 4, 3}});
    EXPECT_EQ(keysOf(track), (std::vector<SyncKey>{{1, 2, 1}, {3, 3, 2}, {5, 4, 3}}));
    synctrack_deleteKey(track, 3);
    synctrack_deleteKey(track, 4);      // no key there
    EXPECT_EQ(keysOf(track), (std::vector<SyncKey>{{1, 2, 1}, {5, 4, 3}}));
    synctrack_deleteKey(track, 1);
    synctrack_deleteKey(track, 5);
    EXPECT_EQ(track->keyCount, 0);
    // grown one key at a time well past its first room, in any order
    for (int j = 0; j < 300; j++) synctrack_setKey(track, (j * 37) % 300, (float)j, SYNC_RAMP);
    ASSERT_EQ(track->keyCount, 300);
    for (int j = 0; j < 300; j++) {
        EXPECT_EQ(track->keys[j].row, j);
        EXPECT_EQ(track->keys[track->keys[j].row].row, j);
    }
    EXPECT_EQ(track->keys[37].value, 1.0f);
}

// ---------------------------------------------------------------------------------------------
// Export files
// ---------------------------------------------------------------------------------------------

struct NameRow {
    const char *name;
    const char *file;
};

// Letters, digits, dot, underscore and slash stay; the other bytes here become a dash and two
// capital hex digits. The dash itself is escaped (2D), so one in a name cannot be mistaken for the
// start of an escape. A slash that stays puts the file in a folder.
static const NameRow nameRows[] = {
    {"flash", "data/sync_flash.track"},
    {"intro:flash", "data/sync_intro-3Aflash.track"},
    {"a b/c.d_e", "data/sync_a-20b/c.d_e.track"},
    {"Z9-", "data/sync_Z9-2D.track"},
    {"\xC3\xA9\x7F", "data/sync_-C3-A9-7F.track"},
};

TEST(SyncFiles, FileNames) {
    for (const NameRow &row : nameRows) {
        char out[256];
        ASSERT_TRUE(synctrack_fileName(out, sizeof out, "data/sync", row.name));
        EXPECT_STREQ(out, row.file) << row.name;
    }
    // "data/sync", "_", seven letters and ".track" are 9 + 1 + 7 + 6 = 23 bytes.
    char small[24];
    // 23 bytes and the end fit, one more does not
    EXPECT_TRUE(synctrack_fileName(small, sizeof small, "data/sync", "abcdefg"));
    EXPECT_FALSE(synctrack_fileName(small, sizeof small, "data/sync", "abcdefgh"));
    // The colon takes three bytes, so "abcd:" is as long as seven letters and "abcde:" is one too
    // many: the room is measured after escaping.
    EXPECT_TRUE(synctrack_fileName(small, sizeof small, "data/sync", "abcd:"));
    EXPECT_FALSE(synctrack_fileName(small, sizeof small, "data/sync", "abcde:"));
}

// A .track file's bytes, in this machine's order, as the editor writes them.
static std::string trackFile(uint32_t count, const std::vector<SyncKey> &keys) {
    std::string bytes((const char *)&count, 4);
    for (const SyncKey &k : keys) {
        int32_t row = k.row;
        // Fields go in one by one, 4 + 4 + 1 = 9 bytes a key, so no padding of the struct gets
        // into the file.
        bytes.append((const char *)&row, 4);
        bytes.append((const char *)&k.value, 4);
        bytes.push_back((char)k.interpolation);
    }
    return bytes;
}

struct TrackFileRow {
    const char *name;
    std::string bytes;
    const char *message;    // "" for a good file; %s for the path
};

// As a file these are 4 + 3 * 9 = 31 bytes. The good rows of the table hold the first keys of this
// list, which is what the reader test compares with.
static const std::vector<SyncKey> threeKeys = {{0, 1.5f, 0}, {8, -2, 3}, {1000000, 1e20f, 2}};

// Sizes in the messages are 4 + 9 * count: 4294967295 keys make 38654705659, which does not fit in
// 32 bits. With a count of 2 the 31 bytes are 9 more than the 22 needed. The half count is given
// its length because it contains a zero byte.
static const TrackFileRow trackFileRows[] = {
    {"three keys", trackFile(3, threeKeys), ""},
    {"no keys", trackFile(0, {}), ""},
    {"empty file", "", "Sync: '%s' is cut short before its key count"},
    {"half a count", std::string("\1\0", 2), "Sync: '%s' is cut short before its key count"},
    {"a key cut short", trackFile(3, threeKeys).substr(0, 30), "Sync: '%s' is cut short: 3 keys need 31 bytes, it has 30"},
    {"a count beyond the file", trackFile(0xFFFFFFFFu, threeKeys),
     "Sync: '%s' is cut short: 4294967295 keys need 38654705659 bytes, it has 31"},
    {"bytes after the keys", trackFile(2, threeKeys), "Sync: '%s' has 9 bytes after its 2 keys"},
    {"two keys on one row", trackFile(2, {{4, 0, 0}, {4, 1, 0}}),
     "Sync: '%s' key 1 (row 4): its row is not after the previous key's"},
    {"rows falling", trackFile(3, {{1, 0, 0}, {9, 0, 0}, {2, 0, 0}}),
     "Sync: '%s' key 2 (row 2): its row is not after the previous key's"},
    {"interpolation 4", trackFile(2, {{0, 0, 1}, {1, 0, 4}}), "Sync: '%s' key 1 (row 1): its interpolation is not 0 to 3"},
    {"interpolation 255", trackFile(1, {{7, 0, 255}}), "Sync: '%s' key 0 (row 7): its interpolation is not 0 to 3"},
    {"a value that is not a number", trackFile(1, {{0, NAN, 0}}),
     "Sync: '%s' key 0 (row 0): its value is not a finite number"},
    {"an infinite value", trackFile(1, {{0, INFINITY, 0}}),
     "Sync: '%s' key 0 (row 0): its value is not a finite number"},
};

static std::string format(const char *pattern, const std::string &path) {
    char text[1024];
    snprintf(text, sizeof text, pattern, path.c_str());
    return text;
}

TEST(SyncFiles, TrackFileReader) {
    std::string dir = test_tempDir(false);
    int index = 0;
    for (const TrackFileRow &row : trackFileRows) {
        SCOPED_TRACE(row.name);
        std::string path = dir + "/f" + std::to_string(index++) + ".track";
        test_writeFile(path, row.bytes);
        SyncTracks set = {};
        SyncTrack *track = makeTrack(&set, "t", {{99, 9, 0}});   // what was there before goes
        char error[SYNC_ERROR_MAX] = "";
        bool ok = synctrack_readFile(track, path.c_str(), error, sizeof error);
        // An empty message marks a good file, so success is expected exactly then.
        EXPECT_EQ(ok, !*row.message);
        if (*row.message) {
            EXPECT_EQ(error, format(row.message, path));
            continue;
        }
        uint32_t count;
        memcpy(&count, row.bytes.data(), 4);
        EXPECT_EQ(keysOf(track), std::vector<SyncKey>(threeKeys.begin(), threeKeys.begin() + count));
    }
}

TEST(SyncFiles, TrackFilesOfASet) {
    std::string dir = test_tempDir(false);
    test_writeFile(dir + "/s_a.track", trackFile(1, {{2, 3, 1}}));
    SyncTracks set = {};
    synctrack_get(&set, "a");
    synctrack_get(&set, "intro:flash");
    char error[SYNC_ERROR_MAX];
    EXPECT_FALSE(synctrack_readFiles(&set, (dir + "/s").c_str(), error, sizeof error));
    EXPECT_EQ(error, "Sync: cannot open '" + dir + "/s_intro-3Aflash.track' for track 'intro:flash' "
                     "(No such file or directory)");
    // Reading goes through the set in order, so the first track has its keys although the call as
    // a whole failed.
    EXPECT_EQ(keysOf(set.tracks[0]), (std::vector<SyncKey>{{2, 3, 1}}));
    // a folder where the file should be
    test_shell("mkdir " + dir + "/s_intro-3Aflash.track");
    // On Linux a folder can be opened for reading and the error comes with the first read, so the
    // reader has to look further than the open to give this message.
    EXPECT_FALSE(synctrack_readFiles(&set, (dir + "/s").c_str(), error, sizeof error));
    EXPECT_EQ(error, "Sync: cannot open '" + dir + "/s_intro-3Aflash.track' for track 'intro:flash' "
                     "(Is a directory)");
}

TEST(SyncFiles, WrittenFilesReadBackEqual) {
    std::string dir = test_tempDir(false);
    SyncTracks set = {};
    makeTrack(&set, "intro:flash", {{0, 0, 0}, {3, 1.25f, 1}, {64, -7, 2}, {2000000000, 3e38f, 3}});
    makeTrack(&set, "grid/glow \xE2\x80\x94 warm", {{1, 0.1f, 3}});
    makeTrack(&set, "empty", {});
    // Nothing here makes the data folder, and the slash in the second name asks for another one
    // inside it: the writer has to make both.
    std::string prefix = dir + "/data/sync";
    char error[SYNC_ERROR_MAX] = "";
    ASSERT_TRUE(synctrack_writeFiles(&set, prefix.c_str(), error, sizeof error)) << error;
    // the format, byte for byte, and the names, escaped
    EXPECT_EQ(test_readFile(prefix + "_empty.track"), trackFile(0, {}));
    EXPECT_EQ(test_readFile(prefix + "_grid/glow-20-E2-80-94-20warm.track"), trackFile(1, {{1, 0.1f, 3}}));
    SyncTracks back = {};
    // The reader looks for files by the tracks in the set, so back needs the same names first.
    for (int i = 0; i < set.count; i++) synctrack_get(&back, set.tracks[i]->name);
    ASSERT_TRUE(synctrack_readFiles(&back, prefix.c_str(), error, sizeof error)) << error;
    for (int i = 0; i < set.count; i++) EXPECT_EQ(keysOf(back.tracks[i]), keysOf(set.tracks[i])) << set.tracks[i]->name;
    // a prefix in a folder that cannot be made
    test_writeFile(dir + "/plain", "x");
    // A plain file where a folder is needed stops the writer at the first track.
    EXPECT_FALSE(synctrack_writeFiles(&set, (dir + "/plain/sync").c_str(), error, sizeof error));
    EXPECT_EQ(error, "Sync: cannot write '" + dir + "/plain/sync_intro-3Aflash.track' (Not a directory)");
}

// ---------------------------------------------------------------------------------------------
// The editor's document
// ---------------------------------------------------------------------------------------------

static std::string document(const std::string &tracks, const std::string &root = "<sync rows=\"128\">") {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + root + "\n<tracks>\n" + tracks + "</tracks>\n</sync>\n";
}

static const std::string goodTracks =
    "<track name=\"intro:flash\" folded=\"0\" muteKeyCount=\"0\" color=\"ffb27474\">\n"
    "<key row=\"0\" value=\"0\" interpolation=\"0\"/>\n"
    "<key row=\"16\" value=\"1.5\" interpolation=\"1\"/>\n"
    "<key row=\"48\" value=\"-2.25e1\" interpolation=\"3\"/>\n"
    "</track>\n"
    "<track name=\"not asked for\"><key row=\"3\" value=\"1\" interpolation=\"2\"/></track>\n"
    "<track name=\"glow &amp; grid\"/>\n";

struct DocumentRow {
    const char *name;
    std::string text;
    const char *message;    // "" for a good document; %s for the path
};

static const DocumentRow documentRows[] = {
    {"the editor's document", document(goodTracks), ""},
    {"no rows attribute", document(goodTracks, "<sync>"), ""},
    {"empty file", "", "Sync: '%s' is not well-formed XML (XML_ERROR_EMPTY_DOCUMENT)"},
    {"cut short", document(goodTracks).substr(0, 120), "Sync: '%s' line 4 is not well-formed XML (XML_ERROR_PARSING_ELEMENT)"},
    {"another root", "<rocket><tracks/></rocket>", "Sync: '%s' is not a sync document (no <sync> at its root)"},
    {"rows not a number", document(goodTracks, "<sync rows=\"many\">"), "Sync: '%s' line 2: rows is not a whole number"},
    {"negative rows", document(goodTracks, "<sync rows=\"-1\">"), "Sync: '%s' line 2: rows is not a whole number"},
    {"a track without a name", document(goodTracks + "<track><key row=\"1\" value=\"1\" interpolation=\"0\"/></track>\n"),
     "Sync: '%s' line 11: a track without a name"},
    {"a track twice", document(goodTracks + "<track name=\"intro:flash\"/>\n"),
     "Sync: '%s' line 11: track 'intro:flash' is there twice"},
    {"a row with a fraction", document("<track name=\"a\"><key row=\"1.5\" value=\"1\" interpolation=\"0\"/></track>\n"),
     "Sync: '%s' line 4, a key of track 'a': its row is not a whole number"},
    {"a row past int", document("<track name=\"a\"><key row=\"2147483648\" value=\"1\" interpolation=\"0\"/></track>\n"),
     "Sync: '%s' line 4, a key of track 'a': its row is not a whole number"},
    {"a row in hexadecimal", document("<track name=\"a\"><key row=\"0x10\" value=\"1\" interpolation=\"0\"/></track>\n"),
     "Sync: '%s' line 4, a key of track 'a': its row is not a whole number"},
    {"no row", document("<track name=\"a\"><key value=\"1\" interpolation=\"0\"/></track>\n"),
     "Sync: '%s' line 4, a key of track 'a': its row is not a whole number"},
    {"a value in words", document("<track name=\"a\"><key row=\"1\" value=\"one\" interpolation=\"0\"/></track>\n"),
     "Sync: '%s' line 4, a key of track 'a': its value is not a finite number"},
    {"a value with a tail", document("<track name=\"a\"><key row=\"1\" value=\"1.5x\" interpolation=\"0\"/></track>\n"),
     "Sync: '%s' line 4, a key of track 'a': its value is not a finite number"},
    {"an infinite value", document("<track name=\"a\"><key row=\"1\" value=\"inf\" interpolation=\"0\"/></track>\n"),
     "Sync: '%s' line 4, a key of track 'a': its value is not a finite number"},
    {"interpolation 4", document("<track name=\"a\"><key row=\"1\" value=\"1\" interpolation=\"4\"/></track>\n"),
     "Sync: '%s' line 4, a key of track 'a': its interpolation is not 0 to 3"},
    {"no interpolation", document("<track name=\"a\"><key row=\"1\" value=\"1\"/></track>\n"),
     "Sync: '%s' line 4, a key of track 'a': its interpolation is not 0 to 3"},
    {"rows not ascending, in a track not asked for",
     document(goodTracks + "<track name=\"b\">\n<key row=\"5\" value=\"1\" interpolation=\"0\"/>\n"
                           "<key row=\"5\" value=\"2\" interpolation=\"0\"/>\n</track>\n"),
     "Sync: '%s' line 13, a key of track 'b': its row is not after the previous key's"},
    {"a track asked for is missing", document("<track name=\"intro:flash\"/>\n"),
     "Sync: track 'glow & grid' is not in '%s'"},
    {"no tracks at all", "<sync rows=\"8\"/>", "Sync: track 'intro:flash' is not in '%s'"},
};

TEST(SyncDocument, Reader) {
    std::string dir = test_tempDir(false);
    int index = 0;
    for (const DocumentRow &row : documentRows) {
        SCOPED_TRACE(row.name);
        std::string path = dir + "/d" + std::to_string(index++) + ".rocket";
        test_writeFile(path, row.text);
        SyncTracks set = {};
        // Both start with a key that is not in the document, so the checks below show that reading
        // replaces old keys, even when the document has none for the track.
        SyncTrack *flash = makeTrack(&set, "intro:flash", {{1, 1, 1}});
        SyncTrack *glow = makeTrack(&set, "glow & grid", {{1, 1, 1}});
        char error[SYNC_ERROR_MAX] = "";
        bool ok = synctrack_readDocument(&set, path.c_str(), error, sizeof error);
        EXPECT_EQ(ok, !*row.message);
        if (*row.message) {
            EXPECT_EQ(error, format(row.message, path));
            continue;
        }
        EXPECT_EQ(keysOf(flash), (std::vector<SyncKey>{{0, 0, 0}, {16, 1.5f, 1}, {48, -22.5f, 3}}));
        EXPECT_EQ(glow->keyCount, 0);
        EXPECT_EQ(set.count, 2);        // the track not asked for is not kept
        EXPECT_EQ(set.rows, strstr(row.text.c_str(), "rows=") ? 128 : 0);
    }
}

TEST(SyncDocument, MissingFile) {
    std::string path = test_tempDir(false) + "/none.rocket";
    SyncTracks set = {};
    char error[SYNC_ERROR_MAX];
    // No track is asked for, so a missing file is an error in itself.
    EXPECT_FALSE(synctrack_readDocument(&set, path.c_str(), error, sizeof error));
    EXPECT_EQ(error, "Sync: cannot open '" + path + "' (No such file or directory)");
}

TEST(SyncDocument, FatalAtLoad) {
    std::string dir = test_tempDir(false);
    test_writeFile(dir + "/d.rocket", document("<track name=\"a\"/>\n"));
    SyncTracks set = {};
    synctrack_get(&set, "a");
    synctrack_get(&set, "b");
    // The load functions end the program, so the call runs in a child process. Its whole stderr
    // must equal the message, line end included, and its exit status must be 255.
    EXPECT_EXIT(synctrack_loadDocument(&set, (dir + "/d.rocket").c_str()), ::testing::ExitedWithCode(255),
                ::testing::Eq("Sync: track 'b' is not in '" + dir + "/d.rocket'\n"));
    // Neither track has a file; the first in the set is the one named.
    EXPECT_EXIT(synctrack_loadFiles(&set, (dir + "/s").c_str()), ::testing::ExitedWithCode(255),
                ::testing::Eq("Sync: cannot open '" + dir + "/s_a.track' for track 'a' (No such file or directory)\n"));
}
