#include "hubwire/client/ClientBase.h"

#include <cctype>

#include "hubwire/netcommon/Md5Digest.h"

CThreadBase::~CThreadBase() {
    // Only the stop event is released here; owners stop their threads first.
}

int CThreadBase::StartThread(ThreadProc proc, void* user) {
    if (m_held) return 0;
    bool ok = m_thread.Start([this, proc, user] {
        if (proc) proc(user);
        else ThreadRun();
    });
    if (!ok) return 0;
    m_held = true;
    return 1;
}

int CThreadBase::StopThread(uint32_t ms) {
    if (!m_held) return 0;
    m_thread.RequestStop();
    if (!IsCurrentThread()) m_thread.Join(ms);
    m_held = false;
    return 1;
}

bool CThreadBase::IsCurrentThread() const {
    return m_thread.IsRunning() && m_thread.Id() == platform::CurrentThreadId();
}

namespace hubwire {

namespace {
std::atomic<int> g_tryCount{2};
}

int GetTryCount() { return g_tryCount.load(std::memory_order_relaxed); }

void SetTryCount(int count) {
    g_tryCount = count <= 0 ? 1 : (count >= 10 ? 10 : count);
}

netcommon::CLogWriter& Log() { return netcommon::GetLogWriter(); }

void CopyTerminated(char* out, int size, const char* text) {
    if (!out || size < 1) return;
    size_t n = text ? strnlen(text, size_t(size) - 1) : 0;
    if (n) std::memcpy(out, text, n);
    out[n] = 0;
}

void PutField(void* field, size_t size, const char* text) {
    std::memset(field, 0, size);
    if (text && size > 1) std::memcpy(field, text, strnlen(text, size - 1));
}

void WipeSecret(void* data, size_t size) {
    volatile uint8_t* p = static_cast<volatile uint8_t*>(data);
    while (size--) *p++ = 0;
}

std::string Md5Hex(const char* text, bool upper) {
    netcommon::CMd5Digest md5;
    if (text) md5.Update(text, std::strlen(text));
    std::string hex = md5.ToString();
    if (upper)
        for (auto& c : hex) c = char(std::toupper(static_cast<unsigned char>(c)));
    return hex;
}

}  // namespace hubwire
