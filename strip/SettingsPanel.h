#pragma once
#include <windows.h>

#include <cstdint>

#include "gui/IWindowListener.h"
#include "strip/StripPanels.h"

struct ISkinWindow;
struct IWindow;
struct Settings;
class SearchHistory;

enum SettingsPanelIds : int {
    kSettingsTabs = 306,
    kSettingsPageHost = 307,
    kSettingsHeader = 308,
    kSettingsOk = 304,
    kSettingsApply = 305,
    kSettingsCancel = 241,
    kFirstHeaderImage = 186,
};

enum SettingType : int { SettingNoConversion = 0, SettingInteger = 1, SettingFloat = 2 };

// One control bound to one 32-bit value (a setting or a local of the page).
struct SettingBinding {
    int controlId;
    void* value;   // int32_t* or float*
    float min;
    float max;
    int type;
    int steps;     // slider positions of a float range; 0 means 100
};

// The slider arithmetic, both ways rounded to the nearest position and value, so that a value on the
// slider's grid comes back as it went in.
int SliderPositionOf(const SettingBinding& binding);
void SetFromSliderPosition(const SettingBinding& binding, int position);

// Controls -> values. A slider still where LoadBindings put it (loadedPositions, when given) leaves its value
// as it is, so that an untouched page saves exactly what it loaded.
void ApplyBindings(ISkinWindow* window, const SettingBinding* bindings, int count,
                   const int* loadedPositions = nullptr);
// Values -> controls; the slider positions set go to loadedPositions when given (-1 for other rows).
void LoadBindings(ISkinWindow* window, const SettingBinding* bindings, int count, int* loadedPositions = nullptr);

// The key the program's start at log-on is written in (HKEY_CURRENT_USER); tests name one of their own.
void SetRunKeyPath(const char* path);
const char* RunKeyPath();
// The Run value for the program file: its path in quotes, so that a path with blanks starts only it.
void WriteRunValue(bool run);

// The base of the five pages: the listener of its page window, which it builds on first selection.
class SettingsPage : public DefaultWindowListener {
public:
    SettingsPage(int formId, const char* name) : formId_(formId), name_(name) {}
    virtual ~SettingsPage() = default;
    SettingsPage(const SettingsPage&) = delete;
    SettingsPage& operator=(const SettingsPage&) = delete;

    virtual void Save() = 0;
    virtual void Load() = 0;
    virtual void Init() {}
    virtual void Cancel() {}

    void OnCommand(int id, int code) override;

    int Build();
    void Setup(IWindow* parent, Settings* settings, ISkinWindow* panelWindow)
    {
        parent_ = parent;
        settings_ = settings;
        panelWindow_ = panelWindow;
    }
    ISkinWindow* Window() { return window_; }
    void DropWindow() { window_ = nullptr; }
    const char* Name() const { return name_; }

protected:
    int formId_;
    const char* name_;
    IWindow* parent_ = nullptr;
    ISkinWindow* window_ = nullptr;
    Settings* settings_ = nullptr;
    ISkinWindow* panelWindow_ = nullptr;
};

// The settings panel (form 303).
class SettingsPanel final : public StripPanel {
public:
    ~SettingsPanel() override;
    int OnCreate() override;
    void OnDestroy() override;
    void OnCommand(int id, int code) override;
    void OnShown() override;
    void OnHidden() override;

    SettingsPage* Page(int row) { return row >= 0 && row < 5 ? pages_[row] : nullptr; }
    void Select(int row);
    void Apply();

private:
    SettingsPage* pages_[5] = {};
};
