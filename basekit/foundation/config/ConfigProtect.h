// Protection at rest of the configuration store's passwords.
//
// A protected value is the marker "{AES-GCM}" followed by base64 of a 12-byte
// random nonce, the AES-256-GCM cipher text of the UTF-8 clear text, and the
// 16-byte tag. The key is 32 random bytes in the file "config.key" of the key
// folder (the per-user application-data folder of the store), created with mode
// 0600 on first use; a key file readable by group or others is not used. Text
// without the marker is a plain value (older files) and is read as it stands.
// Nothing here logs or traces a value.
#pragma once

#include <string>

#include "basekit/foundation/core/BasekitExport.h"

namespace configprotect {

constexpr const wchar_t* kMarker = L"{AES-GCM}";
constexpr const char* kKeyFileName = "config.key";

BASEKIT_API bool IsProtected(const std::wstring& stored);
// Encrypts clear under the key of keyFolder (created when missing). False when no key
// can be had; out is then empty.
BASEKIT_API bool Protect(const std::wstring& keyFolder, const std::wstring& clear, std::wstring& out);
// Decrypts a protected value. False for a damaged value, a value of another key or
// a missing key; clear is then empty.
BASEKIT_API bool Unprotect(const std::wstring& keyFolder, const std::wstring& stored, std::wstring& clear);
// Forgets the keys read so far (tests that remove a key file).
BASEKIT_API void ForgetKeys();

}  // namespace configprotect
