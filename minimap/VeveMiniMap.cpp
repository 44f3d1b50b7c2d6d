// The mini-map object: modes, the item rebuild with mark and sweep, thumbnails, selection and gestures.
#include <windows.h>

#include "minimap/VeveMiniMap.h"

#include "minimap/MapDropTarget.h"
#include "minimap/MapPopup.h"

#include <algorithm>

#include "gui/IGuiManager.h"
#include "host/Commands.h"
#include "host/IHost.h"
#include "host/Settings.h"
#include "host/IWindowServices.h"
#include "loopfiles/IVeveStore.h"
#include "managers/IHookManager.h"
#include "resources/IResourceManager.h"
#include "veve/IVeveInfo.h"
#include "veve/IVeveModel.h"

namespace {

// Keeps the items of a map control in step with a set of windows: the current loop, a held model
// or a selection. The Show and Start methods pick a mode, EnterMode empties the map, and Refresh
// walks the model, has RebuildItem add or update items and sweeps out those not reached. An item's
// key depends on mode_: a window handle, or in MiniMapOther the address of an entry in shown_.
// Fetching the loop's copy can pump messages, so Refresh and UpdateThumbnail compare
// viewGeneration_ before and after it. Attach must come first, for without a control Cmd answers
// -1.
constexpr int kBackgroundCurrent = 138;
constexpr int kBackgroundOther = 139;
constexpr int kBackgroundSelection = 140;
constexpr int kFxMapFade = 4;
constexpr int kZoomMargin = -10;              // the band fills 90% of the usable height
constexpr UINT kIconAnswerMs = 200;           // a hung application gets no longer to hand over its icon
constexpr int kFallbackRefreshRate = 60;

// Cuts toward zero, so 100.9 gives 100 and -0.5 gives 0.
int Trunc(double v) { return static_cast<int>(v); }

}  // namespace

// One mark for the whole process, handed out by reference so that Refresh can flip it between 0
// and 1.
int& MiniMapMark()
{
    static int mark = 0;
    return mark;
}

VeveMiniMap::VeveMiniMap(IHost* host) : host_(host) {}

VeveMiniMap::~VeveMiniMap()
{
    delete popup_;
    delete drop_;
    // The control may outlive the mini-map by a moment: it must not report to a freed listener.
    if (control_) {
        control_->Command(MapCommand::SetListener, 0, 0);
    }
    if (shown_) {
        shown_->Release();
    }
}

int VeveMiniMap::Attach(IGuiControl* control)
{
    if (!control) {
        return -1;
    }
    control_ = control;
    // The listener travels as an integer, so it must be cast to IMapListener first: with several
    // base classes that address can differ from this.
    control_->Command(MapCommand::SetListener, reinterpret_cast<intptr_t>(static_cast<IMapListener*>(this)), 0);
    // A second Attach replaces both helpers, because they hold the control they were made with.
    delete popup_;
    delete drop_;
    popup_ = new MapPopup(host_, control_, this);
    drop_ = new MapDropTarget(host_, control_);
    // EnterMode may have run before there was a drop target, so the remembered state is applied
    // before registering.
    drop_->SetEnabled(dropEnabled_);
    drop_->Register();
    return 0;
}

bool VeveMiniMap::IsDropBusy()
{
    return drop_ && drop_->IsBusy();
}

intptr_t VeveMiniMap::Cmd(int cmd, intptr_t a, intptr_t b)
{
    return control_ ? control_->Command(cmd, a, b) : -1;
}

void VeveMiniMap::AdvanceStamp()
{
    // Counts up to 10000 and then goes on from 1000, not 0: after 10000 comes 1000, so the values
    // below 1000 occur just once, at the start.
    if (++viewStamp_ > 10000) {
        viewStamp_ = 1000;
    }
}

void VeveMiniMap::StartFadeIfWanted()
{
    Settings* settings = host_ ? host_->GetSettings() : nullptr;
    if (settings && (settings->FX & kFxMapFade)) {
        Cmd(MapCommand::StartFade);
    }
}

