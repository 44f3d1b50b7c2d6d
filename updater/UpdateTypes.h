#pragma once
#include <windows.h>

// Versions as a Windows version resource lays out the file version: high = a << 16 | b, low = c << 16 | d.
struct VersionPair {
    DWORD high;
    DWORD low;
};

// One module of the version file.
struct ModuleRecord {
    char local[1024];         // the module's file, relative to the updater's folder
    char remote[1024];        // where it is downloaded from
    char downloadPath[MAX_PATH];
    VersionPair minver;       // lowest installed program version it applies to
    VersionPair maxver;       // highest
    VersionPair version;      // the module's own version
    bool versionsValid;       // all three read; a module without them never applies
};

// "a,b,c,d", four decimal numbers of 0 to 255 each; -1 for anything else (a negative number included).
int ParseVersion(const char* text, VersionPair* out);
// -1, 0, 1 by high, then low, as unsigned numbers.
int CompareVersions(const VersionPair& a, const VersionPair& b);
// The version resource's file version; -1 when the file is missing or has none.
int GetFileVersion(const char* path, VersionPair* out);

// A local name stays inside the updater's folder: relative, no drive or stream (":"), no leading "\" or "/",
// no ".." part whichever separator is used, not empty.
bool IsSafeLocalName(const char* name);

// Whether an interval of `days` has passed since `stored` (OLE dates). A date in the future means the clock was
// set back since: it counts as elapsed, or no check would happen until that date.
bool IntervalHasElapsed(double now, double stored, double days);
// The current UTC time as an OLE automation date.
double CurrentOleDate();

// An http or https address, as the browser may be given it: the scheme checked without regard to case.
bool IsWebAddress(const char* url);
// The address quoted for a command line: '"', blanks and control characters percent-encoded. False when it does
// not fit `size`.
bool QuoteAddress(const char* url, char* out, int size);
