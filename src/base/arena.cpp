// Demo memory: blocks carry a header linking them into one list with their generation; releasing
// a generation walks the list once. Allocation happens only while a demo is prepared or a
// section starts, never per frame.
#include "base/arena.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "base/error.h"

// Each allocation is one malloc block: this header, then the caller's memory directly after it, so
// stepping back one ArenaBlock from a caller's pointer finds the header again. The alignment keeps
// the memory after the header fit for any ordinary type.
struct alignas(max_align_t) ArenaBlock {
    ArenaBlock *prev, *next;
    int generation;
    void (*release)(int);       // release action, or none for plain memory
    int value;
};

// The list is a ring closed by this sentinel, which points at itself when empty, so linking and
// unlinking need no null checks.
static ArenaBlock arenaList = {&arenaList, &arenaList, ARENA_KEEP, nullptr, 0};
static int arenaGeneration = 1;     // the first demo
// Highest generation handed out, kept apart from the current one because arena_switch can go back:
// with 3 handed out and 1 current, arena_open gives 4, not 2.
static int arenaLast = 1;

static void arena_link(ArenaBlock *b) {
    b->next = &arenaList;
    b->prev = arenaList.prev;
    arenaList.prev->next = b;
    arenaList.prev = b;
}

static void arena_unlink(ArenaBlock *b) {
    b->prev->next = b->next;
    b->next->prev = b->prev;
}

static void *arena_take(ArenaBlock *b) {
    if (!b) dkernel_error("Out of memory");
    b->generation = arenaGeneration;
    b->release = nullptr;
    b->value = 0;
    arena_link(b);
    return b + 1;
}

int arena_current() { return arenaGeneration; }

int arena_switch(int generation) {
    int previous = arenaGeneration;
    arenaGeneration = generation;
    return previous;
}

int arena_open() {
    arenaGeneration = ++arenaLast;
    return arenaGeneration;
}

void *arena_malloc(size_t size) {
    if (size > SIZE_MAX - sizeof(ArenaBlock)) dkernel_error("Out of memory");
    return arena_take((ArenaBlock *)malloc(sizeof(ArenaBlock) + size));
}

void *arena_calloc(size_t count, size_t size) {
    // Dividing keeps the check itself from overflowing; size is tested first because it is the
    // divisor.
    if (size && count > (SIZE_MAX - sizeof(ArenaBlock)) / size) dkernel_error("Out of memory");
    return arena_take((ArenaBlock *)calloc(1, sizeof(ArenaBlock) + count * size));
}

void *arena_realloc(void *block, size_t size) {
    if (!block) return arena_malloc(size);
    if (size > SIZE_MAX - sizeof(ArenaBlock)) dkernel_error("Out of memory");
    ArenaBlock *b = (ArenaBlock *)block - 1;
    // Off the list before realloc, which may move the block and leave its neighbours pointing at
    // freed memory. The generation moves with the header, so the block stays in the one it was
    // allocated under.
    arena_unlink(b);
    ArenaBlock *moved = (ArenaBlock *)realloc(b, sizeof(ArenaBlock) + size);
    if (!moved) {
        // A failed realloc leaves the old block valid; it is linked again first because
        // dkernel_error may jump to a trap, and a later release must still find it.
        arena_link(b);
        dkernel_error("Out of memory");
    }
    arena_link(moved);
    return moved + 1;
}

char *arena_strdup(const char *text) {
    size_t length = strlen(text) + 1;
    char *copy = (char *)arena_malloc(length);
    memcpy(copy, text, length);
    return copy;
}

void arena_free(void *block) {
    if (!block) return;
    ArenaBlock *b = (ArenaBlock *)block - 1;
    arena_unlink(b);
    free(b);
}

void arena_onRelease(void (*release)(int), int value) {
    // A header with no memory behind it; the - 1 undoes the step past the header in arena_take.
    ArenaBlock *b = (ArenaBlock *)arena_take((ArenaBlock *)malloc(sizeof(ArenaBlock))) - 1;
    b->release = release;
    b->value = value;
}

// Actions run in the order they were registered, as new blocks join at the tail. The current
// generation stays as it was.
void arena_release(int generation) {
    if (generation == ARENA_KEEP) return;
    // release actions first: they may read memory of the same generation
    for (ArenaBlock *b = arenaList.next; b != &arenaList; b = b->next)
        if (b->generation == generation && b->release) b->release(b->value);
    ArenaBlock *b = arenaList.next;
    while (b != &arenaList) {
        // Read before the block is freed.
        ArenaBlock *following = b->next;
        if (b->generation == generation) {
            arena_unlink(b);
            free(b);
        }
        b = following;
    }
}
