/*
 * Holds what is known of one window: its handle, flags, rectangle, texts, thumbnail and mover. The
 * setters store values and the small predicates are worked out from them at each call, so a change
 * of flags or rectangle shows at the next question. Thumbnail and mover are counted references,
 * taken on setting and given back on replacement or destruction. Nothing here locks, so callers
 * must not change an entry from two threads at once.
 */
#include <windows.h>

#include "veve/VeveWindow.h"

#include "common/Text.h"

namespace {

// A video surface begins with the IObject operations (and derives from nothing else), so its IObject part sits at
// the start of the object; the entry only needs those three operations.
IObject* AsObject(IVideoSurface* surface)
{
    return reinterpret_cast<IObject*>(surface);
}

int CopyHeldText(StringHolder& held, char* buffer, int size)
{
    const char* text = held.Get();
    if (!text || !buffer) {
        // No text held and no buffer give the same -1, and the buffer stays as it was.
        return -1;
    }
    CopyText(buffer, size, text);
    return 0;
}

}  // namespace

VeveWindow::VeveWindow(int id, HWND hwnd) : id_(id), hwnd_(hwnd) {}

VeveWindow::~VeveWindow()
{
    // Setting null gives back the entry's reference.
    SetMover(nullptr);
    SetThumbnail(nullptr);
    // The file goes with the entry. This must happen in the body, while the holder still has the
    // path.
    if (const char* path = dataFile_.Get()) {
        DeleteFileA(path);
    }
    // The four texts go with their holders.
}

int VeveWindow::GetId() { return id_; }
HWND VeveWindow::GetHwnd() { return hwnd_; }
int VeveWindow::GetFlags() { return flags_; }

int VeveWindow::SetFlags(int flags)
{
    flags_ = flags;
    return 0;
}

int VeveWindow::GetRect(double* out)
{
    if (!out) {
        return -1;
    }
    for (int i = 0; i < 4; ++i) {
        out[i] = rect_[i];
    }
    return 0;
}

int VeveWindow::SetRect(const double* rect)
{
    if (!rect) {
        return -1;
    }
    for (int i = 0; i < 4; ++i) {
        rect_[i] = rect[i];
    }
    return 0;
}

IVideoSurface* VeveWindow::GetThumbnail() { return thumbnail_; }

int VeveWindow::SetThumbnail(IVideoSurface* surface)
{
    // Without this test, setting the same surface again could release its last reference before
    // AddRef.
    if (surface == thumbnail_) {
        return 0;
    }
    if (thumbnail_) {
        AsObject(thumbnail_)->Release();
    }
    thumbnail_ = surface;
    if (thumbnail_) {
        AsObject(thumbnail_)->AddRef();
    }
    return 0;
}

unsigned VeveWindow::GetThumbnailTime() { return thumbnailTime_; }

int VeveWindow::SetThumbnailTime(unsigned tick)
{
    // A time needs a picture: set the thumbnail first, or the tick is refused.
    if (!thumbnail_) {
        return -1;
    }
    thumbnailTime_ = tick;
    return 0;
}

int VeveWindow::GetHandlerClass(char* buffer, int size) { return CopyHeldText(handlerClass_, buffer, size); }
int VeveWindow::SetHandlerClass(const char* text) { return handlerClass_.Set(text); }
int VeveWindow::GetDataFile(char* buffer, int size) { return CopyHeldText(dataFile_, buffer, size); }
int VeveWindow::SetDataFile(const char* path) { return dataFile_.Set(path); }
const char* VeveWindow::GetStateText() { return stateText_.Get(); }
int VeveWindow::SetStateText(const char* text) { return stateText_.Set(text); }
int VeveWindow::GetTitle(char* buffer, int size) { return CopyHeldText(title_, buffer, size); }
int VeveWindow::SetTitle(const char* text) { return title_.Set(text); }
bool VeveWindow::HasHandlerClass() { return handlerClass_.Get() != nullptr; }
unsigned VeveWindow::GetMissingSince() { return missingSince_; }

int VeveWindow::SetMissingSince(unsigned tick)
{
    missingSince_ = tick;
    return 0;
}

// The missing flag outweighs a handle that is still held.
bool VeveWindow::IsPresent() { return hwnd_ && !(flags_ & VeveWindowMissing); }
bool VeveWindow::IsPresentUnpinned() { return IsPresent() && IsUnpinned(); }
bool VeveWindow::IsUnpinned() { return !(flags_ & VeveWindowPinned); }

bool VeveWindow::IsPresentOpaque()
{
    // The style is read from the live window at each call, and only once IsPresent has ruled out a
    // null handle.
    return IsPresent() && !(GetWindowLongA(hwnd_, GWL_EXSTYLE) & WS_EX_TRANSPARENT);
}

bool VeveWindow::IsOrdinary() { return !(flags_ & VeveWindowMakeRoomWhenSmall); }
// The rectangle is left, top, right, bottom: edges 100 and 300 give centre 200 and width 200.
double VeveWindow::GetCenterX() { return (rect_[0] + rect_[2]) / 2; }
double VeveWindow::GetWidth() { return rect_[2] - rect_[0]; }
double VeveWindow::GetHeight() { return rect_[3] - rect_[1]; }
double VeveWindow::GetLeft() { return rect_[0]; }
double VeveWindow::GetRight() { return rect_[2]; }

int VeveWindow::Compare(IListItem*) { return 1; }
// No key ever matches an entry, so it can't be found by key.
bool VeveWindow::Equals(ListKey) { return false; }

int VeveWindow::SetMover(IWindowMover* mover)
{
    if (mover == mover_) {
        return 0;
    }
    if (mover_) {
        mover_->Release();
    }
    mover_ = mover;
    if (mover_) {
        mover_->AddRef();
    }
    return 0;
}

IWindowMover* VeveWindow::GetMover() { return mover_; }
