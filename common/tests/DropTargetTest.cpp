/*
 * Tests the drop-target adapter against real OLE drag and drop and by calling its inner target
 * directly. In the full path DoDragDrop polls TestSource, finds the window under the cursor and
 * calls the adapter's target, which forwards to RecordingHandler; the handler then asks the
 * adapter to read TestData. The data object and the drag source live on the stack, so their
 * reference counts never delete anything. The fixture sets up OLE, a visible window and a fresh
 * adapter for each test, and gives the handler a borrowed pointer to that adapter, which must be
 * cleared if the adapter goes while the handler may still be called.
 */
#include <windows.h>
#include <ole2.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/DropTargetAdapter.h"
#include "common/ObjectFactory.h"
#include "common/Raii.h"
#include "common/RefCounted.h"

namespace {

// A data object offering one format, either in global memory or only as a stream.
class TestData : public IDataObject {
public:
    // Keeps the text pointer without copying it, so the text must outlive the object; the tests
    // pass string literals.
    TestData(CLIPFORMAT format, DWORD tymed, const char* text) : format_(format), tymed_(tymed), text_(text) {}

    // Gives out the same pointer for both identities and adds a reference, as COM requires of a
    // successful query.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        if (iid == IID_IUnknown || iid == IID_IDataObject) {
            *out = static_cast<IDataObject*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    // Reaching zero deletes nothing, because the test owns the object on its stack. The count
    // starts at 1 for that owner.
    ULONG STDMETHODCALLTYPE Release() override { return --refs_; }

    // Applies the same checks as QueryGetData, then hands over a fresh copy of the text in global
    // memory. Since it calls QueryGetData, a GetData call also raises queries.
    HRESULT STDMETHODCALLTYPE GetData(FORMATETC* asked, STGMEDIUM* medium) override
    {
        ++getDataCalls;
        HRESULT hr = QueryGetData(asked);
        if (hr != S_OK) {
            return hr;
        }
        // The terminating zero is copied too, so "payload" takes 8 bytes and the reader can treat
        // the block as a C string.
        size_t size = strlen(text_) + 1;
        HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, size);
        memcpy(GlobalLock(memory), text_, size);
        GlobalUnlock(memory);
        medium->tymed = TYMED_HGLOBAL;
        medium->hGlobal = memory;
        // With no release object set, the receiver owns the block and ReleaseStgMedium frees it.
        medium->pUnkForRelease = nullptr;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
    // Checks format and aspect before the medium, so a wrong format answers DV_E_FORMATETC even
    // when the medium would not fit either.
    HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC* asked) override
    {
        ++queries;
        if (!asked || asked->cfFormat != format_ || asked->dwAspect != DVASPECT_CONTENT) {
            return DV_E_FORMATETC;
        }
        // The asked media are a bit mask and one common bit is enough. Asking for TYMED_HGLOBAL
        // (1) from an object offering TYMED_ISTREAM (4) gives 1 & 4 = 0, hence DV_E_TYMED.
        return (asked->tymed & tymed_) ? S_OK : DV_E_TYMED;
    }
    HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC*, FORMATETC* out) override
    {
        // The caller may look at the device pointer even after a failure, so it must not be left
        // uninitialized.
        out->ptd = nullptr;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD, IEnumFORMATETC** out) override
    {
        *out = nullptr;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override
    {
        return OLE_E_ADVISENOTSUPPORTED;
    }
    HRESULT STDMETHODCALLTYPE DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
    HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA** out) override
    {
        *out = nullptr;
        return OLE_E_ADVISENOTSUPPORTED;
    }

    // Counters for the tests: getDataCalls lets a test prove that a refusal came before the data
    // was ever fetched.
    int queries = 0;
    int getDataCalls = 0;

private:
    ULONG refs_ = 1;
    CLIPFORMAT format_;
    DWORD tymed_;
    const char* text_;
};

