/*
 * Queues each distinct notice once per process for the host and logs it. Told texts stay
 * remembered after the host takes them, so repeats remain blocked.
 */
#include "basekit/foundation/core/UserNotices.h"

#include <mutex>
#include <set>

#include "basekit/foundation/core/LogWriter.h"
#include "platform/core/Ini.h"

namespace {

struct Notices {
    std::mutex lock;
    std::set<std::wstring> told;
    std::vector<std::wstring> waiting;
};

// Kept to the end of the process: libraries may tell while statics go.
Notices& TheNotices() {
    static Notices* notices = new Notices();
    return *notices;
}

}  // namespace

void TellUser(const std::wstring& text) {
    Notices& n = TheNotices();
    {
        std::lock_guard<std::mutex> guard(n.lock);
        if (!n.told.insert(text).second) return;
        n.waiting.push_back(text);
    }
    // Logged after the guard's block ends, so writing does not hold up other threads.
    GetLogWriter()->Log(3, L"notice: %s", text.c_str());
}

std::vector<std::wstring> TakeUserNotices() {
    // Must run before the lock below: TellUser takes the same non-recursive mutex.
    for (const std::wstring& text : platform::TakeProfileNotices()) TellUser(text);
    Notices& n = TheNotices();
    std::lock_guard<std::mutex> guard(n.lock);
    std::vector<std::wstring> out;
    out.swap(n.waiting);
    return out;
}
