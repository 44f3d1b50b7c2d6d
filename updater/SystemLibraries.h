#pragma once
#include <windows.h>
#include <wincrypt.h>
#include <wininet.h>
#include <softpub.h>
#include <wintrust.h>

// The system libraries that the updater needs only when a check is due, bound on first use: it runs at every
// start of the program and usually ends at once, and loading them would cost more than starting the process.
// Each table is filled once (the updater has one thread); null when the library or a function is missing.
struct WinInetFunctions {
    decltype(&::InternetOpenA) InternetOpenA;
    decltype(&::InternetSetOptionA) InternetSetOptionA;
    decltype(&::InternetConnectA) InternetConnectA;
    decltype(&::HttpOpenRequestA) HttpOpenRequestA;
    decltype(&::HttpSendRequestA) HttpSendRequestA;
    decltype(&::HttpQueryInfoA) HttpQueryInfoA;
    decltype(&::InternetQueryDataAvailable) InternetQueryDataAvailable;
    decltype(&::InternetReadFile) InternetReadFile;
    decltype(&::InternetCloseHandle) InternetCloseHandle;
    decltype(&::InternetCrackUrlA) InternetCrackUrlA;
};
const WinInetFunctions* GetWinInet();

struct TrustFunctions {
    decltype(&::WinVerifyTrust) WinVerifyTrust;
    decltype(&::WTHelperProvDataFromStateData) WTHelperProvDataFromStateData;
    decltype(&::WTHelperGetProvSignerFromChain) WTHelperGetProvSignerFromChain;
    decltype(&::CertGetCertificateContextProperty) CertGetCertificateContextProperty;
};
const TrustFunctions* GetTrust();