// Drops the old view completely. Items cannot be carried over, since the same key would mean a
// window handle in one mode and a model entry in another. This also clears shown_, so a caller
// that wants to show a model must set it afterwards.
void VeveMiniMap::EnterMode(int mode)
{
    if (shown_) {
        shown_->Release();
        shown_ = nullptr;
    }
    mode_ = mode;
    // Tells a Refresh or UpdateThumbnail still waiting for its copy further up the stack that its
    // view is gone.
    ++viewGeneration_;
    Cmd(MapCommand::RemoveAll);
    // Drops are accepted in the current loop alone; the value is kept for a later Attach.
    dropEnabled_ = mode == MiniMapCurrent;
    if (drop_) {
        drop_->SetEnabled(dropEnabled_);
    }
}

// Null in MiniMapOther as well, where items stand for model entries and not for live windows.
HWND VeveMiniMap::WindowOf(MapItem* item)
{
    HWND window = nullptr;
    return GetItemWindow(item, &window, nullptr) == 0 ? window : nullptr;
}

// ---- modes ----

int VeveMiniMap::ShowCurrentVeve()
{
    // Already showing the loop: the items stay and are updated in place, without a fade or a new
    // stamp.
    if (mode_ == MiniMapCurrent) {
        Refresh(1);
        return 0;
    }
    StartFadeIfWanted();
    AdvanceStamp();
    EnterMode(MiniMapCurrent);
    Refresh(1);
    return 0;
}

int VeveMiniMap::ShowVeve(IVeveModel* model)
{
    if (!model) {
        return -1;
    }
    StartFadeIfWanted();
    AdvanceStamp();
    // The same model again keeps its items and the reference already held.
    if (model == shown_ && mode_ == MiniMapOther) {
        Refresh(1);
        return 0;
    }
    // Taken before EnterMode releases the previous model, then handed to shown_; the next
    // EnterMode or the destructor gives it back.
    model->AddRef();
    EnterMode(MiniMapOther);
    shown_ = model;
    Refresh(1);
    return 0;
}

// Shows the loop for picking windows. Bit 2 of the filter asks for windows with documents, bit 1
// for windows with an application handler; 3 asks for both and 0 lets each window pass. Without a
// store, a filter with either bit passes nothing.
int VeveMiniMap::StartSelection(int filter)
{
    filter_ = filter;
    StartFadeIfWanted();
    AdvanceStamp();
    // A selection already on the map is reused, so its items and pictures need not be made again.
    if (shown_ || mode_ != MiniMapSelection) {
        EnterMode(MiniMapSelection);
    }
    Refresh(1);
    // Start with everything filtered out; the loop then clears the flags of the windows that pass,
    // which also wipes earlier picks.
    Cmd(MapCommand::SetFlags, 0, MapItemFlag::Filtered);
    IVeveStore* store = host_ ? host_->GetLoadSave() : nullptr;
    for (MapItem* item = Item(MapCommand::NextItem); item; item = Item(MapCommand::NextItem, (intptr_t)item)) {
        HWND window = WindowOf(item);
        bool passes = true;
        if (filter & 2) {
            passes = store && store->AppHandlerHasDocuments(window);
        }
        if (filter & 1) {
            passes = passes && store && store->HasAppHandler(window);
        }
        if (passes) {
            Cmd(MapCommand::SetFlags, (intptr_t)item, 0);
        }
    }
    // Must follow the filtering, because SelectAll skips items that are still filtered.
    SelectAll();
    return 0;
}

// ---- rebuilding ----

float VeveMiniMap::ThumbnailQuality(double width, double height)
{
    float quality = static_cast<float>(1.0 - 3.0 * width * height);
    return quality < 0.4f ? 0.4f : quality;
}

