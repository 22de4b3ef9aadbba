// The section types' inputs: every section of a script is checked against its type's row when
// the script is loaded, before any file is read; the section reference in docs/ lists the rows.
// Each section's record comes from its row, and the row says when each param is read.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "gfx/gldriver.h"
#include "kernel/dkernel.h"
#include "kernel/sections.h"
#include "testutil.h"
#include "toolkit/random.h"

using ::testing::ExitedWithCode;
using ::testing::StrEq;

namespace {

const char *const HEAD = "gl_fullscreen 0\ngl_width 320\ngl_height 240\n";
const char *const LOADING = "[loading]\nstart 0\nend 1\nparam 1\nparam 1\nparam 1\nparam 1\n"
                            "string data/back.bmp\nstring data/front.bmp\n";

// How many of each kind (INPUT_STRING .. INPUT_PARAM) a section gives.
struct Counts {
    int n[INPUT_PARAM + 1] = {0};
};

// A section of the type giving those counts; names of files that do not exist, since the check
// comes before anything is read.
std::string sectionText(int type, const Counts &c, const std::string &window = "start 0\nend 4\n") {
    std::string text = std::string("[") + sectionFunction[type].name + "]\n" + window;
    char line[64];
    for (int i = 0; i < c.n[INPUT_STRING]; i++) snprintf(line, sizeof line, "string data/none%d.bmp\n", i), text += line;
    for (int i = 0; i < c.n[INPUT_SPLINE]; i++) snprintf(line, sizeof line, "spline data/none%d.spl\n", i), text += line;
    for (int i = 0; i < c.n[INPUT_SYNC]; i++) snprintf(line, sizeof line, "sync %g\n", 0.5 + 0.1 * i), text += line;
    for (int i = 0; i < c.n[INPUT_PARAM]; i++) text += "param 1\n";
    return text;
}

// The script around one section: the loading section unless the section is one.
std::string scriptWith(int type, const std::string &section) {
    return std::string(HEAD) + (type == SECTION_LOADING ? "" : LOADING) + section;
}

// A section record with those counts, for asking the row what it needs.
Section sectionRecord(int type, const Counts &c) {
    Section s = {};
    s.type = type;
    s.stringCount = c.n[INPUT_STRING];
    s.splineCount = c.n[INPUT_SPLINE];
    s.syncCount = c.n[INPUT_SYNC];
    s.paramCount = c.n[INPUT_PARAM];
    return s;
}

// What the type needs of every kind it reads; with `named`, every input its row names too.
Counts neededCounts(int type, bool named) {
    Counts c;
    for (const SectionInputs &in : sectionFunction[type].inputs->inputs) {
        if (in.kind == INPUT_NONE) break;
        Section s = sectionRecord(type, c);
        c.n[in.kind] = section_inputsNeeded(&s, &in);
        if (named && !in.exact) {
            int names = 0;
            while (names < INPUT_NAMES_MAX && in.names[names]) names++;
            if (names > c.n[in.kind]) c.n[in.kind] = names;
        }
    }
    return c;
}

// The script loaded in a child, as the player loads it: its exit status and standard error are
// what the death test sees.
void loadAndExit(const std::string &script) {
    test_tempDir();
    test_writeFile("data/script.txt", script);
    dkernel_loadScript();
    exit(0);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The player refuses a section short of an input, with its row's message
// ---------------------------------------------------------------------------------------------

TEST(SectionInputs, EveryTypeRefusesAWrongCountOfEachInputItReads) {
    std::string dir = test_tempDir(false);
    for (int type = 0; type < SECTION_TYPES; type++) {
        const Counts full = neededCounts(type, false);
        for (const SectionInputs &in : sectionFunction[type].inputs->inputs) {
            if (in.kind == INPUT_NONE) break;
            if (in.zeroFilled) continue;    // short counts play: see below
            std::vector<int> wrong;
            if (full.n[in.kind] > 0) wrong.push_back(full.n[in.kind] - 1);
            if (in.exact) wrong.push_back(full.n[in.kind] + 1);
            for (int given : wrong) {
                Counts c = full;
                c.n[in.kind] = given;
                Section s = sectionRecord(type, c);
                std::string what = std::string(sectionFunction[type].name) + " with " + std::to_string(given) +
                                   " of input kind " + std::to_string(in.kind);
                test_writeFile(dir + "/data/script.txt", scriptWith(type, sectionText(type, c)));
                // no display: the check comes before the window too
                RunResult run = test_runPlayer(dir, {"DISPLAY="});
                EXPECT_EQ(run.status, 255) << what;
                EXPECT_EQ(run.err, std::string(section_inputMessage(&s, &in)) + "\n") << what;
                EXPECT_EQ(run.out, "") << what;
            }
        }
    }
}

TEST(SectionInputs, MessagesNameTheFirstMissingInputInTheUsualWords) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto params = [](int n) {
        std::string text;
        for (int i = 0; i < n; i++) text += "param 1\n";
        return text;
    };
    const std::string window = "start 0\nend 4\n";
    struct Row {
        const char *name;
        std::string script;
        const char *message;
    } rows[] = {
        {"particle picture short of a param", std::string(LOADING) + "[genParticletex]\n" + window +
             "string a.bmp\nstring b.bmp\n" + params(7),
         "Script: eight params are needed in genParticletex section"},
        {"title without its param", std::string(LOADING) + "[particletitle]\n" + window +
             "string t.bmp\nspline a.spl\nspline b.spl\nsync 1\n",
         "Script: one param is needed in particletitle section"},
        {"red sun without its spline, whatever its params", std::string(LOADING) + "[redsun]\n" + window + params(3),
         "Script: one spline is needed in redsun section"},
        {"wireframe short of a param", std::string(LOADING) + "[genWireframe]\n" + window + "string m/\nstring a.3ds\n" +
             params(12),
         "Script: thirteen params are needed in genWireframe section"},
        {"wireframe with its model folder only", std::string(LOADING) + "[genWireframe]\n" + window + "string m/\n" +
             params(13),
         "Script: two strings are needed in genWireframe section"},
        // the loading section's own order: its floats before its strings
        {"loading short of both", "[loading]\nend 1\nparam 1\nstring a.bmp\n",
         "Script: four floats are needed in loading section"},
        // every other type's: strings, splines, then params
        {"pathway without its picture and its path", std::string(LOADING) + "[genPathway]\n" + window + params(5),
         "Script: one string is needed in genPathway section"},
        {"lake short of all three", std::string(LOADING) + "[thelake]\n" + window + "spline a.spl\n" + params(1),
         "Script: one string is needed in thelake section"},
        {"a section outside the demo's window", std::string("demo_end 2\n") + LOADING + "[genPathway]\n"
             "start 10\nend 12\nstring s.bmp\nspline p.spl\n" + params(4),
         "Script: five params are needed in genPathway section"},
        {"a later line's error comes first", std::string(LOADING) + "[efxRenderMesh]\n" + window + "bogus 1\n",
         "Script: unknown section variable 'bogus', line 13"},
    };
    for (const Row &r : rows) {
        EXPECT_EXIT(loadAndExit(r.script), ExitedWithCode(255), StrEq(std::string(r.message) + "\n")) << r.name;
    }
}

// ---------------------------------------------------------------------------------------------
// Every script that plays passes
// ---------------------------------------------------------------------------------------------

TEST(SectionInputs, CompleteSectionsPassWithAndWithoutTheirOptionalInputs) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (int type = 0; type < SECTION_TYPES; type++) {
        for (bool named : {false, true}) {
            std::string script = scriptWith(type, sectionText(type, neededCounts(type, named)));
            EXPECT_EXIT(loadAndExit(script), ExitedWithCode(0), StrEq(""))
                << sectionFunction[type].name << (named ? " with every named input" : "");
        }
    }
    // the blur's keyframes follow its syncs
    std::string blur = std::string(LOADING) + "[efxRadialBlur]\nstart 0\nend 4\nsync 1\nsync 2\nsync 3\n";
    for (int i = 0; i < 11; i++) blur += "param 1\n";
    EXPECT_EXIT(loadAndExit(blur), ExitedWithCode(0), StrEq("")) << "blur with three syncs, eleven params";
}

