#pragma once
#include <windows.h>

// The identifiers the shell extension registers under. They are written into every system it was ever
// registered on and named by the registration scripts and the type library: never change them.
#define MW_SHELLEXT_CLSID_TEXT "{B167ECD7-7681-4221-8CD2-B0CDD2BDF6A9}"
#define MW_SHELLEXT_APPID_TEXT "{EAF21430-6750-439B-BCA9-C1AE62C4DE17}"
#define MW_SHELLEXT_LIBID_TEXT "{4046ABE3-60E8-43E8-9141-6948259DBBDB}"

inline constexpr GUID kShellExtClsid = {0xB167ECD7, 0x7681, 0x4221, {0x8C, 0xD2, 0xB0, 0xCD, 0xD2, 0xBD, 0xF6, 0xA9}};
inline constexpr GUID kShellExtLibid = {0x4046ABE3, 0x60E8, 0x43E8, {0x91, 0x41, 0x69, 0x48, 0x25, 0x9D, 0xBB, 0xDB}};