// Decides whether scaling can be skipped. Without a source thumbnail the answer is false, so the
// item keeps the picture it has. Otherwise a missing picture, a changed window size, a bitmap that
// no longer fits the item's size on the map or a newer thumbnail calls for a new one.
bool VeveMiniMap::NeedsPicture(MapItem* item, IVeveWindow* window, const RECT& loopRect)
{
    if (!window->GetThumbnail()) {
        return false;
    }
    auto picture = reinterpret_cast<HBITMAP>(Cmd(MapCommand::GetPicture, (intptr_t)item));
    if (!picture) {
        return true;
    }
    RECT stored = {};
    Cmd(MapCommand::GetRect, (intptr_t)item, (intptr_t)&stored);
    // Sizes are compared, not positions: a window that merely moved along the loop keeps its
    // picture.
    if (stored.right - stored.left != loopRect.right - loopRect.left ||
        stored.bottom - stored.top != loopRect.bottom - loopRect.top) {
        return true;
    }
    BITMAP info = {};
    SIZE mapSize = {};
    Cmd(MapCommand::GetMapSize, (intptr_t)item, (intptr_t)&mapSize);
    if (!GetObjectA(picture, sizeof info, &info) || info.bmWidth != mapSize.cx || info.bmHeight != mapSize.cy) {
        return true;
    }
    // The thumbnail's age is not looked at for a held model; there the earlier checks alone
    // decide.
    if (mode_ != MiniMapOther) {
        DWORD stamp = static_cast<DWORD>(Cmd(MapCommand::GetThumbTime, (intptr_t)item));
        // The signed difference survives the wrap of the 32-bit tick count: a stamp of 0xFFFFFFF0
        // and a time of 0x10 differ by 0x20, which is positive and so newer.
        if (static_cast<int>(window->GetThumbnailTime() - stamp) > 0) {
            return true;
        }
    }
    return false;
}

// Scales the window's thumbnail to the item's present size on the map, so the item's rectangle
// must be set beforehand. When the size is empty or scaling fails, the old picture and icon stay.
void VeveMiniMap::MakePicture(MapItem* item, IVeveWindow* window)
{
    IResourceManager* resources = host_ ? host_->GetResources() : nullptr;
    SIZE size = {};
    Cmd(MapCommand::GetMapSize, (intptr_t)item, (intptr_t)&size);
    if (!resources || size.cx <= 0 || size.cy <= 0) {
        return;
    }
    float quality = ThumbnailQuality(window->GetWidth(), window->GetHeight());
    HBITMAP picture = resources->ScaleSurfaceToBitmap(window->GetThumbnail(), size.cx, size.cy, quality);
    if (!picture) {
        return;
    }
    Cmd(MapCommand::SetPicture, (intptr_t)item, (intptr_t)picture);
    HWND hwnd = window->GetHwnd();
    // An entry without a live window has nobody to ask for an icon.
    if (!hwnd) {
        return;
    }
    // The class icon comes first because reading it sends no message; WM_GETICON has to wait for
    // the other application.
    auto icon = reinterpret_cast<HICON>(GetClassLongA(hwnd, GCL_HICON));
    if (!icon) {
        DWORD_PTR answer = 0;
        if (SendMessageTimeoutA(hwnd, WM_GETICON, ICON_BIG, 0, SMTO_ABORTIFHUNG, kIconAnswerMs, &answer)) {
            icon = reinterpret_cast<HICON>(answer);
        }
    }
    Cmd(MapCommand::SetIcon, (intptr_t)item, (intptr_t)icon);
}

