// Script loader: global and section keys, the scanf-like conversions, line splitting, the end
// marker, and every failure message with its line number.
#include <gtest/gtest.h>
#include <math.h>

#include <string>

#include "base/arena.h"
#include "gfx/gldriver.h"
#include "kernel/dkernel.h"
#include "kernel/reload.h"
#include "kernel/sections.h"
#include "sound/sound.h"
#include "testutil.h"

// The file read and parsed as the player reads it, without the check of each section against its
// type: the sections here carry keys to read, not what their types draw with.
static void load(const std::string &script) {
    // The path below is relative, so the fresh folder has to be set up before the script is
    // written.
    test_tempDir();
    test_writeFile("data/script.txt", script);
    std::string text;
    // A null result means the text was read. ASSERT_EQ returns from the function it stands in,
    // which is why this helper is void and why a failure here ends load but not the test that
    // called it.
    ASSERT_EQ(script_readText(&text), nullptr);
    // The parser gets a pointer into `text`, which is gone once load returns, so names and strings
    // the tests read later must not point into it.
    dkernel_parseScript(text.data(), text.size());
}

// Index 0 gives the head of the list without a step. With three sections, section(3) steps three
// times and returns null, which is how a test shows that the list has ended.
static Section *section(int index) {
    Section *s = demoSystem.sectionList;
    while (s && index-- > 0) s = s->next;
    return s;
}

// One script feeds three global records: demoSystem, glDriver and soundDriver. Where the next test
// checks a key's default, the value here differs from it, so a key that never reached its record
// would show.
TEST(Script, GlobalKeysReachTheirRecords) {
    load("; comment\n"
         "demo_name Night Drive  \n"
         "fps 1\ntiming 2\ndebug 1\nrecord 1\nrecord_fps 30.5\ncompress_tga 1\nloop 1\n"
         "demo_start 1.5\ndemo_end 20\n"
         "gl_fullscreen 0\ngl_panoramic 0\ngl_info 1\ngl_extensions 1\ngl_width 1024\n"
         "gl_height 768\ngl_bpp 16\ngl_zbuffer 24\ngl_stencil 8\ngl_rttWidth 256\ngl_rttHeight 128\n"
         "\n\r\n"
         "snd_enable 1\nsnd_mp3file data/music.ogg\n");
    EXPECT_STREQ(demoSystem.demoName, "Night Drive  ");   // trailing blanks are part of the value
    EXPECT_EQ(demoSystem.showFps, 1);
    EXPECT_EQ(demoSystem.showTiming, 2);
    EXPECT_EQ(demoSystem.debug, 1);
    EXPECT_EQ(demoSystem.record, 1);
    EXPECT_FLOAT_EQ(demoSystem.recordFps, 30.5f);
    EXPECT_EQ(glDriver.compressTga, 1);
    EXPECT_EQ(demoSystem.loop, 1);
    EXPECT_FLOAT_EQ(demoSystem.demoStart, 1.5f);
    EXPECT_FLOAT_EQ(demoSystem.demoEnd, 20.0f);
    EXPECT_EQ(glDriver.fullscreen, 0);
    EXPECT_EQ(glDriver.panoramic, 0);
    EXPECT_EQ(glDriver.info, 1);
    EXPECT_EQ(glDriver.extensions, 1);
    EXPECT_EQ(glDriver.width, 1024);
    EXPECT_EQ(glDriver.height, 768);
    EXPECT_EQ(glDriver.bpp, 16);
    EXPECT_EQ(glDriver.zbuffer, 24);
    EXPECT_EQ(glDriver.stencil, 8);
    EXPECT_EQ(glDriver.rttWidth, 256);
    EXPECT_EQ(glDriver.rttHeight, 128);
    EXPECT_EQ(soundDriver.enable, 1);
    EXPECT_STREQ(soundDriver.musicFile, "data/music.ogg");
    // Global keys alone make no section, and the empty lines, one of them ending in CR LF, are
    // passed over.
    EXPECT_EQ(demoSystem.sectionList, nullptr);
}

