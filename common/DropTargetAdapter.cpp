/*
 * Connects OLE drag and drop on any number of windows to one replaceable handler. Register gives
 * OLE the adapter's embedded drop target, and OLE's drag calls on that target look up the current
 * handler and pass on to it, with the point split into x and y. HasFormat and GetData let a
 * handler examine the dragged data, always as global memory. The window list records what is
 * registered, so that the destructor can revoke it before the embedded target disappears.
 */
#include <windows.h>
#include <ole2.h>

#include "DropTargetAdapter.h"
#include "RefCounted.h"

#include <algorithm>
#include <new>
#include <vector>

namespace {

class DropTargetAdapter;

// Lives inside the adapter and dies with it, so OLE's references to it are not counted.
class InnerDropTarget : public IDropTarget {
public:
    explicit InnerDropTarget(DropTargetAdapter& owner) : owner_(owner) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        if (!out) {
            return E_POINTER;
        }
        // The pointer is handed out without AddRef because the count is fixed: the adapter alone
        // decides how long this object lives.
        if (iid == IID_IUnknown || iid == IID_IDropTarget) {
            *out = static_cast<IDropTarget*>(this);
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }

    HRESULT STDMETHODCALLTYPE DragEnter(IDataObject* data, DWORD keys, POINTL point, DWORD* effect) override;
    HRESULT STDMETHODCALLTYPE DragOver(DWORD keys, POINTL point, DWORD* effect) override;
    HRESULT STDMETHODCALLTYPE DragLeave() override;
    HRESULT STDMETHODCALLTYPE Drop(IDataObject* data, DWORD keys, POINTL point, DWORD* effect) override;

private:
    DropTargetAdapter& owner_;
};

// Describes the whole content (lindex -1) in an HGLOBAL, for any device. HasFormat and GetData
// share it, so a format reported as present is asked for in the same form.
FORMATETC GlobalContentOf(CLIPFORMAT format)
{
    FORMATETC description = {};
    description.cfFormat = format;
    description.ptd = nullptr;
    description.dwAspect = DVASPECT_CONTENT;
    description.lindex = -1;
    description.tymed = TYMED_HGLOBAL;
    return description;
}

class DropTargetAdapter : public RefCounted<IDropTargetAdapter> {
public:
    ~DropTargetAdapter() override
    {
        // OLE keeps a plain pointer to the inner target for every registered window: a registration that
        // outlived the adapter would send the next drag into freed memory.
        for (HWND window : windows_) {
            RevokeDragDrop(window);
        }
        KeepObject(handler_, static_cast<IDropHandler*>(nullptr));
    }

    int SetHandler(IDropHandler* handler) override
    {
        KeepObject(handler_, handler);
        return 0;
    }
    IDropHandler* GetHandler() override { return handler_; }

    int Register(HWND window) override
    {
        // A window that already has a drop target makes RegisterDragDrop fail, so a second
        // Register returns -1 and the list keeps a single entry for it.
        if (FAILED(RegisterDragDrop(window, &inner_))) {
            return -1;
        }
        windows_.push_back(window);
        return 0;
    }

    int Revoke(HWND window) override
    {
        // The window leaves the list even if OLE then refuses the revocation, so the destructor
        // does not try it again.
        windows_.erase(std::remove(windows_.begin(), windows_.end(), window), windows_.end());
        return SUCCEEDED(RevokeDragDrop(window)) ? 0 : -1;
    }

    bool HasFormat(IDataObject* data, CLIPFORMAT format) override
    {
        if (!data) {
            return false;
        }
        FORMATETC description = GlobalContentOf(format);
        // QueryGetData can answer S_FALSE, which SUCCEEDED would accept, so only S_OK counts as
        // having the format.
        return data->QueryGetData(&description) == S_OK;
    }

    int GetData(IDataObject* data, CLIPFORMAT format, STGMEDIUM* out) override
    {
        if (!data || !out) {
            return -1;
        }
        FORMATETC description = GlobalContentOf(format);
        // On success the medium belongs to the caller, who frees it with ReleaseStgMedium.
        return SUCCEEDED(data->GetData(&description, out)) ? 0 : -1;
    }

    IDropHandler* handler() const { return handler_; }
    IDropTarget* inner() { return &inner_; }

private:
    // Only the reference is stored during construction, so passing the unfinished adapter is
    // harmless.
    InnerDropTarget inner_{*this};
    IDropHandler* handler_ = nullptr;
    std::vector<HWND> windows_;
};

HRESULT InnerDropTarget::DragEnter(IDataObject* data, DWORD keys, POINTL point, DWORD* effect)
{
    // The handler is looked up on every call, so one set in the middle of a drag gets the next
    // call. Without a handler, entering and moving fail, while leaving and dropping succeed and do
    // nothing.
    IDropHandler* handler = owner_.handler();
    return handler ? handler->DragEnter(data, keys, point.x, point.y, effect) : E_UNEXPECTED;
}

HRESULT InnerDropTarget::DragOver(DWORD keys, POINTL point, DWORD* effect)
{
    IDropHandler* handler = owner_.handler();
    return handler ? handler->DragOver(keys, point.x, point.y, effect) : E_UNEXPECTED;
}

HRESULT InnerDropTarget::DragLeave()
{
    IDropHandler* handler = owner_.handler();
    return handler ? handler->DragLeave() : S_OK;
}

HRESULT InnerDropTarget::Drop(IDataObject* data, DWORD keys, POINTL point, DWORD* effect)
{
    IDropHandler* handler = owner_.handler();
    return handler ? handler->Drop(data, keys, point.x, point.y, effect) : S_OK;
}

}  // namespace

IDropTargetAdapter* NewDropTargetAdapter()
{
    return new (std::nothrow) DropTargetAdapter();
}

IObject* MakeDropTargetAdapter()
{
    return NewDropTargetAdapter();
}

IDropTarget* InnerDropTargetOf(IDropTargetAdapter* adapter)
{
    // The cast is unchecked: the adapter must come from NewDropTargetAdapter.
    return adapter ? static_cast<DropTargetAdapter*>(adapter)->inner() : nullptr;
}