// Brings one window's item up to date and gives it the new mark. A return before the mark is set
// leaves an existing item with the old one, and the sweep in Refresh then removes it; that is how
// absent and off-screen windows leave the map.
void VeveMiniMap::RebuildItem(IVeveWindow* window, int mark, int sw, int sh)
{
    if (mode_ != MiniMapOther && !window->IsPresent()) {
        return;
    }
    // The entry's address serves as a key because shown_ is held for as long as the mode lasts;
    // entries of a fetched copy die with it, so there the window handle is used.
    intptr_t key = mode_ == MiniMapOther ? reinterpret_cast<intptr_t>(window)
                                         : reinterpret_cast<intptr_t>(window->GetHwnd());
    double r[4] = {};
    window->GetRect(r);
    if (r[3] < 0.0 || r[1] > 1.0) {
        return;  // wholly above or below the screen
    }
    // Loop coordinates count in screens: on a screen 1920 wide, a left edge of 1.5 becomes pixel
    // 2880.
    RECT loopRect = {Trunc(r[0] * sw), Trunc(r[1] * sh), Trunc(r[2] * sw), Trunc(r[3] * sh)};
    MapItem* item = Item(MapCommand::FindItem, key);
    if (!item) {
        item = Item(MapCommand::AddItem, key);
        if (!item) {
            return;
        }
        Cmd(MapCommand::SetRect, (intptr_t)item, (intptr_t)&loopRect);
        // A window that turns up during a selection starts filtered, and so cannot be picked until
        // StartSelection has tested it.
        if (mode_ == MiniMapSelection) {
            Cmd(MapCommand::SetFlags, (intptr_t)item, MapItemFlag::Filtered);
        }
    }
    // The rules compare against what the item had; the picture is then made at the size it now gets.
    bool needsPicture = NeedsPicture(item, window, loopRect);
    Cmd(MapCommand::SetRect, (intptr_t)item, (intptr_t)&loopRect);
    if (needsPicture) {
        MakePicture(item, window);
    }
    if (mode_ != MiniMapOther) {
        int itemFlags = static_cast<int>(Cmd(MapCommand::GetFlags, (intptr_t)item));
        // Just these two bits are renewed from the window; the selection bits must survive a
        // refresh.
        itemFlags &= ~(MapItemFlag::Pinned | MapItemFlag::NotCounted);
        if (window->GetFlags() & VeveWindowPinned) {
            itemFlags |= MapItemFlag::Pinned;
        }
        if (window->GetFlags() & VeveWindowMakeRoomWhenSmall) {
            itemFlags |= MapItemFlag::NotCounted;
        }
        Cmd(MapCommand::SetFlags, (intptr_t)item, itemFlags);
    }
    // Refresh walks from the last window to the first, so raising each item in turn leaves the
    // first window's item on top.
    Cmd(MapCommand::BringToFront, (intptr_t)item);
    Cmd(MapCommand::SetMark, (intptr_t)item, mark);
    Cmd(MapCommand::SetThumbTime, (intptr_t)item, static_cast<intptr_t>(window->GetThumbnailTime()));
}

