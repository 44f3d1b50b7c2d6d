// The Strip component: the strip bar's show, hide and auto-hide, its buttons and menus, the panel manager and
// the commands the Strip serves.
#include <windows.h>

#include "strip/StripComponent.h"

#include <cstdio>
#include <cstring>

#include "common/Text.h"
#include "dial/IDial.h"
#include "gui/IGuiManager.h"
#include "host/Commands.h"
#include "host/IHost.h"
#include "host/Settings.h"
#include "host/IWindowServices.h"
#include "loopfiles/IVeveStore.h"
#include "managers/IHookManager.h"
#include "minimap/IVeveMiniMap.h"
#include "resources/IResourceManager.h"
#include "strip/StripEnvironment.h"
#include "strip/StripExtras.h"
#include "strip/StripPanels.h"
#include "strip/StripShell.h"
#include "veve/IVeveModel.h"

namespace {

// Stands in for the loop's name until one is known, both in the label and in GetVeveName. The
// untitled_ flag, not a comparison with this text, records that the loop has no name.
const char kUntitled[] = "Untitled Veve";

// The strip window's client timers.
enum { kAutoHideTimer = 1, kReapTimer = 2 };
// The tick of the auto-hide check in milliseconds. The strip can outstay its hide time by about
// one tick, since the time is compared when the timer fires.
const int kAutoHideMs = 30;

// The panel's left edge lies this far left of the strip's right edge (plus the panel's x offset).
const int kPanelRightInset = 590;

Settings* StripSettings()
{
    return StripHost()->GetSettings();
}

IGuiManager* Gui()
{
    return StripHost()->GetGui();
}

}  // namespace

// The order of the tests is the policy, since an earlier rule overrides the later ones. With
// hideTime 500 and no button down, no panel and the cursor away, 499 ms since the cursor was near
// gives Stay and 500 ms gives Hide.
AutoHideDecision DecideAutoHide(const AutoHideFacts& f)
{
    // Typing in the search box or working in a panel holds the strip open wherever the cursor is.
    // These results are a plain Stay, so the caller does not restart the countdown.
    if (!f.visible || f.focusOnSearchBox || f.focusOutsideStrip) {
        return AutoHideStay;
    }
    if (f.nearStrip) {
        return AutoHideStayNear;
    }
    // A press away from the strip settles the matter without waiting for hideTime. If another
    // thread's window is in the foreground the strip hides at once, even with a panel open;
    // otherwise the press may be a drag begun in the strip's own windows, so it stays.
    if (f.leftButtonDown) {
        return f.foregroundElsewhere ? AutoHideHide : AutoHideStay;
    }
    if (f.sinceNear < f.hideTime || f.panelOpen) {
        return AutoHideStay;
    }
    return AutoHideHide;
}

// The dispatcher is borrowed: the component keeps the pointer for Init and Run and does not delete
// it.
StripComponent::StripComponent(IDispatcher* dispatcher) : dispatcher_(dispatcher)
{
    loopName_.Set(kUntitled);
}

StripComponent::~StripComponent()
{
    TearDown();
}

// Ties each command number to a member function, then sets up the extras and the map control. The
// first step that fails ends Init with -1, and later steps are not tried.
int StripComponent::Init()
{
    struct Binding {
        int cmd;
        CommandHandler handler;
    };
    static const Binding kCommands[] = {
        {CmdShowStrip, CommandHandlerOf<StripComponent, &StripComponent::OnShowStrip>},
        {CmdHideStrip, CommandHandlerOf<StripComponent, &StripComponent::OnHideStrip>},
        {CmdSettingsChanged, CommandHandlerOf<StripComponent, &StripComponent::OnSettingsChanged>},
        {CmdVeveNameChanged, CommandHandlerOf<StripComponent, &StripComponent::OnVeveNameChanged>},
        {CmdDisplayChanged, CommandHandlerOf<StripComponent, &StripComponent::OnDisplayChanged>},
        {CmdRefreshMap, CommandHandlerOf<StripComponent, &StripComponent::OnRefreshMap>},
        {CmdOpenLinks, CommandHandlerOf<StripComponent, &StripComponent::OnOpenLinks>},
        {CmdOpenVeveFile, CommandHandlerOf<StripComponent, &StripComponent::OnOpenVeveFile>},
        {CmdToggleDial, CommandHandlerOf<StripComponent, &StripComponent::OnToggleDial>},
        {CmdShowFriendWindow, CommandHandlerOf<StripComponent, &StripComponent::OnShowFriendWindow>},
    };
    for (const Binding& b : kCommands) {
        if (dispatcher_->RegisterCommand(b.cmd, b.handler) != 0) {
            return -1;
        }
    }
    if (StripExtrasInit(StripHost()) != 0) {
        return -1;
    }
    return GetStripEnvironment()->RegisterMapControl(StripHost()) == 0 ? 0 : -1;
}

