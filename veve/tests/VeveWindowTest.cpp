/*
 * Checks the entry of a window list through its public calls: copied texts, reference counts, flag
 * queries, live window styles, the rectangle and what deletion does. Most tests build a VeveWindow
 * on the stack with a null or fake handle. The opacity test needs real windows, because the answer
 * comes from their extended style. The last test goes through a model, since only there are
 * entries created, cloned and removed. Reference counts are read from fakes that stand at 1 while
 * the test alone holds them, so 2 means the entry holds exactly one more.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "veve/tests/VeveDoubles.h"

namespace {

TEST(VeveWindow, CopiedTextsAreAlwaysTerminated)
{
    typedef int (IVeveWindow::*Getter)(char*, int);
    typedef int (IVeveWindow::*Setter)(const char*);
    struct Field {
        Getter get;
        Setter set;
    } fields[] = {
        {&IVeveWindow::GetTitle, &IVeveWindow::SetTitle},
        {&IVeveWindow::GetHandlerClass, &IVeveWindow::SetHandlerClass},
        {&IVeveWindow::GetDataFile, &IVeveWindow::SetDataFile},
    };
    // The stored text has ten characters, so size 11 is the smallest that holds it whole. Size 4
    // leaves room for three characters and the terminator, size 10 for nine, and size 1 for the
    // terminator alone, which gives an empty text. Size 40 shows that a larger buffer changes
    // nothing.
    struct Copy {
        int size;
        const char* expected;
    } copies[] = {{4, "abc"}, {10, "abcdefghi"}, {11, "abcdefghij"}, {40, "abcdefghij"}, {1, ""}};
    for (const Field& f : fields) {
        VeveWindow entry(1, nullptr);
        IVeveWindow* w = &entry;
        // Larger than the biggest size in the table (40), so the check of buffer[c.size] stays
        // inside the array.
        char buffer[80];
        memset(buffer, 'z', sizeof buffer);
        EXPECT_EQ(-1, (w->*f.get)(buffer, sizeof buffer));  // unset: untouched
        EXPECT_EQ('z', buffer[0]);
        (w->*f.set)("abcdefghij");
        for (const Copy& c : copies) {
            // Refilled each round, so a 'z' found at c.size proves this call left that byte alone,
            // whatever the previous copy wrote.
            memset(buffer, 'z', sizeof buffer);
            EXPECT_EQ(0, (w->*f.get)(buffer, c.size));
            EXPECT_STREQ(c.expected, buffer) << c.size;
            EXPECT_EQ('z', buffer[c.size]) << c.size;  // nothing beyond the caller's size
        }
        EXPECT_EQ(-1, (w->*f.get)(nullptr, 8));
        (w->*f.set)(nullptr);
        EXPECT_EQ(-1, (w->*f.get)(buffer, sizeof buffer));
        (w->*f.set)(nullptr);  // keeps the destructor from deleting a file named "abcdefghij"
    }
}

TEST(VeveWindow, StateTextAndHandlerClassAreOwnCopies)
{
    VeveWindow entry(1, nullptr);
    char text[] = "running";
    entry.SetStateText(text);
    // Changes the caller's array after the call: an entry that had kept the pointer would now
    // answer "Xunning".
    text[0] = 'X';
    EXPECT_STREQ("running", entry.GetStateText());
    EXPECT_EQ(0, entry.SetStateText(nullptr));
    EXPECT_EQ(nullptr, entry.GetStateText());
    EXPECT_FALSE(entry.HasHandlerClass());
    entry.SetHandlerClass("OpusApp");
    EXPECT_TRUE(entry.HasHandlerClass());
}

TEST(VeveWindow, ThumbnailKeepsExactlyOneReference)
{
    FakeSurface first, second;
    {
        VeveWindow entry(1, nullptr);
        EXPECT_EQ(-1, entry.SetThumbnailTime(42));  // no thumbnail: the time stays
        EXPECT_EQ(0u, entry.GetThumbnailTime());
        entry.SetThumbnail(first.AsSurface());
        EXPECT_EQ(2, first.refs);
        // Setting the surface already held must leave the count at 2. Adding without releasing
        // would give 3, and releasing without adding would give 1.
        entry.SetThumbnail(first.AsSurface());
        EXPECT_EQ(2, first.refs);
        EXPECT_EQ(first.AsSurface(), entry.GetThumbnail());
        EXPECT_EQ(2, first.refs);  // reading adds nothing
        EXPECT_EQ(0, entry.SetThumbnailTime(42));
        EXPECT_EQ(42u, entry.GetThumbnailTime());
        entry.SetThumbnail(second.AsSurface());
        EXPECT_EQ(1, first.refs);
        EXPECT_EQ(2, second.refs);
        entry.SetThumbnail(nullptr);
        EXPECT_EQ(1, second.refs);
        // Taking the thumbnail away does not reset its time: the 42 set earlier is still read,
        // although a new time would be refused now.
        EXPECT_EQ(42u, entry.GetThumbnailTime());
        // Leaves the entry holding a reference when the scope ends, so the count of 1 checked
        // after it shows that the destructor released it.
        entry.SetThumbnail(second.AsSurface());
    }
    EXPECT_EQ(1, second.refs);
}

TEST(VeveWindow, FlagsDecidePresenceAndPinning)
{
    // An entry is absent with a null handle or with the missing flag, and either is enough. In
    // each row presentUnpinned equals present && unpinned, and ordinary is false just where the
    // make-room flag is set. The last row combines all three conditions to show that they do not
    // cancel each other.
    struct Case {
        HWND hwnd;
        int flags;
        bool present, unpinned, presentUnpinned, ordinary;
    } cases[] = {
        {FakeHwnd(1), 0, true, true, true, true},
        {nullptr, 0, false, true, false, true},
        {FakeHwnd(1), VeveWindowMissing, false, true, false, true},
        {FakeHwnd(1), VeveWindowPinned, true, false, false, true},
        {FakeHwnd(1), VeveWindowPinned | VeveWindowTopmostByItself, true, false, false, true},
        {FakeHwnd(1), VeveWindowMakeRoomWhenSmall, true, true, true, false},
        {nullptr, VeveWindowPinned | VeveWindowMissing | VeveWindowMakeRoomWhenSmall, false, false, false, false},
    };
    for (const Case& c : cases) {
        VeveWindow entry(1, c.hwnd);
        EXPECT_EQ(0, entry.SetFlags(c.flags));
        EXPECT_EQ(c.flags, entry.GetFlags());
        EXPECT_EQ(c.present, entry.IsPresent()) << c.flags;
        EXPECT_EQ(c.unpinned, entry.IsUnpinned()) << c.flags;
        EXPECT_EQ(c.presentUnpinned, entry.IsPresentUnpinned()) << c.flags;
        EXPECT_EQ(c.ordinary, entry.IsOrdinary()) << c.flags;
    }
}

TEST(VeveWindow, OpacityIsReadFromTheWindow)
{
    HWND opaque = CreateWindowExA(0, "STATIC", "o", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    HWND clickThrough =
        CreateWindowExA(WS_EX_TRANSPARENT, "STATIC", "t", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(opaque && clickThrough);
    VeveWindow a(1, opaque), b(2, clickThrough), none(3, nullptr);
    EXPECT_TRUE(a.IsPresentOpaque());
    EXPECT_FALSE(b.IsPresentOpaque());
    EXPECT_FALSE(none.IsPresentOpaque());
    // The style changes after the entry was made, so a value remembered at construction would
    // still say opaque here. The query has to ask the window each time.
    SetWindowLongA(opaque, GWL_EXSTYLE, WS_EX_TRANSPARENT);
    EXPECT_FALSE(a.IsPresentOpaque());
    SetWindowLongA(clickThrough, GWL_EXSTYLE, 0);
    EXPECT_TRUE(b.IsPresentOpaque());
    // The window itself is opaque again at this point, so the false answer comes from the flag
    // alone: presence is required too.
    b.SetFlags(VeveWindowMissing);
    EXPECT_FALSE(b.IsPresentOpaque());
    DestroyWindow(opaque);
    DestroyWindow(clickThrough);
}

TEST(VeveWindow, RectangleIsKeptAsGivenAndMeasured)
{
    VeveWindow entry(5, nullptr);
    // The order is left, top, right, bottom. These values and the results below are exact in
    // binary, so plain equality works: the center is (1.5 + 3.75) / 2 = 2.625, the width 3.75 -
    // 1.5 = 2.25, and the height 0.5 - (-0.25) = 0.75.
    const double rect[4] = {1.5, -0.25, 3.75, 0.5};  // beyond half a loop: no wrapping
    EXPECT_EQ(0, entry.SetRect(rect));
    double out[4];
    EXPECT_EQ(0, entry.GetRect(out));
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(rect[i], out[i]);
    }
    EXPECT_EQ(-1, entry.SetRect(nullptr));
    EXPECT_EQ(-1, entry.GetRect(nullptr));
    EXPECT_EQ(2.625, entry.GetCenterX());
    EXPECT_EQ(2.25, entry.GetWidth());
    EXPECT_EQ(0.75, entry.GetHeight());
    EXPECT_EQ(1.5, entry.GetLeft());
    EXPECT_EQ(3.75, entry.GetRight());
    EXPECT_EQ(5, entry.GetId());
    EXPECT_EQ(0, entry.SetMissingSince(0xFFFFFFFEu));
    EXPECT_EQ(0xFFFFFFFEu, entry.GetMissingSince());
    IListItem* item = &entry;
    // Both calls answer 1 and neither counts, so the entry's life is not governed by references.
    // That is why it can live on the stack here.
    EXPECT_EQ(1, item->AddRef());
    EXPECT_EQ(1, item->Release());
    EXPECT_EQ(1, item->Compare(item));
    EXPECT_FALSE(item->Equals(5));
}

std::string TempFile()
{
    char folder[MAX_PATH];
    char path[MAX_PATH];
    GetTempPathA(MAX_PATH, folder);
    // With 0 as the unique number, Windows picks an unused name and also creates the empty file,
    // so the path exists on disk before an entry is given it.
    GetTempFileNameA(folder, "vv", 0, path);
    return path;
}

TEST(VeveWindow, DeletionReleasesMoverThenThumbnailAndDeletesTheDataFile)
{
    // Declared before the fakes and the model: locals are destroyed in reverse order, so the log
    // outlives everything that writes to it.
    std::vector<std::string> log;
    FakeSurface surface(&log);
    FakeMover mover(&log);
    std::string kept = TempFile();
    std::string dropped = TempFile();
    ModelHolder model;
    IVeveWindow* w = model->AddWindow(nullptr);
    auto* entry = static_cast<VeveWindow*>(w);
    w->SetThumbnail(surface.AsSurface());
    w->SetDataFile(dropped.c_str());
    entry->SetMover(&mover);
    entry->SetMover(&mover);
    EXPECT_EQ(2, mover.refs);
    EXPECT_EQ(&mover, entry->GetMover());

    // A copy carries no data file: releasing it removes nothing.
    IVeveModel* copy = nullptr;
    ASSERT_EQ(0, CloneVeve(model.model, 0, &copy));
    copy->Release();
    EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(dropped.c_str()));
    // Drops whatever cloning and releasing the copy noted, so the comparison below sees only the
    // steps of the removal.
    log.clear();

    IVeveWindow* other = model->AddWindow(nullptr);
    other->SetDataFile(kept.c_str());
    // Clearing the path gives up the file without deleting it, so it must survive RemoveAll, while
    // the file of the first entry goes with its entry.
    other->SetDataFile(nullptr);
    // The removal destroys the entry, so w and entry must not be used after this line. Only the
    // log, the fakes' counts and the file system are asked.
    EXPECT_EQ(0, model->RemoveWindow(w));
    EXPECT_EQ((std::vector<std::string>{"release mover", "release surface"}), log);
    EXPECT_EQ(1, mover.refs);
    EXPECT_EQ(1, surface.refs);
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(dropped.c_str()));
    model->RemoveAll();
    EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(kept.c_str()));
    DeleteFileA(kept.c_str());
}

}  // namespace
