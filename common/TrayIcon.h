#pragma once
#include <windows.h>
#include <shellapi.h>

#include "ITrayIcon.h"

// The message the shell sends to the hidden window for the icon (wParam the icon id, lParam the mouse or balloon
// event).
constexpr UINT kTrayCallbackMessage = WM_USER + 5;
// The record size of the layout with balloon fields: the shells of the target systems refuse larger records, and
// the SDK's structure has grown since.
constexpr DWORD kTrayRecordSize = 488;
// The timer that re-adds the icon, and its period.
constexpr UINT_PTR kTrayTimerId = 1;
constexpr UINT kTrayReAddPeriod = 1000;

// Shell_NotifyIconA, or a stand-in that records what the shell is told.
typedef BOOL(WINAPI* NotifyIconFunction)(DWORD message, NOTIFYICONDATAA* record);

// A new tray icon with one reference (what CreateObject makes for type 6).
ITrayIcon* NewTrayIcon(NotifyIconFunction notify = Shell_NotifyIconA, UINT reAddPeriod = kTrayReAddPeriod);