// Builds what belongs to the strip's thread, in order of dependence: the window first, then the
// mini-map that draws into one of its controls, then the dial. A failure in any of these three
// runs TearDown, which releases what exists so far, and returns -1.
int StripComponent::ThreadInit()
{
    // The outcome is kept because OleUninitialize must balance each successful OleInitialize and
    // must not follow a failed one. S_FALSE, for a thread already initialized, counts as success
    // too.
    oleStarted_ = SUCCEEDED(OleInitialize(nullptr));
    exitPending_ = hiding_ = false;
    showing_ = shown_ = visible_ = false;
    panel_ = nullptr;
    latched_ = -1;
    untitled_ = true;
    loopName_.Set(kUntitled);
    flags_ = 0;
    IResourceManager* resources = StripHost()->GetResources();
    window_ = resources ? resources->BuildLayout(kStripLayout, nullptr, this, nullptr) : nullptr;
    if (!window_) {
        TearDown();
        return -1;
    }
    StripEnvironment* env = GetStripEnvironment();
    if (env->CreateMiniMap(StripHost(), &miniMap_, window_->FindControlById(kMapControlId)) != 0 || !miniMap_) {
        // Cleared before TearDown so that a mini-map whose creation failed is not handed to
        // DestroyMiniMap.
        miniMap_ = nullptr;
        TearDown();
        return -1;
    }
    searchBrush_ = CreateSolidBrush(Gui()->GetColor(132));
    StripExtrasThreadInit(this);
    if (env->CreateDial(StripHost(), &dial_) != 0 || !dial_) {
        dial_ = nullptr;
        TearDown();
        return -1;
    }
    // Runs after the window, the mini-map and the dial exist, because ApplySettings skips whatever
    // is still null.
    ApplySettings();
    if (StripSettings()->DialShow) {
        dial_->Show();
    }
    return 0;
}

int StripComponent::Run()
{
    return dispatcher_->RunMessageVeve();
}

int StripComponent::ThreadExit()
{
    TearDown();
    return 0;
}

// Serves failed starts, the thread's exit and the destructor alike. Each pointer is tested and
// then cleared, so a second call finds nothing left to release twice.
void StripComponent::TearDown()
{
    // The panel closes while window_ is still set, because ClosePanel also releases the latched
    // button through it. The timer that normally deletes retired panels is not waited for; the
    // next call deletes them directly.
    if (panel_) {
        ClosePanel();
    }
    DeleteRetiredPanels();
    StripExtrasThreadExit(this);
    // The other threads' queries stop seeing a strip before the window goes.
    visible_ = showing_ = shown_ = false;
    hiding_ = false;
    StripEnvironment* env = GetStripEnvironment();
    // The mini-map goes before the window whose control it draws into.
    if (miniMap_) {
        env->DestroyMiniMap(miniMap_);
        miniMap_ = nullptr;
    }
    if (window_) {
        ISkinWindow* window = window_;
        // Cleared before the window is destroyed, so that code which tests window_ during the
        // destruction finds no window to use.
        window_ = nullptr;
        Gui()->DestroyWindow(window);
    }
    // The brush outlives the window because OnCtlColor lends it out for painting the search box.
    if (searchBrush_) {
        DeleteObject(searchBrush_);
        searchBrush_ = nullptr;
    }
    if (dial_) {
        env->DestroyDial(dial_);
        dial_ = nullptr;
    }
    if (oleStarted_) {
        OleUninitialize();
        oleStarted_ = false;
    }
}

// ---- layout, settings, effects ----

void StripComponent::LayOut()
{
    StripEnvironment* env = GetStripEnvironment();
    const int w = env->ScreenWidth();
    const int h = env->ScreenHeight();
    // The stored fraction comes from the registry: a bar taller than half the screen or thinner than its size
    // limit would leave no room for the desktop or for the map.
    float height = StripSettings()->Height;
    // Written as a negated comparison so that a NaN, which fails every ordered comparison, also
    // ends up at the minimum.
    if (!(height >= 0.08f)) {
        height = 0.08f;
    }
    if (height > 0.5f) {
        height = 0.5f;
    }
    RECT rect = {0, 0, w, static_cast<int>(h * height)};
    window_->SetRect(&rect);
    // The limits for resizing by hand match the clamp above: on a screen 1080 pixels high the bar
    // may be 86 to 540 pixels tall.
    window_->SetSizeLimits(0, -1, static_cast<int>(h * 0.08), h / 2);
    ApplySettings();
}

