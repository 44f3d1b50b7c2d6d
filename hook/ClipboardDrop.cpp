#include <windows.h>
#include <ole2.h>
#include <shellapi.h>

#include "ClipboardDrop.h"

#include <cstring>

namespace {

const char kOleDropTargetProp[] = "OleDropTargetInterface";

// GetParent steps from a window to the top; bounded against a broken chain.
int Depth(HWND window)
{
    int depth = 0;
    for (HWND w = GetParent(window); w && depth < 1000; w = GetParent(w)) {
        ++depth;
    }
    return depth;
}

struct DeepestSearch {
    POINT screenPoint;
    bool (*qualifies)(HWND);
    HWND found;
    int foundDepth;
};

BOOL CALLBACK VisitChild(HWND child, LPARAM context)
{
    auto* search = reinterpret_cast<DeepestSearch*>(context);
    RECT r;
    if (GetWindowRect(child, &r) && PtInRect(&r, search->screenPoint) && search->qualifies(child)) {
        int depth = Depth(child);
        // Strictly deeper only: among equally deep windows the first enumerated stays.
        if (!search->found || depth > search->foundDepth) {
            search->found = child;
            search->foundDepth = depth;
        }
    }
    return TRUE;
}

// The deepest descendant of window (not window itself) that contains the point and qualifies.
HWND DeepestDescendant(HWND window, POINT screenPoint, bool (*qualifies)(HWND))
{
    DeepestSearch search = {screenPoint, qualifies, nullptr, 0};
    EnumChildWindows(window, VisitChild, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// The drop runs in the thread of the window it was sent to. A child may belong to another thread or process: its
// drop-target property is an interface pointer of that thread (of another address space, perhaps), and a drop
// handle means nothing in another process. Only windows of this thread are drop candidates.
bool IsOwnThreadWindow(HWND window)
{
    return GetWindowThreadProcessId(window, nullptr) == GetCurrentThreadId();
}

bool HasOleDropTarget(HWND window)
{
    return IsOwnThreadWindow(window) && GetPropA(window, kOleDropTargetProp) != nullptr;
}

bool AcceptsFiles(HWND window)
{
    return IsOwnThreadWindow(window) && (GetWindowLongA(window, GWL_EXSTYLE) & WS_EX_ACCEPTFILES) != 0;
}

DWORD DropKeyState()
{
    const struct {
        int vk;
        DWORD flag;
    } keys[] = {{VK_LBUTTON, MK_LBUTTON}, {VK_RBUTTON, MK_RBUTTON}, {VK_MBUTTON, MK_MBUTTON},
                {VK_SHIFT, MK_SHIFT},     {VK_CONTROL, MK_CONTROL}};
    DWORD state = 0;
    for (const auto& k : keys) {
        if (GetAsyncKeyState(k.vk) < 0) {
            state |= k.flag;
        }
    }
    return state;
}

void DropOnTarget(HWND window, IDataObject* data, POINT screenPoint)
{
    auto* target = static_cast<IDropTarget*>(GetPropA(window, kOleDropTargetProp));
    const DWORD allowed = DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK | DROPEFFECT_SCROLL;
    DWORD keyState = DropKeyState();
    POINTL pt = {screenPoint.x, screenPoint.y};
    target->AddRef();
    DWORD effect = allowed;
    HRESULT hr = target->DragEnter(data, keyState, pt, &effect);
    if (SUCCEEDED(hr) && effect != DROPEFFECT_NONE) {
        effect = allowed;
        target->DragOver(keyState, pt, &effect);
        effect = allowed;
        target->Drop(data, keyState, pt, &effect);
    } else {
        target->DragLeave();
    }
    target->Release();
}

// WM_DROPFILES hands the receiver a drop handle that it frees itself (DragFinish), so it gets a movable copy of
// its own; the clipboard's block stays with the storage medium, which is released here.
HGLOBAL CopyDropBlock(HGLOBAL source)
{
    SIZE_T size = GlobalSize(source);
    const void* from = size ? GlobalLock(source) : nullptr;
    if (!from) {
        return nullptr;
    }
    HGLOBAL copy = GlobalAlloc(GMEM_MOVEABLE, size);
    void* to = copy ? GlobalLock(copy) : nullptr;
    if (to) {
        memcpy(to, from, size);
        GlobalUnlock(copy);
    } else if (copy) {
        GlobalFree(copy);
        copy = nullptr;
    }
    GlobalUnlock(source);
    return copy;
}

void DropFileList(HWND window, IDataObject* data, POINT screenPoint)
{
    FORMATETC format = {CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM medium = {};
    if (FAILED(data->GetData(&format, &medium))) {
        return;
    }
    HWND target = AcceptsFiles(window) ? window : nullptr;
    if (HWND deeper = DeepestDescendant(window, screenPoint, AcceptsFiles)) {
        target = deeper;
    }
    if (target && medium.tymed == TYMED_HGLOBAL) {
        if (HGLOBAL drop = CopyDropBlock(medium.hGlobal)) {
            // From here on the receiver owns the handle, also when it answers late: never freed here.
            DWORD_PTR ignored = 0;
            SendMessageTimeoutA(target, WM_DROPFILES, reinterpret_cast<WPARAM>(drop), 0,
                                SMTO_NORMAL | SMTO_ABORTIFHUNG, 5000, &ignored);
        }
    }
    ReleaseStgMedium(&medium);
}

}  // namespace

void DropClipboardData(HWND window, LPARAM clientPoint)
{
    IDataObject* data = nullptr;
    if (FAILED(OleGetClipboard(&data)) || !data) {
        return;
    }
    POINT p = {static_cast<LONG>(LOWORD(clientPoint)), static_cast<LONG>(HIWORD(clientPoint))};
    ClientToScreen(window, &p);
    if (HWND target = DeepestDescendant(window, p, HasOleDropTarget)) {
        DropOnTarget(target, data, p);
    } else {
        DropFileList(window, data, p);
    }
    data->Release();
}
