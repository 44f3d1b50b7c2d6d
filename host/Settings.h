#pragma once
#include <windows.h>

#include <cstdint>

struct IRegistryBinding;

// Where a setting is stored: a subkey of the settings key, or nowhere (run-time values).
enum SettingKey { KeyRoot, KeyVeve, KeyStrip, KeyUi, KeyUiKeys, KeyDial, KeyRunTime };

// What a loaded value must satisfy; a stored value that does not is replaced by its default, because it would
// make a reader divide by zero, overflow, or a motion, a wait or a feature never end. Every stored value must
// also be a REG_DWORD of 4 bytes: anything else stored under a setting's name gives its default.
enum SettingBound {
    BoundNone,
    BoundFinite,       // a float that is neither NaN nor infinite
    BoundPositive,     // above 0 (and finite): durations and speeds that readers divide by
    BoundNonNegative,  // 0 or more (and finite): rest times
    BoundDuration,     // an animated move: above 0, at most a minute
    BoundRestTime,     // a rest of the cursor before something happens: 0 to a minute
    BoundScrollSpeed,  // the user scroll's speed factor: above 0, at most 1000
    BoundGap,          // a gap between windows in screen widths: within 10 either way
    BoundVirtualKey,   // a virtual-key code: 1 to 254
    BoundOpacity,      // the strip's and its panels' opacity: what the settings page offers, 0.7 to 1
};

// The 45 settings, one line each, in slot order:
// X(slot, field, registry name, key, C type, default, bound).
#define MW_SETTINGS(X)                                                                   \
    X(0, Runs, "Runs", KeyRoot, int32_t, 0, BoundNone)                                   \
    X(1, MoveToWindowTime, "MoveToWindowTime", KeyVeve, int32_t, 902, BoundDuration)     \
    X(2, StickToWindowDist, "StickToWindowDist", KeyVeve, float, 0.2f, BoundFinite)      \
    X(3, VeveAnimation, "VeveAnimation", KeyVeve, int32_t, 1, BoundNone)                 \
    X(4, StickToWindowTime, "StickToWindowTime", KeyVeve, int32_t, 400, BoundDuration)   \
    X(5, ScrollSpeed, "ScrollSpeed", KeyUi, float, 12.0f, BoundScrollSpeed)              \
    X(6, OrderPadding, "OrderPadding", KeyVeve, float, 0.05f, BoundGap)                  \
    X(7, FollowMaxCoverage, nullptr, KeyRunTime, float, 0.9f, BoundNone)                 \
    X(8, Opacity, "Opacity", KeyStrip, float, 0.96f, BoundOpacity)                       \
    X(9, StripScrollSpeed, "ScrollSpeed", KeyStrip, float, 20.0f, BoundPositive)         \
    X(10, HoverUntilDisplay, "HoverUntilDisplay", KeyStrip, int32_t, 600, BoundRestTime) \
    X(11, HideTime, "HideTime", KeyStrip, int32_t, 1000, BoundNonNegative)               \
    X(12, Height, "Height", KeyStrip, float, 0.16f, BoundPositive)                       \
    X(13, ShowIcons, "ShowIcons", KeyStrip, int32_t, 1, BoundNone)                       \
    X(14, DrawTangent3D, "3DDrawTangent", KeyVeve, int32_t, 0, BoundNone)                \
    X(15, ShowOverview, "ShowOverview", KeyVeve, int32_t, 1, BoundNone)                  \
    X(16, Reserved16, nullptr, KeyRunTime, int32_t, 0, BoundNone)                        \
    X(17, WindowsCounter, "WindowsCounter", KeyStrip, int32_t, 1, BoundNone)             \
    X(18, ScrollByHover, "ScrollByHover", KeyUi, int32_t, 1, BoundNone)                  \
    X(19, ScrollByWheel, "ScrollByWheel", KeyUi, int32_t, 1, BoundNone)                  \
    X(20, ResponseTime, "ResponseTime", KeyUi, int32_t, 300, BoundRestTime)              \
    X(21, ProtectScrolling, "ProtectScrolling", KeyUi, int32_t, 0, BoundNone)            \
    X(22, ProtectStrip, "ProtectStrip", KeyUi, int32_t, 0, BoundNone)                    \
    X(23, ProtectionKey, "ProtectionKey", KeyUi, int32_t, VK_RBUTTON, BoundVirtualKey)   \
    X(24, Reserved24, nullptr, KeyRunTime, int32_t, 0, BoundNone)                        \
    X(25, ExpDir, "ExpDir", KeyVeve, int32_t, 0, BoundNone)                              \
    X(26, AutoArrange, "AutoArrange", KeyVeve, int32_t, 1, BoundNone)                    \
    X(27, AlwaysStickToWindow, "AlwaysStickToWindow", KeyVeve, int32_t, 0, BoundNone)    \
    X(28, FollowDelay, nullptr, KeyRunTime, int32_t, 0, BoundNone)                       \
    X(29, RunOnStartup, "RunOnStartup", KeyRoot, int32_t, 0, BoundNone)                  \
    X(30, HotKeysActive, nullptr, KeyRunTime, int32_t, 1, BoundNone)                     \
    X(31, ProtectScrollTip, "ProtectScrollTip", KeyRoot, int32_t, 1, BoundNone)          \
    X(32, ProtectStripTip, "ProtectStripTip", KeyRoot, int32_t, 1, BoundNone)            \
    X(33, DiscreteMoveKey, "DiscreteMoveKey", KeyUi, int32_t, VK_MENU, BoundVirtualKey)  \
    X(34, CreateDestroySpeed, "CreateDestroySpeed", KeyVeve, float, 16.42f, BoundPositive) \
    X(35, NoAddToVeveArea, "NoAddToVeveArea", KeyVeve, float, 0.125f, BoundFinite)       \
    X(36, DiscreteMoveR, "DiscreteMoveR", KeyUiKeys, int32_t, 0xC27, BoundNone)          \
    X(37, DiscreteMoveL, "DiscreteMoveL", KeyUiKeys, int32_t, 0xC25, BoundNone)          \
    X(38, ArrangeVeve, "ArrangeVeve", KeyUiKeys, int32_t, 0x2C0, BoundNone)              \
    X(39, ShowDesktop, "ShowDesktop", KeyUiKeys, int32_t, 0x4C0, BoundNone)              \
    X(40, ShowDial, "ShowDial", KeyUiKeys, int32_t, 0x344, BoundNone)                    \
    X(41, Exit, "Exit", KeyUiKeys, int32_t, 0x679, BoundNone)                            \
    X(42, FX, "FX", KeyStrip, int32_t, 7, BoundNone)                                     \
    X(43, DialColor, "Color", KeyDial, int32_t, 3, BoundNone)                            \
    X(44, DialShow, "Show", KeyDial, int32_t, 1, BoundNone)