// Drops after a few turns of the drag loop, with the left button held until then.
class TestSource : public IDropSource {
public:
    explicit TestSource(int turns) : turns_(turns) {}
    // Adds no reference on success, which is consistent with the constant counts below.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        if (iid == IID_IUnknown || iid == IID_IDropSource) {
            *out = static_cast<IDropSource*>(this);
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    // A constant count suits an object on the test's stack: nothing OLE does with references can
    // end its life.
    ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    // OLE calls this repeatedly during the drag. Escape cancels, and otherwise the count alone
    // decides; the key state is ignored, so no mouse button has to be pressed on the test machine.
    HRESULT STDMETHODCALLTYPE QueryContinueDrag(BOOL escape, DWORD) override
    {
        if (escape) {
            return DRAGDROP_S_CANCEL;
        }
        // With turns_ = 6 the first five calls answer S_OK and the sixth drops, which leaves time
        // for enter and over calls before it.
        return ++calls_ >= turns_ ? DRAGDROP_S_DROP : S_OK;
    }
    HRESULT STDMETHODCALLTYPE GiveFeedback(DWORD) override { return DRAGDROP_S_USEDEFAULTCURSORS; }

private:
    int turns_;
    int calls_ = 0;
};

// One recorded handler call. A leave carries no keys or point, so it is stored with zeros.
struct Call {
    std::string what;
    DWORD keys;
    LONG x, y;
    bool hadText;  // HasFormat CF_TEXT as seen from inside the call
};

// Logs the calls in order and answers each with the configurable result, while setting the effect
// to copy. Enter and drop call back into the adapter, which shows that its data helpers work in
// the middle of a drag.
class RecordingHandler : public RefCounted<IDropHandler> {
public:
    ~RecordingHandler() override = default;
    HRESULT DragEnter(IDataObject* data, DWORD keys, LONG x, LONG y, DWORD* effect) override
    {
        // Without an adapter hadText is simply false, so the handler also works on its own.
        calls.push_back({"enter", keys, x, y, adapter && adapter->HasFormat(data, CF_TEXT)});
        *effect = DROPEFFECT_COPY;
        return answer;
    }
    HRESULT DragOver(DWORD keys, LONG x, LONG y, DWORD* effect) override
    {
        calls.push_back({"over", keys, x, y, false});
        *effect = DROPEFFECT_COPY;
        return answer;
    }
    HRESULT DragLeave() override
    {
        calls.push_back({"leave", 0, 0, 0, false});
        return answer;
    }
    HRESULT Drop(IDataObject* data, DWORD keys, LONG x, LONG y, DWORD* effect) override
    {
        calls.push_back({"drop", keys, x, y, false});
        STGMEDIUM medium = {};
        // GetData answers 0 on success, and the medium then belongs to this handler. The text is
        // copied into the string while the memory is locked, before the medium is released.
        if (adapter && adapter->GetData(data, CF_TEXT, &medium) == 0) {
            dropped = static_cast<const char*>(GlobalLock(medium.hGlobal));
            GlobalUnlock(medium.hGlobal);
            ReleaseStgMedium(&medium);
        }
        *effect = DROPEFFECT_COPY;
        return answer;
    }
    // Borrowed, not counted: a counted reference here would form a cycle with the adapter, which
    // itself holds the handler.
    IDropTargetAdapter* adapter = nullptr;
    std::vector<Call> calls;
    std::string dropped;
    // Returned from the four handler calls, so a test can pick a value and follow it back through
    // the adapter.
    HRESULT answer = S_OK;
};

// Makes a borderless 200 by 150 window that a drag can really hit. It must be visible and topmost,
// or the hit test at the cursor might find another window. At (100, 100) it covers x 100 to 299
// and y 100 to 249.
HWND MakeTargetWindow(int x, int y)
{
    WNDCLASSA wc = {};
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    wc.lpszClassName = "DropTargetTestWindow";
    // The result is not looked at: a second call in the same process finds the class already
    // registered, and creating the window by class name still works.
    RegisterClassA(&wc);
    HWND window = CreateWindowExA(WS_EX_TOPMOST, wc.lpszClassName, "", WS_POPUP | WS_VISIBLE, x, y, 200, 150,
                                  nullptr, nullptr, wc.hInstance, nullptr);
    UpdateWindow(window);
    return window;
}

