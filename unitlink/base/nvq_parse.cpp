/*
 * Gathers a byte stream until it can be parsed. While nothing is held, InputData hands new bytes
 * straight to ParseProtocol; otherwise it appends them first and parses the whole buffer. What the
 * parser does not use is kept at the front for the next call.
 */
#include "nvq_parse.h"

#include <cstring>
#include <new>

#include "kvo_base.h"

CNvqParseBase::CNvqParseBase(int capacity) {
    m_pBuf = new (std::nothrow) char[size_t(capacity)];
    // After a failed allocation the capacity is 0, and the first append tries to allocate again.
    m_capacity = m_pBuf ? capacity : 0;
}

CNvqParseBase::~CNvqParseBase() { delete[] m_pBuf; }

int CNvqParseBase::ParseProtocol(const char *, int) { return 0; }

bool CNvqParseBase::AppendProtocol(const char *data, int n) {
    if (n <= 0) return true;
    if (m_held + n > m_capacity) {
        // A full buffer of 4096 bytes that gets 1000 more grows to 6096; the 64-bit sum cannot
        // overflow before it is capped.
        int64_t want = int64_t(m_capacity) + 2 * int64_t(n);
        if (want > m_maxCapacity) want = m_maxCapacity;
        if (want > m_capacity) {
            char *p = new (std::nothrow) char[size_t(want)];
            if (!p) {
                m_held = 0;
                KVO_WRN("CNvqParseBase::AppendProtocol() New TempBuffer Failed");
                return false;
            }
            if (m_held) memcpy(p, m_pBuf, size_t(m_held));
            delete[] m_pBuf;
            m_pBuf = p;
            m_capacity = int(want);
        }
    }
    if (m_held + n > m_capacity) {
        KVO_WRN("CNvqParseBase::AppendProtocol() Buffer No Enough");
        return false;
    }
    memcpy(m_pBuf + m_held, data, size_t(n));
    m_held += n;
    return true;
}

void CNvqParseBase::InputData(const char *data, int n) {
    if (n <= 0) return;
    if (m_held == 0) {
        int used = ParseProtocol(data, n);
        if (used < 0) used = 0;
        if (used > n) used = n;
        AppendProtocol(data + used, n - used);
        return;
    }
    if (!AppendProtocol(data, n)) {
        // The buffer cannot take more: what it holds carries no complete
        // packet within the cap, so start afresh from the new bytes.
        m_held = 0;
        AppendProtocol(data, n);
    }
    int used = ParseProtocol(m_pBuf, m_held);
    if (used < 0) used = 0;
    if (used > m_held) used = m_held;
    // The two ranges may overlap, which memcpy does not allow.
    memmove(m_pBuf, m_pBuf + used, size_t(m_held - used));
    m_held -= used;
}