// Rebuilds the map from the model of the current mode. Bit 1 of flags also scrolls the map to the
// model's position; callers that pass 0 keep the place the user scrolled to. Returns -1 without a
// control or a model.
int VeveMiniMap::Refresh(int flags)
{
    if (!control_) {
        return -1;
    }
    // No paint while the items change: the copy of the loop is fetched with messages pumped.
    bool quietened = (control_->GetStyle() & ControlStyle::NoPaint) == 0;
    if (quietened) {
        control_->SetStyle(control_->GetStyle() | ControlStyle::NoPaint);
    }
    auto speakUp = [&] {
        if (quietened) {
            control_->SetStyle(control_->GetStyle() & ~ControlStyle::NoPaint);
        }
    };
    int sw = GetSystemMetrics(SM_CXSCREEN);
    int sh = GetSystemMetrics(SM_CYSCREEN);
    int mapFlags = 0;
    control_->GetProperty(MapProperty::Flags, &mapFlags);
    Cmd(MapCommand::SetZoom, kZoomMargin);

    IWindowServices* services = host_ ? host_->GetWindowServices() : nullptr;
    IGuiManager* gui = host_ ? host_->GetGui() : nullptr;
    IVeveModel* model = nullptr;
    int background = kBackgroundOther;
    if (mode_ == MiniMapCurrent || mode_ == MiniMapSelection) {
        const unsigned generation = viewGeneration_;
        model = services ? services->QueryVeveModel(0) : nullptr;
        if (generation != viewGeneration_) {
            // The view changed during the wait and was built anew for it: this copy belongs to the old one.
            if (model) {
                model->Release();
            }
            speakUp();
            return 0;
        }
        background = mode_ == MiniMapCurrent ? kBackgroundCurrent : kBackgroundSelection;
        mapFlags |= MapFlag::ViewFrame;
        if (mode_ == MiniMapCurrent) {
            mapFlags |= MapFlag::ItemDrag;
        } else {
            mapFlags &= ~MapFlag::ItemDrag;
        }
    } else {
        model = shown_;
        mapFlags &= ~(MapFlag::ItemDrag | MapFlag::ViewFrame);
    }
    control_->SetProperty(MapProperty::Background, gui ? gui->GetColor(background) : 0);
    control_->SetProperty(MapProperty::Flags, mapFlags);
    // Flags start afresh outside a selection; within one they hold the user's picks.
    if (mode_ != MiniMapSelection) {
        Cmd(MapCommand::SetFlags, 0, 0);
    }
    // Leaves before the sweep, so a failed fetch does not empty the map.
    if (!model) {
        speakUp();
        return -1;
    }
    // A fetched copy must be released at the end, whereas shown_ keeps its reference for the next
    // refresh.
    bool copy = model != shown_;

    control_->SetProperty(MapProperty::LoopWidth, Trunc(sw * model->GetLength()));
    if (flags & 1) {
        control_->SetProperty(MapProperty::Position, Trunc(sw * model->GetPosition()));
    }
    RECT work = {};
    double view[4] = {};
    if (services && services->GetWorkArea(&work) == 0 && model->ScreenRectToVeve(&work, view) == 0) {
        RECT viewRect = {Trunc(view[0] * sw), Trunc(view[1] * sh), Trunc(view[2] * sw), Trunc(view[3] * sh)};
        Cmd(MapCommand::SetViewRect, (intptr_t)&viewRect);
    }

    // Mark and sweep: if the items carry 0, the ones rebuilt below get 1, and those still at 0
    // afterwards belong to windows that have gone. The flip means no separate pass to clear marks.
    int previous = MiniMapMark();
    int mark = MiniMapMark() = previous ^ 1;
    VeveCursor cursor;
    for (IVeveWindow* window = model->Last(&cursor); window; window = model->Prev(&cursor, false)) {
        RebuildItem(window, mark, sw, sh);
    }
    Cmd(MapCommand::RemoveByMark, previous);
    if (copy) {
        model->Release();
    }
    // The paint must be let through before it is asked for, or it is swallowed.
    speakUp();
    HWND hwnd = control_->GetQvWnd() ? control_->GetQvWnd()->GetHwnd() : nullptr;
    if (hwnd) {
        RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    }
    return 0;
}

// Renews one window's picture without rebuilding the map. Returns 0 when the window was found in
// the copy, even if its picture was still good, and -1 otherwise. Not for MiniMapOther, whose
// items cannot be found by window handle.
int VeveMiniMap::UpdateThumbnail(HWND window)
{
    if (mode_ == MiniMapOther || !window) {
        return -1;
    }
    MapItem* item = Item(MapCommand::FindItem, reinterpret_cast<intptr_t>(window));
    IWindowServices* services = host_ ? host_->GetWindowServices() : nullptr;
    if (!item || !services) {
        return -1;
    }
    // Taken before the fetch, which may let another view replace the items.
    const unsigned generation = viewGeneration_;
    IVeveModel* copy = services->QueryVeveModel(0);
    if (!copy) {
        return -1;
    }
    if (generation != viewGeneration_) {
        copy->Release();  // the item found before the wait went with the view it belonged to
        return -1;
    }
    IVeveWindow* entry = copy->FindByHwnd(window, nullptr);
    int result = -1;
    if (entry) {
        double r[4] = {};
        entry->GetRect(r);
        int sw = GetSystemMetrics(SM_CXSCREEN);
        int sh = GetSystemMetrics(SM_CYSCREEN);
        RECT loopRect = {Trunc(r[0] * sw), Trunc(r[1] * sh), Trunc(r[2] * sw), Trunc(r[3] * sh)};
        if (NeedsPicture(item, entry, loopRect)) {
            MakePicture(item, entry);
            Cmd(MapCommand::SetThumbTime, (intptr_t)item, static_cast<intptr_t>(entry->GetThumbnailTime()));
            control_->Invalidate(nullptr);
        }
        result = 0;
    }
    copy->Release();
    return result;
}

