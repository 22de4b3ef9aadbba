// Spline files: the loader's line rules and messages, the evaluator on worked examples and against
// an independent double-precision Kochanek-Bartels curve, and times outside the keys.
#include <gtest/gtest.h>

#include <math.h>

#include <random>
#include <string>
#include <vector>

#include "testutil.h"
#include "toolkit/spline.h"

using Keys = std::vector<std::vector<float>>;

// Key times as the scheduler sets them: the step is divided first, in single precision.
static void setDuration(Spline *spline, float duration) {
    spline->duration = duration;
    if (spline->keyCount < 2) return;
    float step = duration / (spline->keyCount - 1);
    for (int j = 0; j < spline->keyCount; j++) spline->keys[j].time = step * j;
}

static std::string writeSpline(const std::string &name, const std::string &content) {
    static std::string dir = test_tempDir(false);
    std::string path = dir + "/" + name + ".txt";
    test_writeFile(path, content);
    return path;
}

static Spline *loadSpline(const std::string &content, float duration) {
    Spline *spline = motion_load(writeSpline("spline", content).c_str());
    setDuration(spline, duration);
    return spline;
}

static std::string format(const char *pattern, const std::string &path) {
    char text[1024];
    snprintf(text, sizeof text, pattern, path.c_str());
    return text;
}

static std::string padded(const std::string &text, size_t width) {
    return text + std::string(width - text.size(), ' ');
}

// ---------------------------------------------------------------------------------------------
// Loading
// ---------------------------------------------------------------------------------------------

struct LoadRow {
    const char *name;
    std::string content;
    Keys keys;              // expected keys, when message is empty
    const char *message;    // exact fatal message, %s for the path
};

static const std::string sixteen = "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16";

static const LoadRow loadRows[] = {
    {"spaces", "1 2 3\n", {{1, 2, 3}}, ""},
    {"commas", "1,2,3\n", {{1, 2, 3}}, ""},
    {"braces", "{1.0, 2.0, 3.0},\n", {{1, 2, 3}}, ""},
    {"tabs and runs of separators", "\t1\t\t2 ,{ 3\n", {{1, 2, 3}}, ""},
    {"signs and exponents", "-1.5 2e3 +0.25\n", {{-1.5f, 2000, 0.25f}}, ""},
    {"closing brace ends the key", "{1, 2} 3\n{4, 5}\n", {{1, 2}, {4, 5}}, ""},
    {"free camera lines",
     "{1.000000, 2.000000, 3.000000, 4.000000, 5.000000, 6.000000, 7.000000, 8.000000, 9.000000},\n"
     "{-1.000000, -2.000000, -3.000000, -4.000000, -5.000000, -6.000000, -7.000000, -8.000000, "
     "-9.000000},\n",
     {{1, 2, 3, 4, 5, 6, 7, 8, 9}, {-1, -2, -3, -4, -5, -6, -7, -8, -9}}, ""},
    {"comments and empty lines add no keys", "; head\n\n1 2\n;1 2 3 4\n\r\n3 4\n\n;", {{1, 2}, {3, 4}},
     ""},
    {"carriage returns", "1 2\r\n3 4\r\n", {{1, 2}, {3, 4}}, ""},
    {"last line without line feed", "1 2\n3 4", {{1, 2}, {3, 4}}, ""},
    {"sixteen channels", sixteen + "\n", {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}}, ""},
    {"300-character line: one key", padded("1 2", 255) + padded("3 4", 45) + "\n", {{1, 2, 3, 4}}, ""},
    {"300-character comment: no key", "1 2\n;" + std::string(299, 'x') + "\n", {{1, 2}}, ""},
    {"comment whose characters past 255 are numbers: no key",
     "1 2\n;" + std::string(254, 'x') + " 7 7\n3 4\n", {{1, 2}, {3, 4}}, ""},
    {"sixteen of the largest floats as printed: 787 characters a line",
     [] {
         std::string line;
         for (int c = 0; c < 16; c++) line += "-340282346638528859811704183484516925440.000000, ";
         return "{" + line + "},\n" + line + "\n";
     }(),
     {std::vector<float>(16, -3.40282347e38f), std::vector<float>(16, -3.40282347e38f)}, ""},
    {"seventeen channels", sixteen + " 17\n", {}, "Spline: too many channels (limited to 16) in '%s'"},
    {"seventeen channels on a later line", "1\n" + sixteen + " 17\n", {},
     "Spline: too many channels (limited to 16) in '%s'"},
    {"spaces only, first", "   \n1 2\n", {}, "Spline: incorrect format in '%s'"},
    {"empty braces, first", "{}\n1 2\n", {}, "Spline: incorrect format in '%s'"},
    {"spaces only, later", "1 2\n   \n", {}, "Spline: incorrect channel in '%s'"},
    {"fewer channels later", "1 2 3\n1 2\n", {}, "Spline: incorrect channel in '%s'"},
    {"more channels later", "1 2\n1 2 3\n", {}, "Spline: incorrect channel in '%s'"},
    {"no key line", "; only a comment\n\n", {}, "Spline: incorrect format in '%s'"},
    {"empty file", "", {}, "Spline: incorrect format in '%s'"},
};