// The records are globals shared by the tests of one process. After another test has set a width
// of 1024, these values hold only if they are set afresh before the empty script is parsed.
TEST(Script, DefaultsBeforeTheScript) {
    load("");
    EXPECT_STREQ(demoSystem.demoName, "Zelbar");
    EXPECT_FLOAT_EQ(demoSystem.recordFps, 25.0f);
    EXPECT_EQ(glDriver.fullscreen, 1);
    EXPECT_EQ(glDriver.panoramic, 1);
    EXPECT_EQ(glDriver.width, 800);
    EXPECT_EQ(glDriver.height, 600);
    EXPECT_EQ(glDriver.rttWidth, 512);
    EXPECT_EQ(glDriver.rttHeight, 512);
    EXPECT_EQ(glDriver.bpp, 32);
    EXPECT_EQ(glDriver.zbuffer, 16);
    EXPECT_EQ(glDriver.stencil, 0);
}

// The split into key and value keeps a semicolon in the value, so `480 ; tall` reads as 480
// because the number stops at the blank, not because a trailing comment is cut off first.
TEST(Script, ConversionsFollowScanf) {
    // the number ends where it cannot continue (a value that is no number is refused)
    load("gl_width 640px\ngl_height  \t 480 ; tall\nrecord_fps 12.5fps\n"
         "[loading]\nlayer 3 ; front\nstart 1.25s\nend 4x\nparam -inf\nparam nan\nsync 2e1\n"
         "spline a.spl 7.5 ; slow\n");
    EXPECT_EQ(glDriver.width, 640);
    EXPECT_EQ(glDriver.height, 480);
    EXPECT_FLOAT_EQ(demoSystem.recordFps, 12.5f);
    Section *s = section(0);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->layer, 3);
    EXPECT_FLOAT_EQ(s->startTime, 1.25f);
    EXPECT_FLOAT_EQ(s->endTime, 4.0f);
    // The duration is worked out from the two times: 4 - 1.25 = 2.75.
    EXPECT_FLOAT_EQ(s->duration, 2.75f);
    // a param that is not finite is the section type's to take or refuse
    ASSERT_EQ(s->paramCount, 2);
    EXPECT_EQ(s->params[0], -INFINITY);
    // NaN compares unequal to everything, itself included, so it needs isnan and not EXPECT_EQ.
    EXPECT_TRUE(isnan(s->params[1]));
    ASSERT_EQ(s->syncCount, 1);
    // Keys that take a float accept an exponent, 2e1 being 20. Whole-number keys refuse one, as
    // the IntExponent case below shows with `record 1e0`.
    EXPECT_FLOAT_EQ(s->syncs[0], 20.0f);
    ASSERT_EQ(s->splineCount, 1);
    EXPECT_FLOAT_EQ(s->splineDurations[0], 7.5f);
}

// Words after the closing bracket of a head are ignored. [EOF] ends the parsing, since the unknown
// head after it would otherwise end the program with a message.
TEST(Script, SectionsListsAndHeads) {
    load("[loading]\nstart 0\nend 2\nparam 1\nparam 0.5\nstring data/a b.jpg\nstring x\n"
         "[gears] extra words\nstart 5\nend 9\nlayer 2\nlayer -4\n"
         "[genCamera]\nspline data/a.spl\nend 6\nspline data/b.spl\nspline data/c.spl 12.5\n"
         "[EOF]\n[nonsense]\nthis is never read\n");
    Section *a = section(0), *b = section(1), *c = section(2);
    // The third section can only be reached through the first two, so this one check covers `a`
    // and `b` as well.
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(section(3), nullptr);
    EXPECT_EQ(a->type, SECTION_LOADING);
    EXPECT_EQ(b->type, SECTION_GEARS);
    EXPECT_EQ(c->type, SECTION_GENCAMERA);
    ASSERT_EQ(a->paramCount, 2);
    EXPECT_FLOAT_EQ(a->params[1], 0.5f);
    ASSERT_EQ(a->stringCount, 2);
    // A string takes the rest of its line, blanks included, whereas a spline's file name ends at
    // the first blank because a number may follow it.
    EXPECT_STREQ(a->strings[0], "data/a b.jpg");
    EXPECT_STREQ(a->strings[1], "x");
    EXPECT_EQ(b->layer, -4);   // repeated keys take the last value
    EXPECT_FLOAT_EQ(b->duration, 4.0f);
    // a spline without a number takes the section's duration as known at its line
    ASSERT_EQ(c->splineCount, 3);
    EXPECT_STREQ(c->splineFiles[0], "data/a.spl");
    // No `end` had been read at the first spline, so the duration was still 0. `end 6` with no
    // start then makes it 6 for the second, and the third brings its own 12.5. Moving the `end`
    // line in the script changes these results.
    EXPECT_FLOAT_EQ(c->splineDurations[0], 0.0f);
    EXPECT_FLOAT_EQ(c->splineDurations[1], 6.0f);
    EXPECT_FLOAT_EQ(c->splineDurations[2], 12.5f);
}

