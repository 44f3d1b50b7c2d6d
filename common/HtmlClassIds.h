#pragma once
#include <windows.h>

// The MSHTML document class, which mingw's uuid library does not carry.
inline constexpr CLSID kHtmlDocumentClassId = {0x25336920, 0x03F9, 0x11CF, {0x8F, 0xD0, 0x00, 0xAA, 0x00, 0x68, 0x6F, 0x13}};
