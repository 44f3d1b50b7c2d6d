/*
 * Gives a disk file and a block of memory the same calls in the style of C stdio, counting in
 * items of a given size. A file stream works after Open and a memory stream after Attach; until
 * then reads and writes return 0. The file stream owns its FILE and closes it when destroyed,
 * while the memory stream borrows its block, never grows it and never frees it.
 */
#include <windows.h>

#include "Streams.h"

#include "RefCounted.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

namespace {

class StdioFile final : public RefCounted<IStdioFile> {
public:
    ~StdioFile() override { Close(); }

    unsigned Read(void* dst, unsigned size, unsigned count) override
    {
        if (!file_ || !dst || size == 0) {
            return 0;
        }
        return static_cast<unsigned>(fread(dst, size, count, file_));
    }

    unsigned Write(const void* src, unsigned size, unsigned count) override
    {
        if (!file_ || !src || size == 0) {
            return 0;
        }
        return static_cast<unsigned>(fwrite(src, size, count, file_));
    }

    int Seek(long offset, int origin) override { return file_ ? fseek(file_, offset, origin) : -1; }

    long Tell() override { return file_ ? ftell(file_) : -1; }

    int Open(const char* path, const char* mode) override
    {
        // An open stream refuses a second Open, which would lose the FILE it holds; Close it
        // first.
        if (file_ || !path || !mode) {
            return -1;
        }
        file_ = fopen(path, mode);
        return file_ ? 0 : -1;
    }

    int Close() override
    {
        if (!file_) {
            return -1;
        }
        fclose(file_);
        file_ = nullptr;
        return 0;
    }

    unsigned Printf(const char* format, ...) override
    {
        char text[8192];
        va_list args;
        va_start(args, format);
        int n = vsnprintf(text, sizeof text, format, args);
        va_end(args);
        text[sizeof text - 1] = '\0';
        if (n < 0) {
            return 0;
        }
        // The text goes out as one item, so the result is 1 on success, not a character count:
        // "%d" with 42 writes 2 bytes and returns 1. Empty text returns 0. Text beyond 8191
        // characters is cut.
        return Write(text, static_cast<unsigned>(strlen(text)), 1);
    }

private:
    FILE* file_ = nullptr;
};

class MemoryStream final : public RefCounted<IMemoryStream> {
public:
    unsigned Read(void* dst, unsigned size, unsigned count) override
    {
        unsigned items = Fitting(size, count);
        if (items && dst) {
            // The product cannot overflow, because Fitting keeps it within the bytes left.
            memcpy(dst, block_ + position_, items * size);
            position_ += items * size;
            return items;
        }
        return 0;
    }

    unsigned Write(const void* src, unsigned size, unsigned count) override
    {
        unsigned items = Fitting(size, count);
        if (items && src) {
            memcpy(block_ + position_, src, items * size);
            position_ += items * size;
            return items;
        }
        return 0;
    }

    int Seek(long offset, int origin) override
    {
        unsigned base;
        switch (origin) {
        case SEEK_SET: base = 0; break;
        case SEEK_CUR: base = position_; break;
        case SEEK_END: base = length_; break;
        // An unknown origin leaves the position where it was and still returns 0.
        default: return 0;
        }
        // Unsigned on purpose: a result before the start wraps above the length and is clamped to it.
        unsigned target = base + static_cast<unsigned>(offset);
        // With a length of 100, seeking to -5 from the start gives 4294967291, so the position
        // becomes 100. This clamp also keeps position_ <= length_, on which Fitting relies.
        position_ = target > length_ ? length_ : target;
        return 0;
    }

    long Tell() override { return static_cast<long>(position_); }

    int Attach(void* block, unsigned length) override
    {
        if (!block) {
            return -1;
        }
        // The block must stay valid while the stream uses it. Attaching another one replaces it
        // and starts again at position 0.
        block_ = static_cast<unsigned char*>(block);
        length_ = length;
        position_ = 0;
        return 0;
    }

    void* GetBuffer(unsigned* length) override
    {
        if (length) {
            *length = length_;
        }
        // The start of the block, whatever the position; null before Attach.
        return block_;
    }

private:
    // Whole items only, and never past the end of the block.
    unsigned Fitting(unsigned size, unsigned count) const
    {
        if (size == 0 || !block_) {
            return 0;
        }
        // The division drops a partial item: with 10 bytes left and items of 4, a request for 5
        // gets 2, and the last 2 bytes stay unread.
        unsigned room = (length_ - position_) / size;
        return count < room ? count : room;
    }

    unsigned char* block_ = nullptr;
    unsigned length_ = 0;
    unsigned position_ = 0;
};

}  // namespace

// The stream starts closed; null means memory ran out.
IStdioFile* NewStdioFile()
{
    return new (std::nothrow) StdioFile();
}

// The stream starts without a block; null means memory ran out.
IMemoryStream* NewMemoryStream()
{
    return new (std::nothrow) MemoryStream();
}
