// The 64-bit tick count that modules use on systems without GetTickCount64.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>

#include "common/XpImports.h"

namespace {

TEST(TickCount64StandIn, WidensTheWrappingCountAndNeverRunsBack)
{
    const struct Case {
        ULONGLONG last;
        DWORD now;
        ULONGLONG expected;
    } cases[] = {
        {0, 1000, 1000},
        {0x2FFFFFFF0ull, 0x10, 0x300000010ull},  // the 32-bit count wrapped
        {0x200001000ull, 0x800, 0x200001000ull},  // an older reading stored late: the later value stands
        {0x200001000ull, 0x1000, 0x200001000ull},
        {0x2FFFFFFF0ull, 0x7FFFFFE0, 0x37FFFFFE0ull},  // just under half the range ahead
    };
    for (const Case& c : cases) {
        std::atomic<ULONGLONG> last{c.last};
        EXPECT_EQ(c.expected, ExtendTickCount(c.now, last)) << std::hex << c.last << " " << c.now;
        EXPECT_EQ(c.expected, last.load());
    }
}

}  // namespace