TEST(SplineLoad, LineRules) {
    int index = 0;
    for (const LoadRow &row : loadRows) {
        SCOPED_TRACE(row.name);
        std::string path = writeSpline("row" + std::to_string(index++), row.content);
        if (*row.message) {
            EXPECT_EXIT(motion_load(path.c_str()), ::testing::ExitedWithCode(255),
                        ::testing::Eq(format(row.message, path) + "\n"));
            continue;
        }
        Spline *spline = motion_load(path.c_str());
        // a wrong shape fails its row alone
        EXPECT_EQ(spline->keyCount, (int)row.keys.size());
        EXPECT_EQ(spline->channels, (int)row.keys[0].size());
        if (spline->keyCount != (int)row.keys.size() || spline->channels != (int)row.keys[0].size()) continue;
        EXPECT_EQ(spline->duration, 0.0f);
        for (int j = 0; j < spline->keyCount; j++) {
            const SplineKey &key = spline->keys[j];
            for (int c = 0; c < spline->channels; c++) EXPECT_EQ(key.values[c], row.keys[j][c]);
            EXPECT_EQ(key.tension, 0.0f);
            EXPECT_EQ(key.continuity, 0.0f);
            EXPECT_EQ(key.bias, 0.0f);
            EXPECT_EQ(key.linear, 0.0f);
        }
    }
}

TEST(SplineLoad, MissingFile) {
    std::string path = test_tempDir(false) + "/none.txt";
    EXPECT_EXIT(motion_load(path.c_str()), ::testing::ExitedWithCode(255),
                ::testing::Eq("Spline: error loading '" + path + "'\n"));
}

TEST(SplineLoad, ManyKeys) {
    std::string content;
    for (int j = 0; j < 5000; j++) content += "{" + std::to_string(j) + ", " + std::to_string(-j) + "},\n";
    Spline *spline = loadSpline(content, 10.0f);
    ASSERT_EQ(spline->keyCount, 5000);
    EXPECT_EQ(spline->keys[4999].values[0], 4999.0f);
    EXPECT_EQ(spline->keys[4999].values[1], -4999.0f);
}

// ---------------------------------------------------------------------------------------------
// Evaluation: worked examples
// ---------------------------------------------------------------------------------------------

struct StepRow {
    const char *name;
    std::string content;
    float duration;
    float time;
    std::vector<float> expected;
};

static const StepRow stepRows[] = {
    {"one key, at 0", "5 6 7\n", 3, 0, {5, 6, 7}},
    {"one key, inside", "5 6 7\n", 3, 1.7f, {5, 6, 7}},
    {"one key, past the end", "5 6 7\n", 3, 9, {5, 6, 7}},
    {"two keys: straight line, t = 1", "0\n10\n", 4, 1, {2.5f}},
    {"two keys: straight line, t = 2", "0\n10\n", 4, 2, {5}},
    {"two keys: straight line, t = 3", "0\n10\n", 4, 3, {7.5f}},
    {"0 1 0, t = 0", "0\n1\n0\n", 2, 0, {0}},
    {"0 1 0, t = 0.5", "0\n1\n0\n", 2, 0.5f, {0.625f}},
    {"0 1 0, t = 1", "0\n1\n0\n", 2, 1, {1}},
    {"0 1 0, t = 1.5", "0\n1\n0\n", 2, 1.5f, {0.625f}},
    {"0 1 0, t = 2", "0\n1\n0\n", 2, 2, {0}},
    {"0 1 4 9, t = 1.5", "0\n1\n4\n9\n", 3, 1.5f, {2.25f}},
    {"channels apart", "0, 10\n1, 20\n0, 10\n", 2, 0.5f, {0.625f, 16.25f}},
};

