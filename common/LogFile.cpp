/*
 * Appends time-stamped lines to a text file that Open names. Printf formats its arguments and
 * hands the result to Write, which holds the critical section while it stamps, writes and flushes
 * the line. Write also closes and reopens the file from the stored path at intervals, so path_
 * must stay what Open last accepted. Until an Open succeeds, Write answers -1.
 */
#include <windows.h>

#include "LogFile.h"

#include "Raii.h"
#include "RefCounted.h"
#include "Text.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

namespace {

FILE* OpenForAppending(const char* path)
{
    return fopen(path, "a");
}

class LogFile final : public RefCounted<ILogFile> {
public:
    LogFile(TickClock ticks, LocalTimeClock localTime, LogOpener opener)
        : ticks_(ticks), localTime_(localTime), open_(opener)
    {
    }
    ~LogFile() override { CloseFile(); }

    int Open(const char* path) override
    {
        // The old file goes first, so an Open that fails leaves the log closed. A null path is the
        // way to close it on purpose and counts as success.
        CloseFile();
        path_[0] = '\0';
        if (!path) {
            return 0;
        }
        // A cut path would name another file.
        if (strlen(path) >= sizeof path_) {
            return -1;
        }
        CopyText(path_, sizeof path_, path);
        file_ = open_(path_);
        return file_ ? 0 : -1;
    }

    int Write(const char* text) override
    {
        Lock lock(section_);
        if (!file_) {
            return -1;
        }
        SYSTEMTIME t;
        localTime_(&t);
        char line[1024];
        FormatText(line, sizeof line, "%.4d-%.2d-%.2d %.2d:%.2d:%.2d - %s\n", t.wYear, t.wMonth, t.wDay, t.wHour,
                   t.wMinute, t.wSecond, text ? text : "");
        fputs(line, file_);
        // Flushing after each line keeps it from being lost in the runtime's buffer if the process
        // dies.
        fflush(file_);

        DWORD now = ticks_();
        // The unsigned difference survives the tick count's wrap: from 0xFFFFF000 to 0x1000 is
        // 8192 ms, so no reopening yet. A difference of 15000 is the first that reopens.
        if (now - lastReopen_ > kLogReopenMs) {
            CloseFile();
            file_ = open_(path_);
            lastReopen_ = now;
        }
        return 0;
    }

    int Printf(const char* format, ...) override
    {
        if (!format) {
            return -1;
        }
        char text[1024];
        va_list args;
        va_start(args, format);
        int n = vsnprintf(text, sizeof text, format, args);
        va_end(args);
        text[sizeof text - 1] = '\0';
        // A failed format still logs a line, with its time and an empty message.
        if (n < 0) {
            text[0] = '\0';
        }
        return Write(text);
    }

private:
    void CloseFile()
    {
        if (file_) {
            fclose(file_);
            file_ = nullptr;
        }
    }

    TickClock ticks_;
    LocalTimeClock localTime_;
    LogOpener open_;
    char path_[MAX_PATH + 1] = {};
    FILE* file_ = nullptr;
    CriticalSection section_;
    DWORD lastReopen_ = 0;
};

}  // namespace

ILogFile* NewLogFile(TickClock ticks, LocalTimeClock localTime, LogOpener opener)
{
    return new (std::nothrow) LogFile(ticks ? ticks : GetTickCount, localTime ? localTime : GetLocalTime,
                                      opener ? opener : OpenForAppending);
}