// The block of 45 consecutive 32-bit values that the host owns and every module reads in place. No lock: every
// value is read and written whole. The six hot keys (36 to 41) stay consecutive: the hook manager hands them to
// the system hook as one run.
struct Settings {
#define MW_SETTING_FIELD(slot, field, name, key, type, def, bound) type field;
    MW_SETTINGS(MW_SETTING_FIELD)
#undef MW_SETTING_FIELD
};
static_assert(sizeof(Settings) == 45 * 4, "the settings block is 45 32-bit values");

enum { SettingsCount = 45 };

// Hot-key values: low byte the virtual-key code, then modifier flags of a hot-key control.
enum : int32_t {
    HotKeyShift = 0x100,
    HotKeyCtrl = 0x200,
    HotKeyAlt = 0x400,
    HotKeyExtended = 0x800,  // ignored
    HotKeyNone = 0x1000,
};

// The settings key under HKEY_CURRENT_USER.
extern const char kSettingsKeyPath[];

// All 45 values to 0, then every non-zero default.
void SetDefaultSettings(Settings* settings);

// Makes the binding of the 40 stored values: the four subkeys (and Keys under UI), each value bound as
// REG_DWORD to its slot, in the order in which they are written. Null on failure.
IRegistryBinding* BindSettings(Settings* settings);

// Sets the defaults and loads base\path; then replaces by its default every loaded value that was stored with
// another type or size than a 4-byte REG_DWORD, and every value that breaks its bound. -1 when the key cannot
// be opened (the defaults stand).
int LoadSettings(IRegistryBinding* binding, Settings* settings, HKEY base, const char* path);

// Replaces values that break their bound by their defaults; returns how many were replaced.
int EnforceSettingBounds(Settings* settings);

// The slot's registry name and key, for readers and tests; null name for run-time values.
struct SettingInfo {
    int slot;
    const char* name;
    SettingKey key;
    bool isFloat;
    SettingBound bound;
};
const SettingInfo* SettingInfoAt(int slot);
