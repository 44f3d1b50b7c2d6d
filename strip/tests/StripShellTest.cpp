// The Strip's file-name and address helpers.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "strip/StripShell.h"

// Runs three helpers through tables and short call sequences, checking which loop names are
// accepted, when an extension is added, and how a base and an address combine. The first two tests
// walk their rows with EXPECT, so one bad row does not hide the rest.
TEST(StripShell, LoopNames)
{
    const struct {
        const char* name;
        bool valid;
    } cases[] = {
        {"", false},
        {"My Loop (2) #3", true},
        {"a_b&c+d-e[f];g.h", true},
        {"with/slash", false},
        {"with\\backslash", false},
        {"caf\xe9", false},
        {"colon:", false},
        // Names the system keeps for devices, with or without an extension, in any case.
        {"NUL", false},
        {"nul.lp", false},
        {"Con", false},
        {"COM1", false},
        {"lpt9.txt", false},
        {"NUL .lp", false},
        {"COM0", true},
        {"CONSOLE", true},
        {"NULL", true},
        {"aux2", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.valid, IsValidVeveName(c.name)) << c.name;
    }
}

TEST(StripShell, ExtensionIsAppendedOnce)
{
    const struct {
        const char* path;
        int size;
        const char* expected;
    } cases[] = {
        {"C:\\L\\a", 260, "C:\\L\\a.lp"},
        {"C:\\L\\a.lp", 260, "C:\\L\\a.lp"},
        {"C:\\L\\a.LP", 260, "C:\\L\\a.LP.lp"},
        {"abcd", 8, "abcd.lp"},
        {"abcde", 8, "abcde"},  // does not fit whole: left as it was
    };
    for (const auto& c : cases) {
        char buffer[260];
        std::strcpy(buffer, c.path);
        // The size counts the terminator: "abcd" needs 4 + 3 + 1 = 8 and just fits, "abcde" needs
        // 9. The result is 0 either way.
        EXPECT_EQ(0, AppendVeveExtension(buffer, c.size));
        EXPECT_STREQ(c.expected, buffer);
    }
}

TEST(StripShell, CombiningAddresses)
{
    char out[kUrlBufferSize];
    EXPECT_EQ(-1, CombineUrl(nullptr, nullptr, out));
    ASSERT_EQ(0, CombineUrl(nullptr, "http://h/x.html", out));
    EXPECT_STREQ("http://h/x.html", out);
    ASSERT_EQ(0, CombineUrl("http://h/a/b/c.html", "../d.html", out));
    EXPECT_STREQ("http://h/a/d.html", out);
    ASSERT_EQ(0, CombineUrl("http://h/a/", "http://other/", out));
    EXPECT_STREQ("http://other/", out);
    // This address has 9 + 3000 = 3009 characters; the call still succeeds and fills the buffer up
    // to its terminator.
    std::string longUrl = "http://h/" + std::string(3000, 'a');
    ASSERT_EQ(0, CombineUrl(nullptr, longUrl.c_str(), out));
    EXPECT_EQ(static_cast<size_t>(kUrlBufferSize - 1), std::strlen(out));
}