// Pushes the current settings into whichever parts exist, so it can be called at any stage of the
// thread's life. The panel, the map and the dial may each be absent.
void StripComponent::ApplySettings()
{
    if (window_) {
        window_->SetOpacity(StripSettings()->Opacity);
    }
    if (panel_) {
        panel_->ApplyOpacity();
    }
    if (miniMap_) {
        miniMap_->ApplySettings();
    }
    if (dial_) {
        dial_->SetType(StripSettings()->DialColor);
    }
}

// Bit 1 of FX gives the strip its slide and bit 2 gives the panel its fade, so FX 3 enables both
// and FX 2 the panel's alone. Passing false overrides both. The choice is remembered so that
// OnShown can bring the panel back in the same manner.
void StripComponent::SetEffects(bool on)
{
    effectsOn_ = on;
    const int fx = StripSettings()->FX;
    if (window_) {
        window_->SetShowEffect(on && (fx & 1) ? ShowEffect::Slide : ShowEffect::None);
    }
    if (panel_ && panel_->window) {
        panel_->window->SetShowEffect(on && (fx & 2) ? ShowEffect::Fade : ShowEffect::None);
    }
}

// ---- show and hide ----

int StripComponent::OnShowStrip(intptr_t flags)
{
    if (hiding_ || showing_ || !window_ || window_->IsVisible() || StripHost()->GetMode() != HostModeNormal) {
        return -1;
    }
    IWindowServices* services = StripHost()->GetWindowServices();
    if (services && services->GetFullScreenWindow()) {
        return -1;
    }
    flags_ = static_cast<int>(flags);
    LayOut();
    SetEffects(!(flags & StripNoEffect));
    // Both flags are set before Show, so that other threads asking IsVisibleOrShowing get true
    // during the whole effect.
    showing_ = true;
    visible_ = true;
    if (miniMap_ && miniMap_->IsCurrentMode()) {
        miniMap_->Refresh(1);
    }
    window_->Show();
    IHookManager* hooks = StripHost()->GetHookManager();
    if (hooks && window_) {
        hooks->ActivateWindow(window_->GetQvWnd()->GetHwnd());
    }
    return 0;
}

// Second half of OnShowStrip. If a panel was left open by the last hide it is now placed and shown
// as well, and showing_ stays set until OnPanelShown clears it, which keeps OnHideStrip refused
// until then.
void StripComponent::OnShown()
{
    if (panel_) {
        PlaceOpenPanel(effectsOn_);  // showing ends when the panel has shown
    } else {
        showing_ = false;
    }
    window_->SetTimer(kAutoHideTimer, kAutoHideMs);
    // Starts the countdown afresh. A time left from the previous showing could already exceed the
    // hide time and make the first tick hide the strip.
    lastNear_ = GetStripEnvironment()->Now();
    shown_ = true;
    if (IGuiControl* map = window_->FindControlById(kMapControlId)) {
        SetFocus(map->GetQvWnd()->GetHwnd());
    }
    if (!panel_) {
        StripHost()->Post(CmdCaptureAllWindows, 0);
    }
}

// Starts the hiding; OnHidden completes it. With a visible panel the order is panel, then strip:
// OnPanelHidden sees hiding_ and hides the strip window. Without one the strip window hides
// directly.
int StripComponent::OnHideStrip(intptr_t flags)
{
    if (hiding_ || showing_ || !window_ || !window_->IsVisible()) {
        return -1;
    }
    // Stored because the hide may finish later: OnHidden reads StripClosePanelAfter from here to
    // decide whether the panel is closed or kept for the next showing.
    flags_ = static_cast<int>(flags);
    SetEffects(!(flags & StripNoEffect));
    hiding_ = true;
    shown_ = false;
    window_->KillTimer(kAutoHideTimer);
    if (panel_ && panel_->window && panel_->window->IsVisible()) {
        panel_->window->Hide();  // the strip follows when the panel has hidden
    } else {
        window_->Hide();
    }
    return 0;
}

// Last step of a hide. A panel without the closing flag stays in panel_, hidden, and comes back in
// OnShown. A pending exit runs last, with its flag cleared first so that it is executed once.
void StripComponent::OnHidden()
{
    hiding_ = false;
    visible_ = false;
    if ((flags_ & StripClosePanelAfter) && panel_) {
        ClosePanel();
    }
    if (exitPending_) {
        exitPending_ = false;
        StripHost()->Execute(CmdExit, 0);
    }
}

