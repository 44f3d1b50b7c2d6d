#include <windows.h>

#include "Settings.h"
#include "common/IRegistryBinding.h"
#include "common/ObjectFactory.h"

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

bool Breaks(const SettingInfo& info, int32_t raw)
{
    double v;
    if (info.isFloat) {
        float f;
        memcpy(&f, &raw, sizeof f);
        if (info.bound != BoundNone && !std::isfinite(f)) {
            return true;
        }
        v = f;
    } else {
        v = raw;
    }
    switch (info.bound) {
    case BoundPositive:
        return !(v > 0);
    case BoundNonNegative:
        return !(v >= 0);
    default:
        return false;
    }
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
    EnforceSettingBounds(s);
    return result;
}

const SettingInfo* SettingInfoAt(int slot)
{
    return (slot >= 0 && slot < SettingsCount) ? &kInfo[slot] : nullptr;
}
