// The check of a downloaded module's code signature against the maker's pinned certificate.
#include <windows.h>
#include <wincrypt.h>
#include <softpub.h>
#include <wintrust.h>

#include <cstring>

#include "updater/Signature.h"
#include "updater/SystemLibraries.h"

LONG VerifyMakerSignature(const char* path, const BYTE pinned[kThumbprintSize])
{
    const TrustFunctions* api = GetTrust();
    if (!api) {
        return TRUST_E_PROVIDER_UNKNOWN;
    }
    WCHAR wide[MAX_PATH];
    if (!path || !MultiByteToWideChar(CP_ACP, 0, path, -1, wide, MAX_PATH)) {
        return TRUST_E_SUBJECT_FORM_UNKNOWN;
    }
    WINTRUST_FILE_INFO file = {};
    file.cbStruct = sizeof file;
    file.pcwszFilePath = wide;
    WINTRUST_DATA data = {};
    data.cbStruct = sizeof data;
    data.dwUIChoice = WTD_UI_NONE;
    data.fdwRevocationChecks = WTD_REVOKE_NONE;
    data.dwUnionChoice = WTD_CHOICE_FILE;
    data.pFile = &file;
    data.dwStateAction = WTD_STATEACTION_VERIFY;
    GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
    // Only exactly 0 is a valid signature: a missing file, for one, answers a positive system error code.
    LONG result = api->WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
    if (result == 0) {
        // A valid signature proves only that someone signed it: the signer must be the maker.
        result = CERT_E_UNTRUSTEDROOT;
        CRYPT_PROVIDER_DATA* provider = api->WTHelperProvDataFromStateData(data.hWVTStateData);
        CRYPT_PROVIDER_SGNR* signer =
            provider ? api->WTHelperGetProvSignerFromChain(provider, 0, FALSE, 0) : nullptr;
        if (signer && signer->csCertChain > 0 && signer->pasCertChain && signer->pasCertChain[0].pCert) {
            BYTE thumbprint[kThumbprintSize];
            DWORD size = sizeof thumbprint;
            if (api->CertGetCertificateContextProperty(signer->pasCertChain[0].pCert, CERT_SHA1_HASH_PROP_ID,
                                                       thumbprint, &size) &&
                size == sizeof thumbprint && memcmp(thumbprint, pinned, sizeof thumbprint) == 0) {
                result = 0;
            }
        }
    }
    data.dwStateAction = WTD_STATEACTION_CLOSE;
    api->WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
    return result;
}