// ---- selection ----

int VeveMiniMap::SelectAll()
{
    for (MapItem* item = Item(MapCommand::NextItem); item; item = Item(MapCommand::NextItem, (intptr_t)item)) {
        int flags = static_cast<int>(Cmd(MapCommand::GetFlags, (intptr_t)item));
        if (!(flags & MapItemFlag::Filtered)) {
            Cmd(MapCommand::SetFlags, (intptr_t)item, (flags & ~MapItemFlag::Deselected) | MapItemFlag::Selected);
        }
    }
    return 0;
}

// Builds a new model from the selected items, or returns null outside a selection. The caller
// receives the reference and has to release it; the fetched copy is released here.
IVeveModel* VeveMiniMap::CreateVeveFromSelection()
{
    if (mode_ != MiniMapSelection || !host_ || !host_->GetWindowServices()) {
        return nullptr;
    }
    IVeveModel* copy = host_->GetWindowServices()->QueryVeveModel(0);
    if (!copy) {
        return nullptr;
    }
    IVeveModel* made = host_->CreateVeveModel();
    if (!made) {
        copy->Release();
        return nullptr;
    }
    // The rectangles below are taken over unchanged, so the new loop needs the same length and
    // position for them to fit.
    made->SetLength(copy->GetLength());
    made->SetPosition(copy->GetPosition());
    for (MapItem* item = Item(MapCommand::NextItem); item; item = Item(MapCommand::NextItem, (intptr_t)item)) {
        if (!(Cmd(MapCommand::GetFlags, (intptr_t)item) & MapItemFlag::Selected)) {
            continue;
        }
        HWND hwnd = WindowOf(item);
        // A window closed since the last refresh has no entry in the new copy and is left out.
        IVeveWindow* source = hwnd ? copy->FindByHwnd(hwnd, nullptr) : nullptr;
        IVeveWindow* added = source ? made->AddWindow(hwnd) : nullptr;
        if (added) {
            double r[4] = {};
            source->GetRect(r);
            added->SetThumbnail(source->GetThumbnail());
            added->SetRect(r);
        }
    }
    copy->Release();
    return made;
}

// Splits the key by mode: one output gets the value and the other null, and either pointer may be
// null. On -1 the outputs are left untouched, so callers set them beforehand.
int VeveMiniMap::GetItemWindow(MapItem* item, HWND* outWindow, IVeveWindow** outVeveWindow)
{
    intptr_t key = item ? Cmd(MapCommand::GetKey, (intptr_t)item) : 0;
    if (!item || key == 0 || key == -1) {
        return -1;
    }
    bool other = mode_ == MiniMapOther;
    if (outWindow) {
        *outWindow = other ? nullptr : reinterpret_cast<HWND>(key);
    }
    if (outVeveWindow) {
        *outVeveWindow = other ? reinterpret_cast<IVeveWindow*>(key) : nullptr;
    }
    return 0;
}

int VeveMiniMap::GetWindowCount() { return static_cast<int>(Cmd(MapCommand::CountVisible)); }

// ---- settings and commands ----

