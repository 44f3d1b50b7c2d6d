// The Veve View: the topmost window that shows the Veve while it moves, its pieces and its frames.
#include <windows.h>

#include "veve/VeveView.h"

#include <new>

#include "common/IMemoryPool.h"
#include "common/IWindow.h"
#include "common/ObjectFactory.h"
#include "host/IHost.h"
#include "host/Settings.h"
#include "host/IWindowServices.h"
#include "managers/ICaptureManager.h"
#include "managers/IHookManager.h"
#include "managers/IInputManager.h"
#include "resources/IResourceManager.h"
#include "veve/IVeveModel.h"
#include "veve/Overview3D.h"
#include "video/IRenderContext3D.h"

namespace {

const char kTitle[] = "Marrowins Veve View";
const DWORD kStyle = WS_POPUP | WS_DISABLED;
const DWORD kExStyle = WS_EX_TOPMOST | WS_EX_TOOLWINDOW;
const UINT kToTop = SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOSIZE;
// Repaints the windows under the view before it goes, so that the screen shows them and not the last frame.
const UINT kRedrawUnder = RDW_INVALIDATE | RDW_NOINTERNALPAINT | RDW_NOERASE | RDW_UPDATENOW | RDW_FRAME;
const COLORREF kNoThumbnail = 0x3C3C3C;
const int kPresentBanded = 2;
const int kArrowBandMargin = 10;
const int kArrowInset = 12;
const int kArrowRows = 3;

bool Empty(const RECT& r)
{
    return r.right <= r.left || r.bottom <= r.top;
}

// Appends when there is room; false when the array is full.
bool Append(ViewPiece* pieces, int* count, int capacity, const RECT& rect, IVeveWindow* entry)
{
    if (*count >= capacity) {
        return false;
    }
    pieces[(*count)++] = ViewPiece{rect, entry};
    return true;
}

// What stays visible of each piece once `covered` lies over it: the strips left, right, above and below the
// overlap, each with the piece's entry. False when `out` is full.
bool Uncover(const ViewPiece* in, int inCount, const RECT& covered, ViewPiece* out, int* outCount, int capacity)
{
    for (int i = 0; i < inCount; ++i) {
        const RECT& p = in[i].rect;
        RECT x;
        if (!IntersectRect(&x, &p, &covered)) {
            if (!Append(out, outCount, capacity, p, in[i].entry)) {
                return false;
            }
            continue;
        }
        const RECT parts[4] = {
            {p.left, p.top, x.left, p.bottom},
            {x.right, p.top, p.right, p.bottom},
            {x.left, p.top, x.right, x.top},
            {x.left, x.bottom, x.right, p.bottom},
        };
        for (const RECT& part : parts) {
            if (!Empty(part) && !Append(out, outCount, capacity, part, in[i].entry)) {
                return false;
            }
        }
    }
    return true;
}

}  // namespace

VeveViewWnd::VeveViewWnd(IHost* host, const VeveViewSeams& seams) : host_(host), seams_(seams) {}

VeveViewWnd::~VeveViewWnd()
{
    FreePieces();
    if (window_) {
        window_->Destroy();
        window_->SetHandler(nullptr);
        window_->Release();
    }
    delete renderer_;
    if (context_) {
        context_->Release();
    }
    if (leftArrow_) {
        leftArrow_->Release();
    }
    if (rightArrow_) {
        rightArrow_->Release();
    }
    if (pool_) {
        pool_->Release();
    }
}

IVideoDevice* VeveViewWnd::Video()
{
    return seams_.video ? seams_.video : host_->GetVideo();
}

// ---- The window and its device ----

