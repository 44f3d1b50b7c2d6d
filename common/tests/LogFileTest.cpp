/*
 * Checks the log file's line format, length limit, error results, reopening and use by two
 * threads. A fixture hands the log a fake clock, a fake calendar and a counting opener through
 * NewLogFile, so each test sets the globals, writes, then reads the file back or looks at the open
 * count. SetUp resets those globals before each fixture test, because they outlive the fixture
 * object. The thread test stands outside the fixture and makes its log through the object factory.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "TempFolder.h"
#include "common/LogFile.h"
#include "common/ObjectFactory.h"
#include "common/RefCounted.h"

namespace {

// The log's seams: a settable clock and calendar, and an opener that counts (and can refuse) opens.
DWORD gTicks;
SYSTEMTIME gNow;
int gOpens;
int gRefuseFromOpen;  // 0: never refuse

DWORD WINAPI FakeTicks() { return gTicks; }
void WINAPI FakeLocalTime(SYSTEMTIME* out) { *out = gNow; }
FILE* CountingOpen(const char* path)
{
    // Counted before the refusal, so a refused attempt counts as an open too. With gRefuseFromOpen
    // at 2, the first open works and every later one fails.
    ++gOpens;
    if (gRefuseFromOpen && gOpens >= gRefuseFromOpen) {
        return nullptr;
    }
    return fopen(path, "a");
}

class LogFileTest : public testing::Test {
protected:
    void SetUp() override
    {
        gTicks = 0;
        // The third field is the day of the week and the fourth the day of the month, so this is 3
        // February 2007, 09:05:00.
        gNow = SYSTEMTIME{2007, 2, 6, 3, 9, 5, 0, 0};
        gOpens = 0;
        gRefuseFromOpen = 0;
        path = dir.Path("update.log");
        log.Reset(NewLogFile(FakeTicks, FakeLocalTime, CountingOpen));
    }
    // Reads while the log still has the file open, so a line must have reached the file by the
    // time Write returns.
    std::string Text() { return ReadWholeFile(path, "r"); }

    TempFolder dir;
    std::string path;
    Ref<ILogFile> log;
};

TEST_F(LogFileTest, LineCarriesLocalDateAndTime)
{
    ASSERT_EQ(0, log->Open(path.c_str()));
    EXPECT_EQ(0, log->Write("Done"));
    gNow.wHour = 23;
    gNow.wSecond = 7;
    EXPECT_EQ(0, log->Printf("%s %d", "run", 12));
    EXPECT_EQ("2007-02-03 09:05:00 - Done\n2007-02-03 23:05:07 - run 12\n", Text());
}

TEST_F(LogFileTest, LongLineIsCutTo1023CharactersWithoutBreak)
{
    ASSERT_EQ(0, log->Open(path.c_str()));
    std::string text(1100, 'x');
    EXPECT_EQ(0, log->Write(text.c_str()));
    EXPECT_EQ(0, log->Write("next"));
    std::string prefix = "2007-02-03 09:05:00 - ";
    // The prefix is 22 characters long, which leaves 1001 of the 1100 x's. The line break is lost
    // in the cut, so the next line's prefix follows directly on the last x.
    EXPECT_EQ(prefix + std::string(1023 - prefix.size(), 'x') + prefix + "next\n", Text());
}

TEST_F(LogFileTest, WithoutLogWritesFail)
{
    EXPECT_EQ(-1, log->Write("x"));
    EXPECT_EQ(-1, log->Printf("x"));
    // Opening with a null path succeeds but leaves no file behind the log, so the write after it
    // still fails.
    EXPECT_EQ(0, log->Open(nullptr));
    EXPECT_EQ(-1, log->Write("x"));
    std::string tooLong(300, 'a');
    EXPECT_EQ(-1, log->Open(tooLong.c_str()));
    EXPECT_EQ(-1, log->Open(dir.Path("no\\such\\folder.log").c_str()));
    EXPECT_EQ(-1, log->Write("x"));
}

TEST_F(LogFileTest, ReopensOnlyAfterFifteenSeconds)
{
    struct Case {
        DWORD firstWrite;
        DWORD secondWrite;
        int opensAfterFirst;
        int opensAfterSecond;
    } cases[] = {
        {20000, 20100, 2, 2},            // the first write reopens (counted from tick 0), 100 ms later not
        {20000, 35000, 2, 3},            // 15000 ms later it does again
        {20000, 34999, 2, 2},            // 14999 ms is not more than 14999
        {10000, 15000, 1, 2},            // the system ran for less than 15 s at the first write
        {0xFFFFF000u, 0x100u, 2, 2},     // across the tick count's wrap only 4352 ms have passed
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.firstWrite);
        gOpens = 0;
        // gTicks still holds the previous case's second write when Open runs. The fourth case
        // shows that this tick is not what the log counts from: Open runs at 34999, yet a write at
        // 10000 does not reopen.
        Ref<ILogFile> fresh(NewLogFile(FakeTicks, FakeLocalTime, CountingOpen));
        ASSERT_EQ(0, fresh->Open(path.c_str()));
        gTicks = c.firstWrite;
        EXPECT_EQ(0, fresh->Write("a"));
        EXPECT_EQ(c.opensAfterFirst, gOpens);
        gTicks = c.secondWrite;
        EXPECT_EQ(0, fresh->Write("b"));
        EXPECT_EQ(c.opensAfterSecond, gOpens);
    }
}

TEST_F(LogFileTest, FailedReopenClosesTheLog)
{
    // Open is the first open. The write at tick 20000 puts its line in the file, then tries the
    // second open and is refused; it still returns 0, and the loss shows in the next write.
    gRefuseFromOpen = 2;
    ASSERT_EQ(0, log->Open(path.c_str()));
    gTicks = 20000;
    EXPECT_EQ(0, log->Write("kept"));  // written before the reopen
    EXPECT_EQ(-1, log->Write("lost"));
    EXPECT_EQ("2007-02-03 09:05:00 - kept\n", Text());
}

TEST(LogFile, TwoThreadsWriteWholeLines)
{
    TempFolder dir;
    std::string path = dir.Path("threads.log");
    Ref<ILogFile> log(NewObject<ILogFile>(ObjectTypeLogFile));
    ASSERT_EQ(0, log->Open(path.c_str()));
    const int lines = 400;
    auto writer = [&](char tag) {
        std::string body(150, tag);
        for (int i = 0; i < lines; ++i) {
            log->Printf("%c%04d %s", tag, i, body.c_str());
        }
    };
    std::thread a(writer, 'A'), b(writer, 'B');
    a.join();
    b.join();
    // The log is let go before the file is read back, so that the count at the end covers all 800
    // lines.
    log.Reset();

    FILE* f = fopen(path.c_str(), "r");
    ASSERT_NE(nullptr, f);
    char line[2048];
    int next[2] = {0, 0};
    int count = 0;
    while (fgets(line, sizeof line, f)) {
        ++count;
        int year, month, day, hour, minute, second, index, used = 0;
        char tag;
        // The %n conversion stores the offset of the body and is not counted in the result, so a
        // full match gives 8.
        ASSERT_EQ(8, sscanf(line, "%4d-%2d-%2d %2d:%2d:%2d - %c%4d %n", &year, &month, &day, &hour, &minute,
                            &second, &tag, &index, &used))
            << line;
        ASSERT_TRUE(tag == 'A' || tag == 'B') << line;
        EXPECT_EQ(next[tag - 'A']++, index);  // each thread's lines in order, none lost
        EXPECT_EQ(std::string(150, tag) + "\n", std::string(line + used)) << line;
        // A blank in a sscanf format matches any run of white space, even none, so the separators
        // are checked here by position.
        EXPECT_EQ(' ', line[10]);
        EXPECT_EQ(0, strncmp(line + 19, " - ", 3));
    }
    fclose(f);
    EXPECT_EQ(2 * lines, count);
}

}  // namespace