// Gathers the facts for DecideAutoHide and returns true when the strip should hide. It also moves
// lastNear_ forward whenever the cursor is near, so the hide time counts from the last such tick.
bool StripComponent::AutoHideCheck()
{
    StripEnvironment* env = GetStripEnvironment();
    StripInput input;
    env->ReadInput(&input);
    HWND strip = window_->GetQvWnd()->GetHwnd();
    AutoHideFacts f = {};
    f.visible = window_->IsVisible();
    // With no focus window both focus facts keep the false they were initialized with, and focus
    // does not hold the strip open.
    if (input.focus) {
        IGuiControl* focused = window_->FindControlByHwnd(input.focus);
        f.focusOnSearchBox = focused && focused->GetKind() == ControlKind::EditBox;
        f.focusOutsideStrip = GetAncestor(input.focus, GA_ROOT) != strip;
    }
    // Testing a second point 2.5% of the screen height higher widens the strip downwards. On 1080
    // pixels that is 27, so a cursor up to 27 pixels below the bar still counts as near.
    const int lift = static_cast<int>(0.025 * env->ScreenHeight());
    int liftedY = input.cursor.y - lift;
    if (liftedY < 0) {
        liftedY = 0;
    }
    f.nearStrip = window_->HitTest(input.cursor.x, input.cursor.y) || window_->HitTest(input.cursor.x, liftedY) ||
             input.foregroundMoveSize;
    f.leftButtonDown = input.leftButtonDown;
    f.foregroundElsewhere = input.foregroundThread != GetWindowThreadProcessId(strip, nullptr);
    const DWORD now = env->Now();
    // lastNear may lie ahead of now (a panel that just closed buys time): the unsigned difference is then huge,
    // so the time left is compared the other way round.
    const DWORD ahead = lastNear_ - now;
    // For example, lastNear 5000 and now 4500 give an ahead of 500, so sinceNear is 0. At now 5200
    // ahead is -200 as a signed number and sinceNear is 200. The subtraction also survives the
    // tick counter wrapping to zero.
    f.sinceNear = static_cast<int>(ahead) > 0 ? 0 : now - lastNear_;
    f.hideTime = static_cast<DWORD>(StripSettings()->HideTime);
    f.panelOpen = panel_ != nullptr;
    const AutoHideDecision decision = DecideAutoHide(f);
    if (decision == AutoHideStayNear) {
        lastNear_ = now;
    }
    return decision == AutoHideHide;
}

void StripComponent::OnTimer(int id)
{
    // Killing the timer makes it fire once per request. RetirePanel sets it again when another
    // panel has to be deleted.
    if (id == kReapTimer) {
        if (window_) {
            window_->KillTimer(kReapTimer);
        }
        DeleteRetiredPanels();
        return;
    }
    if (id != kAutoHideTimer) {
        return;
    }
    // Leaving normal mode hides the strip without an effect and without consulting the cursor, the
    // focus or the hide time.
    if (StripHost()->GetMode() != HostModeNormal) {
        OnHideStrip(StripNoEffect);
    } else if (AutoHideCheck()) {
        OnHideStrip(0);
    }
}

// Keeps an open panel attached to the strip's lower edge while the strip is resized. The new
// height serves as the bottom coordinate because the strip's top is at 0; the panel's size and
// horizontal place do not change.
void StripComponent::OnSize(int, int height)
{
    if (!panel_ || !panel_->window) {
        return;
    }
    RECT r;
    panel_->window->GetRect(&r);
    const int top = height + panelY_;
    RECT moved = {r.left, top, r.right, top + (r.bottom - r.top)};
    panel_->window->SetRect(&moved);
}

// Stores the height as a fraction, so that it carries over to other resolutions: 216 pixels of
// 1080 become 0.2, which LayOut turns into 288 on a screen of 1440. A screen height of zero leaves
// the setting as it was.
void StripComponent::OnExitSizeMove()
{
    RECT r;
    window_->GetRect(&r);
    const int h = GetStripEnvironment()->ScreenHeight();
    if (h > 0) {
        StripSettings()->Height = static_cast<float>(r.bottom - r.top) / static_cast<float>(h);
    }
    if (miniMap_) {
        miniMap_->Refresh(0);
    }
}

void StripComponent::OnCtlColor(HDC, int controlId, COLORREF* back, COLORREF* text, HBRUSH* brush)
{
    if (controlId != kSearchBoxId) {
        return;
    }
    *back = Gui()->GetColor(132);
    *text = Gui()->GetColor(133);
    *brush = searchBrush_;
}

// ---- the loop's name ----

// Whether the loop file's name, without its folder and ".lp", is the name.
static bool IsLoopFileNamed(const char* path, const char* name)
{
    if (!path || !*path || !name) {
        return false;
    }
    const char* start = path;
    for (const char* p = path; *p; ++p) {
        if (*p == '\\' || *p == '/') {
            start = p + 1;
        }
    }
    size_t n = std::strlen(start);
    if (n >= 3 && lstrcmpiA(start + n - 3, ".lp") == 0) {
        n -= 3;
    }
    return std::strlen(name) == n && std::strncmp(start, name, n) == 0;
}