TEST(SplineStep, WorkedExamples) {
    for (const StepRow &row : stepRows) {
        SCOPED_TRACE(row.name);
        Spline *spline = loadSpline(row.content, row.duration);
        float out[SPLINE_CHANNELS_MAX];
        MotionCalcStep(spline, out, row.time);
        for (size_t c = 0; c < row.expected.size(); c++) EXPECT_NEAR(out[c], row.expected[c], 1e-6);
    }
}

// ---------------------------------------------------------------------------------------------
// Evaluation: an independent Kochanek-Bartels curve
// ---------------------------------------------------------------------------------------------

// Written from the curve's definition rather than from the evaluator: a mirrored phantom key at
// each end, every tangent from the one TCB formula with the step-size adjustment, and the segment
// drawn as a cubic Bezier curve by de Casteljau's construction, all in double.
static double referenceValue(const Spline &spline, int channel, double t) {
    int n = spline.keyCount;
    auto value = [&](int i) -> double {
        if (i < 0) return 2.0 * spline.keys[0].values[channel] - spline.keys[1].values[channel];
        if (i >= n) return 2.0 * spline.keys[n - 1].values[channel] - spline.keys[n - 2].values[channel];
        return spline.keys[i].values[channel];
    };
    auto time = [&](int i) -> double {
        if (i < 0) return 2.0 * spline.keys[0].time - spline.keys[1].time;
        if (i >= n) return 2.0 * spline.keys[n - 1].time - spline.keys[n - 2].time;
        return spline.keys[i].time;
    };
    if (t <= time(0)) return value(0);
    if (t >= time(n - 1)) return value(n - 1);
    int i = 0;
    while (i < n - 2 && time(i + 1) <= t) i++;

    const SplineKey &a = spline.keys[i], &b = spline.keys[i + 1];
    double u = (t - time(i)) / (time(i + 1) - time(i));
    if (b.linear != 0.0f) return (1.0 - u) * value(i) + u * value(i + 1);

    double T = a.tension, C = a.continuity, B = a.bias;
    double leaving = (1 - T) * (1 + C) * (1 + B) / 2 * (value(i) - value(i - 1)) +
                     (1 - T) * (1 - C) * (1 - B) / 2 * (value(i + 1) - value(i));
    leaving *= 2 * (time(i + 1) - time(i)) / (time(i + 1) - time(i - 1));
    T = b.tension, C = b.continuity, B = b.bias;
    double arriving = (1 - T) * (1 - C) * (1 + B) / 2 * (value(i + 1) - value(i)) +
                      (1 - T) * (1 + C) * (1 - B) / 2 * (value(i + 2) - value(i + 1));
    arriving *= 2 * (time(i + 1) - time(i)) / (time(i + 2) - time(i));

    double p[4] = {value(i), value(i) + leaving / 3, value(i + 1) - arriving / 3, value(i + 1)};
    for (int level = 3; level > 0; level--)
        for (int j = 0; j < level; j++) p[j] = (1 - u) * p[j] + u * p[j + 1];
    return p[0];
}

static Spline *randomSpline(std::mt19937 &rng) {
    std::uniform_real_distribution<float> value(-10, 10), tcb(-0.9f, 0.9f), unit(0, 1);
    Spline *spline = new Spline();
    spline->keyCount = 2 + rng() % 9;
    spline->channels = 1 + rng() % SPLINE_CHANNELS_MAX;
    spline->keys = new SplineKey[spline->keyCount]();
    for (int j = 0; j < spline->keyCount; j++) {
        SplineKey &key = spline->keys[j];
        for (int c = 0; c < spline->channels; c++) key.values[c] = value(rng);
        key.tension = tcb(rng);
        key.continuity = tcb(rng);
        key.bias = tcb(rng);
        key.linear = unit(rng) < 0.2f ? 1.0f : 0.0f;
    }
    setDuration(spline, 0.5f + 20 * unit(rng));
    return spline;
}

// Key times other than the scheduler's even ones, for the step-size adjustment of the tangents.
static void setUnevenTimes(Spline *spline, std::mt19937 &rng) {
    std::uniform_real_distribution<float> gap(0.1f, 3.0f);
    for (int j = 1; j < spline->keyCount; j++) spline->keys[j].time = spline->keys[j - 1].time + gap(rng);
    spline->duration = spline->keys[spline->keyCount - 1].time;
}