int VeveViewWnd::CreateViewWindow()
{
    if (window_) {
        return -1;
    }
    window_ = NewObject<IWindow>(ObjectTypeWindow);
    pool_ = NewObject<IMemoryPool>(ObjectTypeMemoryPool);
    renderer_ = new (std::nothrow) VeveRenderer3D(host_->GetSettings(), seams_.screen);
    if (!window_ || !pool_ || !renderer_ ||
        window_->Create(kTitle, kStyle, kExStyle, 0, 0, 0, 0, nullptr, nullptr, GetModuleHandleA(nullptr), this) != 0) {
        if (window_) {
            window_->SetHandler(nullptr);
            window_->Release();
            window_ = nullptr;
        }
        if (pool_) {
            pool_->Release();
            pool_ = nullptr;
        }
        delete renderer_;
        renderer_ = nullptr;
        return -1;
    }
    hwnd_ = window_->GetHwnd();
    // Refused while the window is not layered; it matters only once the hide makes it layered for a moment.
    SetLayeredWindowAttributes(hwnd_, 0, 0, 0);
    arrowCursor_ = LoadCursorA(nullptr, IDC_ARROW);
    return 0;
}

int VeveViewWnd::SetModel(IVeveModel* model)
{
    model_ = model;
    return 0;
}

bool VeveViewWnd::IsDeviceLost()
{
    if (!context_) {
        return true;
    }
    IVideoSurface* primary = context_->GetPrimary();
    IVideoSurface* back = context_->GetBackBuffer();
    return !primary || !back || primary->IsLost() || back->IsLost();
}

int VeveViewWnd::PrepareDevice(HDC screen, const RECT* workArea)
{
    if (!window_) {
        return -1;
    }
    const int width = screen ? GetDeviceCaps(screen, HORZRES) : 0;
    const int height = screen ? GetDeviceCaps(screen, VERTRES) : 0;
    if (IsDeviceLost() || width != deviceWidth_ || height != deviceHeight_) {
        if (MakeContext(width, height) != 0) {
            return -1;
        }
    }
    if (workArea) {
        window_->SetRect(workArea);
    }
    return 0;
}

int VeveViewWnd::MakeContext(int width, int height)
{
    renderer_->SetContext(nullptr);
    if (context_) {
        context_->Release();
        context_ = nullptr;
    }
    IVideoDevice* video = Video();
    if (!video || width <= 0 || height <= 0 || video->CreateContext3D(hwnd_, width, height, &context_, 1) != 0 ||
        !context_) {
        context_ = nullptr;
        return -1;
    }
    deviceWidth_ = width;
    deviceHeight_ = height;
    LoadArrows();
    // Without the cylinder the overview draws nothing; the thumbnails do not depend on it.
    renderer_->SetContext(context_);
    return 0;
}

void VeveViewWnd::LoadArrows()
{
    if (!leftArrow_) {
        leftArrow_ = LoadArrow(kLeftArrow);
    }
    if (!rightArrow_) {
        rightArrow_ = LoadArrow(kRightArrow);
    }
}

namespace {

// White as the surface holds it: the colour bits of its pixel format all set, and the bits the format leaves
// unused as the surface's own pixels have them (a key of all bits set would miss a white stored with those bits
// clear). The arrows stand on white, so their top-left pixel tells.
DWORD StoredWhite(IVideoSurface* surface)
{
    IDirectDrawSurface7* s = surface->GetDirectDrawSurface();
    DDSURFACEDESC2 desc = {};
    desc.dwSize = sizeof desc;
    if (!s || FAILED(s->Lock(nullptr, &desc, DDLOCK_WAIT | DDLOCK_READONLY, nullptr))) {
        return 0xFFFFFFFF;
    }
    const DDPIXELFORMAT& format = desc.ddpfPixelFormat;
    const DWORD bits = format.dwRGBBitCount;
    DWORD corner = 0;
    if (bits >= 8 && bits <= 32 && bits % 8 == 0) {
        const auto* first = static_cast<const BYTE*>(desc.lpSurface);
        for (DWORD i = 0; i < bits / 8; ++i) {
            corner |= DWORD(first[i]) << (8 * i);
        }
    }
    s->Unlock(nullptr);
    const DWORD colour = format.dwRBitMask | format.dwGBitMask | format.dwBBitMask;
    if (!(format.dwFlags & DDPF_RGB) || (format.dwFlags & DDPF_PALETTEINDEXED8) || !colour) {
        return 0xFFFFFFFF;
    }
    const DWORD used = bits >= 32 ? 0xFFFFFFFF : (1u << bits) - 1;
    return (colour | (corner & ~colour)) & used;
}

}  // namespace

