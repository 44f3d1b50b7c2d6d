/*
 * Makes registry keys named for this process and for others, calls RemoveThisProcessTestKeys and
 * checks which are left. It works under the real shared test root, so each case deletes its key
 * afterwards.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "testsupport/TestRegistry.h"

namespace {

const char kRoot[] = "Software\\Quorvane\\MarrowinsTests\\";

bool KeyExists(const std::string& path)
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
        return false;
    }
    RegCloseKey(key);
    return true;
}

bool MakeKey(const std::string& path)
{
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr)) {
        return false;
    }
    RegCloseKey(key);
    return true;
}

}  // namespace

// A test program that ends without its destructors (its watchdog, the program's crash path) removes the keys of
// its own tests, and only those: another test program's keys stay.
TEST(TestRegistry, AProgramEndingEarlyRemovesOnlyItsOwnTestKeys)
{
    const std::string pid = std::to_string(GetCurrentProcessId());
    const std::string other = std::to_string(GetCurrentProcessId() + 4);
    // The last two guard the dashes around the id: for process 120, "e2e-1120-5" and "e2e-1201-5"
    // contain "120" but not "-120-", so they must stay.
    struct Case {
        std::string name;
        bool own;
    } cases[] = {
        {"e2e-" + pid + "-100", true},
        {"history-" + pid + "-7\\Search\\Deeper", true},
        {"e2e-" + other + "-100", false},
        {"e2e-1" + pid + "-5", false},
        {"e2e-" + pid + "1-5", false},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(MakeKey(kRoot + c.name)) << c.name;
    }
    RemoveThisProcessTestKeys();
    for (const Case& c : cases) {
        // Only the part before the first backslash carries the id, and it goes with its subkeys.
        // Without a backslash, substr gives the whole name.
        const std::string top = kRoot + c.name.substr(0, c.name.find('\\'));
        EXPECT_EQ(!c.own, KeyExists(top)) << c.name;
        DeleteKeyTree(HKEY_CURRENT_USER, top.c_str());
    }
}
