/*
 * Encrypts short texts with AES-256-GCM under a random key kept in a file in the caller's folder,
 * and turns them back into clear text. Protect and Unprotect both get the key through GetKey,
 * which looks in a process-wide map first, then in the key file; only Protect may create that
 * file. The stored form is the marker followed by the Base64 of nonce, ciphertext and tag, in that
 * order, so both functions must agree on this layout. ForgetKeys empties the map, after which the
 * next call reads the file again.
 */
#include "basekit/foundation/config/ConfigProtect.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "platform/core/Codec.h"
#include "platform/core/Path.h"

namespace configprotect {
namespace {

constexpr size_t kKeyBytes = 32;
constexpr size_t kNonceBytes = 12;
constexpr size_t kTagBytes = 16;
using Key = std::array<unsigned char, kKeyBytes>;

std::mutex g_keyLock;
// Guarded by g_keyLock; entries stay in clear in memory until ForgetKeys.
std::map<std::string, Key> g_keys;  // by key file path

// Accepts only a regular file of exactly 32 bytes, owned by the effective user and closed to group
// and others: mode 0600 passes, 0640 fails because 0640 & 077 is 040. On failure the key may be
// partly filled, so callers must go by the result.
bool ReadKeyFile(const std::string& path, Key& key) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 077) == 0 &&
              st.st_uid == ::geteuid() && st.st_size == static_cast<off_t>(kKeyBytes);
    size_t got = 0;
    while (ok && got < kKeyBytes) {
        ssize_t n = ::read(fd, key.data() + got, kKeyBytes - got);
        if (n <= 0) ok = false;
        else got += static_cast<size_t>(n);
    }
    ::close(fd);
    return ok;
}

// Writes a new key into a private temporary file and links it to its name, so a
// reader never sees a partial key and two processes agree on one key.
bool CreateKeyFile(const std::string& path, Key& key) {
    if (RAND_bytes(key.data(), static_cast<int>(kKeyBytes)) != 1) return false;
    std::string tmp = path + ".XXXXXX";
    std::vector<char> name(tmp.begin(), tmp.end());
    name.push_back('\0');
    int fd = ::mkstemp(name.data());
    if (fd < 0) return false;
    bool ok = ::fchmod(fd, 0600) == 0 && ::write(fd, key.data(), kKeyBytes) == static_cast<ssize_t>(kKeyBytes) &&
              ::fsync(fd) == 0;
    ::close(fd);
    // link fails when the name already exists, where rename would replace another process's key.
    if (ok) ok = ::link(name.data(), path.c_str()) == 0;
    ::unlink(name.data());
    return ok;
}

// The lock is held across the file work too, so two threads cannot both create a key for one
// folder.
bool GetKey(const std::wstring& folder, bool create, Key& key) {
    if (folder.empty()) return false;
    std::string path = platform::JoinPath(platform::PathFromWide(folder), kKeyFileName);
    std::lock_guard<std::mutex> lock(g_keyLock);
    auto it = g_keys.find(path);
    if (it != g_keys.end()) {
        key = it->second;
        return true;
    }
    bool ok = ReadKeyFile(path, key);
    // A key file that exists but was rejected is left in place: a new key could not decrypt the
    // values already stored under the old one.
    if (!ok && create && !platform::PathExists(path)) {
        platform::CreateFolderTree(platform::PathFromWide(folder));
        ok = CreateKeyFile(path, key) || ReadKeyFile(path, key);  // another process may have won
    }
    if (ok) g_keys[path] = key;
    return ok;
}

std::string Base64(const unsigned char* data, size_t size) {
    std::string out(4 * ((size + 2) / 3), '\0');
    // EVP_EncodeBlock also writes a closing NUL, which falls on the string's own terminator.
    int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), data, static_cast<int>(size));
    out.resize(n < 0 ? 0 : static_cast<size_t>(n));
    return out;
}