IVideoSurface* VeveViewWnd::LoadArrow(int id)
{
    IViewImages& images = seams_.images ? *seams_.images : hostImages_;
    HBITMAP bitmap = images.LoadImage(id);
    if (!bitmap) {
        return nullptr;
    }
    IVideoSurface* surface = Video()->CreateSurfaceFromBitmap(bitmap, true);
    DeleteObject(bitmap);
    if (surface) {
        surface->SetColorKey(StoredWhite(surface));
    }
    return surface;
}

HBITMAP HostViewImages::LoadImage(int id)
{
    IResourceManager* resources = host_ ? host_->GetResources() : nullptr;
    return resources ? resources->LoadImage(id, 0) : nullptr;
}

int VeveViewWnd::GetViewRect(RECT* out)
{
    RECT r;
    if (!out || !window_ || window_->GetRect(&r) != 0 || Empty(r)) {
        return -1;
    }
    *out = r;
    return 0;
}

int VeveViewWnd::RecollectDesktop()
{
    collectDesktop_ = true;
    return 0;
}

int VeveViewWnd::OnSetCursor()
{
    IInputManager* input = host_->GetInputManager();
    SetCursor(input && input->IsEdgeScrolling() ? nullptr : arrowCursor_);
    return 0;
}

// ---- Showing and hiding ----

int VeveViewWnd::ShowViewWindow()
{
    if (!window_) {
        return -1;
    }
    ICaptureManager* capture = host_->GetCaptureManager();
    const bool collect = collectDesktop_ && capture;
    if (collect) {
        capture->CollectDesktopWindows();
        capture->ParkCollected();
        capture->SnapshotDesktop();
    }
    window_->Show(SW_SHOWNOACTIVATE);
    if (collect) {
        capture->RestoreCollected();
        collectDesktop_ = false;
    }
    FreePieces();
    pool_->Reset(kPoolBytes);
    thumbnailsStamp_ = ThumbnailsStamp();
    return 0;
}

int VeveViewWnd::HideViewWindow()
{
    if (!window_) {
        return -1;
    }
    SetWindowPos(hwnd_, HWND_TOPMOST, 0, 0, 0, 0, kToTop);
    // The last frame's pieces may hold a window that has left the Veve since (its entry is gone): they are made
    // again from the model as it is now before they are drawn once more.
    if (pieces_ && ComputePieces() == 0 && !IsDeviceLost()) {
        DrawPieces();
        context_->Present(kPresentBanded);
    }
    IHookManager* hooks = host_->GetHookManager();
    ICaptureManager* capture = host_->GetCaptureManager();
    if ((hooks && hooks->IsWindowMoving()) || !capture) {
        window_->Show(SW_HIDE);
    } else {
        // While it is layered (and has no picture of its own) the windows below can paint through it.
        const LONG exStyle = GetWindowLongA(hwnd_, GWL_EXSTYLE);
        SetWindowLongA(hwnd_, GWL_EXSTYLE, exStyle | WS_EX_LAYERED);
        capture->CollectDesktopWindows();
        capture->RedrawCollected(kRedrawUnder);
        window_->Show(SW_HIDE);
        SetWindowLongA(hwnd_, GWL_EXSTYLE, GetWindowLongA(hwnd_, GWL_EXSTYLE) & ~WS_EX_LAYERED);
    }
    FreePieces();
    pool_->Reset(0);
    return 0;
}

// ---- Pieces ----

// Changes whenever a window gets a new thumbnail (the sum may wrap: it is only compared for a change).
unsigned VeveViewWnd::ThumbnailsStamp()
{
    unsigned stamp = 0;
    VeveCursor cursor;
    for (IVeveWindow* e = model_ ? model_->First(&cursor) : nullptr; e; e = model_->Next(&cursor, false)) {
        stamp += e->GetThumbnailTime();
    }
    return stamp;
}

