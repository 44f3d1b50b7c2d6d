// Freed objects that nobody can read any more: under the heap, memory freed stays readable with what it last held,
// so a use after the free reads stale values and goes unnoticed. While a scope of this kind lives, every
// allocation of one size (the size of the object under test) is given pages of its own, and deleting it
// decommits them: a later read faults at once. Every such fault is counted, also one that the window system
// swallows (Wine ends a window procedure that faults and goes on). Linked into one test program only, whose
// global operator new and delete it replaces.
#pragma once
#include <windows.h>

#include <cstddef>

class UnreadableFrees {
public:
    explicit UnreadableFrees(std::size_t size);
    ~UnreadableFrees();
    UnreadableFrees(const UnreadableFrees&) = delete;
    UnreadableFrees& operator=(const UnreadableFrees&) = delete;

    // Whether the block was allocated on pages of its own and not yet deleted.
    static bool Holds(const void* block);
    // Whether the block was deleted and its pages can no longer be read.
    static bool IsUnreadable(const void* block);
    // The faults so far at the addresses of deleted blocks.
    static long ReadsAfterFree();
};
