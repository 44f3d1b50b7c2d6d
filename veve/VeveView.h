#pragma once
#include <windows.h>

#include "common/IWindowEvents.h"
#include "common/RefCounted.h"
#include "veve/IVeveView.h"

struct IHost;
struct IMemoryPool;
struct IRenderContext3D;
struct IScreenMetrics;
struct IVeveWindow;
struct IVideoDevice;
struct IVideoSurface;
struct IWindow;
class VeveRenderer3D;

// One rectangle of the screen and the window whose thumbnail fills it; no entry: the bare desktop.
struct ViewPiece {
    RECT rect;
    IVeveWindow* entry;
};
static_assert(sizeof(ViewPiece) == 20, "a piece is four ints and a pointer");

// Where the view finds the pictures of its scroll arrows (resource images 203 and 204): a bitmap the view deletes
// once it has copied it, or null.
struct IViewImages {
    virtual HBITMAP LoadImage(int id) = 0;
};

// The arrows as the program's resource package holds them, read through the host's resource manager at the time
// of the call (none while the host has no resource manager).
class HostViewImages final : public IViewImages {
public:
    explicit HostViewImages(IHost* host) : host_(host) {}
    HBITMAP LoadImage(int id) override;

private:
    IHost* const host_;
};

struct VeveViewSeams {
    // Null: the host's video device.
    IVideoDevice* video = nullptr;
    // Null: the host's resource manager.
    IViewImages* images = nullptr;
    // Null: the primary screen, for the overview.
    IScreenMetrics* screen = nullptr;
    BOOL(WINAPI* cursorPos)(POINT*) = GetCursorPos;
};

// The Veve View: a topmost window over the work area that draws the Veve while it moves: the bare desktop, each
// window's thumbnail at its moving place, the scroll arrows while the user scrolls at an edge and the 3D overview.
// Frames are composed in a back buffer of a 3D render context and presented in step with the display. Owned by
// the scroller; Veve thread only.
class VeveViewWnd final : public IVeveView, public NotCounted<DefaultWindowEvents<>> {
public:
    // The frames' piece arrays come from a pool of this size, reset at each show.
    static const unsigned kPoolBytes = 0x200000;
    static const int kLeftArrow = 203;
    static const int kRightArrow = 204;

    explicit VeveViewWnd(IHost* host, const VeveViewSeams& seams = VeveViewSeams());
    ~VeveViewWnd() override;
    VeveViewWnd(const VeveViewWnd&) = delete;
    VeveViewWnd& operator=(const VeveViewWnd&) = delete;

    // IVeveView
    int CreateViewWindow() override;
    int SetModel(IVeveModel* model) override;
    int PrepareDevice(HDC screen, const RECT* workArea) override;
    int ShowViewWindow() override;
    int HideViewWindow() override;
    int ComputePieces() override;
    int DrawView(int parts) override;
    int GetViewRect(RECT* out) override;
    int RecollectDesktop() override;

    // IWindowEvents: the cursor disappears during edge scrolling.
    int OnSetCursor() override;

    // For the tests and the benchmark.
    const ViewPiece* GetPieces() const { return pieces_; }
    int GetPieceCount() const { return pieceCount_; }
    int GetWindowCount() const { return windowCount_; }
    HWND GetHwnd() const { return hwnd_; }
    IRenderContext3D* GetContext() { return context_; }
    VeveRenderer3D* GetRenderer() { return renderer_; }
    bool IsDeviceLost();
    // The arrows drawn at the last frame (0 when none) and how many of them.
    int GetArrowDirection() const { return arrowDirection_; }
    int GetArrowCount() const { return arrowCount_; }

private:
    IVideoDevice* Video();
    int MakeContext(int width, int height);
    void LoadArrows();
    IVideoSurface* LoadArrow(int id);
    void FreePieces();
    unsigned ThumbnailsStamp();
    int DrawPieces();
    int DrawOverview();
    int DrawArrows(int direction);

    IHost* const host_;
    const VeveViewSeams seams_;
    HostViewImages hostImages_{host_};
    IWindow* window_ = nullptr;
    HWND hwnd_ = nullptr;
    IVeveModel* model_ = nullptr;
    IRenderContext3D* context_ = nullptr;
    int deviceWidth_ = 0;
    int deviceHeight_ = 0;
    ViewPiece* pieces_ = nullptr;
    int pieceCount_ = 0;
    VeveRenderer3D* renderer_ = nullptr;
    IVideoSurface* leftArrow_ = nullptr;
    IVideoSurface* rightArrow_ = nullptr;
    HCURSOR arrowCursor_ = nullptr;
    IMemoryPool* pool_ = nullptr;
    bool collectDesktop_ = true;
    int windowCount_ = 0;
    int arrowDirection_ = 0;
    int arrowCount_ = 0;
    // The windows' thumbnail times summed when the last frame was drawn (or the view was shown).
    unsigned thumbnailsStamp_ = 0;
};

// The scroller's view: the Veve View of the host's video device.
IVeveView* MakeVeveView(IHost* host);