void VeveViewWnd::FreePieces()
{
    if (pieces_ && pool_) {
        pool_->Free(pieces_);
    }
    pieces_ = nullptr;
    pieceCount_ = 0;
}

// The visible parts of every window, bottom of the z-order to the top: each opaque window cuts what it covers
// out of the pieces below it. A window whose thumbnail has a colour key lets what lies below show through, so
// the pieces below stay whole and may overlap; every append is therefore checked against the array's size.
int VeveViewWnd::ComputePieces()
{
    FreePieces();
    RECT view;
    if (!model_ || !pool_ || GetViewRect(&view) != 0) {
        return -1;
    }
    unsigned visible = 0;
    VeveCursor cursor;
    for (IVeveWindow* e = model_->First(&cursor); e; e = model_->Next(&cursor, false)) {
        double loop[4];
        RECT screen, seen;
        if (e->IsPresentOpaque() && e->GetRect(loop) == 0 && model_->VeveRectToScreen(loop, &screen) == 0 &&
            IntersectRect(&seen, &screen, &view)) {
            ++visible;
        }
    }
    const unsigned long long side = 2ull * visible + 1;
    const unsigned long long bytes = side * side * sizeof(ViewPiece);
    if (bytes > pool_->GetCapacity()) {
        return -1;
    }
    const int capacity = static_cast<int>(side * side);
    auto* current = static_cast<ViewPiece*>(pool_->Alloc(static_cast<unsigned>(bytes)));
    auto* spare = current ? static_cast<ViewPiece*>(pool_->Alloc(static_cast<unsigned>(bytes))) : nullptr;
    if (!spare) {
        if (current) {
            pool_->Free(current);
        }
        return -1;
    }
    int count = 0;
    Append(current, &count, capacity, view, nullptr);
    windowCount_ = 0;
    bool full = false;
    for (IVeveWindow* e = model_->Last(&cursor); e && !full; e = model_->Prev(&cursor, false)) {
        if (!e->IsPresentOpaque()) {
            continue;
        }
        ++windowCount_;
        double loop[4];
        RECT r, v;
        e->GetRect(loop);
        if (model_->VeveRectToScreen(loop, &r) != 0 || !IntersectRect(&v, &r, &view)) {
            continue;
        }
        IVideoSurface* thumbnail = e->GetThumbnail();
        DWORD key = 0;
        if (thumbnail && thumbnail->GetColorKey(&key) == 0) {
            full = !Append(current, &count, capacity, v, e);
            continue;
        }
        int next = 0;
        full = !Uncover(current, count, r, spare, &next, capacity) || !Append(spare, &next, capacity, v, e);
        ViewPiece* swap = current;
        current = spare;
        spare = swap;
        count = next;
    }
    if (full) {
        pool_->Free(spare);
        pool_->Free(current);
        return -1;
    }
    pool_->Free(spare);
    pieces_ = current;
    pieceCount_ = count;
    return 0;
}

// ---- Frames ----

int VeveViewWnd::DrawView(int parts)
{
    if (!window_) {
        return -1;
    }
    // A window copied for its thumbnail while the view is up (made layered and back, which the view hides) can
    // come back above the view on the display although the z-order still has the view first, and setting the
    // view topmost again changes nothing then: after a new thumbnail the view leaves the topmost band and comes
    // back, which stacks it anew.
    const unsigned stamp = ThumbnailsStamp();
    if (stamp != thumbnailsStamp_) {
        thumbnailsStamp_ = stamp;
        SetWindowPos(hwnd_, HWND_NOTOPMOST, 0, 0, 0, 0, kToTop);
    }
    SetWindowPos(hwnd_, HWND_TOPMOST, 0, 0, 0, 0, kToTop);
    arrowDirection_ = 0;
    arrowCount_ = 0;
    if (!pieces_ || IsDeviceLost()) {
        return -1;
    }
    if (parts & VeveViewThumbnails) {
        DrawPieces();
    }
    if (parts & VeveViewOverview) {
        DrawOverview();
    }
    IInputManager* input = host_->GetInputManager();
    if ((parts & VeveViewScrollArrows) && input && input->IsEdgeScrolling()) {
        DrawArrows(input->GetScrollVelocity() > 0 ? 1 : -1);
    }
    context_->Present(kPresentBanded);
    return 0;
}