// Types that take short input lists read what the script leaves out as 0, from the record: it
// holds 0 past the counts even where the memory it took held a record of the previous demo.
TEST(Script, SectionsKnowTheirHeadLineAndHoldZeroPastTheirCounts) {
    std::string script;
    // Two full sections, because the second demo has two as well and either of its records may
    // land on memory used here.
    for (int k = 0; k < 2; k++) {
        // Sixty-four is the most items of one kind that a section accepts, so the old records hold
        // 7 and 3 in every param and sync a script can set.
        script += "[loading]\nstart 0\nend 2\n" + test_params(std::vector<float>(64, 7.0f));
        for (int i = 0; i < 64; i++) script += "sync 3\n";
    }
    // a first demo with every item set, given back as a reload gives it back
    const int first = arena_open();
    load(script);
    arena_release(first);
    arena_open();
    load("fps 0\n; a comment\n[efxRenderMesh]\nstart 0\nend 2\nparam 2\nparam 0.5\n\n[redsun] tail\nsync 1\n");
    Section *a = section(0), *b = section(1);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(a->line, 3);
    EXPECT_EQ(b->line, 9);
    ASSERT_EQ(a->paramCount, 2);
    // The check starts at 2 because the script gives two params. The syncs of this section are
    // checked from 0, since it gives none.
    for (int i = 2; i < SECTION_ITEMS_MAX; i++) EXPECT_EQ(a->params[i], 0.0f) << "param " << i;
    for (int i = 0; i < SECTION_ITEMS_MAX; i++) EXPECT_EQ(a->syncs[i], 0.0f) << "sync " << i;
    ASSERT_EQ(b->syncCount, 1);
    for (int i = 1; i < SECTION_ITEMS_MAX; i++) EXPECT_EQ(b->syncs[i], 0.0f) << "sync " << i;
    for (int i = 0; i < SECTION_ITEMS_MAX; i++) EXPECT_EQ(b->params[i], 0.0f) << "param " << i;
}

// The duration is worked out at the `end` line, with the start known by then: 5 - 0 = 5. The later
// `start 2` moves the start time but does not make the duration 3.
TEST(Script, EndBeforeStartKeepsTheEarlierDuration) {
    load("[loading]\nend 5\nstart 2\n");
    Section *s = section(0);
    EXPECT_FLOAT_EQ(s->startTime, 2.0f);
    EXPECT_FLOAT_EQ(s->duration, 5.0f);
}

// The test of the duration belongs to the `end` line, so a section without one parses, and its
// duration stays 0 instead of becoming 0 - 3.
TEST(Script, SectionWithoutEndKeepsZero) {
    load("[loading]\nstart 3\n");
    EXPECT_FLOAT_EQ(section(0)->endTime, 0.0f);
    EXPECT_FLOAT_EQ(section(0)->duration, 0.0f);
}

// The param line has 7 characters and 248 blanks, 255 in all, which is the longest key line
// accepted; its CR LF is not counted. In the literal, the escape \xBF ends only because `g` is no
// hexadecimal digit. A key starting with a to f would have to go in a separate literal.
TEST(Script, CommentsOfAnyLengthAndAByteOrderMark) {
    // an editor's byte-order mark before the first key; comments longer than a key line may be
    load("\xEF\xBB\xBFgl_width 640\n;" + std::string(300, '0') + "\n[loading]\n;" + std::string(5000, '-') +
         "\r\nparam 1" + std::string(248, ' ') + "\r\nend 1\n");
    // Were the mark taken as part of the key, the line would be refused as an unknown variable.
    EXPECT_EQ(glDriver.width, 640);
    Section *s = section(0);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->paramCount, 1);
    EXPECT_FLOAT_EQ(s->params[0], 1.0f);
    EXPECT_FLOAT_EQ(s->endTime, 1.0f);
}

