// The settings panel: five pages whose controls are bound to the settings block.
#include <windows.h>

#include "strip/SettingsPanel.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/StringHolder.h"
#include "common/Text.h"
#include "gui/ControlKinds.h"
#include "gui/IGuiControl.h"
#include "gui/IGuiManager.h"
#include "gui/ISkinWindow.h"
#include "host/Commands.h"
#include "host/IHost.h"
#include "host/Settings.h"
#include "host/IWindowServices.h"
#include "managers/IHookManager.h"
#include "resources/IResourceManager.h"
#include "strip/IStripSite.h"
#include "strip/StripHost.h"
#include "strip/StripEnvironment.h"
#include "strip/StripExtras.h"
#include "strip/StripSearch.h"

// ---- conversions ----

namespace {

// Only float rows use their steps field. Integer rows have 100 positions whatever it holds, so
// their tables can leave it at 0.
int StepsOf(const SettingBinding& b)
{
    return b.type == SettingFloat ? (b.steps == 0 ? 100 : b.steps) : 100;
}

// The row's type decides how the 32 bits behind value are read, so it must match the field pointed
// to. Only SettingFloat is told apart; the other two types both read an int32_t.
double ValueOf(const SettingBinding& b)
{
    return b.type == SettingFloat ? static_cast<double>(*static_cast<float*>(b.value))
                                  : static_cast<double>(*static_cast<int32_t*>(b.value));
}

}  // namespace

// Scales the value's place in min..max to a step count. With 200..2000 and 100 steps, 1000 gives
// 800 / 1800 * 100 = 44.4, so position 44.
int SliderPositionOf(const SettingBinding& b)
{
    const int steps = StepsOf(b);
    const double range = static_cast<double>(b.max) - b.min;
    // An empty range, such as the -1, -1 of rows without one, would divide by zero.
    if (range == 0) {
        return 0;
    }
    double p = std::floor((ValueOf(b) - b.min) / range * steps + 0.5);
    // Written as a negation so that NaN also ends as 0; it fails every comparison and would
    // otherwise reach the cast to int. The upper bound is likewise checked on the double, before
    // the cast.
    if (!(p >= 0)) {
        p = 0;
    }
    return p > steps ? steps : static_cast<int>(p);
}

void SetFromSliderPosition(const SettingBinding& b, int position)
{
    const int steps = StepsOf(b);
    // Coarser than the value itself: position 44 of 200..2000 gives 992, though 1000 was what led
    // to 44. Writing back an unmoved slider would therefore change the setting, which is what the
    // loaded positions prevent.
    const double value = b.min + (static_cast<double>(b.max) - b.min) * position / steps;
    if (b.type == SettingFloat) {
        *static_cast<float*>(b.value) = static_cast<float>(value);
    } else {
        *static_cast<int32_t*>(b.value) = static_cast<int32_t>(std::floor(value + 0.5));
    }
}

// The kind of control found in the window, not the row's type, chooses how it is read. A row whose
// control is missing, or whose property cannot be read, keeps its old value.
void ApplyBindings(ISkinWindow* window, const SettingBinding* bindings, int count, const int* loaded)
{
    if (!window) {
        return;
    }
    for (int i = 0; i < count; ++i) {
        const SettingBinding& b = bindings[i];
        IGuiControl* control = window->FindControlById(b.controlId);
        if (!control || !b.value) {
            continue;
        }
        int v = 0;
        switch (control->GetKind()) {
        case ControlKind::CheckBox:
            if (control->GetProperty(ControlProperty::Checked, &v) == 0) {
                *static_cast<int32_t*>(b.value) = v ? 1 : 0;
            }
            break;
        case ControlKind::RadioButton: {
            // The row may name any radio button of the group: it serves only to find the group,
            // and the value comes from the tag of whichever button is checked.
            const int checked = window->GetCheckedRadio(control->GetGroup());
            IGuiControl* radio = checked >= 0 ? window->FindControlById(checked) : nullptr;
            char tag[64] = {};
            // With no button checked, or no tag to read, the value stays as it is.
            if (!radio || radio->GetTag(tag, sizeof tag) != 0) {
                break;
            }
            // The tag is the value as text, so a tag of "2" stores 2 in an integer row and 2.0 in
            // a float row.
            if (b.type == SettingFloat) {
                *static_cast<float*>(b.value) = static_cast<float>(std::strtod(tag, nullptr));
            } else {
                *static_cast<int32_t*>(b.value) = std::atoi(tag);
            }
            break;
        }
        case ControlKind::Slider:
            // Without loaded positions each readable slider is written, which the live opacity
            // preview relies on.
            if (control->GetProperty(ControlProperty::SliderValue, &v) == 0 && !(loaded && loaded[i] == v)) {
                SetFromSliderPosition(b, v);
            }
            break;
        case ControlKind::HotKeyBox:
            if (control->GetProperty(ControlProperty::HotKey, &v) == 0) {
                *static_cast<int32_t*>(b.value) = v;
            }
            break;
        default:
            break;
        }
    }
}