// Refreshes the stored name and the label from a copy of the model. The name pointer belongs to
// that copy, so the copy is released after the last use of it. Without a copy nothing changes and
// the result is -1.
int StripComponent::OnVeveNameChanged(intptr_t)
{
    IWindowServices* services = StripHost()->GetWindowServices();
    IVeveModel* copy = services ? services->QueryVeveModel(CloneWithoutWindows) : nullptr;
    if (!copy) {
        return -1;
    }
    const char* name = copy->GetName();
    untitled_ = !name || !*name;
    loopName_.Set(untitled_ ? kUntitled : name);
    if (untitled_ || !IsLoopFileNamed(loopFile_.Get(), name)) {
        loopFile_.Set(nullptr);  // closed or renamed: the loop no longer stands for that file
    }
    copy->Release();
    if (IGuiControl* label = window_ ? window_->FindControlById(kLoopNameId) : nullptr) {
        label->SetText(loopName_.Get());
        label->SetTooltip(loopName_.Get());
    }
    return 0;
}

const char* StripComponent::GetLoopFile()
{
    const char* path = loopFile_.Get();
    return path && *path ? path : nullptr;
}

void StripComponent::SetLoopFile(const char* path)
{
    loopFile_.Set(path);
}

int StripComponent::GetVeveName(char* buffer, int size)
{
    if (!buffer) {
        return -1;
    }
    CopyText(buffer, size, loopName_.Get());
    return 0;
}

// ---- buttons and menus ----

void StripComponent::OnCommand(int id, int code)
{
    switch (id) {
    case 0:
        OnMenuCommand(code);
        break;
    case kOpenButtonId:
        OpenLoopPanel(kOpenVeveForm, new OpenVevePanel);
        break;
    case kSaveButtonId: {
        static const int items[] = {kMenuSave, 0, kMenuSaveAs};
        static const char* const texts[] = {"Save", nullptr, "Save As..."};
        ShowMenu(id, items, texts, 3);
        break;
    }
    case kCloseButtonId:
        CloseVeve();
        break;
    case kSettingsButtonId:
        OpenStripSettings(this);
        break;
    case kQuickSaveButtonId:
        QuickSave();
        break;
    case kMailButtonId: {
        static const int items[] = {kMenuMail, 0, kMenuFeedback, kMenuSupport, 0, kMenuTellFriend};
        static const char* const texts[] = {"Mail Veve",       nullptr, "Send Feedback",
                                            "Request Support", nullptr, "Tell a Friend"};
        ShowMenu(id, items, texts, 6);
        break;
    }
    case kArrangeButtonId:
        StripHost()->Post(CmdArrangeVeve, 0);
        break;
    case kArrangeMaximizeButtonId:
        // The strip is hidden without an effect before the arranging is posted.
        OnHideStrip(StripNoEffect);
        StripHost()->Post(CmdArrangeVeve, 3);
        break;
    case kExitButtonId:
        // After a yes, a strip on screen is hidden first and OnHidden then runs CmdExit because of
        // exitPending_. With no strip on screen there is no hide to wait for and the exit is
        // posted at once.
        if (AskQuestion("Are you sure you want to close Marrowins?", MB_YESNO) != IDYES) {
            break;
        }
        if (IsVisibleOrShowing()) {
            exitPending_ = true;
            OnHideStrip(0);
        } else {
            StripHost()->Post(CmdExit, 0);
        }
        break;
    case kHistoryButtonId:
        if (IGuiControl* box = window_->FindControlById(kSearchBoxId)) {
            box->Command(EditBoxCommand::ShowSuggestions, 0, 0);
        }
        break;
    // The box's own command and the button beside it lead to the same search. Text beyond 1023
    // characters is cut off by the buffer.
    case kSearchBoxId:
    case kSearchButtonId:
        if (IGuiControl* box = window_->FindControlById(kSearchBoxId)) {
            char text[1024];
            GetWindowTextA(box->GetQvWnd()->GetHwnd(), text, sizeof text);
            StartStripSearch(this, text);
        }
        break;
    default:
        break;
    }
}

void StripComponent::OnMenuCommand(int id)
{
    switch (id) {
    case kMenuSave:
        OpenLoopPanel(kSaveVeveForm, new SaveVevePanel(!untitled_));
        break;
    case kMenuSaveAs:
        OpenLoopPanel(kSaveVeveForm, new SaveVevePanel(false));
        break;
    case kMenuMail:
        OpenLoopPanel(kMailVeveForm, new MailVevePanel);
        break;
    case kMenuFeedback:
        OpenStripWebPage(this, 343);
        break;
    case kMenuSupport:
        OpenStripWebPage(this, 329);
        break;
    case kMenuTellFriend:
        OnShowFriendWindow(0);
        break;
    case kMenuUpdateImage:
        if (miniMap_) {
            miniMap_->OnMenuCommand(id);
        }
        break;
    default:
        break;
    }
}

