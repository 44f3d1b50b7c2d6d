#pragma once
#include <windows.h>

#include "Clock.h"
#include "ILogFile.h"

// The log reopens its file when more than kLogReopenMs have passed since it last did (the first write counts
// from tick 0), so that a log moved or removed while the program runs is made again.
constexpr DWORD kLogReopenMs = 14999;

#include <cstdio>

// Opens the log's file for appending; the default is the C runtime's fopen with mode "a".
typedef FILE* (*LogOpener)(const char* path);

ILogFile* NewLogFile(TickClock ticks = GetTickCount, LocalTimeClock localTime = GetLocalTime,
                     LogOpener opener = nullptr);
