// The multiply-with-carry generator, its fixed first values and its reseeding.
#include <gtest/gtest.h>

#include <vector>

#include "toolkit/random.h"

// Constant-initialised globals are set before this dynamic initialiser runs: the boot state.
static const uint32_t bootX = SEED_X, bootY = SEED_Y;

// Each call advances the shared SEED_X and SEED_Y, so a caller that needs known values must call
// rand_seed first.
static std::vector<uint32_t> draw(int n) {
    std::vector<uint32_t> v;
    for (int i = 0; i < n; i++) v.push_back(myRand());
    return v;
}

// Checks the copies taken during static initialisation, as SEED_X and SEED_Y themselves may
// already have been moved by a test that ran earlier.
TEST(Random, StateStartsAtTheDefaultSeeds) {
    EXPECT_EQ(bootX, 521288629u);
    EXPECT_EQ(bootY, 362436069u);
    EXPECT_EQ(DEF_SEED_X, 521288629u);
    EXPECT_EQ(DEF_SEED_Y, 362436069u);
}

TEST(Random, SequencesAfterSeeding) {
    struct Row {
        const char *name;
        uint32_t x, y;
        std::vector<uint32_t> expected;
    } rows[] = {
        {"default seeds", 0, 0, {1724332705u, 3976122u, 3039582326u}},
        // 23553*5 = 117765 -> high half 117765 mod 65536 = 52229; 24699*7 = 172893 -> low 41821
        {"small seeds", 5, 7, {(52229u << 16) | 41821u}},
        // value 0 with carry 1: X = 0*a + 1 = 1, Y likewise
        {"carry only", 0x10000u, 0x10000u, {0x00010001u}},
    };
    for (const Row &r : rows) {
        // Reseeding per row keeps the rows independent of each other and of their order.
        rand_seed(r.x, r.y);
        EXPECT_EQ(draw((int)r.expected.size()), r.expected) << r.name;
    }
}

TEST(Random, ReseedReplaysTheSameSequence) {
    rand_seed(0, 0);
    std::vector<uint32_t> first = draw(1000);
    rand_seed(0, 0);
    EXPECT_EQ(draw(1000), first);
    // Passing the defaults explicitly must match passing zeros, over all 1000 draws.
    rand_seed(DEF_SEED_X, DEF_SEED_Y);
    EXPECT_EQ(draw(1000), first);
}

TEST(Random, ZeroSelectsTheDefaultOfThatHalf) {
    struct Row {
        const char *name;
        uint32_t x, y, seedX, seedY;
    } rows[] = {
        {"x given", 5, 0, 5, DEF_SEED_Y},
        {"y given", 0, 7, DEF_SEED_X, 7},
        {"both zero", 0, 0, DEF_SEED_X, DEF_SEED_Y},
        {"both given", 11, 13, 11, 13},
    };
    // The state is read before any draw, since myRand() would overwrite the seeds.
    for (const Row &r : rows) {
        rand_seed(r.x, r.y);
        EXPECT_EQ(SEED_X, r.seedX) << r.name;
        EXPECT_EQ(SEED_Y, r.seedY) << r.name;
    }
}

// Each half becomes its multiplier times its low 16 bits, plus its high 16 bits as carry. For X,
// 521288629 splits into carry 7954 and value 15285, giving 23553 * 15285 + 7954 = 360015559.
TEST(Random, BothHalvesAdvanceEveryCall) {
    rand_seed(0, 0);
    myRand();
    EXPECT_EQ(SEED_X, 23553u * (DEF_SEED_X & 0xFFFF) + (DEF_SEED_X >> 16));
    EXPECT_EQ(SEED_Y, 24699u * (DEF_SEED_Y & 0xFFFF) + (DEF_SEED_Y >> 16));
}
