#include <windows.h>

#include "Settings.h"
#include "common/IRegistryBinding.h"
#include "common/ObjectFactory.h"
#include "common/Raii.h"
#include "common/Text.h"

#include <cmath>
#include <cstring>
#include <type_traits>

const char kSettingsKeyPath[] = "Software\\Quorvane\\Marrowins2";

namespace {

const SettingInfo kInfo[SettingsCount] = {
#define MW_SETTING_INFO(slot, field, name, key, type, def, bound) \
    {slot, name, key, std::is_same<type, float>::value, bound},
    MW_SETTINGS(MW_SETTING_INFO)
#undef MW_SETTING_INFO
};

int32_t* Slot(Settings* s, int slot)
{
    return reinterpret_cast<int32_t*>(s) + slot;
}

// The order in which the stored values are bound and so written, key by key.
const int kRootOrder[] = {0, 29, 31, 32};
const int kVeveOrder[] = {1, 2, 3, 4, 6, 14, 15, 25, 26, 27, 34, 35};
const int kStripOrder[] = {8, 9, 10, 11, 12, 13, 17, 42};
const int kUiOrder[] = {5, 18, 19, 20, 21, 22, 23, 33};
const int kKeysOrder[] = {37, 36, 38, 39, 40, 41};
const int kDialOrder[] = {43, 44};

template <size_t N>
bool BindAll(IRegistryKey* key, Settings* s, const int (&slots)[N])
{
    for (int slot : slots) {
        if (key->AddValue(kInfo[slot].name, REG_DWORD, Slot(s, slot)) != 0) {
            return false;
        }
    }
    return true;
}

// The values a bound admits; an open end excludes its own value.
struct BoundRange {
    SettingBound bound;
    double low;
    bool lowOpen;
    double high;
};
const double kUnlimited = HUGE_VAL;
// A minute is far beyond any rest or animation a user waits for; a longer one only looks as if the feature had
// stopped. The scroll speed factor multiplies into a float velocity whose every frame's step must stay well
// below the Veve's length (2.5 screens): at 1000 the edge alone moves about two screens per 20 ms frame, and
// near the float's limit the velocity becomes infinite and the Veve's position NaN, for good. A gap of more than
// ten screen widths between two windows leaves the Veve mostly empty, and gaps near the float's limit turn the
// packed windows' places into infinities. Virtual-key codes run from 1 to 254. An opacity of 0 (or near it)
// hides the strip and every panel, the settings panel that could mend it too; one above 1 is refused by the
// layered windows, which then never show.
const BoundRange kRanges[] = {
    {BoundPositive, 0, true, kUnlimited},
    {BoundNonNegative, 0, false, kUnlimited},
    {BoundDuration, 0, true, 60000},
    {BoundRestTime, 0, false, 60000},
    {BoundScrollSpeed, 0, true, 1000},
    {BoundGap, -10, false, 10},
    {BoundVirtualKey, 1, false, 254},
    {BoundOpacity, static_cast<double>(0.7f), false, 1},
};

bool Breaks(const SettingInfo& info, int32_t raw)
{
    if (info.bound == BoundNone) {
        return false;
    }
    double v = raw;
    if (info.isFloat) {
        float f;
        memcpy(&f, &raw, sizeof f);
        if (!std::isfinite(f)) {
            return true;
        }
        v = f;
    }
    for (const BoundRange& r : kRanges) {
        if (r.bound == info.bound) {
            return (r.lowOpen ? !(v > r.low) : !(v >= r.low)) || !(v <= r.high);
        }
    }
    return false;
}

const char* const kSubkeyPaths[] = {"", "Veve", "Strip", "UI", "UI\\Keys", "Dial"};

// True when the value is stored under the setting's name with another type or size than a 4-byte REG_DWORD:
// the binding copied its first bytes into the slot, which means nothing.
bool StoredAsOtherType(HKEY base, const char* path, const SettingInfo& info)
{
    char keyPath[MAX_PATH];
    const char* sub = kSubkeyPaths[info.key];
    const int length = FormatText(keyPath, sizeof keyPath, *sub ? "%s\\%s" : "%s%s", path, sub);
    if (length >= static_cast<int>(sizeof keyPath) - 1) {
        return false;
    }
    UniqueKey key;
    if (RegOpenKeyExA(base, keyPath, 0, KEY_QUERY_VALUE, key.Out()) != ERROR_SUCCESS) {
        return false;
    }
    DWORD type = 0, size = 0;
    const LONG rc = RegQueryValueExA(key.Get(), info.name, nullptr, &type, nullptr, &size);
    if (rc != ERROR_SUCCESS && rc != ERROR_MORE_DATA) {
        return false;  // not stored: the default stands already
    }
    return type != REG_DWORD || size != sizeof(DWORD);
}

}  // namespace

void SetDefaultSettings(Settings* s)
{
    memset(s, 0, sizeof *s);
#define MW_SETTING_DEFAULT(slot, field, name, key, type, def, bound) s->field = def;
    MW_SETTINGS(MW_SETTING_DEFAULT)
#undef MW_SETTING_DEFAULT
}

IRegistryBinding* BindSettings(Settings* s)
{
    IRegistryBinding* binding = NewObject<IRegistryBinding>(ObjectTypeRegistryBinding);
    if (!binding) {
        return nullptr;
    }
    IRegistryKey* root = binding->GetRoot();
    IRegistryKey* veve = root ? root->AddSubKey("Veve") : nullptr;
    IRegistryKey* strip = root ? root->AddSubKey("Strip") : nullptr;
    IRegistryKey* ui = root ? root->AddSubKey("UI") : nullptr;
    IRegistryKey* dial = root ? root->AddSubKey("Dial") : nullptr;
    IRegistryKey* keys = ui ? ui->AddSubKey("Keys") : nullptr;
    bool ok = veve && strip && ui && dial && keys && BindAll(root, s, kRootOrder) && BindAll(veve, s, kVeveOrder) &&
              BindAll(strip, s, kStripOrder) && BindAll(ui, s, kUiOrder) && BindAll(keys, s, kKeysOrder) &&
              BindAll(dial, s, kDialOrder);
    if (!ok) {
        binding->Release();
        return nullptr;
    }
    return binding;
}

int EnforceSettingBounds(Settings* s)
{
    Settings defaults;
    SetDefaultSettings(&defaults);
    int replaced = 0;
    for (const SettingInfo& info : kInfo) {
        if (Breaks(info, *Slot(s, info.slot))) {
            *Slot(s, info.slot) = *Slot(&defaults, info.slot);
            ++replaced;
        }
    }
    return replaced;
}

int LoadSettings(IRegistryBinding* binding, Settings* s, HKEY base, const char* path)
{
    if (!binding) {
        return -1;
    }
    SetDefaultSettings(s);
    int result = binding->Load(base, path);
    if (result == 0) {
        Settings defaults;
        SetDefaultSettings(&defaults);
        for (const SettingInfo& info : kInfo) {
            if (info.key != KeyRunTime && StoredAsOtherType(base, path, info)) {
                *Slot(s, info.slot) = *Slot(&defaults, info.slot);
            }
        }
    }
    EnforceSettingBounds(s);
    return result;
}

const SettingInfo* SettingInfoAt(int slot)
{
    return (slot >= 0 && slot < SettingsCount) ? &kInfo[slot] : nullptr;
}