// The reverse of ApplyBindings, with the same choice by control kind. It also records the slider
// positions that a later ApplyBindings compares against, so both calls need the rows in the same
// order.
void LoadBindings(ISkinWindow* window, const SettingBinding* bindings, int count, int* loaded)
{
    if (!window) {
        return;
    }
    for (int i = 0; i < count; ++i) {
        const SettingBinding& b = bindings[i];
        // Set before the row can be skipped, so that no entry keeps a position from an earlier
        // load.
        if (loaded) {
            loaded[i] = -1;
        }
        IGuiControl* control = window->FindControlById(b.controlId);
        if (!control || !b.value) {
            continue;
        }
        switch (control->GetKind()) {
        case ControlKind::CheckBox:
            control->SetProperty(ControlProperty::Checked, *static_cast<int32_t*>(b.value) ? 1 : 0);
            break;
        case ControlKind::RadioButton: {
            // The button is looked up by the value's text. A float of 0.25 is searched for as
            // "0.250", an integer 2 as "2", so the tags in the layout have to follow these
            // formats.
            char tag[64];
            if (b.type == SettingFloat) {
                FormatText(tag, sizeof tag, "%.3f", static_cast<double>(*static_cast<float*>(b.value)));
            } else {
                FormatText(tag, sizeof tag, "%d", static_cast<int>(*static_cast<int32_t*>(b.value)));
            }
            if (IGuiControl* radio = window->FindControlByTag(tag, control->GetGroup())) {
                radio->SetProperty(ControlProperty::RadioChecked, 1);
            } else if (IGuiControl* checked = window->FindControlById(window->GetCheckedRadio(control->GetGroup()))) {
                // A value no radio stands for shows as none chosen.
                checked->SetProperty(ControlProperty::RadioChecked, 0);
            }
            break;
        }
        case ControlKind::Slider: {
            const int p = SliderPositionOf(b);
            control->SetProperty(ControlProperty::SliderValue, p);
            if (loaded) {
                loaded[i] = p;
            }
            break;
        }
        case ControlKind::HotKeyBox:
            control->SetProperty(ControlProperty::HotKey, *static_cast<int32_t*>(b.value));
            break;
        default:
            break;
        }
    }
}

// ---- the Run key ----

namespace {
// Holds its own copy of the path, so a caller of SetRunKeyPath may free its string afterwards.
std::string g_runKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
}

// Null brings back the default key.
void SetRunKeyPath(const char* path)
{
    g_runKey = path ? path : "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
}

// The pointer is good only until the next SetRunKeyPath, which may replace the string's storage.
const char* RunKeyPath()
{
    return g_runKey.c_str();
}