// Takes ownership of the panel. OpenPanel refuses it when the same form is already open, so
// pressing a button twice deletes the new object and leaves the open panel alone.
void StripComponent::OpenLoopPanel(int formId, StripPanel* panel)
{
    if (OpenPanel(formId, panel, 0, 0, -1) != 0) {
        delete panel;
    }
}

// The arrays items and texts run in parallel, a null text stands for a separator, and count
// includes the separators. The menu is destroyed here if ShowPopupMenu reports failure.
void StripComponent::ShowMenu(int buttonId, const int* items, const char* const* texts, int count)
{
    IGuiControl* button = window_->FindControlById(buttonId);
    if (!button) {
        return;
    }
    HMENU menu = CreateMenu();
    if (!menu) {
        return;
    }
    for (int i = 0; i < count; ++i) {
        if (texts[i]) {
            AppendMenuA(menu, MF_STRING, items[i], texts[i]);
        } else {
            AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
        }
    }
    RECT buttonRect;
    RECT strip;
    button->GetRect(&buttonRect);
    window_->GetRect(&strip);
    // The strip lies at the screen's origin, so its coordinates are the screen's.
    if (!Gui()->ShowPopupMenu(menu, window_, nullptr, strip.left + buttonRect.left, strip.bottom + 2, nullptr)) {
        DestroyMenu(menu);
    }
}

// Keeps at most one button latched: the old one is released before the new one is set. An id of -1
// just releases.
void StripComponent::LatchButton(int id)
{
    if (latched_ != -1 && window_) {
        if (IGuiControl* old = window_->FindControlById(latched_)) {
            old->SetProperty(ControlProperty::Latched, 0);
        }
    }
    latched_ = id;
    if (id != -1 && window_) {
        if (IGuiControl* button = window_->FindControlById(id)) {
            button->SetProperty(ControlProperty::Latched, 1);
        }
    }
}

// The question is asked when the mini-map counts at least one window; an empty Veve is closed
// without it.
void StripComponent::CloseVeve()
{
    if (miniMap_ && miniMap_->GetWindowCount() > 0 &&
        AskQuestion("Are you sure you want to close the current Veve?\n(All running applications in the Veve will be "
                    "closed)",
                    MB_YESNO) != IDYES) {
        return;
    }
    StripHost()->Post(CmdCloseVeve, 0);
}

void StripComponent::QuickSave()
{
    char path[MAX_PATH];
    char folder[MAX_PATH];
    // The last four places of the buffer are kept for the extension, so a path of 255 characters
    // is accepted and one of 256 is reported as an error.
    if (!GetLoopsFolder(folder, sizeof folder) ||
        FormatText(path, sizeof path, "%s\\!QuickSave!", folder) >= static_cast<int>(sizeof path) - 4) {
        ShowError("Unable to save Veve");
        return;
    }
    AppendVeveExtension(path, sizeof path);
    SaveVeveRequest request = {path, nullptr, 0};
    if (StripHost()->Execute(CmdSaveVeve, reinterpret_cast<intptr_t>(&request)) < 0) {
        ShowError("Unable to save Veve");
    }
}

// ---- commands ----

int StripComponent::OnSettingsChanged(intptr_t)
{
    ApplySettings();
    return 0;
}

// A new screen size changes the pixels behind the stored fraction, so the whole layout is computed
// again.
int StripComponent::OnDisplayChanged(intptr_t)
{
    if (window_) {
        LayOut();
    }
    return 0;
}

int StripComponent::OnRefreshMap(intptr_t flags)
{
    if (miniMap_ && miniMap_->IsVeveMode()) {
        miniMap_->Refresh(static_cast<int>(flags & 1));
    }
    return 0;
}

// Releases the list and everything it points to through the host. The structure goes last because
// the other pointers are read from it.
void StripComponent::FreeLinks(LinkList* links)
{
    if (links->urls) {
        for (int i = 0; i < links->count; ++i) {
            if (links->urls[i]) {
                StripHost()->Free(links->urls[i]);
            }
        }
        StripHost()->Free(links->urls);
    }
    if (links->base) {
        StripHost()->Free(links->base);
    }
    StripHost()->Free(links);
}