bool Unbase64(const std::string& text, std::vector<unsigned char>& out) {
    if (text.empty() || text.size() % 4 != 0) return false;
    out.assign(3 * text.size() / 4, 0);
    int n = EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(text.data()),
                            static_cast<int>(text.size()));
    if (n < 0) return false;
    // The decoder counts padding as data bytes: 44 characters ending in "==" give 33, less 2 makes
    // the true 31. Without this the tag would be looked for in the wrong place.
    size_t pad = 0;
    if (text[text.size() - 1] == '=') ++pad;
    if (text[text.size() - 2] == '=') ++pad;
    out.resize(static_cast<size_t>(n) - pad);
    return true;
}

void Wipe(std::string& s) {
    if (!s.empty()) OPENSSL_cleanse(s.data(), s.size());
}

}  // namespace

bool IsProtected(const std::wstring& stored) { return stored.rfind(kMarker, 0) == 0; }

bool Protect(const std::wstring& keyFolder, const std::wstring& clear, std::wstring& out) {
    out.clear();
    Key key;
    if (!GetKey(keyFolder, true, key)) return false;
    std::string plain = platform::WideToUtf8(clear);
    // For "abc" this is 12 + 3 + 16 = 31 bytes, stored as 44 Base64 characters after the marker.
    std::vector<unsigned char> buf(kNonceBytes + plain.size() + kTagBytes);
    // A fresh nonce for each call, since GCM breaks down when one repeats under the same key;
    // equal passwords therefore give different stored texts.
    bool ok = RAND_bytes(buf.data(), static_cast<int>(kNonceBytes)) == 1;
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    int len = 0;
    ok = ok && ctx && EVP_EncryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, key.data(), buf.data()) == 1 &&
         EVP_EncryptUpdate(ctx, buf.data() + kNonceBytes, &len,
                           reinterpret_cast<const unsigned char*>(plain.data()), static_cast<int>(plain.size())) == 1 &&
         EVP_EncryptFinal_ex(ctx, buf.data() + kNonceBytes + len, &len) == 1 &&
         EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, static_cast<int>(kTagBytes),
                             buf.data() + kNonceBytes + plain.size()) == 1;
    EVP_CIPHER_CTX_free(ctx);
    Wipe(plain);
    OPENSSL_cleanse(key.data(), key.size());
    if (!ok) return false;
    out = kMarker + platform::Utf8ToWide(Base64(buf.data(), buf.size()));
    return true;
}

bool Unprotect(const std::wstring& keyFolder, const std::wstring& stored, std::wstring& clear) {
    clear.clear();
    if (!IsProtected(stored)) return false;
    std::vector<unsigned char> buf;
    // The shortest valid value is 28 bytes, an encrypted empty text; the check also keeps the
    // subtraction below from wrapping.
    if (!Unbase64(platform::WideToUtf8(stored.substr(std::wcslen(kMarker))), buf) ||
        buf.size() < kNonceBytes + kTagBytes)
        return false;
    Key key;
    // Never creates a key here, as a new one could not open an existing value.
    if (!GetKey(keyFolder, false, key)) return false;
    size_t cipherBytes = buf.size() - kNonceBytes - kTagBytes;
    std::string plain(cipherBytes, '\0');
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    int len = 0;
    // The tag must be set before the final call, which checks it. Until that succeeds the
    // decrypted bytes are unverified, so clear stays empty on failure.
    bool ok = ctx && EVP_DecryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, key.data(), buf.data()) == 1 &&
              EVP_DecryptUpdate(ctx, reinterpret_cast<unsigned char*>(plain.data()), &len, buf.data() + kNonceBytes,
                                static_cast<int>(cipherBytes)) == 1 &&
              EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, static_cast<int>(kTagBytes),
                                  buf.data() + kNonceBytes + cipherBytes) == 1 &&
              EVP_DecryptFinal_ex(ctx, reinterpret_cast<unsigned char*>(plain.data()) + len, &len) == 1;
    EVP_CIPHER_CTX_free(ctx);
    OPENSSL_cleanse(key.data(), key.size());
    if (ok) clear = platform::Utf8ToWide(plain);
    Wipe(plain);
    return ok;
}

void ForgetKeys() {
    std::lock_guard<std::mutex> lock(g_keyLock);
    // Overwritten first, because clearing the map only releases the memory.
    for (auto& [path, key] : g_keys) OPENSSL_cleanse(key.data(), key.size());
    g_keys.clear();
}

}  // namespace configprotect