void WriteRunValue(bool run)
{
    HKEY key = nullptr;
    // Opens the key but does not create it: where it is missing, nothing is written and the caller
    // is not told.
    if (RegOpenKeyExA(HKEY_CURRENT_USER, g_runKey.c_str(), 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) {
        return;
    }
    if (run) {
        char path[MAX_PATH] = {};
        // Without a host, its window services or a module path, an existing value is left
        // untouched rather than replaced by an empty one.
        IWindowServices* services = StripHost() ? StripHost()->GetWindowServices() : nullptr;
        if (services && services->GetModulePath(path, sizeof path) > 0 && path[0]) {
            // A path of up to MAX_PATH - 1 characters, two quotes and the terminator fit exactly.
            char quoted[MAX_PATH + 2];
            FormatText(quoted, sizeof quoted, "\"%s\"", path);
            // The size of a REG_SZ value counts the terminating zero, hence the + 1.
            RegSetValueExA(key, "Marrowins", 0, REG_SZ, reinterpret_cast<const BYTE*>(quoted),
                           static_cast<DWORD>(std::strlen(quoted) + 1));
        }
    } else {
        // Deleting a value that is not there merely returns an error, which can be ignored here.
        RegDeleteValueA(key, "Marrowins");
    }
    RegCloseKey(key);
}

// ---- pages ----

int SettingsPage::Build()
{
    IResourceManager* resources = StripHost() ? StripHost()->GetResources() : nullptr;
    // The page passes itself as the window's listener, so it must outlive the window. On failure
    // window_ stays null, and SettingsPanel::Select tries again at the next selection.
    window_ = resources ? resources->BuildLayout(formId_, nullptr, this, parent_) : nullptr;
    if (!window_) {
        return -1;
    }
    // Init comes before Load so that the controls have their rules before they receive values.
    // Both use window_, so neither may run earlier.
    Init();
    Load();
    return 0;
}

// Any command from a page's control counts as a change and enables the panel's Apply button; id
// and code are not looked at. An override has to call this too, or its controls leave the button
// disabled.
void SettingsPage::OnCommand(int, int)
{
    if (panelWindow_) {
        if (IGuiControl* apply = panelWindow_->FindControlById(kSettingsApply)) {
            EnableWindow(apply->GetQvWnd()->GetHwnd(), TRUE);
        }
    }
}

namespace {

// A page whose Load and Save go through its table of bindings, with the slider positions Load set.
class BoundPage : public SettingsPage {
public:
    using SettingsPage::SettingsPage;
    void Load() override
    {
        // Has to come first: it fills the page's own variables that some rows point to, and
        // LoadBindings reads them.
        BeforeLoad();
        // Room for twelve rows, the same as loaded_. Rows copies its table without a check, so a
        // page with more needs both enlarged, here and in Save.
        SettingBinding rows[12];
        const int n = Rows(rows, true);
        LoadBindings(window_, rows, n, loaded_);
    }
    void Save() override
    {
        SettingBinding rows[12];
        const int n = Rows(rows, false);
        // Writes settings and page variables alike; AfterSave then turns the variables into
        // settings, so the two cannot change places.
        ApplyBindings(window_, rows, n, loaded_);
        AfterSave();
        // What was saved is what the controls now stand for.
        LoadBindings(window_, rows, n, loaded_);
    }

protected:
    // The rows of the table (loading: all of them; saving: those written back).
    virtual int Rows(SettingBinding* rows, bool loading) = 0;
    virtual void BeforeLoad() {}
    virtual void AfterSave() {}
    // Slider positions by row index, -1 for other controls. Loading and saving must therefore
    // number the rows alike.
    int loaded_[12] = {};
};

class GeneralPage final : public BoundPage {
public:
    GeneralPage() : BoundPage(295, "General") {}

protected:
    int Rows(SettingBinding* r, bool) override
    {
        Settings* s = settings_;
        // Min and max matter only to sliders; -1, -1 stands in rows that have no range. The count
        // returned below must match the table.
        const SettingBinding rows[] = {
            {296, &s->VeveAnimation, -1, -1, SettingNoConversion, 0},
            {297, &v_, 200, 2000, SettingInteger, 0},
            {298, &s->RunOnStartup, -1, -1, SettingNoConversion, 0},
            {299, &s->ResponseTime, 0, 1000, SettingInteger, 0},
            {300, &s->ShowOverview, -1, -1, SettingNoConversion, 0},
            {301, &s->DrawTangent3D, -1, -1, SettingNoConversion, 0},
            {302, &s->OrderPadding, 0, 0.3f, SettingFloat, 100},
        };
        std::memcpy(r, rows, sizeof rows);
        return 7;
    }
    // The slider runs against the stored time: 200 becomes 2000 and 2000 becomes 200, so a higher
    // position means a shorter time. Both ends stay within the row's 200..2000.
    void BeforeLoad() override { loadedV_ = v_ = 2200 - settings_->MoveToWindowTime; }
    void AfterSave() override
    {
        // Done at each save, changed or not, so the registry follows the setting even if the value
        // was altered elsewhere.
        WriteRunValue(settings_->RunOnStartup != 0);
        // A slider left where it was leaves both speeds as they were.
        if (v_ != loadedV_) {
            settings_->MoveToWindowTime = 2200 - v_;
            // Maps 200..2000 linearly to 3..25. With v_ at 1100 the speed is 3 + 22 * 900 / 1800 =
            // 14 and the time above is 1100.
            settings_->CreateDestroySpeed = static_cast<float>(3.0 + 22.0 * (v_ - 200) / 1800.0);
            loadedV_ = v_;
        }
    }

private:
    int32_t v_ = 0;
    int32_t loadedV_ = 0;
};

class VevePage final : public BoundPage {
public:
    VevePage() : BoundPage(278, "Veve") {}

protected:
    int Rows(SettingBinding* r, bool) override
    {
        Settings* s = settings_;
        const SettingBinding rows[] = {
            {279, &s->ScrollByHover, -1, -1, SettingNoConversion, 0},
            {280, &s->ProtectScrolling, -1, -1, SettingNoConversion, 0},
            {281, &s->ScrollByWheel, -1, -1, SettingNoConversion, 0},
            {282, &s->ScrollSpeed, 3, 60, SettingFloat, 100},
            {283, &s->StickToWindowDist, 0, 0.5f, SettingFloat, 100},
            {284, &s->AlwaysStickToWindow, -1, -1, SettingNoConversion, 0},
            {285, &s->AutoArrange, -1, -1, SettingNoConversion, 0},
            {286, &s->ExpDir, -1, -1, SettingInteger, 0},
            {291, &s->NoAddToVeveArea, -1, -1, SettingFloat, 0},
            {290, &area_, -1, -1, SettingNoConversion, 0},
        };
        std::memcpy(r, rows, sizeof rows);
        return 10;
    }
    // The check box has no setting of its own; it shows whether the area is above zero.
    void BeforeLoad() override { area_ = settings_->NoAddToVeveArea > 0 ? 1 : 0; }
    void AfterSave() override
    {
        // The rows have just stored the chosen radio button's value in the same setting, so an
        // unchecked box must clear it afterwards.
        if (!area_) {
            settings_->NoAddToVeveArea = 0;
        }
    }

private:
    int32_t area_ = 0;
};

class StripPage final : public BoundPage {
public:
    StripPage() : BoundPage(268, "Strip") {}
    void SetHistory(SearchHistory* history) { history_ = history; }
    // Opacity is the one setting this page changes before a save, so it is the only one to put
    // back.
    void Cancel() override { settings_->Opacity = keptOpacity_; }
    void OnCommand(int id, int code) override
    {
        if (id == 270) {
            // The strip and the panel fade to the new opacity while the slider moves.
            const SettingBinding opacity = {270, &settings_->Opacity, 0.7f, 1.0f, SettingFloat, 100};
            ApplyBindings(window_, &opacity, 1);
            StripHost()->Post(CmdSettingsChanged, 0);
        } else if (id == 277 && history_) {
            if (AskQuestion("Are you sure you want to clear your search history?", MB_YESNO | MB_TOPMOST) ==
                IDYES) {
                history_->Clear();
            }
        }
        // Passed on for the handled ids as well, so that moving the opacity slider also enables
        // Apply.
        SettingsPage::OnCommand(id, code);
    }
    float KeptOpacity() const { return keptOpacity_; }

protected:
    int Rows(SettingBinding* r, bool loading) override
    {
        Settings* s = settings_;
        const SettingBinding rows[] = {
            {269, &s->StripScrollSpeed, 10, 80, SettingFloat, 100},
            {271, &s->ProtectStrip, -1, -1, SettingNoConversion, 0},
            {272, &s->HoverUntilDisplay, 0, 2000, SettingInteger, 0},
            {273, &s->HideTime, 0, 3000, SettingInteger, 0},
            {274, &s->WindowsCounter, -1, -1, SettingNoConversion, 0},
            {275, &s->ShowIcons, -1, -1, SettingNoConversion, 0},
            {276, &fx_, -1, -1, SettingNoConversion, 0},
            // The opacity is written live, never on Save.
            {270, &s->Opacity, 0.7f, 1.0f, SettingFloat, 100},
        };
        std::memcpy(r, rows, sizeof rows);
        // Saving drops the last row, so the opacity must stay at the end of the table; a row added
        // after it would be dropped in its place.
        return loading ? 8 : 7;
    }
    void BeforeLoad() override
    {
        keptOpacity_ = settings_->Opacity;
        // Any non-zero FX shows as checked, but a save stores just 7 or 0: an FX of 3 becomes 7
        // once the page is saved.
        fx_ = settings_->FX != 0 ? 1 : 0;
    }
    void AfterSave() override
    {
        settings_->FX = fx_ ? 7 : 0;
        // The previewed opacity was saved with the rest: Cancel keeps it from now on.
        keptOpacity_ = settings_->Opacity;
    }

private:
    float keptOpacity_ = 0;
    int32_t fx_ = 0;
    // Borrowed, never deleted here; while it is null the clear button does nothing but enable
    // Apply.
    SearchHistory* history_ = nullptr;
};

class KeysPage final : public BoundPage {
public:
    KeysPage() : BoundPage(261, "Key Bindings") {}
    void Init() override
    {
        // Relies on the six boxes having consecutive ids; one missing from the layout is passed
        // over.
        for (int id = 262; id <= 267; ++id) {
            if (IGuiControl* box = window_->FindControlById(id)) {
                // A key typed without a modifier gets Alt.
                box->Command(HotKeyBoxCommand::SetRules, 1, 4);  // HKCOMB_NONE, HOTKEYF_ALT
            }
        }
    }

protected:
    int Rows(SettingBinding* r, bool) override
    {
        Settings* s = settings_;
        const SettingBinding rows[] = {
            {262, &s->ArrangeVeve, -1, -1, SettingNoConversion, 0},
            {263, &s->DiscreteMoveL, -1, -1, SettingNoConversion, 0},
            {264, &s->DiscreteMoveR, -1, -1, SettingNoConversion, 0},
            {265, &s->ShowDesktop, -1, -1, SettingNoConversion, 0},
            {266, &s->Exit, -1, -1, SettingNoConversion, 0},
            {267, &s->ShowDial, -1, -1, SettingNoConversion, 0},
        };
        std::memcpy(r, rows, sizeof rows);
        return 6;
    }
};

class DialPage final : public BoundPage {
public:
    DialPage() : BoundPage(252, "Dial") {}

protected:
    int Rows(SettingBinding* r, bool) override
    {
        Settings* s = settings_;
        const SettingBinding rows[] = {
            {253, &s->DialShow, -1, -1, SettingNoConversion, 0},
            {254, &s->DialColor, -1, -1, SettingInteger, 0},
        };
        std::memcpy(r, rows, sizeof rows);
        return 2;
    }
};

}  // namespace

// ---- the panel ----

SettingsPanel::~SettingsPanel()
{
    // OnDestroy leaves null pointers behind, so this frees pages only when it has not run.
    for (SettingsPage*& page : pages_) {
        delete page;
        page = nullptr;
    }
}

int SettingsPanel::OnCreate()
{
    IHost* host = StripHost();
    pages_[0] = new GeneralPage;
    pages_[1] = new VevePage;
    pages_[2] = new StripPage;
    pages_[3] = new KeysPage;
    pages_[4] = new DialPage;
    IGuiControl* tabs = Control(kSettingsTabs);
    IGuiControl* pageHost = Control(kSettingsPageHost);
    IWindow* parent = pageHost ? pageHost->GetQvWnd() : nullptr;
    // The cast holds only while index 2 is the StripPage created above.
    static_cast<StripPage*>(pages_[2])->SetHistory(StripSearchHistory());
    for (SettingsPage* page : pages_) {
        // All pages get their parent and settings before the first Build, which reads them. Only
        // the General page is built now; the others wait for their first selection.
        page->Setup(parent, host->GetSettings(), window);
    }
    const bool generalBuilt = pages_[0]->Build() == 0;
    if (tabs) {
        for (int row = 0; row < 5; ++row) {
            if (row == 0 && !generalBuilt) {
                continue;
            }
            tabs->Command(ListBoxCommand::AddItem, reinterpret_cast<intptr_t>(pages_[row]->Name()),
                          reinterpret_cast<intptr_t>(pages_[row]));
        }
        const int first = tabs->Command(ListBoxCommand::GetFirstVisible, 0, 0);
        tabs->Command(ListBoxCommand::Select, first, 0);
    }
    if (pageHost && pages_[0]->Window()) {
        pageHost->SetProperty(ControlProperty::Page, reinterpret_cast<intptr_t>(pages_[0]->Window()));
    }
    // Nothing has changed yet; the first command from a page enables the button again.
    if (IGuiControl* apply = Control(kSettingsApply)) {
        EnableWindow(apply->GetQvWnd()->GetHwnd(), FALSE);
    }
    return 0;
}

void SettingsPanel::OnDestroy()
{
    IGuiManager* gui = StripHost()->GetGui();
    for (SettingsPage*& page : pages_) {
        if (page && page->Window()) {
            // The window goes before its page, since the page is its listener and would otherwise
            // be deleted while the window still exists.
            gui->DestroyWindow(page->Window());
            page->DropWindow();
        }
        delete page;
        page = nullptr;
    }
}

void SettingsPanel::Select(int row)
{
    SettingsPage* page = Page(row);
    if (!page) {
        return;
    }
    // A page is built once and kept, so unsaved changes survive switching tabs. If building fails,
    // the page in view and its header stay.
    if (!page->Window() && page->Build() != 0) {
        return;
    }
    if (IGuiControl* pageHost = Control(kSettingsPageHost)) {
        pageHost->SetProperty(ControlProperty::Page, reinterpret_cast<intptr_t>(page->Window()));
    }
    if (IGuiControl* header = Control(kSettingsHeader)) {
        // Header images are numbered in page order: row 2 shows image 186 + 2 = 188.
        header->SetProperty(ControlProperty::Image, kFirstHeaderImage + row);
    }
}

void SettingsPanel::Apply()
{
    for (SettingsPage* page : pages_) {
        // A page never opened has no controls to read, and its settings stay as they are.
        if (page && page->Window()) {
            page->Save();
        }
    }
    if (IGuiControl* apply = Control(kSettingsApply)) {
        EnableWindow(apply->GetQvWnd()->GetHwnd(), FALSE);
    }
    // Comes last, when all open pages have written their values into the settings block.
    StripHost()->Execute(CmdSaveSettings, 0);
}

void SettingsPanel::OnCommand(int id, int code)
{
    switch (id) {
    case kSettingsTabs:
        if (code >= 0) {
            Select(code);
        }
        break;
    case kSettingsApply:
        Apply();
        break;
    case kSettingsOk:
        Apply();
        HidePanel();
        break;
    case kSettingsCancel:
        for (SettingsPage* page : pages_) {
            // An unbuilt page has loaded nothing: the StripPage's kept opacity would still be 0,
            // and Cancel would write that into the settings.
            if (page && page->Window()) {
                page->Cancel();
            }
        }
        // A strip still in view fades back from the previewed opacity.
        StripHost()->Post(CmdSettingsChanged, 0);
        HidePanel();
        break;
    default:
        break;
    }
}

void SettingsPanel::OnShown()
{
    // Key combinations reach the hot-key boxes, not the program's hot keys.
    StripHost()->GetSettings()->HotKeysActive = 0;
    if (IHookManager* hooks = StripHost()->GetHookManager()) {
        hooks->SetKeySwallowing(false);
    }
    if (owner) {
        StripPanel::OnShown();
    }
}

// Undoes both switches of OnShown, whether or not there is an owner; otherwise the program's hot
// keys would stay off after the panel closes.
void SettingsPanel::OnHidden()
{
    StripHost()->GetSettings()->HotKeysActive = 1;
    if (IHookManager* hooks = StripHost()->GetHookManager()) {
        hooks->SetKeySwallowing(true);
    }
    if (owner) {
        StripPanel::OnHidden();
    }
}