// Owns the list it is given and frees it on each way out. Three links open without a question;
// four or more need a yes, and a refusal returns -1. A link that cannot be opened does not stop
// the rest.
int StripComponent::OnOpenLinks(intptr_t arg)
{
    auto* links = reinterpret_cast<LinkList*>(arg);
    if (!links) {
        return -1;
    }
    if (links->count <= 0 || !links->urls) {
        FreeLinks(links);
        return 0;
    }
    if (links->count >= 4) {
        char question[96];
        FormatText(question, sizeof question, "Are you sure you want to open %d web links?", links->count);
        if (AskQuestion(question, MB_YESNO) != IDYES) {
            FreeLinks(links);
            return -1;
        }
    }
    OnHideStrip(StripNoEffect);
    if (IWindowServices* services = StripHost()->GetWindowServices()) {
        services->SetBusyText("Opening Links...");
    }
    StripHost()->Execute(CmdSetMode, HostModeBusy);
    for (int i = 0; i < links->count; ++i) {
        // An anchor without an address has no link of its own: opening it would open the page it came from.
        if (links->urls[i]) {
            OpenRelativeUrl(links->base, links->urls[i], 0);
        }
    }
    FreeLinks(links);
    StripHost()->Execute(CmdArrangeVeve, 1);
    StripHost()->Execute(CmdSetMode, HostModeNormal);
    return 0;
}

int StripComponent::OnOpenVeveFile(intptr_t arg)
{
    auto* path = reinterpret_cast<char*>(arg);
    if (!path) {
        return -1;
    }
    // This runs while the question below is still on screen. The path already waiting is freed,
    // the new one replaces it, and the command reports success before anything is loaded.
    if (askingToClose_) {
        // One question at a time: the answer being given applies to the newest path.
        StripHost()->Free(pathAfterAnswer_);
        pathAfterAnswer_ = path;
        return 0;
    }
    if (miniMap_ && miniMap_->GetWindowCount() > 0) {
        askingToClose_ = true;
        pathAfterAnswer_ = path;
        const int answer = AskQuestion("Would you like to close the current Veve?", MB_YESNOCANCEL);
        askingToClose_ = false;
        // Read back from the member, since a newer path may have replaced the one this call began
        // with. Yes closes the current Veve before loading, No loads without closing, and Cancel
        // frees the path and returns 0.
        path = pathAfterAnswer_;
        pathAfterAnswer_ = nullptr;
        arg = reinterpret_cast<intptr_t>(path);
        if (answer == IDCANCEL) {
            StripHost()->Free(path);
            return 0;
        }
        if (answer == IDYES) {
            StripHost()->Execute(CmdCloseVeve, 0);
        }
    }
    // The Veve frees the path. Its answer is passed on so that the Open panel can report a loop that failed.
    StringHolder opened(path);
    if (StripHost()->Execute(CmdLoadVeve, arg) < 0) {
        return -1;
    }
    loopFile_.Set(opened.Get());  // a later Save writes this file again
    return 0;
}

int StripComponent::OnToggleDial(intptr_t)
{
    if (dial_) {
        dial_->Toggle();
    }
    return 0;
}

int StripComponent::OnShowFriendWindow(intptr_t)
{
    return ShowStripFriendWindow();
}

// ---- IStrip ----

int StripComponent::OpenUrl(const char* url)
{
    return url ? GetStripEnvironment()->OpenInBrowser(url) : -1;
}

// Success means that the address could be combined; the browser's own result is not passed on.
int StripComponent::OpenRelativeUrl(const char* base, const char* url, int)
{
    char combined[kUrlBufferSize];
    if (::CombineUrl(base, url, combined) != 0 || !combined[0]) {
        return -1;
    }
    GetStripEnvironment()->OpenInBrowser(combined);
    return 0;
}

int StripComponent::CombineUrl(const char* base, const char* url, char* out)
{
    // The leading :: selects the free function. Without it the call would find this member and
    // recurse without end.
    return ::CombineUrl(base, url, out);
}

bool StripComponent::IsFriendWindowVisible()
{
    return StripFriendWindowVisible();
}

// ---- the panel manager ----

