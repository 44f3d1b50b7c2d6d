#pragma once
#include <windows.h>

// The SHA-1 thumbprint of the maker's code-signing certificate, compiled into the updater.
constexpr int kThumbprintSize = 20;

// 0 when `path` carries a valid code signature (the platform's check answers exactly 0, no other value)
// made with the certificate whose thumbprint is `pinned`. Otherwise the check's own result, or
// CERT_E_UNTRUSTEDROOT when the signature is valid but another certificate made it.
LONG VerifyMakerSignature(const char* path, const BYTE pinned[kThumbprintSize]);