// The limit holds for each kind by itself: this section takes 256 items, 64 of each. The TooMany
// cases below give a 65th, which is refused.
TEST(Script, TheSixtyFourthItemIsAccepted) {
    std::string script = "[loading]\n";
    for (int i = 0; i < 64; i++) script += "sync " + std::to_string(i) + "\nparam 1\nstring s\nspline f\n";
    load(script);
    EXPECT_EQ(section(0)->syncCount, 64);
    EXPECT_EQ(section(0)->paramCount, 64);
    EXPECT_EQ(section(0)->stringCount, 64);
    EXPECT_EQ(section(0)->splineCount, 64);
    // The syncs count from 0, so the last one shows that item 63 was stored in its own place.
    EXPECT_FLOAT_EQ(section(0)->syncs[63], 63.0f);
}

// With bpm set, every time key also takes bars and beats of the music: 120 bpm in 4/4 is a
// two-second bar; beats_per_bar changes the bar only.
TEST(Script, TimesInBarsAndBeats) {
    // Worked out by row: at 120 bpm a beat is 0.5 s, so bar 8.5 is 17 s and beat 3 is 1.5 s. With
    // three beats a bar is 1.5 s, so bar 2 is 3 s while beat 7 stays at 3.5 s. At 90 bpm a bar is
    // 8/3 s, so bar 2 is 16/3 s and beat 12 is 8 s.
    struct Case {
        // `tempo` holds the global lines that go before the head, `keys` the lines of the section.
        const char *tempo, *keys;
        // Expected times, all in seconds; 0 for demoStart or demoEnd means the row does not set
        // it.
        float start, end, spline, sync, demoStart, demoEnd;
    } cases[] = {
        {"bpm 120\n", "start bar:8\nend bar:8.5\nspline a.spl beat:3\nsync beat:0.5\n", 16, 17, 1.5f, 0.25f, 0, 0},
        {"bpm 120\nbeats_per_bar 3\n", "start bar:2\nend beat:7\nspline a.spl bar:1\nsync bar:0.5\n", 3, 3.5f, 1.5f, 0.75f, 0, 0},
        {"bpm 90\ndemo_start bar:1\ndemo_end beat:12\n", "start 1.25\nend bar:2\nspline a.spl\nsync 2\n", 1.25f, 16.0f / 3, 16.0f / 3 - 1.25f, 2, 8.0f / 3, 8},
        // seconds still read as seconds beside a tempo
        {"bpm 60\ndemo_start 0.5\n", "start 2\nend 3.5\nspline a.spl 4\nsync 1\n", 2, 3.5f, 4, 1, 0.5f, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.tempo) + c.keys);
        // The tempo has to come before the head: a global key inside a section is refused, and a
        // time in bars is converted when its line is read.
        load(std::string(c.tempo) + "[loading]\n" + c.keys);
        Section *s = section(0);
        ASSERT_NE(s, nullptr);
        EXPECT_FLOAT_EQ(s->startTime, c.start);
        EXPECT_FLOAT_EQ(s->endTime, c.end);
        EXPECT_FLOAT_EQ(s->duration, c.end - c.start);
        EXPECT_FLOAT_EQ(s->splineDurations[0], c.spline);
        EXPECT_FLOAT_EQ(s->syncs[0], c.sync);
        EXPECT_FLOAT_EQ(demoSystem.demoStart, c.demoStart);
        // The fourth row expects 0 here right after the third has set 8, so a value must not
        // outlive a new load.
        EXPECT_FLOAT_EQ(demoSystem.demoEnd, c.demoEnd);
    }
    // a script without a tempo has none: the overlay and the jumps count in seconds
    load("[loading]\nstart 1\n");
    EXPECT_EQ(demoSystem.bpm, 0.0f);
    EXPECT_EQ(demoSystem.beatsPerBar, 4);
    // A bar length of 0 stands for no tempo, so callers have to test for it before they divide by
    // it.
    EXPECT_EQ(script_barSeconds(), 0.0f);
    load("bpm 150\nbeats_per_bar 5\n");
    // A bar lasts beats per bar * 60 / bpm seconds, here 5 * 60 / 150 = 2.
    EXPECT_FLOAT_EQ(script_barSeconds(), 2.0f);
    // the bounds themselves are taken
    load("bpm 1\nbeats_per_bar 64 ; a long bar\n");
    // The longest bar the bounds allow: 64 * 60 / 1 = 3840 seconds.
    EXPECT_FLOAT_EQ(script_barSeconds(), 3840.0f);
    load("bpm 1000\nbeats_per_bar 1\n");
    // The shortest one: 1 * 60 / 1000 = 0.06 seconds.
    EXPECT_FLOAT_EQ(script_barSeconds(), 0.06f);
}

