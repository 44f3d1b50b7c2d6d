/*
 * Checks the memory stream, the stdio file and the memory pool through their interfaces, with each
 * object made by NewObject and held in a Ref that releases it. The memory stream table gives every
 * row a new stream and block, so its rows are independent. The pool table runs on one pool, so
 * each row relies on the state the rows before it left. The file tests write into a temporary
 * folder and close the file before its content is read back.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "TempFolder.h"
#include "common/IMemoryPool.h"
#include "common/IMemoryStream.h"
#include "common/IStdioFile.h"
#include "common/ObjectFactory.h"
#include "common/RefCounted.h"

namespace {

enum Op { ReadOp, WriteOp, SeekOp };

// The op decides what a and b mean. For a read or write, result is the number of whole items
// moved, not bytes: {8, ReadOp, 1, 5, 2, 10} asks for five single bytes with two left, so it gets
// 2 and ends at 10.
struct MemoryCase {
    unsigned start;  // position before the operation
    Op op;
    long a;          // item size, or the seek offset
    unsigned b;      // item count, or the seek origin
    long result;
    unsigned position;
};

TEST(MemoryStream, ReadWriteSeekOverTenBytes)
{
    // Two limits worked out: three-byte items from 0 fit three times, so 9 bytes move and the
    // tenth stays unread; seeking -6 from position 5 wraps to 0xFFFFFFFF, which is then clamped to
    // 10.
    const MemoryCase cases[] = {
        {8, ReadOp, 4, 1, 0, 8},    // an item that does not fit is not copied at all
        {8, ReadOp, 1, 5, 2, 10},
        {0, ReadOp, 3, 4, 3, 9},    // whole items only
        {0, ReadOp, 0, 5, 0, 0},    // size 0 moves nothing
        {8, WriteOp, 2, 3, 1, 10},  // the block never grows
        {10, WriteOp, 1, 1, 0, 10},
        {5, SeekOp, -3, SEEK_END, 0, 7},  // from the end as for a file: offset added to the end
        {5, SeekOp, 3, SEEK_END, 0, 10},  // past the end: clamped
        {5, SeekOp, 0, SEEK_END, 0, 10},
        {5, SeekOp, -1, SEEK_SET, 0, 10},  // before the start wraps unsigned, and clamps to the length
        {5, SeekOp, 20, SEEK_SET, 0, 10},
        {5, SeekOp, 2, SEEK_CUR, 0, 7},
        {5, SeekOp, -6, SEEK_CUR, 0, 10},
        {5, SeekOp, 1, 3, 0, 5},  // an unknown origin changes nothing
    };
    for (const MemoryCase& c : cases) {
        unsigned char block[10];
        for (int i = 0; i < 10; ++i) {
            // Each byte holds its own index, so a byte read from position p must equal p. The data
            // written starts at 0xA0, so it can't be mistaken for an original byte.
            block[i] = static_cast<unsigned char>(i);
        }
        Ref<IMemoryStream> s(NewObject<IMemoryStream>(ObjectTypeMemoryStream));
        ASSERT_TRUE(s);
        ASSERT_EQ(0, s->Attach(block, sizeof block));
        ASSERT_EQ(0, s->Seek(static_cast<long>(c.start), SEEK_SET));
        unsigned char data[16] = {0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5};
        long result = 0;
        switch (c.op) {
        case ReadOp: result = static_cast<long>(s->Read(data, static_cast<unsigned>(c.a), c.b)); break;
        case WriteOp: result = static_cast<long>(s->Write(data, static_cast<unsigned>(c.a), c.b)); break;
        case SeekOp: result = s->Seek(c.a, static_cast<int>(c.b)); break;
        }
        SCOPED_TRACE(testing::Message() << "start " << c.start << " op " << c.op << " " << c.a << "," << c.b);
        EXPECT_EQ(c.result, result);
        EXPECT_EQ(static_cast<long>(c.position), s->Tell());
        // Items times item size gives bytes, such as 3 * 3 = 9. For a seek, a is an offset, so
        // nothing counts as moved.
        unsigned moved = c.op == SeekOp ? 0 : static_cast<unsigned>(result * c.a);
        if (c.op == ReadOp) {
            for (unsigned i = 0; i < moved; ++i) {
                EXPECT_EQ(c.start + i, data[i]);
            }
        } else if (c.op == WriteOp) {
            // The whole block is compared, so a write outside its range shows up too. With start 8
            // and one two-byte item, only bytes 8 and 9 become 0xA0 and 0xA1.
            for (unsigned i = 0; i < 10; ++i) {
                bool written = i >= c.start && i < c.start + moved;
                EXPECT_EQ(written ? 0xA0 + (i - c.start) : i, block[i]) << i;
            }
        }
    }
}

TEST(MemoryStream, AttachAndGetBuffer)
{
    Ref<IMemoryStream> s(NewObject<IMemoryStream>(ObjectTypeMemoryStream));
    char byte = 0;
    EXPECT_EQ(0u, s->Read(&byte, 1, 1));  // nothing attached
    EXPECT_EQ(-1, s->Attach(nullptr, 4));
    char block[4];
    ASSERT_EQ(0, s->Attach(block, 4));
    // Leaves position 0, so that the Tell after the second Attach proves that attaching another
    // block rewinds the stream.
    s->Seek(3, SEEK_SET);
    char other[7];
    ASSERT_EQ(0, s->Attach(other, 7));
    EXPECT_EQ(0, s->Tell());
    unsigned length = 0;
    EXPECT_EQ(other, s->GetBuffer(&length));
    EXPECT_EQ(7u, length);
    EXPECT_EQ(other, s->GetBuffer(nullptr));
}

TEST(StdioFile, OpenCloseReadWriteSeek)
{
    TempFolder dir;
    std::string path = dir.Path("f.bin");
    Ref<IStdioFile> f(NewObject<IStdioFile>(ObjectTypeStdioFile));
    ASSERT_TRUE(f);
    char buffer[32] = {};
    // Nothing open: nothing moves.
    EXPECT_EQ(-1, f->Close());
    EXPECT_EQ(0u, f->Read(buffer, 1, 4));
    EXPECT_EQ(0u, f->Write("abc", 1, 3));
    EXPECT_NE(0, f->Seek(0, SEEK_SET));
    EXPECT_EQ(-1L, f->Tell());
    EXPECT_EQ(-1, f->Open(dir.Path("missing\\x").c_str(), "rb"));

    ASSERT_EQ(0, f->Open(path.c_str(), "wb"));
    // Opening an object that is already open is refused and leaves the first file usable, as the
    // writes below show.
    EXPECT_EQ(-1, f->Open(path.c_str(), "wb"));
    EXPECT_EQ(2u, f->Write("abcdefgh", 4, 2));
    // A successful Printf gives 1, not the six characters it wrote.
    EXPECT_EQ(1u, f->Printf("<%d:%s>", 42, "x"));
    EXPECT_EQ(0, f->Close());

    ASSERT_EQ(0, f->Open(path.c_str(), "rb"));
    // The file now holds the 14 bytes "abcdefgh<42:x>". The last step starts at 2 with 12 bytes
    // left, so two items of five fit and the third is incomplete.
    struct {
        long offset;
        int origin;
        unsigned size, count, items;
        const char* text;
    } steps[] = {
        {0, SEEK_SET, 3, 2, 2, "abcdef"}, {-4, SEEK_END, 1, 4, 4, "2:x>"}, {2, SEEK_SET, 5, 3, 2, "cdefgh<42:"},
    };
    for (const auto& step : steps) {
        ASSERT_EQ(0, f->Seek(step.offset, step.origin));
        memset(buffer, 0, sizeof buffer);
        EXPECT_EQ(step.items, f->Read(buffer, step.size, step.count));
        // Only the expected length is compared, because an incomplete last item may leave bytes in
        // the buffer beyond the whole ones.
        EXPECT_EQ(std::string(step.text), std::string(buffer, strlen(step.text)));
    }
    f->Seek(0, SEEK_END);
    EXPECT_EQ(14L, f->Tell());
}

TEST(StdioFile, PrintfCutsAt8191Characters)
{
    TempFolder dir;
    std::string path = dir.Path("long.txt");
    std::string text(9000, 'q');
    {
        Ref<IStdioFile> f(NewObject<IStdioFile>(ObjectTypeStdioFile));
        ASSERT_EQ(0, f->Open(path.c_str(), "wb"));
        // The result is still 1 when the text is cut, so a caller can't learn of the cut from it.
        EXPECT_EQ(1u, f->Printf("%s", text.c_str()));
    }  // the last release closes the stream
    EXPECT_EQ(std::string(8191, 'q'), ReadWholeFile(path));
}

// A Free step ignores n.
struct PoolStep {
    enum { Alloc, Free, Reset } what;
    unsigned n;
    long expected;  // Alloc: offset in the block or -1 for null; Free and Reset: the result
};

TEST(MemoryPool, AllocationLimits)
{
    // After 60 of the 100 bytes are taken, the two huge sizes would make a 32-bit sum wrap to 59
    // and 1, both seemingly within capacity. Space comes back only when the last live allocation
    // is freed, which is why the full 100 fits again later.
    const PoolStep steps[] = {
        {PoolStep::Alloc, 1, -1},           // no block yet
        {PoolStep::Free, 0, -1},
        {PoolStep::Reset, 100, 0},
        {PoolStep::Alloc, 0, -1},
        {PoolStep::Alloc, 60, 0},
        {PoolStep::Alloc, 41, -1},
        {PoolStep::Alloc, 0xFFFFFFFF, -1},  // must not wrap the sum past the capacity
        {PoolStep::Alloc, 0xFFFFFFC5, -1},
        {PoolStep::Alloc, 40, 60},
        {PoolStep::Alloc, 1, -1},
        {PoolStep::Reset, 50, -1},          // live allocations keep the block
        {PoolStep::Free, 0, 0},
        {PoolStep::Alloc, 1, -1},           // still one live: the block is not free yet
        {PoolStep::Free, 0, 0},
        {PoolStep::Free, 0, -1},            // no live allocation left
        {PoolStep::Alloc, 100, 0},
        {PoolStep::Free, 0, 0},
        {PoolStep::Reset, 0, 0},
        {PoolStep::Alloc, 1, -1},
    };
    Ref<IMemoryPool> pool(NewObject<IMemoryPool>(ObjectTypeMemoryPool));
    ASSERT_TRUE(pool);
    unsigned char* base = nullptr;
    int i = 0;
    for (const PoolStep& s : steps) {
        SCOPED_TRACE(i++);
        switch (s.what) {
        case PoolStep::Alloc: {
            unsigned char* p = static_cast<unsigned char*>(pool->Alloc(s.n));
            // The first allocation after a successful Reset marks the start of the block, and
            // later offsets are measured from it.
            if (p && !base) {
                base = p;
            }
            EXPECT_EQ(s.expected, p ? p - base : -1);
            break;
        }
        // Before any allocation a non-null pointer is passed, so the -1 can't be put down to a
        // null argument. Later both live allocations are released with the same base pointer, and
        // both calls give 0: the pool counts them rather than matching addresses.
        case PoolStep::Free: EXPECT_EQ(s.expected, pool->Free(base ? base : reinterpret_cast<void*>(1))); break;
        case PoolStep::Reset:
            EXPECT_EQ(s.expected, pool->Reset(s.n));
            if (s.expected == 0) {
                // Forgets the old start, since the next allocation may come from a different
                // block.
                base = nullptr;
                EXPECT_EQ(s.n, pool->GetCapacity());
            } else {
                // The one Reset refused here comes while the 100-byte block is in use, so that
                // capacity must remain.
                EXPECT_EQ(100u, pool->GetCapacity());
            }
            break;
        }
    }
    pool->Reset(10);
    EXPECT_EQ(-1, pool->Free(nullptr));
}

}  // namespace
