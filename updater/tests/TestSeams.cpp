// The test build of the updater: the server is the tests' local one, the questions are answered from a list,
// every message box and page is noted in a transcript, copies can be made to fail, and the certificate made
// for the tests is the one pinned. The program's own build has none of this (ProductionSeams.cpp).
//   MW_UPDATER_TEST_SERVER      host:port
//   MW_UPDATER_TEST_ANSWERS     one letter per question, Y or N (N when they run out)
//   MW_UPDATER_TEST_TRANSCRIPT  file that gets one line per message box ("box <type hex> <text>") and page
//                               ("open iexplore.exe <parameters>")
//   MW_UPDATER_TEST_FAIL_COPY   a target file name (its last part) whose copy fails with ERROR_ACCESS_DENIED
//   MW_UPDATER_TEST_TIME_LIMIT_MS  the most any request may wait for a part of its answer and take in all
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "TestSigner.h"
#include "common/Text.h"
#include "updater/UpdaterSeams.h"

namespace {

int g_answered = 0;

void Note(const char* kind, const char* text)
{
    const char* path = getenv("MW_UPDATER_TEST_TRANSCRIPT");
    if (FILE* f = path ? fopen(path, "ab") : nullptr) {
        fprintf(f, "%s %s\n", kind, text);
        fclose(f);
    }
}

}  // namespace

void GetUpdateServer(char* host, int size, INTERNET_PORT* port)
{
    const char* server = getenv("MW_UPDATER_TEST_SERVER");
    const char* colon = server ? strrchr(server, ':') : nullptr;
    CopyText(host, size, "127.0.0.1");
    *port = 1;  // nothing listens there: without a server every request fails
    if (colon) {
        CopyText(host, size < colon - server + 1 ? size : static_cast<int>(colon - server + 1), server);
        *port = static_cast<INTERNET_PORT>(atoi(colon + 1));
    }
}

const BYTE* GetMakerThumbprint()
{
    return kTestMakerThumbprint;
}

int ShowUpdaterMessage(const char* text, UINT type)
{
    char kind[32];
    FormatText(kind, sizeof kind, "box %X", type);
    Note(kind, text);
    const char* answers = getenv("MW_UPDATER_TEST_ANSWERS");
    if (!(type & MB_YESNO)) {
        return IDOK;
    }
    char answer = answers && static_cast<int>(strlen(answers)) > g_answered ? answers[g_answered] : 'N';
    ++g_answered;
    return answer == 'Y' ? IDYES : IDNO;
}

void OpenProductPage(const char* parameters)
{
    Note("open iexplore.exe", parameters);
}

DownloadLimits LimitDownload(const DownloadLimits& limits)
{
    DownloadLimits limited = limits;
    const char* ms = getenv("MW_UPDATER_TEST_TIME_LIMIT_MS");
    DWORD most = ms && *ms ? static_cast<DWORD>(strtoul(ms, nullptr, 10)) : 0;
    if (most > 0) {
        limited.readMs = limited.readMs < most ? limited.readMs : most;
        limited.deadlineMs = limited.deadlineMs < most ? limited.deadlineMs : most;
    }
    return limited;
}

bool CopyModuleFile(const char* download, const char* target)
{
    const char* fail = getenv("MW_UPDATER_TEST_FAIL_COPY");
    const char* name = strrchr(target, '\\');
    if (fail && *fail && _stricmp(name ? name + 1 : target, fail) == 0) {
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    return CopyFileA(download, target, FALSE) != FALSE;
}