struct ScriptFailure {
    // Becomes part of the test's name, so it has to be unique in the list and made of letters,
    // digits and underscores only.
    const char *name;
    std::string script;
    // The whole message without its line feed, which the test adds.
    std::string message;
};

static std::string repeat(const std::string &line, int n) {
    std::string s;
    for (int i = 0; i < n; i++) s += line;
    return s;
}

// It adds nothing to the base class, but TEST_P needs a fixture class of this name to hand out the
// parameter.
class ScriptFailures : public ::testing::TestWithParam<ScriptFailure> {};

TEST_P(ScriptFailures, EndTheProgramWithTheMessage) {
    const ScriptFailure &f = GetParam();
    test_tempDir();
    test_writeFile("data/script.txt", f.script);
    // EXPECT_EXIT runs the call in a child process, so the exit does not end the test run and what
    // the parser changes there does not reach this process. StrEq compares all of standard error,
    // so one extra line of output fails the case.
    EXPECT_EXIT(dkernel_loadScript(), ::testing::ExitedWithCode(255), ::testing::StrEq(f.message + "\n"));
}

INSTANTIATE_TEST_SUITE_P(
    Script, ScriptFailures,
    ::testing::Values(
        ScriptFailure{"UnknownSection", "fps 1\n\n[gear]\n", "Script: unknown section 'gear', line 3"},
        ScriptFailure{"HeadWithoutBracket", "[gears\n", "Script: unknown section 'gear', line 1"},
        ScriptFailure{"CaseSensitiveHead", "[Loading]\n", "Script: unknown section 'Loading', line 1"},
        ScriptFailure{"EmptyHead", "[\n", "Script: unknown section '', line 1"},
        ScriptFailure{"UnknownGlobal", "demo_name x\nfullscreen 1\n", "Script: unknown variable 'fullscreen', line 2"},
        ScriptFailure{"SectionKeyBeforeHead", "start 1\n", "Script: unknown variable 'start', line 1"},
        ScriptFailure{"GlobalKeyInSection", "[loading]\nfps 1\n", "Script: unknown section variable 'fps', line 2"},
        ScriptFailure{"LeadingBlank", "; x\n gl_width 5\n", "Script: unknown variable '', line 2"},
        ScriptFailure{"OnlyBlanks", "   \n", "Script: unknown variable '', line 1"},
        ScriptFailure{"LeadingTabInSection", "[loading]\n\tstart 1\n", "Script: unknown section variable '', line 2"},
        ScriptFailure{"NegativeStart", "[loading]\nstart -0.5\n", "Script: invalid section start, line 2"},
        ScriptFailure{"EndEqualsStart", "[loading]\nstart 2\nend 2\n", "Script: invalid section duration, line 3"},
        ScriptFailure{"EndBeforeStart", "[loading]\nstart 3\nend 1\n", "Script: invalid section duration, line 3"},
        ScriptFailure{"EndWithoutNumber", "[loading]\nend soon\n", "Script: invalid section duration, line 2"},
        ScriptFailure{"NanStart", "[loading]\nstart nan\n", "Script: invalid section start, line 2"},
        ScriptFailure{"NanEnd", "[loading]\nend nan\n", "Script: invalid section duration, line 2"},
        ScriptFailure{"TooManySyncs", "[loading]\n" + repeat("sync 1\n", 65), "Script: too many syncs (limited to 64), line 66"},
        ScriptFailure{"TooManyParams", "[loading]\n" + repeat("param 1\n", 65), "Script: too many params (limited to 64), line 66"},
        ScriptFailure{"TooManySplines", "[loading]\n" + repeat("spline a 1\n", 65), "Script: too many splines (limited to 64), line 66"},
        ScriptFailure{"TooManyStrings", "[loading]\n" + repeat("string a\n", 65), "Script: too many strings (limited to 64), line 66"},
        // a line is a line however long: later lines keep their numbers
        ScriptFailure{"KeyLineBeyondTheLimit", "[loading]\nstring " + std::string(248, 'x') + "zz 1\n",
                      "Script: line too long (limited to 255 characters), line 2"},
        ScriptFailure{"LongHeadLine", "[" + std::string(255, 'h') + "]\n",
                      "Script: line too long (limited to 255 characters), line 1"},
        ScriptFailure{"LineAfterLongComments", ";" + std::string(301, '0') + "\n;" + std::string(600, '1') +
                                                   "\r\n[loading]\nparam 1" + std::string(248, ' ') + "\noops 1\n",
                      "Script: unknown section variable 'oops', line 5"},
        ScriptFailure{"LastLineWithoutLineFeed", "[loading]\nend 1\nlayer x", "Script: invalid section layer, line 3"},
        // a value that is no number, or a time that is not finite, would be read as 0, hang the
        // demo or end it at once
        ScriptFailure{"DemoStartMinusInfinity", "fps 0\n\ndemo_start -1e999\n", "Script: invalid demo start, line 3"},
        ScriptFailure{"DemoStartNan", "demo_start nan\n", "Script: invalid demo start, line 1"},
        ScriptFailure{"DemoStartInfinity", "demo_start 1e999\n", "Script: invalid demo start, line 1"},
        ScriptFailure{"DemoStartBeyondFloat", "demo_start 1e39\n", "Script: invalid demo start, line 1"},
        ScriptFailure{"DemoEndNan", "demo_end nan\n", "Script: invalid demo end, line 1"},
        ScriptFailure{"DemoEndInfinity", "demo_end inf\n", "Script: invalid demo end, line 1"},
        ScriptFailure{"DemoEndMinusInfinity", "demo_end -1e999\n", "Script: invalid demo end, line 1"},
        ScriptFailure{"DemoEndText", "demo_end later\n", "Script: invalid demo end, line 1"},
        ScriptFailure{"RecordFpsText", "record_fps fast\n", "Script: invalid record fps, line 1"},
        ScriptFailure{"IntText", "gl_bpp none\n", "Script: invalid gl bpp, line 1"},
        ScriptFailure{"IntEmpty", "gl_width\n", "Script: invalid gl width, line 1"},
        ScriptFailure{"IntBeyondInt", "gl_height 99999999999\n", "Script: invalid gl height, line 1"},
        ScriptFailure{"FlagText", "snd_enable yes\n", "Script: invalid snd enable, line 1"},
        ScriptFailure{"StartText", "[loading]\nstart abc\n", "Script: invalid section start, line 2"},
        ScriptFailure{"StartInfinity", "[loading]\nstart 1e999\n", "Script: invalid section start, line 2"},
        ScriptFailure{"EndInfinity", "[loading]\nstart 1\nend 1e999\n", "Script: invalid section duration, line 3"},
        ScriptFailure{"LayerText", "[loading]\nlayer abc\n", "Script: invalid section layer, line 2"},
        ScriptFailure{"LayerBeyondInt", "[loading]\nlayer -3000000000\n", "Script: invalid section layer, line 2"},
        ScriptFailure{"ParamText", "[loading]\nparam abc\n", "Script: invalid section param, line 2"},
        ScriptFailure{"SyncText", "[loading]\nsync\n", "Script: invalid section sync, line 2"},
        ScriptFailure{"SyncNan", "[loading]\nsync nan\n", "Script: invalid section sync, line 2"},
        ScriptFailure{"SplineSecondsText", "[loading]\nspline a.spl soon\n", "Script: invalid spline duration, line 2"},
        ScriptFailure{"SplineSecondsInfinity", "[loading]\nspline a.spl inf\n", "Script: invalid spline duration, line 2"},
        ScriptFailure{"LongString", "[loading]\nstring " + std::string(64, 'p') + "\n",
                      "Script: value too long (limited to 63 characters), line 2"},
        ScriptFailure{"LongSplineName", "[loading]\nspline " + std::string(64, 'p') + " 3\n",
                      "Script: value too long (limited to 63 characters), line 2"},
        ScriptFailure{"LongDemoName", "demo_name " + std::string(80, 'n') + "\n",
                      "Script: value too long (limited to 63 characters), line 1"},
        ScriptFailure{"ZeroRecordFps", "record 1\nrecord_fps 0\n", "Script: invalid record fps, line 2"},
        ScriptFailure{"NegativeRecordFps", "record_fps -25\n", "Script: invalid record fps, line 1"},
        ScriptFailure{"InfiniteRecordFps", "record_fps inf\n", "Script: invalid record fps, line 1"},
        // a step the single-precision demo clock cannot add would record until the disk is full
        ScriptFailure{"RecordFpsBeyondTheClock", "record 1\nrecord_fps 1e9\n", "Script: invalid record fps, line 2"},
        ScriptFailure{"RecordFpsJustAboveTheBound", "record_fps 1000.1\n", "Script: invalid record fps, line 1"},
        // bars need the tempo, read before them
        ScriptFailure{"BarWithoutBpm", "fps 0\n[loading]\nstart bar:8.5\n", "Script: 'bar:8.5' needs bpm set before it, line 3"},
        ScriptFailure{"BeatBeforeBpm", "demo_end beat:4\nbpm 120\n", "Script: 'beat:4' needs bpm set before it, line 1"},
        ScriptFailure{"SplineBarsWithoutBpm", "[loading]\nspline a.spl bar:2 ; two bars\n", "Script: 'bar:2' needs bpm set before it, line 2"},
        ScriptFailure{"BarWithoutNumber", "bpm 120\n[loading]\nstart bar:\n", "Script: invalid section start, line 3"},
        ScriptFailure{"BeatText", "bpm 120\n[loading]\nstart 0\nend beat:x\n", "Script: invalid section duration, line 4"},
        ScriptFailure{"DemoStartBarText", "bpm 120\ndemo_start bar:one\n", "Script: invalid demo start, line 2"},
        ScriptFailure{"ZeroBpm", "bpm 0\n", "Script: invalid bpm, line 1"},
        ScriptFailure{"NegativeBpm", "bpm -120\n", "Script: invalid bpm, line 1"},
        ScriptFailure{"BpmText", "bpm fast\n", "Script: invalid bpm, line 1"},
        ScriptFailure{"ZeroBeatsPerBar", "beats_per_bar 0\n", "Script: invalid beats per bar, line 1"},
        // a whole number is whole: its digits before a point or an exponent are not taken for it
        ScriptFailure{"IntFraction", "fps 1.5\n", "Script: invalid fps, line 1"},
        ScriptFailure{"IntExponent", "record 1e0\n", "Script: invalid record, line 1"},
        ScriptFailure{"IntLargeExponent", "gl_width 1e10\n", "Script: invalid gl width, line 1"},
        ScriptFailure{"IntPointOnly", "loop 1.\n", "Script: invalid loop, line 1"},
        ScriptFailure{"IntHexadecimal", "gl_height 0x100\n", "Script: invalid gl height, line 1"},
        ScriptFailure{"BeatsPerBarFraction", "beats_per_bar 2.9\n", "Script: invalid beats per bar, line 1"},
        ScriptFailure{"LayerFraction", "[loading]\nlayer 0.5\n", "Script: invalid section layer, line 2"},
        // a tempo near none never ends a bar, a huge one counts bars beyond a long
        ScriptFailure{"BpmNearNone", "bpm 1e-30\n", "Script: invalid bpm, line 1"},
        ScriptFailure{"BpmJustBelowOne", "bpm 0.99\n", "Script: invalid bpm, line 1"},
        ScriptFailure{"BpmHuge", "bpm 1e30\n", "Script: invalid bpm, line 1"},
        ScriptFailure{"BpmJustAboveTheBound", "bpm 1000.5\n", "Script: invalid bpm, line 1"},
        ScriptFailure{"BeatsPerBarAboveTheBound", "beats_per_bar 65\n", "Script: invalid beats per bar, line 1"}),
    [](const ::testing::TestParamInfo<ScriptFailure> &info) { return std::string(info.param.name); });