int VeveMiniMap::ApplySettings()
{
    Settings* settings = host_ ? host_->GetSettings() : nullptr;
    if (!control_ || !settings) {
        return 0;
    }
    HDC screen = GetDC(nullptr);
    int perInch = GetDeviceCaps(screen, LOGPIXELSX);
    int rate = GetDeviceCaps(screen, VREFRESH);
    ReleaseDC(nullptr, screen);
    // 0 and 1 stand for the hardware's default rate.
    if (rate <= 1) {
        rate = kFallbackRefreshRate;
    }
    // The step shrinks as the refresh rate grows: at 96 pixels per inch, a speed of 10 gives 960 /
    // 60 = 16 at 60 Hz and 8 at 120 Hz. The fallback above also prevents a division by zero.
    control_->SetProperty(MapProperty::Step, static_cast<int>(perInch * settings->StripScrollSpeed / rate));
    int mapFlags = 0;
    // Read first and then changed, so the drag and frame flags that Refresh set are kept.
    control_->GetProperty(MapProperty::Flags, &mapFlags);
    mapFlags = settings->WindowsCounter ? (mapFlags | MapFlag::Count) : (mapFlags & ~MapFlag::Count);
    mapFlags = settings->ShowIcons ? (mapFlags | MapFlag::Icons) : (mapFlags & ~MapFlag::Icons);
    control_->SetProperty(MapProperty::Flags, mapFlags);
    return 0;
}

int VeveMiniMap::OnMenuCommand(int id)
{
    if (id != kMiniMapMenuUpdateImage || !host_ || menuKey_ == 0) {
        return 0;
    }
    // The menu remembers the window, not the item: a refresh while it was open may have removed the item.
    if (!Item(MapCommand::FindItem, menuKey_)) {
        return 0;
    }
    if (host_->Execute(CmdCaptureWindow, menuKey_) >= 0) {
        // A 0 here keeps the scroll position, so the map does not jump under the user.
        Refresh(0);
    }
    return 0;
}

// Turns a popup button into a host command for the item's window. An unknown id posts nothing but
// still refreshes the map.
int VeveMiniMap::OnPopupCommand(int id, MapItem* item)
{
    int command = id == 234 ? CmdCloseWindow
                  : id == 332 ? CmdMaximizeWindow
                  : id == 333 ? CmdMinimizeWindow
                  : id == 334 ? CmdTogglePinned
                              : 0;
    // Only an item still on the map is read: the window it showed may have gone meanwhile.
    bool onMap = false;
    // Compares addresses without reading through item, which may point to an item already removed.
    for (MapItem* each = Item(MapCommand::NextItem); each && item; each = Item(MapCommand::NextItem, (intptr_t)each)) {
        onMap = onMap || each == item;
    }
    HWND window = onMap ? WindowOf(item) : nullptr;
    // Close, maximize and minimize put the popup away; after the pin button it stays open.
    if (popup_ && (id == 234 || id == 332 || id == 333)) {
        popup_->Hide(0);
    }
    if (command && window && host_) {
        host_->Post(command, reinterpret_cast<intptr_t>(window));
    }
    Refresh(0);
    return 0;
}

// ---- gestures ----

void VeveMiniMap::OnClick(MapItem* item)
{
    if (popup_) {
        popup_->Hide(0);
    }
    if (mode_ == MiniMapCurrent) {
        HWND window = WindowOf(item);
        if (!window || !host_) {
            return;
        }
        if (host_->GetHookManager()) {
            host_->GetHookManager()->ActivateWindow(window);
        }
        host_->Execute(CmdMoveToWindow, reinterpret_cast<intptr_t>(window));
    } else if (mode_ == MiniMapSelection) {
        // A click toggles the pick, keeping Selected and Deselected opposite. Filtered items do
        // not react, and -1 is the answer for flags that could not be read.
        int flags = static_cast<int>(Cmd(MapCommand::GetFlags, (intptr_t)item));
        if (flags == -1 || (flags & MapItemFlag::Filtered)) {
            return;
        }
        flags = (flags & MapItemFlag::Selected) ? ((flags & ~MapItemFlag::Selected) | MapItemFlag::Deselected)
                                                : ((flags & ~MapItemFlag::Deselected) | MapItemFlag::Selected);
        Cmd(MapCommand::SetFlags, (intptr_t)item, flags);
    }
}

