// MD5 (RFC 1321) with lower-case hexadecimal text.
// The server protocol uses it for password and file checks. MD5 is not a
// password hash: never log or store a digest of a password.
#pragma once

#include <cstdint>
#include <istream>
#include <string>

namespace netcommon {

class CMd5Digest {
public:
    CMd5Digest();
    explicit CMd5Digest(const std::string& text);

    // Adds bytes; clears the finished flag.
    void Update(const void* data, size_t count);
    // Reads the stream in 1024-byte pieces to its end (nothing when it has
    // already failed). A std::ifstream is closed afterwards.
    void UpdateStream(std::istream& in);
    // Convenience: the whole file by path; false when it cannot be opened.
    bool UpdateFile(const std::string& path);

    // The 16-byte digest; the running state is kept, so more bytes may follow.
    const uint8_t* Digest();
    // 32 lower-case hexadecimal digits, high nibble first.
    std::string ToString();

private:
    void Transform(const uint8_t block[64]);
    static void TransformState(uint32_t state[4], const uint8_t block[64]);

    uint32_t m_state[4];
    uint32_t m_count[2];  // bit count, low word first
    uint8_t m_buffer[64];
    uint8_t m_digest[16];
    uint8_t m_finished;
};

}  // namespace netcommon