int VeveViewWnd::DrawPieces()
{
    IVideoSurface* back = context_->GetBackBuffer();
    ICaptureManager* capture = host_->GetCaptureManager();
    IVideoSurface* desktop = capture ? capture->GetDesktopSnapshot() : nullptr;
    for (int i = 0; i < pieceCount_; ++i) {
        const RECT& piece = pieces_[i].rect;
        IVeveWindow* entry = pieces_[i].entry;
        if (!entry) {
            if (desktop) {
                back->BltFast(desktop, piece.left, piece.top, &piece);
            } else {
                back->ColorFill(&piece, GetSysColor(COLOR_BACKGROUND));
            }
            continue;
        }
        IVideoSurface* thumbnail = entry->GetThumbnail();
        if (!thumbnail) {
            back->ColorFill(&piece, kNoThumbnail);
            continue;
        }
        double loop[4];
        RECT w;
        entry->GetRect(loop);
        model_->VeveRectToScreen(loop, &w);
        RECT source = piece;
        OffsetRect(&source, -w.left, -w.top);
        const double sx = static_cast<double>(thumbnail->GetWidth()) / (w.right - w.left);
        const double sy = static_cast<double>(thumbnail->GetHeight()) / (w.bottom - w.top);
        if (sx != 1 || sy != 1) {
            source.left = static_cast<int>(source.left * sx);
            source.right = static_cast<int>(source.right * sx);
            source.top = static_cast<int>(source.top * sy);
            source.bottom = static_cast<int>(source.bottom * sy);
            back->Blt(thumbnail, &piece, &source);
        } else {
            back->BltFast(thumbnail, piece.left, piece.top, &source);
        }
    }
    return 0;
}

int VeveViewWnd::DrawOverview()
{
    context_->Clear(false, true, 0);
    if (context_->BeginScene() != 0) {
        return -1;
    }
    renderer_->DrawOverview(model_);
    context_->EndScene();
    return 0;
}

// Arrows at the edge the Veve scrolls towards, three in the upper third of the screen, two in the middle, one
// in the lower third: the faster the scroll, the more arrows.
int VeveViewWnd::DrawArrows(int direction)
{
    IVideoSurface* image = direction < 0 ? leftArrow_ : rightArrow_;
    if (!leftArrow_ || !rightArrow_ || leftArrow_->IsLost() || rightArrow_->IsLost()) {
        return -1;
    }
    RECT band;
    if (GetViewRect(&band) != 0) {
        return -1;
    }
    band.top += kArrowBandMargin;
    band.bottom -= kArrowBandMargin;
    POINT cursor = {0, 0};
    if (seams_.cursorPos) {
        seams_.cursorPos(&cursor);
    }
    const int width = image->GetWidth(), height = image->GetHeight();
    const int x = direction < 0 ? band.left + kArrowInset : band.right - width - kArrowInset;
    const int y = cursor.y - height / 2;
    RECT place = {x, y, x + width, y + height};
    if (IWindowServices* services = host_->GetWindowServices()) {
        RECT fitted = place;
        if (services->FitRect(&fitted, &place, &band, true, true) == 0) {
            place = fitted;
        }
    }
    const int rows = deviceHeight_ > 1 ? deviceHeight_ - 1 : 1;
    const int k = static_cast<int>(static_cast<double>(cursor.y) / rows * kArrowRows);
    int count = kArrowRows - k;
    if (count == 0) {
        count = 1;  // the last row
    }
    if (count < 1) {
        return 0;
    }
    IVideoSurface* back = context_->GetBackBuffer();
    const int step = direction < 0 ? width : -width;
    for (int i = 0; i < count; ++i) {
        back->BltFastAll(image, place.left + i * step, place.top);
    }
    arrowDirection_ = direction;
    arrowCount_ = count;
    return 0;
}

IVeveView* MakeVeveView(IHost* host)
{
    return new (std::nothrow) VeveViewWnd(host);
}
