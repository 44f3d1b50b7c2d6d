/*
 * Checks the object factory, the string holder, the text helpers and the DLL that exports the
 * factory. Much of it pins down contracts that callers depend on without the compiler's help:
 * reference counts, who frees a returned buffer, the order of the virtual table and the export's
 * ordinal. The tests share no state and can run in any order.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>

#include "common/ObjectFactory.h"
#include "common/StringHolder.h"
#include "common/Text.h"
#include "common/FileNames.h"
#include "testsupport/PeExports.h"

TEST(CreateObject, RefusesTypesOutsideTheTableAndNullOut)
{
    for (int type : {20, -1, 0x7fffffff, static_cast<int>(0x80000000)}) {
        // Starts as a non-null value, so the check below shows that a refused call sets the output
        // to null instead of leaving it alone.
        IObject* p = reinterpret_cast<IObject*>(0x1234);
        EXPECT_EQ(-1, CreateObject(type, &p)) << type;
        EXPECT_EQ(nullptr, p) << type;
    }
    EXPECT_EQ(-1, CreateObject(ObjectTypeObjectList, nullptr));
}

TEST(CreateObject, MadeObjectsStartWithOneReferenceAndDieAtZero)
{
    for (ObjectType type : {ObjectTypeObjectList, ObjectTypeObjectTree}) {
        IObject* p = nullptr;
        ASSERT_EQ(0, CreateObject(type, &p)) << type;
        ASSERT_NE(nullptr, p);
        EXPECT_EQ(1, p->GetRefCount());
        EXPECT_EQ(2, p->AddRef());
        EXPECT_EQ(2, p->GetRefCount());
        EXPECT_EQ(1, p->Release());
        EXPECT_EQ(0, p->Release());
    }
}

TEST(StringHolder, SetCopiesAndHandlesSelfAndNull)
{
    StringHolder s;
    EXPECT_EQ(nullptr, s.Get());
    char text[] = "abc";
    EXPECT_EQ(0, s.Set(text));
    text[0] = 'x';
    EXPECT_STREQ("abc", s.Get());
    const char* held = s.Get();
    // Setting the holder to its own pointer must keep the copy in place; freeing it first would
    // leave nothing to copy from. The same address afterwards shows that nothing was reallocated.
    EXPECT_EQ(0, s.Set(held));
    EXPECT_EQ(held, s.Get());
    // A pointer into the held copy (not the copy itself) must be read before the old copy goes.
    EXPECT_EQ(0, s.Set(s.Get() + 1));
    EXPECT_STREQ("bc", s.Get());
    EXPECT_EQ(0, s.Set(nullptr));
    EXPECT_EQ(nullptr, s.Get());
}

TEST(StringHolder, TableOrderIsSetThenGet)
{
    // The registry binding calls these two through the table: slot 0 Set, slot 1 Get.
    StringHolder s;
    typedef int(__thiscall * SetFn)(StringHolder*, const char*);
    typedef const char*(__thiscall * GetFn)(StringHolder*);
    // The first pointer-sized field of the object is its virtual table pointer. Reordering the
    // virtual methods, or adding one in front, would still compile but break callers that go by
    // slot number.
    void** table = *reinterpret_cast<void***>(&s);
    reinterpret_cast<SetFn>(table[0])(&s, "slot");
    EXPECT_STREQ("slot", reinterpret_cast<GetFn>(table[1])(&s));
}

TEST(Text, DeviceNamesAreKnownWithBlanksBeforeTheDot)
{
    // The part before the first dot counts, without its trailing blanks: "COM1 .txt" gives COM1, a
    // device, and "lpt9.log.gz" gives lpt9. A leading blank is part of the name, so " nul.txt" is
    // an ordinary file, and so is COM10, since just one digit may follow.
    const struct {
        const char* name;
        bool device;
    } cases[] = {
        {"COM1 .txt", true}, {"nul .txt", true},  {"con .txt", true},   {"CONIN$ .x", true}, {"nul.txt", true},
        {"aux", true},       {"PRN  ", true},     {"lpt9.log.gz", true}, {"clock$", true},   {"CONOUT$", true},
        {"con1.txt", false}, {"COM10", false},    {"console", false},   {" nul.txt", false}, {"a nul", false},
        {".nul", false},     {"", false},         {nullptr, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.device, IsDeviceFileName(c.name)) << (c.name ? c.name : "(null)");
    }
}

TEST(Text, ConversionsRoundTripAndRefuseNull)
{
    EXPECT_EQ(nullptr, BstrToAnsi(nullptr));
    EXPECT_EQ(nullptr, AnsiToBstr(nullptr));
    const char* cases[] = {"", "plain", "caf\xe9 \xb5"};
    for (const char* text : cases) {
        BSTR wide = AnsiToBstr(text);
        // Even the empty text must give a string, because null is the answer to a null input.
        ASSERT_NE(nullptr, wide);
        char* back = BstrToAnsi(wide);
        ASSERT_NE(nullptr, back);
        EXPECT_STREQ(text, back);
        // The two results are freed differently: the narrow text is a new[] array that the caller
        // deletes, the wide one a BSTR that goes back through SysFreeString.
        delete[] back;
        SysFreeString(wide);
    }
}

TEST(Text, CopyTextAlwaysTerminates)
{
    struct Case {
        int size;
        const char* text;
        const char* expected;
        int copied;
    } cases[] = {
        {1, "abc", "", 0}, {3, "abc", "ab", 2}, {4, "abc", "abc", 3}, {10, "abc", "abc", 3}, {5, nullptr, "", 0},
    };
    for (const Case& c : cases) {
        char buffer[16];
        // Filled with a non-zero letter, so a missing terminator would show in the comparison
        // below.
        memset(buffer, 'z', sizeof buffer);
        // The result counts the copied characters without the terminator: a size of 3 takes "ab"
        // and returns 2.
        EXPECT_EQ(c.copied, CopyText(buffer, c.size, c.text));
        EXPECT_STREQ(c.expected, buffer);
    }
    char untouched = 'z';
    // With a size of 0 there is no room even for the terminator, so the buffer must stay
    // untouched.
    EXPECT_EQ(0, CopyText(&untouched, 0, "abc"));
    EXPECT_EQ('z', untouched);
}

TEST(Qvlib, ExportsCreateObjectAsOrdinalOneWithoutName)
{
    PeExports exports = ReadPeExports(BesideProgram("qvlib.dll").c_str());
    ASSERT_TRUE(exports.ok);
    EXPECT_EQ(std::vector<WORD>{1}, exports.ordinals);
    EXPECT_TRUE(exports.names.empty());

    HMODULE lib = LoadLibraryA("qvlib.dll");
    ASSERT_NE(nullptr, lib);
    // The export has no name, so it is looked up by its ordinal, passed in place of the name
    // pointer.
    auto create = reinterpret_cast<CreateObjectFn>(GetProcAddress(lib, MAKEINTRESOURCEA(1)));
    ASSERT_NE(nullptr, create);
    IObject* list = nullptr;
    EXPECT_EQ(0, create(ObjectTypeObjectList, &list));
    ASSERT_NE(nullptr, list);
    // The list's code lies in the DLL, so its last release must come before FreeLibrary unmaps it.
    EXPECT_EQ(0, list->Release());
    FreeLibrary(lib);
}