TEST(SectionInputs, TheBundledProductionPasses) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    std::string production = test_readFile(ZELBAR_SOURCE_DIR "/tools/production/script.txt");
    ASSERT_NE(production, "");
    // the generator puts the tempo in front of it
    EXPECT_EXIT(loadAndExit("bpm 120\nbeats_per_bar 4\n" + production), ExitedWithCode(0), StrEq(""));
}

// ---------------------------------------------------------------------------------------------
// Types whose missing inputs read as 0: short sections play, with a notice in debug mode
// ---------------------------------------------------------------------------------------------

namespace {

// The script line (from 1) of the nth line (from 0) that is `head`.
int lineOf(const std::string &script, const std::string &head, int nth = 0) {
    int line = 0;
    for (size_t at = 0; at < script.size(); at = script.find('\n', at) + 1) {
        line++;
        if (script.compare(at, head.size() + 1, head + "\n") == 0 && nth-- == 0) return line;
        if (script.find('\n', at) == std::string::npos) break;
    }
    ADD_FAILURE() << "no " << head << " in the script";
    return 0;
}

// Pixels of a recorded frame off the grey v by more than `tolerance`.
int offGrey(const std::vector<unsigned char> &rgb, int v, int tolerance) {
    int off = 0;
    for (unsigned char c : rgb) off += abs(c - v) > tolerance;
    return off;
}

}  // namespace

