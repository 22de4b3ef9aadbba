// The one pseudo-random generator: two 16-bit multiply-with-carry halves (Marsaglia),
// each a 32-bit word holding value (low 16 bits) and carry (high 16 bits).
#include "toolkit/random.h"

uint32_t SEED_X = DEF_SEED_X;
uint32_t SEED_Y = DEF_SEED_Y;

uint32_t myRand() {
    SEED_X = 23553u * (SEED_X & 0xFFFFu) + (SEED_X >> 16);
    SEED_Y = 24699u * (SEED_Y & 0xFFFFu) + (SEED_Y >> 16);
    return (SEED_X << 16) | (SEED_Y & 0xFFFFu);
}

void rand_seed(uint32_t x, uint32_t y) {
    SEED_X = x ? x : DEF_SEED_X;
    SEED_Y = y ? y : DEF_SEED_Y;
}