// Holds what a drop needs. OLE is declared first and so is destroyed last, after the adapter and
// the handler.
class DropTargetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Drop registration needs OLE initialized on this thread, so a failure here ends the
        // set-up before a window is made.
        ASSERT_TRUE(SUCCEEDED(ole_.Result()));
        window_ = MakeTargetWindow(100, 100);
        ASSERT_NE(nullptr, window_);
        adapter_.Reset(NewDropTargetAdapter());
        handler_.adapter = adapter_.Get();
    }
    void TearDown() override
    {
        // The adapter goes first, while the window still exists to be revoked and the handler
        // still exists to be released. Left to the destructors, the handler would be destroyed
        // before the adapter.
        adapter_.Reset();
        DestroyWindow(window_);
    }

    OleInit ole_;
    HWND window_ = nullptr;
    Ref<IDropTargetAdapter> adapter_;
    RecordingHandler handler_;
};

// Runs a whole drag through OLE. The cursor is placed inside the window because DoDragDrop picks
// its target from the real cursor position.
TEST_F(DropTargetTest, DragOverAndDropOnARegisteredWindowReachTheHandlerWithScreenPoints)
{
    ASSERT_EQ(0, adapter_->SetHandler(&handler_));
    ASSERT_EQ(0, adapter_->Register(window_));
    ASSERT_TRUE(SetCursorPos(170, 160));
    TestData data(CF_TEXT, TYMED_HGLOBAL, "dropped text");
    TestSource source(6);
    DWORD effect = 0;
    EXPECT_EQ(DRAGDROP_S_DROP, DoDragDrop(&data, &source, DROPEFFECT_COPY | DROPEFFECT_MOVE, &effect));
    EXPECT_EQ(static_cast<DWORD>(DROPEFFECT_COPY), effect);

    // The number of over calls depends on the drag loop, so only the minimum of enter, over and
    // drop is required, and the ends are checked by position.
    ASSERT_GE(handler_.calls.size(), 3u);
    EXPECT_EQ("enter", handler_.calls.front().what);
    EXPECT_TRUE(handler_.calls.front().hadText);
    EXPECT_EQ("over", handler_.calls[1].what);
    EXPECT_EQ("drop", handler_.calls.back().what);
    // Client coordinates would read (70, 60) here, as the window starts at (100, 100). A leave is
    // recorded with zeros, so this loop also shows that none was sent.
    for (const Call& call : handler_.calls) {
        EXPECT_EQ(170, call.x) << call.what;
        EXPECT_EQ(160, call.y) << call.what;
    }
    EXPECT_EQ("dropped text", handler_.dropped);
    EXPECT_EQ(0, adapter_->Revoke(window_));
}

TEST_F(DropTargetTest, ADragOverARegisteredWindowWithoutHandlerIsRefused)
{
    ASSERT_EQ(0, adapter_->Register(window_));
    ASSERT_TRUE(SetCursorPos(170, 160));
    TestData data(CF_TEXT, TYMED_HGLOBAL, "refused");
    TestSource source(6);
    // Starts as copy so that a result of none must have been written during the drag.
    DWORD effect = DROPEFFECT_COPY;
    DoDragDrop(&data, &source, DROPEFFECT_COPY, &effect);
    EXPECT_EQ(static_cast<DWORD>(DROPEFFECT_NONE), effect);
    EXPECT_EQ(0, data.getDataCalls);
    EXPECT_EQ(0, adapter_->Revoke(window_));
}

