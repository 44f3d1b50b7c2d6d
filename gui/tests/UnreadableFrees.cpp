/*
 * Replaces the global operator new and delete so that blocks of one chosen size live on pages of
 * their own, which delete decommits. The constructor sets that size and the destructor clears it.
 * A table of slots, shared by all threads, connects the parts: new enters a block, delete marks
 * it, and an exception handler looks up faulting addresses in it. Other blocks come from malloc,
 * also when the table is full.
 */
#include <windows.h>

#include "UnreadableFrees.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace {

std::atomic<std::size_t> g_guardedSize{0};
// The blocks on pages of their own, live or deleted; a few are enough for the objects one test makes.
constexpr int kSlots = 64;
// A slot is not emptied after a delete, since its address is needed to recognise later faults; 64
// guarded blocks are the limit for the whole process.
struct Slot {
    std::atomic<void*> block;
    std::atomic<std::size_t> size;
    std::atomic<bool> deleted;
};
Slot g_slots[kSlots];
std::atomic<long> g_readsAfterFree{0};

LONG CALLBACK CountReadsAfterFree(EXCEPTION_POINTERS* info)
{
    const EXCEPTION_RECORD* record = info->ExceptionRecord;
    if (record->ExceptionCode != EXCEPTION_ACCESS_VIOLATION || record->NumberParameters < 2) {
        return EXCEPTION_CONTINUE_SEARCH;
    }
    // The second parameter of an access violation is the address that was touched.
    const auto address = static_cast<uintptr_t>(record->ExceptionInformation[1]);
    for (const Slot& slot : g_slots) {
        const auto start = reinterpret_cast<uintptr_t>(slot.block.load());
        if (start && slot.deleted.load() && address >= start && address < start + slot.size.load()) {
            ++g_readsAfterFree;
            break;
        }
    }
    // The fault is counted but not handled, so it goes on to the usual handlers.
    return EXCEPTION_CONTINUE_SEARCH;
}

void* TakeGuarded(std::size_t size)
{
    if (size == 0 || size != g_guardedSize.load()) {
        return nullptr;
    }
    void* block = VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    if (!block) {
        return nullptr;
    }
    for (Slot& slot : g_slots) {
        void* empty = nullptr;
        // Claims the slot atomically, so two threads cannot take the same one.
        if (slot.block.compare_exchange_strong(empty, block)) {
            slot.size = size;
            slot.deleted = false;
            return block;
        }
    }
    VirtualFree(block, 0, MEM_RELEASE);
    return nullptr;
}

bool ReleaseGuarded(void* block)
{
    for (Slot& slot : g_slots) {
        if (slot.block.load() == block && !slot.deleted.exchange(true)) {
            // Decommitted but still reserved: the addresses are never handed out again, so every read faults.
            VirtualFree(block, 0, MEM_DECOMMIT);
            return true;
        }
    }
    return false;
}

}  // namespace

UnreadableFrees::UnreadableFrees(std::size_t size)
{
    // Static, so several scopes register the handler once.
    static PVOID handler = AddVectoredExceptionHandler(1, CountReadsAfterFree);
    (void)handler;
    g_guardedSize = size;
}

UnreadableFrees::~UnreadableFrees() { g_guardedSize = 0; }

bool UnreadableFrees::Holds(const void* block)
{
    for (const Slot& slot : g_slots) {
        if (block && slot.block.load() == block && !slot.deleted.load()) {
            return true;
        }
    }
    return false;
}

bool UnreadableFrees::IsUnreadable(const void* block)
{
    bool deleted = false;
    for (const Slot& slot : g_slots) {
        deleted = deleted || (block && slot.block.load() == block && slot.deleted.load());
    }
    MEMORY_BASIC_INFORMATION info = {};
    // The mark alone is not enough: the system must confirm that the pages are merely reserved.
    return deleted && VirtualQuery(block, &info, sizeof info) == sizeof info && info.State == MEM_RESERVE;
}

long UnreadableFrees::ReadsAfterFree() { return g_readsAfterFree.load(); }

void* operator new(std::size_t size)
{
    if (void* block = TakeGuarded(size)) {
        return block;
    }
    // malloc may return null for 0 bytes, while operator new must return a real block.
    if (void* block = std::malloc(size ? size : 1)) {
        return block;
    }
    throw std::bad_alloc();
}

void operator delete(void* block) noexcept
{
    if (block && !ReleaseGuarded(block)) {
        std::free(block);
    }
}

void operator delete(void* block, std::size_t) noexcept { operator delete(block); }
