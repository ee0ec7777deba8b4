// See data_lock.h.
#include "data_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace fleetdev {

DataFolderLock::~DataFolderLock() {
    // Closing the descriptor drops the flock. The lock file itself stays in the folder.
    if (m_fd >= 0) close(m_fd);
}

DataFolderLock::Result DataFolderLock::Take(const std::string &folder, const std::string &id) {
    m_path = folder + (folder.empty() || folder.back() == '/' ? "" : "/") + "fleetdevice.lock";
    m_holder.clear();
    // The file is not truncated here, since it may still name a live holder. O_CLOEXEC keeps a
    // started program from inheriting the descriptor and with it the lock.
    const int fd = open(m_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0640);
    if (fd < 0) return Result::Failed;
    int r;
    do {
        r = flock(fd, LOCK_EX | LOCK_NB);
    } while (r != 0 && errno == EINTR);
    if (r != 0) {
        // close may change errno, so it is saved for the caller.
        const int err = errno;
        if (err != EWOULDBLOCK) {
            close(fd);
            errno = err;
            return Result::Failed;
        }
        char text[256] = {0};
        const ssize_t n = pread(fd, text, sizeof(text) - 1, 0);
        close(fd);
        std::string held(text, n > 0 ? size_t(n) : 0);
        // "id=IDNO pid=N": shown as "IDNO, pid N".
        const size_t at = held.find("id="), pid = held.find(" pid=");
        // For "id=DVA pid=42" the second mark is at 6, which gives "DVA" and "42". A holder that
        // has not written its line yet shows as unknown.
        if (at == 0 && pid != std::string::npos) {
            std::string number = held.substr(pid + 5);
            number.erase(number.find_last_not_of("\r\n") + 1);
            m_holder = held.substr(3, pid - 3) + ", pid " + number;
        } else {
            m_holder = "id unknown";
        }
        return Result::HeldByAnother;
    }
    const std::string me = "id=" + id + " pid=" + std::to_string(getpid()) + "\n";
    if (ftruncate(fd, 0) != 0 || pwrite(fd, me.data(), me.size(), 0) != ssize_t(me.size())) {
        const int err = errno;
        close(fd);
        errno = err;
        return Result::Failed;
    }
    // A second Take on the same folder reports HeldByAnother, as flock treats each open
    // separately.
    if (m_fd >= 0) close(m_fd);
    m_fd = fd;
    return Result::Held;
}

}  // namespace fleetdev