// The parameterised cases run under the suite name Script/ScriptFailures, so this plain TEST can
// use the same word without mixing with their fixture.
TEST(ScriptFailures, AScriptThatIsNoRegularFileSaysWhatItIs) {
    struct Row {
        const char *name;
        // `true` does nothing and succeeds, which leaves the folder without data/. `touch data`
        // makes a file of that name, so no path can lead through it.
        const char *setup;      // shell commands in a fresh folder
        const char *message;
    } rows[] = {
        {"none", "true", "Script not found"},
        {"no data folder", "touch data", "Script not found"},
        {"a link to nothing", "mkdir data && ln -s none data/script.txt", "Script not found"},
        // a folder opens, and would read as an empty script
        {"a folder", "mkdir -p data/script.txt", "Script not readable: Is a directory"},
        {"a link to a device", "mkdir data && ln -s /dev/zero data/script.txt", "Script not readable: not a regular file"},
        {"a pipe", "mkdir data && mkfifo data/script.txt", "Script not readable: not a regular file"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        test_tempDir();
        // A failed command would leave another situation than the row describes, so the test stops
        // here. Read as ordinary files, the device would never end and the pipe would wait for a
        // writer, so a hang in this test points at the check of the file type.
        ASSERT_EQ(test_shell(r.setup), 0);
        EXPECT_EXIT(dkernel_loadScript(), ::testing::ExitedWithCode(255), ::testing::StrEq(std::string(r.message) + "\n"));
    }
}

// 1000 is the bound itself and is accepted, while RecordFpsJustAboveTheBound is refused at 1000.1.
TEST(Script, HighestRecordFpsStillStepsTheClock) {
    test_tempDir();
    // dkernel_loadScript also checks sections against their types, unlike load above, so the
    // loading section needs its four params and two strings here.
    test_writeFile("data/script.txt", "record 1\nrecord_fps 1000\n[loading]\nstart 0\nend 20000\n"
                                      "param 1\nparam 1\nparam 1\nparam 1\nstring a.bmp\nstring b.bmp\n");
    dkernel_loadScript();
    EXPECT_EQ(demoSystem.recordFps, 1000.0f);
    // late in a long recording each step still moves demo time
    init_control_vars();
    // Count and time are set after init_control_vars so that it cannot overwrite them, and they
    // agree: 16,000,000 frames at 1000 a second are 16000 seconds.
    demoSystem.frameCount = 16000 * 1000;
    demoSystem.demoTime = 16000.0f;
    timer_step(0);
    // Floats near 16000 are 1/1024 apart, about 0.00098, so a step of 0.001 still reaches the next
    // one. A much smaller step would round back to 16000 and the time would stand still.
    EXPECT_GT(demoSystem.demoTime, 16000.0f);
    // demoSystem is shared by the whole process, so the flag is cleared for the tests that follow.
    demoSystem.record = 0;
}

// Both lines stay under the 255 characters allowed, at 202 and 252, so the unknown name is what
// gets reported and not the length.
TEST(ScriptFailures, LongKeysAndNamesAreReportedWhole) {
    test_tempDir();
    std::string key(200, 'k');
    test_writeFile("data/script.txt", key + " 1\n");
    EXPECT_EXIT(dkernel_loadScript(), ::testing::ExitedWithCode(255),
                ::testing::StrEq("Script: unknown variable '" + key + "', line 1\n"));
    // With a head of 250 characters the message itself comes to 284, longer than any line
    // accepted, so a buffer of line size could not hold it.
    std::string head(250, 'h');
    test_writeFile("data/script.txt", "[" + head + "]\n");
    EXPECT_EXIT(dkernel_loadScript(), ::testing::ExitedWithCode(255),
                ::testing::StrEq("Script: unknown section '" + head + "', line 1\n"));
}

// The first blank or tab ends the key and the blanks after it are skipped. The value then runs to
// the line end, without CR or LF but with its trailing blanks. A line that starts with a blank has
// an empty key, which is why the LeadingBlank case reports ''.
TEST(Script, KeyValueSplit) {
    struct Row {
        const char *line, *key, *value;
    } rows[] = {
        {"key value\n", "key", "value"},
        {"key \t  two words  \r\n", "key", "two words  "},
        {"key", "key", ""},
        {"key\n", "key", ""},
        {"\tvalue", "", "value"},
        {"k\tv;w", "k", "v;w"},
    };
    for (const Row &r : rows) {
        // 256 bytes hold the longest accepted line of 255 characters and its terminator. The
        // buffers are not initialised, so getKeyValue has to terminate both, even where the key or
        // the value is empty.
        char key[256], value[256];
        getKeyValue(r.line, key, value);
        EXPECT_STREQ(key, r.key) << r.line;
        EXPECT_STREQ(value, r.value) << r.line;
    }
}