TEST(SectionInputs, ShortSectionsOfZeroFilledTypesPlayAndAreNoticedInDebugMode) {
    // four frames a second: the section's first frame falls on its start
    const std::string window = "start 0.25\nend 1\nlayer 2\n";
    const float camera[9] = {0, 0, 200, 0, 0, 0, 0, 0, 0};
    std::string spline;
    for (float c : camera) spline += std::to_string(c) + " ";
    struct Row {
        const char *name;
        std::string section;
        int grey;                   // the flat background on layer 1; -1 for none
        const char *notice;         // %d: the section's line
        std::function<void(const std::vector<unsigned char> &, int w, int h)> check;
    } rows[] = {
        {"blur with five params: alpha 0.5 twice over grey 40 is 90",
         "[efxRadialBlur]\n" + window + test_params({2, 0.5f, 0, 0.5f, 0}), 40,
         "Script: efxRadialBlur section at line %d gives 5 of its 9 params; the others read as 0",
         [](const std::vector<unsigned char> &rgb, int, int) { EXPECT_EQ(offGrey(rgb, 90, 2), 0); }},
        {"blur with three syncs reads 11 params", "[efxRadialBlur]\n" + window + "sync 0.1\nsync 0.2\nsync 0.3\n" +
             test_params({2, 0.5f, 0, 0.5f, 0, 0.5f, 0, 0.5f, 0, 0.5f}), 40,
         "Script: efxRadialBlur section at line %d gives 10 of its 11 params; the other reads as 0",
         [](const std::vector<unsigned char> &rgb, int, int) { EXPECT_EQ(offGrey(rgb, 90, 2), 0); }},
        {"render mesh without params: black", "[efxRenderMesh]\n" + window, 60,
         "Script: efxRenderMesh section at line %d gives 0 of its 4 params; the others read as 0",
         [](const std::vector<unsigned char> &rgb, int, int) { EXPECT_EQ(test_litPixels(rgb), 0); }},
        {"red sun without params: nothing added to grey 60", "[redsun]\n" + window + "spline data/cam.spl\n", 60,
         "Script: redsun section at line %d gives 0 of its 12 params; the others read as 0",
         [](const std::vector<unsigned char> &rgb, int, int) { EXPECT_EQ(offGrey(rgb, 60, 1), 0); }},
        {"title without its sync: the white quad from the first frame",
         "[particletitle]\n" + window + "string data/title.bmp\nspline data/cam.spl\nspline data/cam.spl\nparam 1\n",
         -1, "Script: particletitle section at line %d gives 0 of its 1 sync; it reads as 0",
         [](const std::vector<unsigned char> &rgb, int w, int h) {
             // the 256 x 128 quad seen from 200 units covers a tenth of the picture, the scattered
             // particles a few pixels
             EXPECT_EQ(test_pixel(rgb, w / 2, h / 2, w), (Pixel{255, 255, 255}));
             EXPECT_GT(test_litPixels(rgb), w * h / 20);
         }},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        for (int debug : {0, 1}) {
            SCOPED_TRACE(debug ? "debug" : "no debug");
            std::string dir = test_tempDir(false);
            test_writeFile(dir + "/data/cam.spl", spline + "\n");
            test_writePicture(dir + "/data/title.bmp", 8, 4, 255, 255, 255);
            test_writePicture(dir + "/data/particletitle/flares/grayflare.jpg", 16, 16, 255, 255, 255);
            test_writePicture(dir + "/data/redsun/textures/electronicflare.jpg", 16, 16, 255, 255, 255);
            std::string background;
            if (r.grey >= 0) {
                const float g = r.grey / 255.0f;
                background = "[efxFader]\nstart 0\nend 1\nlayer 1\n" + test_params({g, g, g, 1, g, g, g, 1});
            }
            const std::string script =
                test_minimalScript(dir, "record 1\nrecord_fps 4\ndebug " + std::to_string(debug) + "\n",
                                   "start 0\nend 0.01\n", background + r.section + "[EOF]\n");
            RunResult run = test_runPlayer(dir);
            EXPECT_EQ(run.status, 0) << run.err;
            if (run.status != 0) continue;
            char notice[160];
            snprintf(notice, sizeof notice, r.notice, lineOf(script, r.section.substr(0, r.section.find('\n'))));
            EXPECT_EQ(run.err, debug ? std::string(notice) + "\n" : "");
            for (const char *frame : {"00000001.tga", "00000002.tga"}) {
                SCOPED_TRACE(frame);
                int w, h;
                std::vector<unsigned char> rgb = test_decodePicture(dir + "/video/" + frame, &w, &h);
                ASSERT_EQ(rgb.size(), (size_t)w * h * 3);
                r.check(rgb, w, h);
            }
        }
    }
}