int StripComponent::OpenPanel(int formId, StripPanel* panel, int x, int y, int key)
{
    if (!panel || !window_) {
        return -1;
    }
    if (key == -1) {
        key = formId;
    }
    // A panel with the same key is already open, and the request is refused rather than replacing
    // it.
    if (panel_ && panel_->key == key) {
        return -1;
    }
    ISkinWindow* w = StripHost()->GetResources()->BuildLayout(formId, window_, panel, nullptr);
    if (!w) {
        return -1;
    }
    w->SetOpacity(window_->GetOpacity());
    // A panel still fading out for an earlier replacement goes at once: only one may wait for the new one.
    if (panel_ && panel_->previous) {
        StripPanel* older = panel_->previous;
        panel_->previous = nullptr;
        RetirePanel(older);
    }
    StripPanel* old = panel_;
    // The owner, window, key and previous panel are filled in before OnCreate runs, so that it can
    // use them.
    panel->owner = this;
    panel->window = w;
    panel->key = key;
    panel->previous = old;
    panel_ = panel;
    if (panel->OnCreate() < 0) {
        // What the panel made before it failed goes with its window (whose listener it is); the open panel and
        // its latched button stay.
        panel->window = nullptr;
        panel->previous = nullptr;
        Gui()->DestroyWindow(w);
        panel_ = old;
        return -1;
    }
    panelX_ = x;
    panelY_ = y;
    PlaceOpenPanel(true);
    const int button = formId == kOpenVeveForm   ? kOpenButtonId
                       : formId == kSaveVeveForm ? kSaveButtonId
                       : formId == kSettingsForm ? kSettingsButtonId
                                                 : -1;
    LatchButton(button);
    return 0;
}

// Places the panel from the strip's bottom right corner, keeping its size. With a strip 1920 wide
// and an x offset of 0, the left edge is at 1330. The offsets are members so that a later showing
// finds the same place.
void StripComponent::PlaceOpenPanel(bool effects)
{
    if (!panel_ || !panel_->window) {
        return;
    }
    RECT strip;
    RECT r;
    window_->GetRect(&strip);
    panel_->window->GetRect(&r);
    const int left = strip.right - kPanelRightInset + panelX_;
    const int top = strip.bottom + panelY_;
    RECT placed = {left, top, left + (r.right - r.left), top + (r.bottom - r.top)};
    panel_->window->SetRect(&placed);
    SetEffects(effects);
    panel_->window->Show();
}

int StripComponent::PlacePanel(int x, int y)
{
    if (!panel_) {
        return -1;
    }
    panelX_ = x;
    panelY_ = y;
    PlaceOpenPanel(true);
    return 0;
}

// Ends a showing and starts removing the replaced panel. The link is cut before Hide, and
// OnPanelHidden later recognizes that panel by its not being panel_ and retires it.
void StripComponent::OnPanelShown(StripPanel* panel)
{
    showing_ = false;
    if (panel->previous) {
        StripPanel* previous = panel->previous;
        panel->previous = nullptr;
        if (previous->window && previous->window->IsVisible()) {
            previous->window->Hide();  // it is retired when it has hidden
        } else {
            RetirePanel(previous);
        }
    }
}

void StripComponent::OnPanelHidden(StripPanel* panel)
{
    if (panel->previous) {
        StripPanel* previous = panel->previous;
        panel->previous = nullptr;
        RetirePanel(previous);
    }
    // A replaced panel has faded out: whatever the strip does meanwhile, it ends here.
    if (panel != panel_) {
        RetirePanel(panel);
        return;
    }
    // The panel was hidden as the first half of OnHideStrip, so the strip follows and the panel
    // stays in panel_. A current panel that hides on its own is closed instead.
    if (hiding_) {
        window_->Hide();
        return;
    }
    ClosePanel();
}

int StripComponent::ClosePanel()
{
    if (!panel_) {
        return -1;
    }
    StripPanel* panel = panel_;
    panel_ = nullptr;
    if (panel->previous) {
        StripPanel* previous = panel->previous;
        panel->previous = nullptr;
        RetirePanel(previous);
    }
    RetirePanel(panel);
    LatchButton(-1);
    // Set into the future to give the user a double wait: with a hide time of 500, a panel closed
    // at 1000 gives lastNear_ 1500, and the strip can hide from 2000 on.
    lastNear_ = GetStripEnvironment()->Now() + static_cast<DWORD>(StripSettings()->HideTime);
    return 0;
}

void StripComponent::RetirePanel(StripPanel* panel)
{
    // A panel already waiting for deletion is left alone, so it is not put on the list a second
    // time.
    for (StripPanel* p : retired_) {
        if (p == panel) {
            return;
        }
    }
    panel->OnDestroy();
    if (panel->window) {
        ISkinWindow* w = panel->window;
        panel->window = nullptr;
        Gui()->DestroyWindow(w);
    }
    // The panel's own handler may be on the stack (a close button, a save that hid the strip): the object is
    // deleted from a timer of the strip window once they have all returned.
    retired_.push_back(panel);
    if (window_) {
        window_->SetTimer(kReapTimer, 0);
    } else {
        DeleteRetiredPanels();
    }
}

void StripComponent::DeleteRetiredPanels()
{
    std::vector<StripPanel*> panels;
    // The list is emptied before the deletions, so a destructor that retires another panel adds to
    // the fresh list and not to the one being walked.
    panels.swap(retired_);
    for (StripPanel* p : panels) {
        delete p;
    }
}