TEST(SplineStep, MatchesKochanekBartels) {
    std::mt19937 rng(1234);
    for (int set = 0; set < 300; set++) {
        Spline *spline = randomSpline(rng);
        if (set % 2) setUnevenTimes(spline, rng);
        std::uniform_real_distribution<float> when(0, spline->duration);
        for (int sample = 0; sample < 40; sample++) {
            float t = when(rng);
            float out[SPLINE_CHANNELS_MAX + 1];
            out[spline->channels] = 1234.5f;
            MotionCalcStep(spline, out, t);
            for (int c = 0; c < spline->channels; c++)
                ASSERT_NEAR(out[c], referenceValue(*spline, c, t), 1e-4)
                    << "set " << set << " channel " << c << " t " << t;
            ASSERT_EQ(out[spline->channels], 1234.5f) << "wrote past the channels";
        }
    }
}

TEST(SplineStep, KeyTimesGiveKeysExactly) {
    std::mt19937 rng(99);
    for (int set = 0; set < 100; set++) {
        Spline *spline = randomSpline(rng);
        // Only the curve is exact at its ends: a linear segment is P1 + s (P2 - P1), rounded.
        for (int j = 0; j < spline->keyCount; j++) spline->keys[j].linear = 0;
        for (int j = 0; j < spline->keyCount; j++) {
            float out[SPLINE_CHANNELS_MAX];
            MotionCalcStep(spline, out, spline->keys[j].time);
            for (int c = 0; c < spline->channels; c++)
                ASSERT_EQ(out[c], spline->keys[j].values[c]) << "set " << set << " key " << j;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Evaluation: times outside the keys
// ---------------------------------------------------------------------------------------------

struct ClampRow {
    const char *name;
    float duration;
    float time;
    bool last;      // gives the last key, else the first
};

static const ClampRow clampRows[] = {
    {"just before 0", 3, -0.001f, false},
    {"long before 0", 3, -1e30f, false},
    {"minus infinity", 3, -INFINITY, false},
    {"just after the end", 3, 3.001f, true},
    {"long after the end", 3, 1e30f, true},
    {"plus infinity", 3, INFINITY, true},
    {"zero duration, at 0", 0, 0, false},
    {"zero duration, before", 0, -1, false},
    {"zero duration, after", 0, 1, true},
};

TEST(SplineStep, OutsideTheKeysGivesFirstOrLastKey) {
    for (const ClampRow &row : clampRows) {
        SCOPED_TRACE(row.name);
        Spline *spline = loadSpline("1, -1\n4, 2\n9, 7\n", row.duration);
        float out[2];
        MotionCalcStep(spline, out, row.time);
        EXPECT_EQ(out[0], row.last ? 9.0f : 1.0f);
        EXPECT_EQ(out[1], row.last ? 7.0f : -1.0f);
    }
}

TEST(SplineStep, NoKeysWritesNothing) {
    Spline empty = {nullptr, 0, 0.0f, 3};
    float out[3] = {7, 8, 9};
    MotionCalcStep(&empty, out, 0.5f);
    EXPECT_EQ(out[0], 7.0f);
    EXPECT_EQ(out[1], 8.0f);
    EXPECT_EQ(out[2], 9.0f);
}

TEST(SplineStep, ReadGivesZeroPastTheChannelsAndStaysInItsDestination) {
    struct Row {
        const char *name;
        const char *keys;
        int count;          // values the reader asks for
    } rows[] = {
        {"fewer channels than read", "1, 2, 3\n4, 5, 6\n", 9},
        {"more channels than read", "1 2 3 4 5 6 7 8 9 10 11 12\n2 3 4 5 6 7 8 9 10 11 12 13\n", 4},
        {"as many", "1 2 3\n", 3},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        Spline *spline = loadSpline(row.keys, 2.0f);
        float all[SPLINE_CHANNELS_MAX];
        MotionCalcStep(spline, all, 0.5f);
        float out[SPLINE_CHANNELS_MAX + 1];
        for (float &v : out) v = -99.0f;
        spline_read(spline, 0.5f, out, row.count);
        for (int c = 0; c < row.count; c++)
            EXPECT_EQ(out[c], c < spline->channels ? all[c] : 0.0f) << "channel " << c;
        for (int c = row.count; c <= SPLINE_CHANNELS_MAX; c++) EXPECT_EQ(out[c], -99.0f) << "past the end " << c;
    }
}