// Moves the real window to where its thumbnail was dropped. Map pixels become loop coordinates,
// which the live model turns into screen pixels: 2880 on a screen 1920 wide is 1.5 screens along
// the loop. Without a rectangle the item's own one is used.
void VeveMiniMap::OnDropped(MapItem* item, const RECT* rect)
{
    HWND window = WindowOf(item);
    if (mode_ != MiniMapCurrent || !window || !host_) {
        return;
    }
    RECT r = {};
    if (rect) {
        r = *rect;
    } else {
        Cmd(MapCommand::GetRect, (intptr_t)item, (intptr_t)&r);
    }
    // Kept as doubles so that the divisions below do not lose their fractions.
    double sw = GetSystemMetrics(SM_CXSCREEN);
    double sh = GetSystemMetrics(SM_CYSCREEN);
    double loop[4] = {r.left / sw, r.top / sh, r.right / sw, r.bottom / sh};
    IVeveInfo* info = host_->GetVeveInfo();
    IVeveModel* live = info ? info->GetVeveModel() : nullptr;
    RECT screen = {};
    if (!live || live->VeveRectToScreen(loop, &screen) != 0) {
        return;
    }
    if (host_->GetHookManager()) {
        host_->GetHookManager()->ActivateWindow(window);
    }
    if (host_->GetWindowServices()) {
        host_->GetWindowServices()->MoveTopWindow(window, screen.left, screen.top,
                                                  MovePseudoMaximize | MoveOwnedWindows | MoveAsync);
    }
}

void VeveMiniMap::OnHover(MapItem* item)
{
    if (!popup_) {
        return;
    }
    if (item) {
        popup_->Open(item);
    } else {
        popup_->Hide(1);
    }
}

void VeveMiniMap::OnAutoScrollBegin()
{
    autoScrolling_ = true;
    if (popup_) {
        popup_->Hide(0);
    }
}

// The map does not report a hover again for the item it already counts as hovered: after an autoscroll or a drag
// the popup opens for whatever now lies under the cursor.
void VeveMiniMap::OnAutoScrollEnd()
{
    autoScrolling_ = false;
    // A drag and an autoscroll can overlap; whichever ends last opens the popup, since each end
    // checks the other's flag.
    if (popup_ && !dragging_) {
        popup_->Open(nullptr);
    }
}

void VeveMiniMap::OnDragBegin(MapItem*) { dragging_ = true; }

void VeveMiniMap::OnDragEnd(MapItem*)
{
    dragging_ = false;
    if (popup_ && !autoScrolling_) {
        popup_->Open(nullptr);
    }
}

void VeveMiniMap::OnRightClick(int x, int y)
{
    if (mode_ != MiniMapCurrent || !control_ || !host_) {
        return;
    }
    // The control reports client pixels, which is what the hit test takes.
    MapItem* item = Item(MapCommand::HitTest, x, y);
    if (!item) {
        return;
    }
    // Stored before the menu opens, for OnMenuCommand to look up later.
    menuKey_ = Cmd(MapCommand::GetKey, (intptr_t)item);
    IGuiManager* gui = host_->GetGui();
    HMENU menu = CreatePopupMenu();
    if (!gui || !menu) {
        if (menu) {
            DestroyMenu(menu);
        }
        return;
    }
    AppendMenuA(menu, MF_STRING, kMiniMapMenuUpdateImage, "Update image");
    POINT at = {x, y};
    if (control_->GetQvWnd()) {
        // The hit test above took client pixels, but the menu is placed in screen pixels, so the
        // conversion has to come after it.
        ClientToScreen(control_->GetQvWnd()->GetHwnd(), &at);
    }
    COLORREF base = gui->GetColor(0);
    MenuStyle style = {0, 0, 0, 0, base, base, base, 0, 0xFFFFFF, kMenuHotText | kMenuShadow};
    if (!gui->ShowPopupMenu(menu, control_->GetWindow(), control_, at.x, at.y, &style)) {
        DestroyMenu(menu);
    }
}
