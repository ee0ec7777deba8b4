/*
 * Writes a recording as a fixed head followed by frames, each led by its info block. Open must
 * come first: it clears the head and reserves its place, and later head changes rewrite it there
 * without moving the point where frames are appended. A failed write is remembered and shows in
 * the result of Close.
 */
#include "framekit/FrameWriter.h"

#include <cstring>

#include "framekit/framekit.h"

namespace framekit {

namespace {
constexpr long kBeginAt = 272;
constexpr uint32_t kMaxFrame = 16 * 1024 * 1024;
}

FrameWriter::~FrameWriter() { Close(); }

bool FrameWriter::Open(const std::string& path) {
    Close();
    if (path.empty()) return false;
    m_file = fopen(path.c_str(), "wb");
    if (!m_file) return false;
    memset(m_head, 0, sizeof(m_head));
    m_frames = 0;
    m_failed = false;
    m_bytes = sizeof(m_head);
    return WriteHead();
}

bool FrameWriter::WriteHead() {
    if (!m_file) return false;
    long at = ftell(m_file);
    bool ok = fseek(m_file, 0, SEEK_SET) == 0 && fwrite(m_head, 1, sizeof(m_head), m_file) == sizeof(m_head);
    // The seek comes before "&& ok" so that the position is restored even when the head write
    // failed. In a new file the position is 0 and is left at 284, where the first frame belongs.
    if (at > 0) ok = fseek(m_file, at, SEEK_SET) == 0 && ok;
    if (!ok) m_failed = true;
    return ok;
}

void FrameWriter::SetBeginTime(int year, int month, int day, uint32_t seconds) {
    const uint16_t y = static_cast<uint16_t>(year);
    memcpy(m_head + kBeginAt, &y, 2);
    m_head[kBeginAt + 2] = static_cast<char>(month);
    m_head[kBeginAt + 3] = static_cast<char>(day);
    memcpy(m_head + kBeginAt + 4, &seconds, 4);
    WriteHead();
}

bool FrameWriter::SetHead(const char* head, int length) {
    if (!m_file || !head || length < 8) return false;
    char keep[sizeof(m_head) - kBeginAt];
    memcpy(keep, m_head + kBeginAt, sizeof(keep));
    memset(m_head, 0, sizeof(m_head));
    memcpy(m_head, head, static_cast<size_t>(length < 284 ? length : 284));
    // The begin time stays where the head has no data of its own.
    bool tailEmpty = true;
    for (size_t i = kBeginAt; i < sizeof(m_head); ++i) tailEmpty = tailEmpty && m_head[i] == 0;
    // A 40-byte head leaves the last 12 bytes zero, so the earlier begin time returns; a full head
    // with data there wins.
    if (tailEmpty) memcpy(m_head + kBeginAt, keep, sizeof(keep));
    return WriteHead();
}

bool FrameWriter::Write(const char* data, int length, int type, uint64_t stampUs) {
    // After a failure no more frames are taken, since a partly written one would throw off the
    // offsets of those behind it.
    if (!m_file || m_failed || !data || length <= 0 || static_cast<uint32_t>(length) > kMaxFrame) return false;
    char info[16];
    const uint32_t t = static_cast<uint32_t>(type), n = static_cast<uint32_t>(length);
    memcpy(info, &t, 4);
    memcpy(info + 4, &n, 4);
    memcpy(info + 8, &stampUs, 8);
    if (fwrite(info, 1, 16, m_file) != 16 || fwrite(data, 1, n, m_file) != n) {
        m_failed = true;
        return false;
    }
    ++m_frames;
    m_bytes += 16 + n;
    return true;
}

bool FrameWriter::Close() {
    if (!m_file) return true;
    // fclose flushes buffered data, so a late disk error can first appear here.
    bool ok = fclose(m_file) == 0 && !m_failed;
    m_file = nullptr;
    return ok;
}

}  // namespace framekit
