/*
 * Drives the model through its public calls with fake window handles and a fake reference-counted
 * surface, so no real windows or video device are needed. The tests read state back in two ways:
 * list order as a vector of window ids, gathered by walking a cursor, and ownership as the
 * reference count of the shared surface. Ids follow the order of adding from 1 in a new model,
 * which lets expected orders be written as plain numbers. Cloning has a fixture that builds one
 * source model per test. The last test loads the built library and reaches its functions by
 * ordinal.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <cmath>

#include <algorithm>
#include <set>
#include <vector>

#include "testsupport/PeExports.h"
#include "veve/tests/VeveDoubles.h"

namespace {

// Walks with wrap off, because a wrapping Next would return to the first entry at the end of the
// list and the loop would never stop. An empty model gives an empty vector.
std::vector<int> IdsInOrder(IVeveModel* model)
{
    std::vector<int> ids;
    VeveCursor cursor;
    for (IVeveWindow* w = model->First(&cursor); w; w = model->Next(&cursor, false)) {
        ids.push_back(w->GetId());
    }
    return ids;
}

void SetRect(IVeveWindow* w, double x1, double y1, double x2, double y2)
{
    const double rect[4] = {x1, y1, x2, y2};
    w->SetRect(rect);
}

TEST(VeveModel, StartsEmptyAndCountsReferences)
{
    // The creator owns the first reference, so the count starts at 1. The Release that returns 0
    // gives up that last one, and the pointer is not used afterwards.
    IVeveModel* model = nullptr;
    ASSERT_EQ(0, NewVeveModel(&model));
    ASSERT_NE(nullptr, model);
    EXPECT_EQ(1, model->GetRefCount());
    EXPECT_EQ(2.5, model->GetLength());
    EXPECT_EQ(0.0, model->GetPosition());
    EXPECT_EQ(nullptr, model->GetName());
    EXPECT_EQ(0, model->GetCount());
    EXPECT_EQ(2, model->AddRef());
    EXPECT_EQ(1, model->Release());
    EXPECT_EQ(0, model->Release());
    EXPECT_EQ(-1, NewVeveModel(nullptr));
}

TEST(VeveModel, NameIsCopiedAndCleared)
{
    ModelHolder model;
    char name[] = "Work";
    EXPECT_EQ(0, model->SetName(name));
    // Changing the caller's buffer after the call shows that the model holds its own copy and not
    // the pointer it was given.
    name[0] = 'X';
    EXPECT_STREQ("Work", model->GetName());
    // The argument here is the model's own stored text. SetName has to cope with that overlap:
    // freeing the old name before copying the new one would read freed memory.
    EXPECT_EQ(0, model->SetName(model->GetName()));
    EXPECT_STREQ("Work", model->GetName());
    EXPECT_EQ(0, model->SetName(nullptr));
    EXPECT_EQ(nullptr, model->GetName());
}

TEST(VeveModel, WindowsAreAddedFoundAndRemoved)
{
    ModelHolder model;
    IVeveWindow* a = model->AddWindow(FakeHwnd(1));
    IVeveWindow* none1 = model->AddWindow(nullptr);
    IVeveWindow* none2 = model->AddWindow(nullptr);  // handle 0 is never refused
    IVeveWindow* b = model->AddWindow(FakeHwnd(2));
    ASSERT_TRUE(a && none1 && none2 && b);
    // A non-null handle may be in the model once, so the second add returns null and leaves the
    // count at 4.
    EXPECT_EQ(nullptr, model->AddWindow(FakeHwnd(1)));
    EXPECT_EQ(4, model->GetCount());
    EXPECT_EQ((std::vector<int>{1, 2, 3, 4}), IdsInOrder(model.model));

    // Filled with ones so that GetRect has to write the zeros itself; an untouched array would
    // fail the check below.
    double got[4] = {1, 1, 1, 1};
    a->GetRect(got);
    EXPECT_EQ(0, a->GetFlags());
    EXPECT_EQ(nullptr, a->GetThumbnail());
    EXPECT_EQ(0u, a->GetThumbnailTime());
    for (double v : got) {
        EXPECT_EQ(0.0, v);
    }

    VeveCursor cursor;
    // A successful search also places the cursor. Window b is last in the list, so a step forward
    // without wrap finds nothing.
    EXPECT_EQ(b, model->FindByHwnd(FakeHwnd(2), &cursor));
    EXPECT_EQ(nullptr, model->Next(&cursor, false));
    // With two entries on handle 0 the search stops at the first in list order, and Next then
    // continues from that place to the second.
    EXPECT_EQ(none1, model->FindByHwnd(nullptr, &cursor));
    EXPECT_EQ(none2, model->Next(&cursor, false));
    // A null cursor is allowed when only the entry is wanted. The local cursor therefore still
    // stands on none2, which the step to b two lines below depends on.
    EXPECT_EQ(b, model->FindById(4, nullptr));
    EXPECT_EQ(nullptr, model->FindById(5, &cursor));
    EXPECT_EQ(b, model->Next(&cursor, false));  // a failed search leaves the cursor alone
    EXPECT_EQ(nullptr, model->FindByHwnd(FakeHwnd(3), nullptr));

    EXPECT_EQ(0, model->RemoveWindow(none1));
    EXPECT_EQ(-1, model->RemoveWindow(nullptr));
    EXPECT_EQ(3, model->GetCount());
    EXPECT_EQ(none2, model->FindByHwnd(nullptr, nullptr));
    EXPECT_EQ(0, model->RemoveAll());
    EXPECT_EQ(0, model->GetCount());
    EXPECT_EQ(nullptr, model->First(nullptr));
    EXPECT_NE(nullptr, model->AddWindow(FakeHwnd(1)));  // its handle is free again
}

// An entry pointer is valid only with the model that made it. Both calls must refuse a foreign
// entry before changing any links, so both lists are checked afterwards.
TEST(VeveModel, EntriesOfAnotherModelAreRefused)
{
    ModelHolder model, other;
    model->AddWindow(FakeHwnd(1));
    IVeveWindow* foreign = other->AddWindow(FakeHwnd(2));
    EXPECT_EQ(-1, model->RemoveWindow(foreign));
    EXPECT_EQ(-1, model->MoveToTail(foreign));
    EXPECT_EQ(-1, model->MoveToTail(nullptr));
    EXPECT_EQ(1, model->GetCount());
    EXPECT_EQ(1, other->GetCount());
    EXPECT_EQ(foreign, other->First(nullptr));
}

TEST(VeveModel, MoveToTailKeepsTheOthersInPlace)
{
    ModelHolder model;
    IVeveWindow* w[4];
    for (int i = 0; i < 4; ++i) {
        w[i] = model->AddWindow(FakeHwnd(i));
    }
    // Ids 1 2 3 4 become 1 3 4 2: the moved entry goes to the end and the rest close up. Moving it
    // again succeeds without changing the order, and moving id 1 then gives 3 4 2 1.
    EXPECT_EQ(0, model->MoveToTail(w[1]));
    EXPECT_EQ((std::vector<int>{1, 3, 4, 2}), IdsInOrder(model.model));
    EXPECT_EQ(0, model->MoveToTail(w[1]));  // already last
    EXPECT_EQ(0, model->MoveToTail(w[0]));
    EXPECT_EQ((std::vector<int>{3, 4, 2, 1}), IdsInOrder(model.model));
    EXPECT_EQ(4, model->GetCount());
}

TEST(VeveModel, CursorWalksBothWaysWithAndWithoutWrap)
{
    ModelHolder model;
    VeveCursor cursor;
    EXPECT_EQ(nullptr, model->First(&cursor));
    EXPECT_EQ(nullptr, model->Last(&cursor));
    EXPECT_EQ(nullptr, cursor.node);  // an empty model leaves the cursor alone
    // A cursor without a node has no place to step from, so even a wrapping step returns null. A
    // null cursor is accepted and gives the same answer.
    EXPECT_EQ(nullptr, model->Next(&cursor, true));
    EXPECT_EQ(nullptr, model->Next(nullptr, true));
    EXPECT_EQ(nullptr, model->Prev(nullptr, true));

    IVeveWindow* w[3];
    for (int i = 0; i < 3; ++i) {
        w[i] = model->AddWindow(FakeHwnd(i));
    }
    EXPECT_EQ(w[2], model->Last(&cursor));
    EXPECT_EQ(nullptr, model->Next(&cursor, false));
    EXPECT_EQ(w[1], model->Prev(&cursor, false));  // the cursor still named the last entry
    EXPECT_EQ(w[2], model->Next(&cursor, false));
    // The cursor is on the last entry, so wrap takes it to the first. From there Prev without wrap
    // fails and leaves it in place, and Prev with wrap returns to the last.
    EXPECT_EQ(w[0], model->Next(&cursor, true));
    EXPECT_EQ(nullptr, model->Prev(&cursor, false));
    EXPECT_EQ(w[2], model->Prev(&cursor, true));

    std::vector<IVeveWindow*> backwards;
    for (IVeveWindow* e = model->Last(&cursor); e; e = model->Prev(&cursor, false)) {
        backwards.push_back(e);
    }
    EXPECT_EQ((std::vector<IVeveWindow*>{w[2], w[1], w[0]}), backwards);

    ModelHolder single;
    IVeveWindow* only = single->AddWindow(FakeHwnd(9));
    // The cursor still names a node of the other model, so First must reset it before it is used
    // here. In a list of one, wrapping either way comes back to the same entry.
    single->First(&cursor);
    EXPECT_EQ(only, single->Next(&cursor, true));
    EXPECT_EQ(only, single->Prev(&cursor, true));
}

TEST(VeveModel, PackLaysWindowsEndToEnd)
{
    struct Case {
        double padding;
        std::vector<double> widths;
        std::vector<double> lefts;
        double length;
    } cases[] = {
        {0.05, {1.0, 0.5}, {0.0, 1.05}, 2.5},  // 1.6 raised to the minimum
        {0.1, {1.0, 1.0, 1.0}, {0.0, 1.1, 2.2}, 3.3},
        {0.0, {2.0, 1.5}, {0.0, 2.0}, 3.5},
        {0.05, {}, {}, 2.5},
    };
    for (const Case& c : cases) {
        ModelHolder model;
        // Half of 20 is 10, so -3.0 is in range before packing and it is the new length that
        // brings it round: with 2.5 it reads -0.5, with 3.3 it reads 0.3.
        model->SetLength(20);
        model->SetPosition(-3.0);
        for (size_t i = 0; i < c.widths.size(); ++i) {
            // Left edges fall as the index rises, 5.0 then 4.0, so the result can only match if
            // Pack follows list order and not the windows' old places. The differing top and
            // bottom values show that it leaves those alone.
            SetRect(model->AddWindow(FakeHwnd(static_cast<int>(i))), 5.0 - i, 0.1 * i, 5.0 - i + c.widths[i],
                    0.5 + 0.1 * i);
        }
        EXPECT_EQ(0, model->Pack(c.padding));
        size_t i = 0;
        VeveCursor cursor;
        for (IVeveWindow* w = model->First(&cursor); w; w = model->Next(&cursor, false), ++i) {
            double r[4];
            w->GetRect(r);
            EXPECT_NEAR(c.lefts[i], r[0], 1e-9) << c.padding << " " << i;
            EXPECT_NEAR(c.lefts[i] + c.widths[i], r[2], 1e-9) << c.padding << " " << i;
            EXPECT_NEAR(0.1 * i, r[1], 1e-9);
            EXPECT_NEAR(0.5 + 0.1 * i, r[3], 1e-9);
        }
        EXPECT_NEAR(c.length, model->GetLength(), 1e-9) << c.padding;
        // Kept, and read within the new length: a position stays within half the length either way.
        EXPECT_NEAR(model->Normalize(-3.0), model->GetPosition(), 1e-12);
        // The check above uses the model's own Normalize for the expected value, so this one tests
        // the range independently of it.
        EXPECT_LT(std::fabs(model->GetPosition()), c.length / 2 + 1e-9);
    }
}

TEST(VeveModel, SortIsStableByThumbnailTimeOrLeftEdge)
{
    FakeSurface surface;
    struct Entry {
        unsigned time;
        double left;
    } entries[] = {{500, 2.0}, {0xFFFFFFF0u, -1.0}, {5, 2.0}, {500, 0.5}, {5, 3.0}};
    ModelHolder model;
    for (int i = 0; i < 5; ++i) {
        IVeveWindow* w = model->AddWindow(FakeHwnd(i));
        w->SetThumbnail(surface.AsSurface());
        w->SetThumbnailTime(entries[i].time);
        SetRect(w, entries[i].left, 0, entries[i].left + 0.5, 1);
    }
    // 0xFFFFFFF0 sorts last; compared as a signed number it would be -16 and come first. Ids 3 and
    // 5 share time 5, and 1 and 4 share 500, so each pair keeps its list order.
    EXPECT_EQ(0, model->Sort(VeveSortByThumbnailTime));  // times compare unsigned
    EXPECT_EQ((std::vector<int>{3, 5, 1, 4, 2}), IdsInOrder(model.model));
    // Entries 1 and 3 both have left edge 2.0. The first sort put 3 before 1, and a stable second
    // sort keeps them that way, so this result depends on the order of the two calls.
    EXPECT_EQ(0, model->Sort(VeveSortByLeft));  // x1 as it is: 3.0 stays right of 2.0
    EXPECT_EQ((std::vector<int>{2, 4, 3, 1, 5}), IdsInOrder(model.model));
    for (int key : {0, 3, -1}) {
        EXPECT_EQ(-1, model->Sort(key)) << key;
    }
    EXPECT_EQ((std::vector<int>{2, 4, 3, 1, 5}), IdsInOrder(model.model));
    model->RemoveAll();
    // The surface starts with one reference and each of the five entries added its own; a count
    // back at 1 means that RemoveAll gave up all five.
    EXPECT_EQ(1, surface.refs);
}

TEST(VeveModel, IdsWrapAfterTheLastToZeroAndSkipIdsInUse)
{
    ModelHolder model;
    IVeveWindow* kept = model->AddWindow(nullptr);
    EXPECT_EQ(1, kept->GetId());
    // Taking an id advances the counter without making an entry, so the ids taken here are not in
    // use once the counter comes round. The assertion stops at the first mismatch, which avoids
    // thousands of repeated failures.
    for (int id = 2; id <= VeveModel::MaxWindowId; ++id) {
        ASSERT_EQ(id, model->TakeWindowId());
    }
    EXPECT_EQ(0, model->AddWindow(nullptr)->GetId());
    EXPECT_EQ(2, model->AddWindow(nullptr)->GetId());  // 1 is still held by the first entry
    // Frees id 1 while entries with 0 and 2 remain. After the second round the counter passes 0,
    // which is held, and stops at 1.
    model->RemoveWindow(kept);
    for (int id = 3; id <= VeveModel::MaxWindowId; ++id) {
        ASSERT_EQ(id, model->TakeWindowId());
    }
    EXPECT_EQ(1, model->AddWindow(nullptr)->GetId());  // 0 and 2 are in use, 1 is free again
}

// One job per thread. Only its own thread appends to ids, and the test reads them after that
// thread has ended, so the vector needs no lock; the model is what both share.
struct IdJob {
    VeveModel* model;
    HANDLE ready;
    HANDLE start;
    std::vector<int> ids;
};

const int IdsPerThread = 14000;  // both together stay below the wrap

DWORD WINAPI TakeIds(void* param)
{
    auto* job = static_cast<IdJob*>(param);
    // Reports that the thread is running, then waits, so that neither thread gets a head start
    // while the other is still being created.
    SetEvent(job->ready);
    WaitForSingleObject(job->start, 60000);
    for (int i = 0; i < IdsPerThread; ++i) {
        job->ids.push_back(job->model->TakeWindowId());
    }
    return 0;
}

TEST(VeveModel, TwoThreadsNeverGetTheSameId)
{
    ModelHolder model;
    // Entries with high ids make every take walk the list, so that the two threads' takes overlap for long.
    for (int id = 29400; id < 29900; ++id) {
        model->AppendEntry(nullptr, id);
    }
    // Manual reset matters here: one SetEvent releases both waiting threads, where an auto-reset
    // event would let just one through.
    HANDLE start = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE ready[2] = {CreateEventA(nullptr, TRUE, FALSE, nullptr), CreateEventA(nullptr, TRUE, FALSE, nullptr)};
    IdJob jobs[2] = {{model.model, ready[0], start, {}}, {model.model, ready[1], start, {}}};
    HANDLE threads[2];
    for (int i = 0; i < 2; ++i) {
        // Reserved beforehand so that the vectors do not reallocate during the loop, which keeps
        // the threads' time in the contested call.
        jobs[i].ids.reserve(IdsPerThread);
        threads[i] = CreateThread(nullptr, 0, TakeIds, &jobs[i], 0, nullptr);
        ASSERT_NE(nullptr, threads[i]);
    }
    EXPECT_EQ(WAIT_OBJECT_0, WaitForMultipleObjects(2, ready, TRUE, 60000));
    SetEvent(start);
    // Waiting for both threads comes before reading or leaving, since they write into jobs, which
    // lives on this stack frame.
    EXPECT_EQ(WAIT_OBJECT_0, WaitForMultipleObjects(2, threads, TRUE, 60000));
    CloseHandle(threads[0]);
    CloseHandle(threads[1]);
    CloseHandle(start);
    CloseHandle(ready[0]);
    CloseHandle(ready[1]);
    std::set<int> all(jobs[0].ids.begin(), jobs[0].ids.end());
    all.insert(jobs[1].ids.begin(), jobs[1].ids.end());
    // 28000 distinct values with lowest 1 and highest 28000 mean no duplicates and no gaps.
    EXPECT_EQ(2u * IdsPerThread, all.size());
    EXPECT_EQ(1, *all.begin());
    EXPECT_EQ(2 * IdsPerThread, *all.rbegin());
}

class CloneTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        source->SetName("Loop");
        source->SetLength(6.0);
        // Half the length itself reads back as -3.0: the range includes its lower end and leaves
        // out the upper one.
        source->SetPosition(3.0);
        for (int i = 0; i < 3; ++i) {
            IVeveWindow* w = source->AddWindow(i == 1 ? nullptr : FakeHwnd(i));
            w->SetFlags(i == 2 ? VeveWindowPinned | VeveWindowTopmostByItself : 0);
            SetRect(w, i, 0.25, i + 0.75, 0.5 + i);
            w->SetTitle("title");
            w->SetHandlerClass("Handler");
            w->SetStateText("state");
            w->SetMissingSince(77);
            if (i != 1) {
                w->SetThumbnail(surface.AsSurface());
                w->SetThumbnailTime(1000 + i);
            }
        }
        source->FindById(3, nullptr)->SetFlags(VeveWindowMissing);
        // This uses up id 4, so a copy that inherited the counter would give its next window 5
        // instead of 4.
        source->TakeWindowId();  // the copy's counter starts at 0 whatever the source's is
    }

    // Declared before the model because members are destroyed in reverse order: the entries hold
    // references to the surface, so it has to outlive them.
    FakeSurface surface;
    ModelHolder source;
};

TEST_F(CloneTest, CopyKeepsIdsPlacesAndThumbnailsButNoTexts)
{
    // Starts from a non-null value so that the call must overwrite whatever the caller's pointer
    // held.
    IVeveModel* copy = reinterpret_cast<IVeveModel*>(0x1);
    ASSERT_EQ(0, CloneVeve(source.model, 0, &copy));
    ASSERT_NE(nullptr, copy);
    EXPECT_EQ(1, copy->GetRefCount());
    EXPECT_STREQ("Loop", copy->GetName());
    EXPECT_NE(source->GetName(), copy->GetName());
    EXPECT_EQ(6.0, copy->GetLength());
    EXPECT_EQ(-3.0, copy->GetPosition());
    EXPECT_EQ(3, copy->GetCount());
    // One reference of the surface's own, two from the source's entries and two from the copy's;
    // the middle window has no thumbnail.
    EXPECT_EQ(1 + 2 + 2, surface.refs);

    VeveCursor s, c;
    IVeveWindow* from = source->First(&s);
    for (IVeveWindow* to = copy->First(&c); to; to = copy->Next(&c, false), from = source->Next(&s, false)) {
        ASSERT_NE(nullptr, from);
        EXPECT_NE(from, to);
        EXPECT_EQ(from->GetId(), to->GetId());
        EXPECT_EQ(from->GetHwnd(), to->GetHwnd());
        EXPECT_EQ(from->GetFlags(), to->GetFlags());
        EXPECT_EQ(from->GetThumbnail(), to->GetThumbnail());
        EXPECT_EQ(from->GetThumbnailTime(), to->GetThumbnailTime());
        double a[4], b[4];
        from->GetRect(a);
        to->GetRect(b);
        EXPECT_TRUE(std::equal(a, a + 4, b));
        char text[8] = "x";
        EXPECT_EQ(-1, to->GetTitle(text, sizeof text));
        EXPECT_FALSE(to->HasHandlerClass());
        EXPECT_EQ(nullptr, to->GetStateText());
        EXPECT_EQ(0u, to->GetMissingSince());
    }
    // Both cursors advance together, so a null here means that the source ran out at the same step
    // as the copy.
    EXPECT_EQ(nullptr, from);
    // The copy hands out ids from 1 again, past those it took over.
    EXPECT_EQ(4, copy->AddWindow(FakeHwnd(7))->GetId());
    EXPECT_EQ(0, copy->Release());
    EXPECT_EQ(3, surface.refs);
}

TEST_F(CloneTest, ChangingTheCopyLeavesTheSourceAlone)
{
    IVeveModel* copy = nullptr;
    ASSERT_EQ(0, CloneVeve(source.model, 0, &copy));
    copy->SetName("Other");
    copy->SetLength(3.0);
    copy->SetPosition(1.0);
    IVeveWindow* first = copy->First(nullptr);
    first->SetFlags(VeveWindowPinned);
    SetRect(first, 9, 9, 9, 9);
    first->SetThumbnail(nullptr);
    copy->RemoveWindow(copy->Last(nullptr));
    copy->MoveToTail(copy->First(nullptr));
    // Down from 5: the copy's first entry dropped its thumbnail and its last entry was removed.
    // The source's two references are untouched.
    EXPECT_EQ(1 + 2, surface.refs);

    EXPECT_STREQ("Loop", source->GetName());
    EXPECT_EQ(6.0, source->GetLength());
    EXPECT_EQ(-3.0, source->GetPosition());
    EXPECT_EQ((std::vector<int>{1, 2, 3}), IdsInOrder(source.model));
    IVeveWindow* original = source->First(nullptr);
    EXPECT_EQ(0, original->GetFlags());
    EXPECT_EQ(0.0, original->GetLeft());
    EXPECT_EQ(surface.AsSurface(), original->GetThumbnail());
    copy->Release();
    EXPECT_EQ(3, surface.refs);
}

TEST_F(CloneTest, WithoutWindowsCopiesOnlyTheLoop)
{
    IVeveModel* copy = nullptr;
    ASSERT_EQ(0, CloneVeve(source.model, CloneVeveWithoutWindows, &copy));
    EXPECT_STREQ("Loop", copy->GetName());
    EXPECT_EQ(6.0, copy->GetLength());
    EXPECT_EQ(-3.0, copy->GetPosition());
    EXPECT_EQ(0, copy->GetCount());
    EXPECT_EQ(3, surface.refs);
    EXPECT_EQ(1, copy->AddWindow(FakeHwnd(1))->GetId());
    copy->Release();

    EXPECT_EQ(-1, CloneVeve(nullptr, 0, &copy));
    // The pointer still held the released copy, so a failing call must set it to null and not
    // leave a stale value.
    EXPECT_EQ(nullptr, copy);
    EXPECT_EQ(-1, CloneVeve(source.model, 0, nullptr));
}

TEST(VeveDll, ExportsThreeOrdinalsWithoutNamesAndMakesModels)
{
    PeExports exports = ReadPeExports(BesideProgram("Veve.dll").c_str());
    ASSERT_TRUE(exports.ok);
    EXPECT_EQ((std::vector<WORD>{1, 2, 3}), exports.ordinals);
    EXPECT_TRUE(exports.names.empty());

    // With no exported names, functions can be looked up by ordinal alone, which GetProcAddress
    // takes through MAKEINTRESOURCE. Callers depend on these numbers, so changing their order
    // would break them.
    HMODULE lib = LoadLibraryA(BesideProgram("Veve.dll").c_str());
    ASSERT_NE(nullptr, lib);
    typedef int(WINAPI * CreateFn)(void*, void**, void**);
    typedef int(WINAPI * DestroyFn)(void*);
    auto create = reinterpret_cast<CreateFn>(GetProcAddress(lib, MAKEINTRESOURCEA(1)));
    auto destroy = reinterpret_cast<DestroyFn>(GetProcAddress(lib, MAKEINTRESOURCEA(2)));
    auto make = reinterpret_cast<NewVeveModelFn>(GetProcAddress(lib, MAKEINTRESOURCEA(3)));
    ASSERT_TRUE(create && destroy && make);
    void* out = nullptr;
    EXPECT_EQ(-1, create(nullptr, &out, nullptr));
    EXPECT_EQ(nullptr, out);
    EXPECT_EQ(-1, destroy(nullptr));

    EXPECT_EQ(-1, make(nullptr));
    IVeveModel* model = nullptr;
    ASSERT_EQ(0, make(&model));
    ASSERT_NE(nullptr, model);
    EXPECT_EQ(2.5, model->GetLength());
    EXPECT_EQ(0.0, model->GetPosition());
    IVeveWindow* w = model->AddWindow(FakeHwnd(1));
    ASSERT_NE(nullptr, w);
    EXPECT_EQ(1, w->GetId());
    EXPECT_EQ(nullptr, model->AddWindow(FakeHwnd(1)));
    model->SetPosition(2.0);
    // With the default length 2.5 the range is -1.25 up to 1.25, so 2.0 comes round to 2.0 - 2.5 =
    // -0.5.
    EXPECT_NEAR(-0.5, model->GetPosition(), 1e-12);
    // The model's code lives in the library, so the last release has to come before FreeLibrary;
    // afterwards the call would jump into unmapped memory.
    EXPECT_EQ(0, model->Release());
    FreeLibrary(lib);
}

}  // namespace