// Calls the target without a drag loop, which makes the exact results visible. Without a handler
// enter and over fail, while leave and drop succeed and do nothing.
TEST_F(DropTargetTest, InnerTargetForwardsToTheHandlerOrAnswersAlone)
{
    IDropTarget* target = InnerDropTargetOf(adapter_.Get());
    ASSERT_NE(nullptr, target);
    TestData data(CF_TEXT, TYMED_HGLOBAL, "x");
    // The negative x checks that points stay signed, as on a monitor to the left of the primary
    // one.
    POINTL at = {-5, 7};
    struct Case {
        bool withHandler;
        HRESULT enter, over, leave, drop;
    } cases[] = {
        {false, E_UNEXPECTED, E_UNEXPECTED, S_OK, S_OK},
        {true, S_FALSE, S_FALSE, S_FALSE, S_FALSE},  // the handler's answers go back to OLE unchanged
    };
    for (const Case& c : cases) {
        handler_.calls.clear();
        // S_FALSE differs from both answers the target gives on its own, so seeing it proves that
        // it came from the handler.
        handler_.answer = S_FALSE;
        adapter_->SetHandler(c.withHandler ? &handler_ : nullptr);
        // The handler writes copy over this move value, which shows that it received the caller's
        // own effect pointer.
        DWORD effect = DROPEFFECT_MOVE;
        EXPECT_EQ(c.enter, target->DragEnter(&data, MK_LBUTTON, at, &effect));
        EXPECT_EQ(c.over, target->DragOver(MK_LBUTTON | MK_SHIFT, at, &effect));
        EXPECT_EQ(c.leave, target->DragLeave());
        EXPECT_EQ(c.drop, target->Drop(&data, MK_CONTROL, at, &effect));
        if (c.withHandler) {
            ASSERT_EQ(4u, handler_.calls.size());
            EXPECT_EQ(static_cast<DWORD>(MK_LBUTTON | MK_SHIFT), handler_.calls[1].keys);
            EXPECT_EQ(static_cast<DWORD>(MK_CONTROL), handler_.calls[3].keys);
            EXPECT_EQ(-5, handler_.calls[3].x);
            EXPECT_EQ(7, handler_.calls[3].y);
            EXPECT_EQ(static_cast<DWORD>(DROPEFFECT_COPY), effect);
        } else {
            EXPECT_TRUE(handler_.calls.empty());
        }
    }
    // Not counted, and only the drop-target identity.
    EXPECT_EQ(1u, target->AddRef());
    EXPECT_EQ(1u, target->Release());
    // A non-null start value proves that the failed query cleared the output.
    void* other = reinterpret_cast<void*>(1);
    EXPECT_EQ(E_NOINTERFACE, target->QueryInterface(IID_IDataObject, &other));
    EXPECT_EQ(nullptr, other);
    void* unknown = nullptr;
    EXPECT_EQ(S_OK, target->QueryInterface(IID_IUnknown, &unknown));
    EXPECT_EQ(static_cast<void*>(target), unknown);
}

// Asks for formats the data object has, has only in another medium, or lacks. HasFormat and
// GetData must agree on each row.
TEST_F(DropTargetTest, HasFormatAndGetDataAskForContentInGlobalMemory)
{
    struct Case {
        CLIPFORMAT offered;
        DWORD tymed;
        CLIPFORMAT asked;
        bool has;
    } cases[] = {
        {CF_TEXT, TYMED_HGLOBAL, CF_TEXT, true},
        {CF_TEXT, TYMED_ISTREAM, CF_TEXT, false},  // only as a stream
        {CF_TEXT, TYMED_HGLOBAL, CF_UNICODETEXT, false},
    };
    for (const Case& c : cases) {
        TestData data(c.offered, c.tymed, "payload");
        EXPECT_EQ(c.has, adapter_->HasFormat(&data, c.asked));
        STGMEDIUM medium = {};
        // The expected result follows from the row: 0 where the format is offered in global
        // memory, otherwise -1.
        EXPECT_EQ(c.has ? 0 : -1, adapter_->GetData(&data, c.asked, &medium));
        if (c.has) {
            EXPECT_EQ(static_cast<DWORD>(TYMED_HGLOBAL), medium.tymed);
            EXPECT_STREQ("payload", static_cast<const char*>(GlobalLock(medium.hGlobal)));
            GlobalUnlock(medium.hGlobal);
            // The caller of GetData owns the medium and has to release it.
            ReleaseStgMedium(&medium);
        }
    }
    TestData data(CF_TEXT, TYMED_HGLOBAL, "payload");
    EXPECT_FALSE(adapter_->HasFormat(nullptr, CF_TEXT));
    STGMEDIUM medium = {};
    EXPECT_EQ(-1, adapter_->GetData(nullptr, CF_TEXT, &medium));
    EXPECT_EQ(-1, adapter_->GetData(&data, CF_TEXT, nullptr));
    EXPECT_EQ(0, data.getDataCalls);  // a null medium is refused without asking the data object
}

