// Demo memory: everything a loaded demo owns is allocated here under the demo's generation, so a
// reload gives the whole previous demo back at once (memory, textures, display lists).
#pragma once

#include <stddef.h>

#define ARENA_KEEP 0        // generation of what lives as long as the program (window, font)

int arena_current();                        // generation new allocations belong to
int arena_switch(int generation);           // make it current; returns the one it replaces
int arena_open();                           // a new generation, made current
void arena_release(int generation);         // run its release actions, free its blocks

void *arena_malloc(size_t size);
void *arena_calloc(size_t count, size_t size);
void *arena_realloc(void *block, size_t size);
char *arena_strdup(const char *text);
void arena_free(void *block);               // one block back early (null is ignored)
// Runs release(value) when the current generation is released: GL objects and table entries.
void arena_onRelease(void (*release)(int), int value);