// ---------------------------------------------------------------------------------------------
// In debug mode a count message names the section's line
// ---------------------------------------------------------------------------------------------

TEST(SectionInputs, InDebugModeACountMessageIsFollowedByTheSectionsLine) {
    std::string dir = test_tempDir(false);
    const std::string fader = "[efxFader]\nstart 0\nend 4\nlayer 3\n", camera = "[genCamera]\nstart 0\nend 4\n";
    const std::string eight = test_params({0, 0, 0, 0, 0, 0, 0, 1}), three = test_params({60, 1, 100});
    struct Row {
        const char *name;
        std::string sections;       // the third of the type is at fault
        const char *message;
        const char *head;
    } rows[] = {
        {"third of four faders short of a float", fader + eight + fader + eight + fader + test_params({0, 0}) + fader + eight,
         "Script: eight floats are needed in fader effect", "[efxFader]"},
        {"third camera with a param too many", camera + three + camera + three + camera + three + "param 4\n",
         "Script: three params are needed in genCamera section", "[genCamera]"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        for (int debug : {0, 1}) {
            SCOPED_TRACE(debug ? "debug" : "no debug");
            const std::string script = std::string(HEAD) + "debug " + std::to_string(debug) + "\n" + LOADING + r.sections;
            test_writeFile(dir + "/data/script.txt", script);
            // no display: the check comes before the window
            RunResult run = test_runPlayer(dir, {"DISPLAY="});
            EXPECT_EQ(run.status, 255);
            std::string expected = std::string(r.message) + "\n";
            if (debug)
                expected += "Script: the " + std::string(r.head).substr(1, strlen(r.head) - 2) + " section at line " +
                            std::to_string(lineOf(script, r.head, 2)) + "\n";
            EXPECT_EQ(run.err, expected);
            EXPECT_EQ(run.out, "");
        }
    }
}

// ---------------------------------------------------------------------------------------------
// The section reference lists the rows
// ---------------------------------------------------------------------------------------------

namespace {

const char *const KIND_NOUN[] = {"", "string", "spline", "sync", "param"};

int namesOf(const SectionInputs &in) {
    int names = 0;
    while (names < INPUT_NAMES_MAX && in.names[names]) names++;
    return names;
}

// One type's part of docs/sections.md: what it needs, then every input by index.
std::string renderInputs(int type) {
    const SectionType &t = sectionFunction[type];
    std::string needs, table;
    char line[512];
    for (const SectionInputs &in : t.inputs->inputs) {
        if (in.kind == INPUT_NONE) break;
        const char *noun = KIND_NOUN[in.kind];
        int names = namesOf(in);
        if (!needs.empty()) needs += ", ";
        if (in.rule) snprintf(line, sizeof line, "%s", in.rule);
        else if (in.exact) snprintf(line, sizeof line, "exactly %d %s%s", in.count, noun, in.count == 1 ? "" : "s");
        else if (in.count > 0) snprintf(line, sizeof line, "at least %d %s%s", in.count, noun, in.count == 1 ? "" : "s");
        else if (in.more) snprintf(line, sizeof line, "any number of %ss", noun);
        else snprintf(line, sizeof line, "optionally %d %s%s", names, noun, names == 1 ? "" : "s");
        needs += line;
        // a param read while drawing can follow a sync track
        auto tracked = [&](int i) { return in.kind == INPUT_PARAM && section_paramRead(type, i) == PARAM_AT_DRAW; };
        for (int i = 0; i < names; i++) {
            snprintf(line, sizeof line, "| `%s %d` | %s%s%s |\n", noun, i, in.names[i], i >= in.count ? " (optional)" : "",
                     tracked(i) ? "; can follow a track" : "");
            table += line;
        }
        if (in.more) {
            snprintf(line, sizeof line, "| `%s %d`, ... | %s%s |\n", noun, names, in.more,
                     tracked(names) ? "; can follow a track" : "");
            table += line;
        }
    }
    if (needs.empty()) needs = "nothing";
    return "<!-- inputs of " + std::string(t.name) + " -->\nNeeds " + needs + ".\n\n| input | what it is |\n|---|---|\n" +
           table + "<!-- end of inputs -->\n";
}

}  // namespace

TEST(SectionReference, ListsEveryTypesInputsAsTheTableHasThem) {
    std::string doc = test_readFile(ZELBAR_SOURCE_DIR "/docs/sections.md");
    ASSERT_NE(doc, "");
    std::set<std::string> types;
    for (int type = 0; type < SECTION_TYPES; type++) {
        types.insert(sectionFunction[type].name);
        std::string expected = renderInputs(type);
        EXPECT_NE(doc.find(expected), std::string::npos)
            << "docs/sections.md differs from the table for " << sectionFunction[type].name << "; the table says:\n"
            << expected;
        // its heading and its picture, which must exist
        std::string heading = std::string("\n## `") + sectionFunction[type].name + "`\n";
        EXPECT_NE(doc.find(heading), std::string::npos) << sectionFunction[type].name;
    }
    // no part for a type the table does not have, and no part twice
    std::map<std::string, int> seen;
    for (size_t at = doc.find("<!-- inputs of "); at != std::string::npos; at = doc.find("<!-- inputs of ", at + 1)) {
        size_t from = at + strlen("<!-- inputs of ");
        seen[doc.substr(from, doc.find(" -->", from) - from)]++;
    }
    for (const auto &[name, count] : seen) {
        EXPECT_TRUE(types.count(name)) << "docs/sections.md lists a type the table does not have: " << name;
        EXPECT_EQ(count, 1) << name;
    }
    for (size_t at = doc.find("](shot-"); at != std::string::npos; at = doc.find("](shot-", at + 1)) {
        std::string picture = doc.substr(at + 2, doc.find(')', at) - at - 2);
        EXPECT_TRUE(test_fileExists(ZELBAR_SOURCE_DIR "/docs/" + picture)) << picture;
    }
}

// ---------------------------------------------------------------------------------------------
// Records: one per section, from the row's size
// ---------------------------------------------------------------------------------------------

TEST(SectionRecords, EachSectionGetsAZeroedRecordOfItsRowsSizeAndKeepsItWhenLoadedAgain) {
    for (int type = 0; type < SECTION_TYPES; type++) {
        SCOPED_TRACE(sectionFunction[type].name);
        const size_t size = *sectionFunction[type].varsSize;
        Section s = {}, other = {};
        s.type = other.type = type;
        section_allocVars(&s);
        section_allocVars(&other);
        if (size == 0) {
            EXPECT_EQ(s.vars, nullptr);
            continue;
        }
        ASSERT_NE(s.vars, nullptr);
        EXPECT_NE(other.vars, s.vars);
        const std::vector<unsigned char> zeros(size, 0);
        EXPECT_EQ(memcmp(s.vars, zeros.data(), size), 0);
        // the loading screen is loaded before the others and again with its window
        void *first = s.vars;
        memset(first, 0x5a, size);
        section_allocVars(&s);
        EXPECT_EQ(s.vars, first);
        EXPECT_EQ(((unsigned char *)first)[size - 1], 0x5a);
    }
}

namespace {

// The bundled production's sections, loaded as start-up loads them, over the generator's files in
// a folder of their own; the fixture's small window, no music.
void prepareProduction() {
    const std::string demo = test_generatedDemo("production");
    const std::string dir = test_tempDir();
    ASSERT_EQ(test_shell("mkdir -p data && for f in '" + demo + "'/data/*/; do ln -s \"$f\" data/; done"), 0);
    const std::string production = test_readFile(ZELBAR_SOURCE_DIR "/tools/production/script.txt");
    fixture_prepareIn(dir, "bpm 120\nbeats_per_bar 4\n", production.substr(production.find("\n[") + 1));
}

// A fresh copy of s loaded and started with param `index` at `loadValue`, then drawn alone half-way
// through its window with the param as the script gives it, in the view of the first camera.
std::vector<unsigned char> drawnWithLoadValue(const Section *s, int index, float loadValue) {
    Section *copy = (Section *)calloc(1, sizeof(Section));
    *copy = *s;
    copy->vars = nullptr;
    copy->params[index] = loadValue;
    rand_seed(0, 0);
    mySection = copy;
    section_allocVars(copy);
    sectionFunction[copy->type].load();
    sectionFunction[copy->type].init();
    copy->params[index] = s->params[index];

    const float t = 0.5f * (s->endTime - s->startTime);
    demoSystem.demoTime = s->startTime + t;
    demoSystem.frameTime = 0.1f;
    gldrv_initRender();
    Section *camera = test_sectionOfType(SECTION_GENCAMERA);
    camera->runTime = t;
    test_render(camera);
    copy->runTime = t;
    rand_seed(0, 0);
    test_render(copy);
    return test_readRenderTarget();
}

}  // namespace

TEST(SectionRecords, EveryLoadedSectionOfTheProductionHasARecordOfItsOwn) {
    prepareProduction();
    std::set<void *> records;
    int loaded = 0;
    for (Section *s = demoSystem.sectionList; s; s = s->next) {
        SCOPED_TRACE(std::string(sectionFunction[s->type].name) + " at line " + std::to_string(s->line));
        if (*sectionFunction[s->type].varsSize == 0) {
            EXPECT_EQ(s->vars, nullptr);
            continue;
        }
        ASSERT_NE(s->vars, nullptr);
        EXPECT_TRUE(records.insert(s->vars).second);
        loaded++;
    }
    EXPECT_GT(loaded, 0);
}

// A sync track may follow only a param the row says is read at draw: whatever value such a param
// has while the section loads and starts, the section draws the same picture.
TEST(SectionParams, AParamReadAtDrawIsNotReadAtLoadOrAtTheStart) {
    prepareProduction();
    int checked = 0;
    for (int type = 0; type < SECTION_TYPES; type++) {
        std::vector<Section *> sections = test_sectionsOfType(type);
        if (sections.empty()) continue;
        const Section *s = sections[0];
        for (int i = 0; i < s->paramCount; i++) {
            if (section_paramRead(type, i) != PARAM_AT_DRAW) continue;
            SCOPED_TRACE(std::string(sectionFunction[type].name) + " param " + std::to_string(i));
            const float given = s->params[i];
            const std::vector<unsigned char> plain = drawnWithLoadValue(s, i, given);
            const std::vector<unsigned char> other = drawnWithLoadValue(s, i, 0.5f * given + 1.0f);
            EXPECT_EQ(test_differingPixels(plain, other, 0), 0);
            checked++;
        }
    }
    EXPECT_GT(checked, 0);
}

// Past a type's list its params are read as its row says; outside the section record, never.
TEST(SectionParams, IndicesPastTheListAndOutsideTheRecord) {
    struct Row {
        int type, index, when;
    } rows[] = {
        {SECTION_REDSUN, REDSUN_PARAMS, PARAM_UNREAD},
        {SECTION_EFXRADIALBLUR, BLUR_PARAMS + 10, PARAM_AT_DRAW},     // a later keyframe
        {SECTION_GEARS, 0, PARAM_UNREAD},
        {SECTION_EFXFADER, -1, PARAM_UNREAD},
        {SECTION_EFXRADIALBLUR, SECTION_ITEMS_MAX, PARAM_UNREAD},
    };
    for (const Row &r : rows)
        EXPECT_EQ(section_paramRead(r.type, r.index), r.when) << sectionFunction[r.type].name << " param " << r.index;
}