// One adapter may serve several windows, but each window takes only one registration. OLE's
// refusals come back as -1: a second registration, a null window, or revoking a window that is no
// longer registered.
TEST_F(DropTargetTest, RegisterAndRevokeFollowOle)
{
    HWND second = MakeTargetWindow(400, 100);
    EXPECT_EQ(0, adapter_->Register(window_));
    EXPECT_EQ(-1, adapter_->Register(window_));  // already registered
    EXPECT_EQ(0, adapter_->Register(second));
    EXPECT_EQ(-1, adapter_->Register(nullptr));
    EXPECT_EQ(0, adapter_->Revoke(window_));
    EXPECT_EQ(-1, adapter_->Revoke(window_));
    EXPECT_EQ(0, adapter_->Revoke(second));
    DestroyWindow(second);
}

// Two windows are registered so that the adapter has to remember more than the last one when it is
// released.
TEST_F(DropTargetTest, ReleasingTheAdapterRevokesItsWindowsAndReleasesTheHandler)
{
    HWND second = MakeTargetWindow(400, 100);
    adapter_->SetHandler(&handler_);
    // One reference is the handler's own initial count, the other belongs to the adapter.
    EXPECT_EQ(2, handler_.GetRefCount());
    ASSERT_EQ(0, adapter_->Register(window_));
    ASSERT_EQ(0, adapter_->Register(second));
    adapter_.Reset();
    // The borrowed pointer would dangle now, so it is cleared as soon as the adapter is gone.
    handler_.adapter = nullptr;
    EXPECT_EQ(1, handler_.GetRefCount());
    // OLE no longer holds the freed target for either window: registering anew succeeds.
    Ref<IDropTargetAdapter> next(NewDropTargetAdapter());
    EXPECT_EQ(0, next->Register(window_));
    EXPECT_EQ(0, next->Register(second));
    EXPECT_EQ(0, next->Revoke(window_));
    EXPECT_EQ(0, next->Revoke(second));
    DestroyWindow(second);
}

// Follows the counts through a swap: setting the same handler twice still leaves 2, replacing it
// returns it to 1, and GetHandler adds nothing.
TEST_F(DropTargetTest, SetHandlerSwapsReferencesAndGetHandlerBorrows)
{
    RecordingHandler other;
    EXPECT_EQ(nullptr, adapter_->GetHandler());
    EXPECT_EQ(0, adapter_->SetHandler(&handler_));
    EXPECT_EQ(0, adapter_->SetHandler(&handler_));
    EXPECT_EQ(2, handler_.GetRefCount());
    EXPECT_EQ(&handler_, adapter_->GetHandler());
    EXPECT_EQ(2, handler_.GetRefCount());
    EXPECT_EQ(0, adapter_->SetHandler(&other));
    EXPECT_EQ(1, handler_.GetRefCount());
    EXPECT_EQ(2, other.GetRefCount());
    // Needed before the test ends: the second handler is a local, destroyed before TearDown
    // releases the adapter, which must not hold it by then.
    EXPECT_EQ(0, adapter_->SetHandler(nullptr));
    EXPECT_EQ(1, other.GetRefCount());
}

}  // namespace
