// The one pseudo-random generator: two 16-bit multiply-with-carry halves, reseeded with
// fixed seeds at every start and restart so a demo replays identically.
#pragma once

#include <stdint.h>

#define DEF_SEED_X 521288629u
#define DEF_SEED_Y 362436069u

extern uint32_t SEED_X;
extern uint32_t SEED_Y;

uint32_t myRand();                      // full 32-bit range
void rand_seed(uint32_t x, uint32_t y); // 0 selects the default seed of that half
