/*
 * Hands out consecutive pieces of one block and takes space back only when the last live piece is
 * freed. Reset sets the capacity and must come before Alloc; it is refused while pieces are live,
 * because it deletes the block under them.
 */
#include <windows.h>

#include "MemoryPool.h"

#include "RefCounted.h"

#include <new>

namespace {

class MemoryPool final : public RefCounted<IMemoryPool> {
public:
    ~MemoryPool() override { delete[] block_; }

    int Reset(unsigned capacity) override
    {
        if (live_ > 0) {
            return -1;
        }
        delete[] block_;
        block_ = nullptr;
        capacity_ = 0;
        used_ = 0;
        if (capacity == 0) {
            return 0;
        }
        block_ = new (std::nothrow) unsigned char[capacity];
        if (!block_) {
            return -1;
        }
        capacity_ = capacity;
        return 0;
    }

    unsigned GetCapacity() override { return capacity_; }

    void* Alloc(unsigned n) override
    {
        // Compared against what is left, so that no n can wrap the sum past the capacity.
        if (!block_ || n == 0 || n > capacity_ - used_) {
            return nullptr;
        }
        // Pieces are packed without rounding: after Alloc(3) the next piece starts at offset 3.
        void* p = block_ + used_;
        used_ += n;
        ++live_;
        return p;
    }

    int Free(void* p) override
    {
        if (!block_ || live_ == 0 || !p) {
            return -1;
        }
        // After Alloc(10) and Alloc(20), the first Free leaves used_ at 30; the second sets it to
        // 0.
        if (--live_ == 0) {
            used_ = 0;
        }
        return 0;
    }

private:
    unsigned char* block_ = nullptr;
    unsigned capacity_ = 0;
    unsigned used_ = 0;
    unsigned live_ = 0;
};

}  // namespace

IMemoryPool* NewMemoryPool()
{
    return new (std::nothrow) MemoryPool();
}
