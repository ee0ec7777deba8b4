// A device process holds its data folder for its life: the kit's cache files
// and the recordings there are one device's own, and a second process on the
// same folder would send the first one's reports under its own id.  The hold
// is an flock on <folder>/fleetdevice.lock, which names the holder ("id=IDNO
// pid=N"); the system lets it go when the process ends, however it ends.
#pragma once

#include <string>

namespace fleetdev {

class DataFolderLock {
public:
    enum class Result { Held, HeldByAnother, Failed };
    DataFolderLock() = default;
    DataFolderLock(const DataFolderLock &) = delete;
    DataFolderLock &operator=(const DataFolderLock &) = delete;
    ~DataFolderLock();

    // Takes the folder for the device `id`.  HeldByAnother: Holder() names the
    // other process; Failed: the lock file cannot be made (errno set).
    Result Take(const std::string &folder, const std::string &id);
    // The holder's id and process id as its lock file gives them ("DVA, pid 42").
    const std::string &Holder() const { return m_holder; }
    const std::string &Path() const { return m_path; }

private:
    int m_fd = -1;
    std::string m_path, m_holder;
};

}  // namespace fleetdev
