// The updater's system libraries bound on first use.
#include <windows.h>

#include "updater/SystemLibraries.h"

namespace {

// A null module yields a null entry and false, so a library that did not load takes the same path
// as a missing function.
template <class F>
bool Bind(HMODULE module, const char* name, F* out)
{
    *out = module ? reinterpret_cast<F>(GetProcAddress(module, name)) : nullptr;
    return *out != nullptr;
}

// One name gives both the exported string and the table member, so the two cannot get out of step.
#define MW_BIND(module, table, name) Bind(module, #name, &(table).name)

}  // namespace

const WinInetFunctions* GetWinInet()
{
    static int state = 0;  // 0 not tried, 1 bound, -1 missing
    static WinInetFunctions f;
    if (state == 0) {
        // The library is not freed, because the table's pointers lead into it.
        HMODULE m = LoadLibraryA("wininet.dll");
        bool ok = MW_BIND(m, f, InternetOpenA) & MW_BIND(m, f, InternetSetOptionA) & MW_BIND(m, f, InternetConnectA) &
                  MW_BIND(m, f, HttpOpenRequestA) & MW_BIND(m, f, HttpSendRequestA) & MW_BIND(m, f, HttpQueryInfoA) &
                  MW_BIND(m, f, InternetQueryDataAvailable) & MW_BIND(m, f, InternetReadFile) & MW_BIND(m, f, InternetCloseHandle) &
                  MW_BIND(m, f, InternetCrackUrlA);
        // A failure is remembered too: later calls return null without loading again, and a partly
        // filled table is never handed out.
        state = ok ? 1 : -1;
    }
    return state == 1 ? &f : nullptr;
}

const TrustFunctions* GetTrust()
{
    static int state = 0;
    static TrustFunctions f;
    if (state == 0) {
        HMODULE trust = LoadLibraryA("wintrust.dll");
        HMODULE crypt = LoadLibraryA("crypt32.dll");
        // Both libraries must supply their functions; if either falls short, the whole table
        // counts as missing.
        bool ok = MW_BIND(trust, f, WinVerifyTrust) & MW_BIND(trust, f, WTHelperProvDataFromStateData) &
                  MW_BIND(trust, f, WTHelperGetProvSignerFromChain) &
                  MW_BIND(crypt, f, CertGetCertificateContextProperty);
        state = ok ? 1 : -1;
    }
    return state == 1 ? &f : nullptr;
}
